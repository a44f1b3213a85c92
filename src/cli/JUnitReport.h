#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::cli {

// The JUnit XML that CI servers read: one suite (a project), one test case per Api run.
struct JUnitFailure {
    std::string message;  // one line, for the attribute
    std::string text;     // the details: the run's log
};

struct JUnitCase {
    std::string name;
    std::string className;
    double seconds = 0;
    std::optional<JUnitFailure> failure;
};

struct JUnitSuite {
    std::string name;
    std::vector<JUnitCase> cases;
};

// Escapes text for XML 1.0 content and attribute values. Characters XML 1.0 cannot carry at all
// (most control characters, U+FFFE, U+FFFF) are dropped, and bytes that are not UTF-8 become
// U+FFFD, so a response or error text of any kind still gives a document parsers accept. In an
// attribute, tabs and line breaks are written as references too, since attribute value
// normalisation would otherwise turn them into spaces.
std::string xmlEscape(std::string_view text, bool attribute = false);

// The report as an XML document; the suite's time is the sum of its cases'.
std::string junitXml(const JUnitSuite& suite);

// Writes `content` to a temporary file beside `path`, syncs it and renames it over `path`, so
// a reader never sees half a report. False with the cause in `error` on failure.
bool writeFileAtomically(const std::string& path, std::string_view content, std::string* error = nullptr);

}  // namespace vantor::cli
