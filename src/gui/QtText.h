#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace vantor {

// Text crosses between the window logic (UTF-8 std::string) and Qt (QString) only here.
inline QString qs(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string ss(const QString& s)
{
    return s.toStdString();
}

// The echo guard of a view: while it lives, the view is following its controller, so the
// signals its own redrawing sets off are not taken for the user's.
struct Following {
    explicit Following(int& counter) : m_counter(counter) { ++m_counter; }
    ~Following() { --m_counter; }
    Following(const Following&) = delete;
    Following& operator=(const Following&) = delete;
    int& m_counter;
};

}  // namespace vantor
