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

}  // namespace vantor
