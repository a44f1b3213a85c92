#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/ExportFiles.h"
#include "json/JsonValue.h"

// What the parts of the export engine share: templates, the date line, property lists and the
// paths below the destination.
namespace vantor::exportsupport {

// A template's text (UTF-8) from the resource "<name>.strings" (UTF-16 with a byte order
// mark); nothing, after a diagnostics line, when it is missing or unreadable.
std::optional<std::string> loadTemplate(std::string_view name);

// Today's date as the exported files show it: "yy-MM-dd" in local time, by the context's clock.
std::string exportDate();

// An XML property list of the value: objects become dictionaries, arrays arrays, and every
// other value a string of its text. Control characters of a text (a JSON key may hold any) are
// written as character references; NUL, U+FFFE and U+FFFF, which XML cannot hold at all,
// become U+FFFD, so a text is never cut short and the document stays readable.
std::string xmlPropertyList(const JsonValue& root);

// "a/b/c" from the parts (each already a plain path component); empty parts are skipped.
std::string joinPath(std::initializer_list<std::string_view> parts);

// Writes planned files and logs a line for each failure; true when all were written.
bool writePlanned(const std::string& destination, const ExportFiles& files);

}  // namespace vantor::exportsupport
