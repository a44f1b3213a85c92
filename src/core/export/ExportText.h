#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantor {

// The two languages the export writes.
enum class ExportLanguage { ObjC, Java };

// What a generated name stands for decides which names it must stay clear of: a class may not
// be called like a Foundation or java.lang class the generated code uses, a Bean member or a
// common parameter not like a method every object (or the wrapper) already has, a method
// parameter not like the locals of the generated method body.
enum class IdentifierRole { Class, BeanMember, CommonParam, Parameter, Method };

// Text helpers of the code export. Names and values come from users and from JSON samples;
// these turn them into identifiers, literals and comments that keep the generated code
// compiling and meaning what it says.
namespace exporttext {

// True when the text is an ASCII identifier ([A-Za-z_][A-Za-z0-9_]*) that is no keyword or
// reserved name of the language in that role. Reserved are, per language: every object-like
// macro of the platform headers (Objective-C, ObjcPlatformNames.inc) and of the generated code,
// including every name that starts with "kRequest_" (the request macros, one per Api); for a
// class also the classes, types, functions and constants those headers declare and the
// classes the generated code names; for the other roles the names the generated code uses
// where such a name stands (the locals and classes a method body names, the methods every
// object has). A name is also reserved when a name made from it is: the instance variable
// "_name" of an Objective-C member, the variable "p_name" of a POST field.
bool isValidIdentifier(std::string_view name, ExportLanguage language, IdentifierRole role);

// A valid name is returned as it is. Otherwise every character outside [A-Za-z0-9_] becomes
// "_" (one per character), a leading digit or "kRequest_" gets a "_" in front, an empty name
// becomes "_", and a keyword or reserved name gets a "_" behind; so "first-name" ->
// "first_name", "2fa" -> "_2fa", "café" -> "caf_", "default" -> "default_" (Java), "errno" ->
// "errno_" (Objective-C).
std::string identifier(std::string_view name, ExportLanguage language, IdentifierRole role);

// The text of a string literal (without the quotes): backslash, quote and control characters
// escaped so that the literal holds exactly `text`. Objective-C also breaks "??" so that no
// trigraph can form; Java also keeps a backslash from starting a \u escape. Non-ASCII text is
// kept as UTF-8.
std::string objcLiteral(std::string_view text);
std::string javaLiteral(std::string_view text);

// Text placed after "//": line breaks become blanks so the comment stays on its line;
// Objective-C drops backslashes (and blanks) at the end, where the preprocessor would splice
// the next line of code into the comment; Java keeps a backslash from starting a \u escape
// (javac reads those even in comments, so \u000a would end the comment).
std::string objcLineComment(std::string_view text);
std::string javaLineComment(std::string_view text);

// Text placed inside /* */: "*/" cannot close the comment early; line breaks continue with
// `indent` (e.g. "\n\t"), and line ends are treated as for line comments.
std::string objcBlockComment(std::string_view text, std::string_view lineBreak);
std::string javaBlockComment(std::string_view text, std::string_view lineBreak);

// One folder or file name of an export path made from a user's name: never empty, never "."
// or "..", with no path separator or NUL, so a name can never lead outside the destination.
std::string pathComponent(std::string_view name);

// Fills a template in one pass: every occurrence of each placeholder is replaced, as literal
// text; at any position the longest placeholder that matches wins, and inserted text is never
// searched again, so a value that happens to contain a placeholder's text stays as it is.
std::string fillTemplate(std::string_view text, const std::vector<std::pair<std::string_view, std::string>>& values);

}  // namespace exporttext

}  // namespace vantor
