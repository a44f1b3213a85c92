#pragma once

#include <cstddef>
#include <string>

#include "mapping/FieldTrees.h"

namespace vantor {

class UiHost;

// The read-only window on a long field value of the JSON tree, run modally by the host.
//
// A value can be as large as the response (a string of 100 MB): the window shows its start at
// once, names its full size and saves the whole of it to a file, streamed from the response
// without ever being made whole in memory.
class FieldWindowController final {
public:
    static constexpr double kValueFontSize = 13;
    // The window shows at most this much of a value: thousands of lines, and read, decoded and
    // laid out in a moment whatever the value's size.
    static constexpr std::size_t kShownLimit = std::size_t{256} << 10;

    FieldWindowController(FieldRef field, UiHost& host);

    const FieldRef& field() const { return m_field; }
    std::string title() const { return m_field ? m_field.fieldName().str() : std::string(); }
    // The value, or its first kShownLimit bytes when it is longer.
    const std::string& shownText() const { return m_shown; }
    bool showsAll() const { return m_showsAll; }
    // The length of the whole value in bytes.
    std::size_t valueSize() const { return m_size; }
    // A line naming the full size when only the start shows; empty otherwise.
    std::string sizeNote() const;

    // Save to File...: asks for a file and writes the whole value into it. A failure is shown in an
    // alert and leaves no partial file. True once the value is saved.
    bool saveValue();

private:
    FieldRef m_field;
    UiHost& m_host;
    std::string m_shown;
    bool m_showsAll = true;
    std::size_t m_size = 0;
};

}  // namespace vantor
