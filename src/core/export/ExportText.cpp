#include "export/ExportText.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <span>
#include <string>

namespace vantor::exporttext {

namespace {

#include "export/ObjcPlatformNames.inc"

static_assert(std::is_sorted(std::begin(kObjcPlatformMacros), std::end(kObjcPlatformMacros)));
static_assert(std::is_sorted(std::begin(kObjcPlatformIdentifiers), std::end(kObjcPlatformIdentifiers)));

bool among(std::string_view name, std::span<const std::string_view> words)
{
    return std::find(words.begin(), words.end(), name) != words.end();
}

bool amongSorted(std::string_view name, std::span<const std::string_view> words)
{
    return std::binary_search(words.begin(), words.end(), name);
}

// C and Objective-C keywords and the names the Objective-C runtime headers give fixed meanings.
// "id" stays usable as a member or parameter name (both compilers accept it there, and JSON
// keys named "id" are everywhere); it is only kept from naming a class.
constexpr std::string_view kObjcKeywords[] = {"auto",
                                              "break",
                                              "case",
                                              "char",
                                              "const",
                                              "continue",
                                              "default",
                                              "do",
                                              "double",
                                              "else",
                                              "enum",
                                              "extern",
                                              "float",
                                              "for",
                                              "goto",
                                              "if",
                                              "inline",
                                              "int",
                                              "long",
                                              "register",
                                              "restrict",
                                              "return",
                                              "short",
                                              "signed",
                                              "sizeof",
                                              "static",
                                              "struct",
                                              "switch",
                                              "typedef",
                                              "union",
                                              "unsigned",
                                              "void",
                                              "volatile",
                                              "while",
                                              "asm",
                                              "typeof",
                                              "_Bool",
                                              "_Complex",
                                              "_Imaginary",
                                              "_Alignas",
                                              "_Alignof",
                                              "_Atomic",
                                              "_Generic",
                                              "_Noreturn",
                                              "_Static_assert",
                                              "_Thread_local",
                                              "self",
                                              "super",
                                              "nil",
                                              "Nil",
                                              "YES",
                                              "NO",
                                              "SEL",
                                              "IMP",
                                              "BOOL",
                                              "Class",
                                              "Protocol",
                                              "in",
                                              "out",
                                              "inout",
                                              "bycopy",
                                              "byref",
                                              "oneway",
                                              "NULL",
                                              "instancetype",
                                              "_cmd"};

// Methods every NSObject has: a property of the same name would override them (a member named
// "release" would break memory management), and the generated classes' own methods.
constexpr std::string_view kObjcObjectMethods[] = {
    "class",  "superclass", "hash",        "description",  "debugDescription", "copy", "mutableCopy",
    "retain", "release",    "autorelease", "retainCount",  "dealloc",          "init", "new",
    "alloc",  "zone",       "isProxy",     "toDictionary", "commonParams"};

// Classes the generated Objective-C code itself uses.
constexpr std::string_view kObjcClasses[] = {"id",
                                             "NSObject",
                                             "NSString",
                                             "NSNumber",
                                             "NSArray",
                                             "NSMutableArray",
                                             "NSDictionary",
                                             "NSMutableDictionary",
                                             "NSData",
                                             "NSNull",
                                             "NSURL",
                                             "VantorBaseBean",
                                             "VantorWrapper",
                                             "VantorCaller",
                                             "VantorOrderedDictionary"};

// The macros of the generated code: the caller's base URL and the Beans' member macros. The
// caller's request macros are every name starting with "kRequest_" (one per Api, and a later
// export may add Apis), so that prefix is kept free as a whole.
constexpr std::string_view kObjcGeneratedMacros[] = {"kProjectBaseUrl",
                                                     "VANTOR_DICT_ASSIGN_STRING",
                                                     "VANTOR_DICT_ASSIGN_STRING_FOR_KEY",
                                                     "VANTOR_DICT_ASSIGN_NUMBER",
                                                     "VANTOR_DICT_ASSIGN_NUMBER_FOR_KEY",
                                                     "VANTOR_DICT_ASSIGN_ARRAY_BASICTYPE",
                                                     "VANTOR_DICT_ASSIGN_ARRAY_BASICTYPE_FOR_KEY",
                                                     "VANTOR_DICT_ASSIGN_DICTIONARY",
                                                     "VANTOR_DICT_ASSIGN_DICTIONARY_FOR_KEY",
                                                     "VANTOR_DICT_EXPORT_BASICTYPE",
                                                     "VANTOR_DICT_EXPORT_BASICTYPE_FOR_KEY",
                                                     "VANTOR_DICT_EXPORT_BEAN",
                                                     "VANTOR_DICT_EXPORT_BEAN_FOR_KEY",
                                                     "VANTOR_DICT_EXPORT_ARRAY_BASICTYPE",
                                                     "VANTOR_DICT_EXPORT_ARRAY_BASICTYPE_FOR_KEY",
                                                     "VANTOR_DICT_EXPORT_ARRAY_BEAN",
                                                     "VANTOR_DICT_EXPORT_ARRAY_BEAN_FOR_KEY"};
constexpr std::string_view kRequestMacroPrefix = "kRequest_";

// What the bodies of the generated wrapper and caller methods name besides their parameters:
// locals, the delegate, the caller's wrapper and class, the classes they create and the types
// of their declarations. A parameter of the same name would stand in for it.
constexpr std::string_view kObjcMethodLocals[] = {"getParams",
                                                  "postDatas",
                                                  "wrapper",
                                                  "delegate",
                                                  "_vantorWrapper",
                                                  "VantorCaller",
                                                  "NSArray",
                                                  "NSDictionary",
                                                  "NSMutableDictionary",
                                                  "VantorOrderedDictionary",
                                                  "NSString",
                                                  "NSData"};

constexpr std::string_view kJavaKeywords[] = {
    "abstract",  "assert",   "boolean",  "break",    "byte",    "case",         "catch",     "char",       "class",
    "const",     "continue", "default",  "do",       "double",  "else",         "enum",      "extends",    "final",
    "finally",   "float",    "for",      "goto",     "if",      "implements",   "import",    "instanceof", "int",
    "interface", "long",     "native",   "new",      "package", "private",      "protected", "public",     "return",
    "short",     "static",   "strictfp", "super",    "switch",  "synchronized", "this",      "throw",      "throws",
    "transient", "try",      "void",     "volatile", "while",   "true",         "false",     "null",       "_"};

// Classes of java.lang and java.util that the generated Beans name without a package: a Bean of
// the same name in com.vantor.beans would take their place there.
constexpr std::string_view kJavaClasses[] = {"String", "Number", "Object", "Class", "ArrayList"};

// The parameters and locals of the wrapper's common-parameter method, which reads the common
// fields by their plain names, and the classes it names where a field would take their place
// (HTTP.UTF_8, Charset.forName).
constexpr std::string_view kJavaCommonLocals[] = {"getParams",    "postEntity", "commonGetParams",
                                                  "commonParams", "HTTP",       "Charset"};
// What the bodies of the generated wrapper and caller methods name besides their parameters:
// their locals, the classes named as HTTP.UTF_8 and Charset.forName, the caller's wrapper
// field and its URL constants (kRequest_... by prefix, as in Objective-C).
constexpr std::string_view kJavaMethodLocals[] = {"getParams", "postEntity",    "wrapper",        "HTTP",
                                                  "Charset",   "vantorWrapper", "kProjectBaseUrl"};

bool isAsciiIdentifier(std::string_view name)
{
    if (name.empty())
        return false;
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!letter(name.front()))
        return false;
    return std::all_of(name.begin(), name.end(), [&](char c) { return letter(c) || digit(c); });
}

// A name that the preprocessor would replace wherever it stands: the platform's object-like
// macros, those of the generated code and the caller's request macros.
bool isObjcMacro(std::string_view name)
{
    return amongSorted(name, kObjcPlatformMacros) || among(name, kObjcGeneratedMacros) ||
           name.starts_with(kRequestMacroPrefix);
}

// The name alone, without the names the generated code derives from it.
bool isReservedName(std::string_view name, ExportLanguage language, IdentifierRole role)
{
    if (language == ExportLanguage::ObjC) {
        if (among(name, kObjcKeywords) || isObjcMacro(name))
            return true;
        switch (role) {
            case IdentifierRole::Class:
                return among(name, kObjcClasses) || amongSorted(name, kObjcPlatformIdentifiers);
            case IdentifierRole::BeanMember:
            case IdentifierRole::CommonParam:
                return among(name, kObjcObjectMethods);
            case IdentifierRole::Parameter:
                return among(name, kObjcMethodLocals);
            case IdentifierRole::Method:
                return false;
        }
        return false;
    }
    if (among(name, kJavaKeywords))
        return true;
    switch (role) {
        case IdentifierRole::Class:
            return among(name, kJavaClasses);
        case IdentifierRole::BeanMember:
            // The accessors of a member "Class" would be getClass(), which every object has as final.
            return name == "Class";
        case IdentifierRole::CommonParam:
            return name == "Class" || among(name, kJavaCommonLocals);
        case IdentifierRole::Parameter:
            return among(name, kJavaMethodLocals) || name.starts_with(kRequestMacroPrefix);
        case IdentifierRole::Method:
            return false;
    }
    return false;
}

// A name is also reserved when a name the generated code makes of it is: the instance variable
// "_name" of an Objective-C member, the variable "p_name" of a POST field, and both for a common
// parameter ("_p_name").
bool isReserved(std::string_view name, ExportLanguage language, IdentifierRole role)
{
    if (isReservedName(name, language, role))
        return true;
    const std::string n(name);
    const bool objc = language == ExportLanguage::ObjC;
    switch (role) {
        case IdentifierRole::BeanMember:
            return objc && isReservedName("_" + n, language, role);
        case IdentifierRole::CommonParam:
            return isReservedName("p_" + n, language, role) ||
                   (objc && (isReservedName("_" + n, language, role) || isReservedName("_p_" + n, language, role)));
        case IdentifierRole::Parameter:
            return isReservedName("p_" + n, language, role);
        case IdentifierRole::Class:
        case IdentifierRole::Method:
            return false;
    }
    return false;
}

// Names reserved by their start, which no "_" behind can free.
bool hasReservedPrefix(std::string_view name, ExportLanguage language, IdentifierRole role)
{
    return name.starts_with(kRequestMacroPrefix) &&
           (language == ExportLanguage::ObjC || role == IdentifierRole::Parameter);
}

// The length of the UTF-8 sequence starting with this byte (1 for a stray byte).
std::size_t sequenceLength(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF7)
        return 4;
    if (lead >= 0xE0)
        return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    return 1;
}

