/*
 * Turns whatever a loaded dictionary holds under a key into the text, integer or container the
 * caller asks for. Each lookup hands a found value on, texts to textOf and integers to
 * integerValueOf, while a missing key ends as empty text, nothing, zero or null. No state is kept,
 * so the calls may come in any order.
 */
#include "model/DictRead.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>

#include "json/JsonWriter.h"

namespace vantor {

std::string textOf(const JsonValue& value)
{
    switch (value.type()) {
        case JsonValue::Type::Null:
            return {};
        case JsonValue::Type::Bool:
            return value.boolValue() ? "1" : "0";
        case JsonValue::Type::Number:
            return value.numberDisplayText();
        case JsonValue::Type::String:
            return value.string();
        case JsonValue::Type::Array:
        case JsonValue::Type::Object:
            return toJsonText(value).value_or(std::string());
    }
    return {};
}

std::string dictText(const JsonValue& dict, std::string_view key)
{
    const JsonValue* v = dict.find(key);
    return v ? textOf(*v) : std::string();
}

SharedText dictSharedText(const JsonValue& dict, std::string_view key)
{
    const JsonValue* v = dict.find(key);
    // Only a real string has a shared text to hand over; any other kind has its text built by
    // textOf first.
    if (v && v->isString())
        return v->sharedText();
    return SharedText(v ? textOf(*v) : std::string());
}

std::optional<std::string> dictOptText(const JsonValue& dict, std::string_view key)
{
    const JsonValue* v = dict.find(key);
    // A key that holds "" still gives a text, an empty one, so callers can tell it from a missing
    // key.
    if (!v || v->isNull())
        return std::nullopt;
    return textOf(*v);
}

long long integerValueOf(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long result = 0;
    bool overflow = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const int digit = text[i] - '0';
        // Tests before multiplying, since signed overflow is undefined. With 922337203685477580
        // read so far, a 7 still fits and gives LLONG_MAX, while an 8 sets the flag. The remaining
        // digits are then only skipped.
        if (!overflow && result > (LLONG_MAX - digit) / 10)
            overflow = true;
        if (!overflow)
            result = result * 10 + digit;
    }
    if (overflow)
        return negative ? LLONG_MIN : LLONG_MAX;
    return negative ? -result : result;
}

long long integerValueOf(const JsonValue& value)
{
    switch (value.type()) {
        case JsonValue::Type::Bool:
            return value.boolValue() ? 1 : 0;
        case JsonValue::Type::String:
            return integerValueOf(value.stringView());
        case JsonValue::Type::Number: {
            const std::string_view text = value.stringView();
            // Plain integers are read digit by digit because a double holds only 53 bits exactly:
            // 9007199254740993 would come back as 9007199254740992.
            if (text.find_first_of(".eE") == std::string_view::npos)
                return integerValueOf(text);
            double d = 0;
            std::from_chars(text.data(), text.data() + text.size(), d);
            if (!std::isfinite(d))
                return d < 0 ? LLONG_MIN : LLONG_MAX;
            // Casting a double outside the range of long long is undefined, so the cut is made a
            // little inside the limits of about 9.223e18. Below it the cast drops the fraction:
            // 1.5e3 gives 1500 and -2.7 gives -2.
            if (d >= 9.2e18)
                return LLONG_MAX;
            if (d <= -9.2e18)
                return LLONG_MIN;
            return static_cast<long long>(d);
        }
        default:
            return 0;
    }
}

long long dictInteger(const JsonValue& dict, std::string_view key)
{
    const JsonValue* v = dict.find(key);
    return v ? integerValueOf(*v) : 0;
}

const JsonValue* dictArray(const JsonValue& dict, std::string_view key)
{
    const JsonValue* v = dict.find(key);
    return v && v->isArray() ? v : nullptr;
}

const JsonValue* dictObject(const JsonValue& dict, std::string_view key)
{
    const JsonValue* v = dict.find(key);
    return v && v->isObject() ? v : nullptr;
}

}  // namespace vantor
