#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace vantor {

// One argument of formatPattern: a text (or an absent text), an integer, a floating-point
// number or an address.
class FormatArg final {
public:
    enum class Kind { Text, Absent, Integer, Real, Pointer };

    FormatArg(std::string_view s) : m_kind(Kind::Text), m_text(s) {}
    FormatArg(const std::string& s) : m_kind(Kind::Text), m_text(s) {}
    FormatArg(const char* s) : m_kind(s ? Kind::Text : Kind::Absent), m_text(s ? s : "") {}
    FormatArg(const std::optional<std::string>& s)
        : m_kind(s ? Kind::Text : Kind::Absent), m_text(s ? std::string_view(*s) : std::string_view())
    {
    }
    FormatArg(std::nullopt_t) : m_kind(Kind::Absent) {}
    template <class T>
    requires std::is_integral_v<T> FormatArg(T n) : m_kind(Kind::Integer), m_int(static_cast<long long>(n)) {}
    template <class T>
    requires std::is_floating_point_v<T> FormatArg(T d) : m_kind(Kind::Real), m_real(static_cast<double>(d)) {}
    FormatArg(const void* p) : m_kind(Kind::Pointer), m_ptr(p) {}

    Kind kind() const { return m_kind; }
    std::string_view text() const { return m_text; }
    long long integer() const { return m_int; }
    double real() const { return m_real; }
    const void* pointer() const { return m_ptr; }

private:
    Kind m_kind;
    std::string_view m_text;
    long long m_int = 0;
    double m_real = 0;
    const void* m_ptr = nullptr;
};

// Fills a printf-style pattern as the texts of this system are written: "%@" takes a text
// ("(null)" for an absent one), "%d", "%ld", "%02d", "%f", "%.3lf", "%p" and the rest take
// numbers, "%%" is a percent sign. Keeping the patterns verbatim in the code lets a reader
// hold code and output side by side.
std::string formatPattern(std::string_view pattern, std::initializer_list<FormatArg> args);

template <class... Args>
std::string format(std::string_view pattern, const Args&... args)
{
    return formatPattern(pattern, {FormatArg(args)...});
}

}  // namespace vantor

namespace vantor {

// A byte count for messages: "256 MiB", "1 GiB", "1500 bytes".
std::string byteCountText(std::uint64_t bytes);

}  // namespace vantor