void appendOctal(std::string& out, unsigned char c)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned>(c));
    out += buf;
}

// Lines of a text, split at CR LF, LF or CR.
std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        out.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    out.push_back(text.substr(start));
    return out;
}

// A line whose end the preprocessor would splice onto the next line (a backslash, perhaps
// followed by blanks) loses that end; any other line is left as it is.
std::string_view withoutSplice(std::string_view line)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; };
    std::string_view trimmed = line;
    while (!trimmed.empty() && isBlank(trimmed.back()))
        trimmed.remove_suffix(1);
    if (trimmed.empty() || trimmed.back() != '\\')
        return line;
    while (!trimmed.empty() && (trimmed.back() == '\\' || isBlank(trimmed.back())))
        trimmed.remove_suffix(1);
    return trimmed;
}

// Adds a backslash to every odd run of backslashes followed by "u", so none starts a \u escape.
std::string withoutUnicodeEscapes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t run = 0;
    for (char c : text) {
        if (c == 'u' && run % 2 == 1)
            out.push_back('\\');
        run = c == '\\' ? run + 1 : 0;
        out.push_back(c);
    }
    return out;
}

std::string withoutCommentEnd(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/')
            out.push_back(' ');
    }
    return out;
}

}  // namespace

bool isValidIdentifier(std::string_view name, ExportLanguage language, IdentifierRole role)
{
    return isAsciiIdentifier(name) && !isReserved(name, language, role);
}

std::string identifier(std::string_view name, ExportLanguage language, IdentifierRole role)
{
    if (isValidIdentifier(name, language, role))
        return std::string(name);
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const char c = name[i];
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (keep) {
            out.push_back(c);
            ++i;
            continue;
        }
        out.push_back('_');
        i += std::min(sequenceLength(static_cast<unsigned char>(c)), name.size() - i);
    }
    if (out.empty() || (out.front() >= '0' && out.front() <= '9') || hasReservedPrefix(out, language, role))
        out.insert(out.begin(), '_');
    while (isReserved(out, language, role))
        out.push_back('_');
    return out;
}

namespace {

// The escapes both languages write alike; false for any other character.
bool appendSharedEscape(std::string& out, unsigned char c)
{
    switch (c) {
        case '\\':
            out += "\\\\";
            return true;
        case '"':
            out += "\\\"";
            return true;
        case '\n':
            out += "\\n";
            return true;
        case '\r':
            out += "\\r";
            return true;
        case '\t':
            out += "\\t";
            return true;
        default:
            return false;
    }
}

// Other control characters in octal (not \u: javac turns \u000a into a real line break before
// it reads the literal), everything else as it is.
void appendPlainOrOctal(std::string& out, unsigned char c)
{
    if (c < 0x20 || c == 0x7F)
        appendOctal(out, c);
    else
        out.push_back(static_cast<char>(c));
}

}  // namespace

std::string objcLiteral(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (appendSharedEscape(out, c))
            continue;
        if (c == '?')
            // "??" followed by another character could read as a trigraph.
            out += (!out.empty() && out.back() == '?') ? "\\?" : "?";
        else
            appendPlainOrOctal(out, c);
    }
    return out;
}

std::string javaLiteral(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (appendSharedEscape(out, c))
            continue;
        if (c == '\b')
            out += "\\b";
        else if (c == '\f')
            out += "\\f";
        else
            appendPlainOrOctal(out, c);
    }
    return out;
}

std::string objcLineComment(std::string_view text)
{
    std::string out;
    for (std::string_view line : lines(text)) {
        if (!out.empty())
            out.push_back(' ');
        out += line;
    }
    return std::string(withoutSplice(out));
}

std::string javaLineComment(std::string_view text)
{
    std::string out;
    for (std::string_view line : lines(text)) {
        if (!out.empty())
            out.push_back(' ');
        out += line;
    }
    return withoutUnicodeEscapes(out);
}

std::string objcBlockComment(std::string_view text, std::string_view lineBreak)
{
    std::string out;
    bool first = true;
    for (std::string_view line : lines(text)) {
        if (!first)
            out += lineBreak;
        first = false;
        out += withoutSplice(line);
    }
    return withoutCommentEnd(out);
}

std::string javaBlockComment(std::string_view text, std::string_view lineBreak)
{
    std::string out;
    bool first = true;
    for (std::string_view line : lines(text)) {
        if (!first)
            out += lineBreak;
        first = false;
        out += line;
    }
    return withoutCommentEnd(withoutUnicodeEscapes(out));
}

std::string pathComponent(std::string_view name)
{
    std::string out(name);
    for (char& c : out)
        if (c == '/' || c == '\\' || c == '\0')
            c = '_';
    if (out.empty() || out == ".")
        return "_";
    if (out == "..")
        return "__";
    return out;
}

std::string fillTemplate(std::string_view text, const std::vector<std::pair<std::string_view, std::string>>& values)
{
    std::string out;
    out.reserve(text.size() * 2);
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t next = text.find('$', i);
        if (next == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, next - i));
        const std::pair<std::string_view, std::string>* best = nullptr;
        for (const auto& entry : values)
            if (text.substr(next).starts_with(entry.first) && (!best || entry.first.size() > best->first.size()))
                best = &entry;
        if (best) {
            out.append(best->second);
            i = next + best->first.size();
        } else {
            out.push_back('$');
            i = next + 1;
        }
    }
    return out;
}

}  // namespace vantor::exporttext
