/*
 * Turns a project's beans into Objective-C and Java source text and writes the result below a
 * destination folder. A bean's text is built by sorting each property into a member kind,
 * collecting declarations, accessors and mapping code in strings, and filling a template with
 * them. The plan functions add finished texts with relative paths to an ExportFiles; the public
 * export methods then hand that plan to the writer, so generating and writing stay separate steps.
 * Class names come from a BeanClassNames and member names from exportnaming, so declarations,
 * references and file names of one export agree.
 */
#include "export/QEExportEngine.h"

#include <cctype>
#include <climits>

#include "export/ExportNaming.h"
#include "export/ExportSupport.h"
#include "export/ExportText.h"
#include "runtime/AppContext.h"
#include "runtime/Log.h"
#include "util/Format.h"

namespace vantor {

using namespace exporttext;
using exportnaming::BeanClassNames;
using exportsupport::joinPath;

namespace {

// What a property holds, as the generated code treats it.
enum class MemberKind { String, Number, Bean, Dictionary, BasicArray, BeanArray, None };

// Both generators and the bean list branch on this result, so a new kind has to be handled in each
// of their switches. The field type decides first; the bean name only splits Object and Array
// further: an Array with bean name "Number" is a BasicArray, one with "User" a BeanArray.
MemberKind memberKind(const QEProperty& p)
{
    const std::string& type = p.fieldType();
    const std::string& beanName = p.beanName();
    if (type == "String")
        return MemberKind::String;
    if (type == "Number")
        return MemberKind::Number;
    // An Object member without a Bean keeps the JSON object itself.
    if (type == "Object")
        return beanName.empty() ? MemberKind::Dictionary : MemberKind::Bean;
    // An Array whose element kind is unknown (an empty array in the sample) keeps its elements
    // as they are, like an array of strings or numbers.
    if (type == "Array")
        return beanName.empty() || beanName == "String" || beanName == "Number" ? MemberKind::BasicArray
                                                                                : MemberKind::BeanArray;
    // Any other type text, the empty one included, yields no member; the generators then write no
    // declaration, accessor or mapping code for the property.
    return MemberKind::None;
}

// The default value read as an integer the way Foundation's integerValue reads a text: blanks,
// a sign and the leading digits; 0 when there are none.
long long integerValueOf(std::string_view text)
{
    // Examples: "  -12abc" gives -12, "3.7" gives 3, "abc" and "" give 0.
    std::size_t i = 0;
    // The cast matters: std::isspace is undefined for negative values, which the bytes of
    // non-ASCII UTF-8 text can be where char is signed.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    // One sign at most is taken. In "+-5" the "-" then stands where a digit should, so the result
    // is 0.
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Tests before multiplying, because signed overflow is undefined. With value
        // 922337203685477580 a digit 7 still fits and gives LLONG_MAX; a digit 8 makes the right
        // side 922337203685477579, so the result is clamped: LLONG_MAX, or LLONG_MIN after a minus
        // sign.
        if (value > (LLONG_MAX - digit) / 10)
            return negative ? LLONG_MIN : LLONG_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// The top folder of everything planBeans plans. A project named "Shop/App" becomes the single
// folder "Shop_App", not two nested ones.
std::string projectFolder(const QEProject& project)
{
    return pathComponent(project.name());
}

// The two halves of one Objective-C class. They are produced together or not at all, since a
// header without its implementation is of no use.
struct IOSBeanTexts {
    std::string header;
    std::string implementation;
};

// Builds both files in one walk over the properties: every property adds its piece to the parallel
// strings below, which are then put into the two templates. Returns nothing if either template
// cannot be loaded.
std::optional<IOSBeanTexts> iOSBeanTexts(const QEBean& bean, const QEProject& project, const BeanClassNames& classes)
{
    const auto headerTemplate = exportsupport::loadTemplate("iOS_Bean_Template_h");
    const auto implementationTemplate = exportsupport::loadTemplate("iOS_Bean_Template_m");
    if (!headerTemplate || !implementationTemplate)
        return std::nullopt;

    std::string vars, property, synthesize, release, assign, exports, quote, imports;
    std::vector<std::string> referenced;
    // Read by the same index as the properties, so it must hold one name per property in the same
    // order. Names are settled for the bean as a whole, not property by property inside the loop.
    const std::vector<std::string> members = exportnaming::memberNames(bean, ExportLanguage::ObjC);
    const PropertyList& properties = bean.properties();
    for (std::size_t i = 0; i < properties.size(); ++i) {
        const QEProperty& p = *properties[i];
        const std::string& n = members[i];
        const std::string& key = p.fieldName();
        // A member whose name had to change reads and writes its JSON key explicitly.
        const bool renamed = n != key;
        // The key goes into @"..." in the generated code, so quotes, backslashes and control
        // characters in it have to be escaped. The member name needs no escaping, as it is used as
        // an identifier.
        const std::string keyLiteral = objcLiteral(key);
        const MemberKind kind = memberKind(p);
        // Only the Bean and BeanArray cases use b. There it has to be the generated class name,
        // which can differ from the bean name the user typed.
        const std::string b = kind == MemberKind::Bean || kind == MemberKind::BeanArray
                                  ? classes.className(p.beanName())
                                  : std::string(p.beanName());

        // The line starts are added before the kind is known, so a property of kind None leaves an
        // empty line in each section.
        vars += "\n\t";
        property += "\n";
        synthesize += "\n";
        release += "\n\t";
        assign += "\n\t\t";
        exports += "\n\t";
        // A property that makes no member has no accessors to synthesize and nothing to release.
        if (kind != MemberKind::None) {
            // Ties the property to the instance variable "_name" declared in vars; the release
            // line addresses the same variable. All three must keep the same spelling.
            synthesize += format("@synthesize %@ = _%@;", n, n);
            release += format("[_%@ release];", n);
        }

        // Each case writes the same four pieces: variable, property, reading from the dictionary
        // and writing back to it. Reading and writing must use the same key, or a value would not
        // survive a round trip. With key "default" and member "default_", the _FOR_KEY forms carry
        // @"default" along; the short forms are given the member name alone.
        switch (kind) {
            case MemberKind::String:
                vars += format("NSString *_%@;", n);
                property += format("@property (nonatomic, copy) NSString *%@;", n);
                assign += renamed ? format("VANTOR_DICT_ASSIGN_STRING_FOR_KEY(%@, @\"%@\", @\"%@\");", n, keyLiteral,
                                           objcLiteral(p.defaultValue()))
                                  : format("VANTOR_DICT_ASSIGN_STRING(%@, @\"%@\");", n, objcLiteral(p.defaultValue()));
                exports += renamed ? format("VANTOR_DICT_EXPORT_BASICTYPE_FOR_KEY(%@, @\"%@\");", n, keyLiteral)
                                   : format("VANTOR_DICT_EXPORT_BASICTYPE(%@);", n);
                break;
            case MemberKind::Number:
                vars += format("NSNumber *_%@;", n);
                property += format("@property (nonatomic, copy) NSNumber *%@;", n);
                assign += renamed
                              ? format("VANTOR_DICT_ASSIGN_NUMBER_FOR_KEY(%@, @\"%@\", @\"%ld\");", n, keyLiteral,
                                       integerValueOf(p.defaultValue()))
                              : format("VANTOR_DICT_ASSIGN_NUMBER(%@, @\"%ld\");", n, integerValueOf(p.defaultValue()));
                exports += renamed ? format("VANTOR_DICT_EXPORT_BASICTYPE_FOR_KEY(%@, @\"%@\");", n, keyLiteral)
                                   : format("VANTOR_DICT_EXPORT_BASICTYPE(%@);", n);
                break;
            case MemberKind::Bean:
                vars += format("%@ *_%@;", b, n);
                property += format("@property (nonatomic, retain) %@ *%@;", b, n);
                // The key is always written out here, so a renamed member needs no second form.
                // Assigning through self uses the retaining setter, which keeps the new object
                // alive.
                assign +=
                    format("self.%@ = [VantorBaseBean objectForKey:@\"%@\" inDictionary:dict withClass:[%@ class]];", n,
                           keyLiteral, b);
                exports += renamed ? format("VANTOR_DICT_EXPORT_BEAN_FOR_KEY(%@, @\"%@\");", n, keyLiteral)
                                   : format("VANTOR_DICT_EXPORT_BEAN(%@);", n);
                break;
            case MemberKind::Dictionary:
                vars += format("NSDictionary *_%@;", n);
                property += format("@property (nonatomic, retain) NSDictionary *%@;", n);
                assign += renamed ? format("VANTOR_DICT_ASSIGN_DICTIONARY_FOR_KEY(%@, @\"%@\");", n, keyLiteral)
                                  : format("VANTOR_DICT_ASSIGN_DICTIONARY(%@);", n);
                // A dictionary is written back through the macro for basic types; only its reading
                // has macros of its own.
                exports += renamed ? format("VANTOR_DICT_EXPORT_BASICTYPE_FOR_KEY(%@, @\"%@\");", n, keyLiteral)
                                   : format("VANTOR_DICT_EXPORT_BASICTYPE(%@);", n);
                break;
            case MemberKind::BasicArray:
                vars += format("NSMutableArray *_%@;", n);
                // Declared retain, not copy: the copy of an NSMutableArray is an immutable
                // NSArray, which would break the declared type on the first change to it.
                property += format("@property (nonatomic, retain) NSMutableArray *%@;", n);
                assign += renamed ? format("VANTOR_DICT_ASSIGN_ARRAY_BASICTYPE_FOR_KEY(%@, @\"%@\");", n, keyLiteral)
                                  : format("VANTOR_DICT_ASSIGN_ARRAY_BASICTYPE(%@);", n);
                exports += renamed ? format("VANTOR_DICT_EXPORT_ARRAY_BASICTYPE_FOR_KEY(%@, @\"%@\");", n, keyLiteral)
                                   : format("VANTOR_DICT_EXPORT_ARRAY_BASICTYPE(%@);", n);
                break;
            case MemberKind::BeanArray:
                vars += format("NSMutableArray *_%@;", n);
                property += format("@property (nonatomic, retain) NSMutableArray *%@;", n);
                assign +=
                    format("self.%@ = [VantorBaseBean arrayForKey:@\"%@\" inDictionary:dict withClass:[%@ class]];", n,
                           keyLiteral, b);
                exports += renamed ? format("VANTOR_DICT_EXPORT_ARRAY_BEAN_FOR_KEY(%@, @\"%@\");", n, keyLiteral)
                                   : format("VANTOR_DICT_EXPORT_ARRAY_BEAN(%@);", n);
                break;
            case MemberKind::None:
                break;
        }

        // Two members of the same class yield one @class line and one #import. The header gets
        // only the forward declaration and the implementation the import, so two beans that refer
        // to each other do not import each other's headers in a circle.
        if ((kind == MemberKind::Bean || kind == MemberKind::BeanArray) &&
            std::find(referenced.begin(), referenced.end(), b) == referenced.end()) {
            quote += format("@class %@;\n", b);
            imports += format("#import \"%@.h\"\n", b);
            referenced.push_back(b);
        }
        // Follows the declaration on the same line. The text must stay on one line, since whatever
        // ran over would be read as code. It is also written for a property of kind None, where it
        // stands alone.
        if (!p.comment().empty())
            vars += format("\t\t\t//%@", objcLineComment(p.comment()));
    }

    const std::string className = classes.className(bean.beanName());
    // Written even when the bean has no comment; the block then holds just an empty indented line.
    const std::string beanComment = format("/*\n\t%@\n*/\n", objcBlockComment(bean.comment(), "\n\t"));
    const std::string projectName = objcLineComment(project.name());
    const std::string date = exportsupport::exportDate();
    IOSBeanTexts texts;
    // A placeholder missing from these lists stays in the output as plain text, so a new one in a
    // template needs an entry here. User text such as a default value "$date" in the assign
    // section is left as it is.
    texts.header = fillTemplate(*headerTemplate, {{"$Project.name", projectName},
                                                  {"$Bean.beanName", className},
                                                  {"$date", date},
                                                  {"$Bean.comment", beanComment},
                                                  {"$Bean.quote", quote},
                                                  {"$Bean.properties.vars", vars},
                                                  {"$Bean.properties.property", property}});
    texts.implementation = fillTemplate(*implementationTemplate, {{"$Project.name", projectName},
                                                                  {"$Bean.beanName", className},
                                                                  {"$date", date},
                                                                  {"$Bean.comment", beanComment},
                                                                  {"$Bean.subbeans.headers.import", imports},
                                                                  {"$Bean.properties.synthesize", synthesize},
                                                                  {"$Bean.properties.release", release},
                                                                  {"$Bean.properties.assign", assign},
                                                                  {"$Bean.properties.export", exports}});
    return texts;
}

// The Java counterpart of iOSBeanTexts: one file with fields, setters and getters, but no code
// that reads or writes JSON. Returns nothing when the template cannot be loaded.
std::optional<std::string> javaBeanText(const QEBean& bean, const QEProject& project, const BeanClassNames& classes)
{
    const auto text = exportsupport::loadTemplate("java_Bean_Template");
    if (!text)
        return std::nullopt;
    std::string vars, methods, imports;
    std::vector<std::string> referenced;
    bool hasArray = false;
    const std::vector<std::string> members = exportnaming::memberNames(bean, ExportLanguage::Java);
    const PropertyList& properties = bean.properties();
    for (std::size_t i = 0; i < properties.size(); ++i) {
        const QEProperty& p = *properties[i];
        const std::string& n = members[i];
        // Forms the accessor names: "userName" gives setUserName and getUserName. A name starting
        // with "_" is unchanged, so "_2fa" gives get_2fa.
        const std::string u = QEExportEngine::upperFirstLetter(n);
        const MemberKind kind = memberKind(p);
        vars += "\n\t";
        methods += "\n";
        // Set only for objects and arrays. The import step below reads it for Bean and BeanArray
        // alone, where it is the generated class name.
        std::string type;
        switch (kind) {
            case MemberKind::String:
                vars += format("String %@;", n);
                methods += format("\tpublic void set%@(String %@) {\n\t\tthis.%@ = %@;\n\t}\n", u, n, n, n);
                methods += format("\tpublic String get%@() {\n\t\t return %@;\n\t}\n", u, n);
                break;
            case MemberKind::Number:
                vars += format("Number %@;", n);
                methods += format("\tpublic void set%@(Number %@) {\n\t\tthis.%@ = %@;\n\t}\n", u, n, n, n);
                methods += format("\tpublic Number get%@() {\n\t\t return %@;\n\t}\n", u, n);
                break;
            case MemberKind::Bean:
            case MemberKind::Dictionary:
                // An object without a bean has no class to name, so its field is declared as plain
                // Object.
                type = kind == MemberKind::Bean ? classes.className(p.beanName()) : "Object";
                vars += format("%@ %@;", type, n);
                methods += format("\tpublic void set%@(%@ %@) {\n\t\tthis.%@ = %@;\n\t}\n", u, type, n, n, n);
                methods += format("\tpublic %@ get%@() {\n\t\t return %@;\n\t}\n", type, u, n);
                break;
            case MemberKind::BasicArray:
            case MemberKind::BeanArray:
                hasArray = true;
                // For a basic array the bean name is "String" or "Number", which are Java class
                // names already and are used as they stand. An unknown element kind becomes
                // ArrayList<Object>.
                type = kind == MemberKind::BeanArray ? classes.className(p.beanName())
                       : p.beanName().empty()        ? "Object"
                                                     : std::string(p.beanName());
                vars += format("ArrayList<%@> %@;", type, n);
                methods +=
                    format("\tpublic void set%@(ArrayList<%@> %@) {\n\t\tthis.%@ = %@;\n\t}\n", u, type, n, n, n);
                methods += format("\tpublic ArrayList<%@> get%@() {\n\t\t return %@;\n\t}\n", type, u, n);
                break;
            case MemberKind::None:
                break;
        }
        if ((kind == MemberKind::Bean || kind == MemberKind::BeanArray) &&
            std::find(referenced.begin(), referenced.end(), type) == referenced.end()) {
            imports += format("import com.vantor.beans.%@;\n", type);
            referenced.push_back(type);
        }
        // A Java Bean has no parser of its own: a member whose name had to change says which
        // JSON member it stands for.
        std::string comment = p.comment();
        // A key "first-name" commented "given name" gives: JSON key "first-name": given name.
        // Without a comment only the key part is written. A property of kind None has no member
        // that could stand for a key, so it gets no such note.
        if (kind != MemberKind::None && n != std::string(p.fieldName()))
            comment = comment.empty() ? format("JSON key \"%@\"", p.fieldName().str())
                                      : format("JSON key \"%@\": %@", p.fieldName().str(), comment);
        if (!comment.empty())
            vars += format("\t\t\t//%@", javaLineComment(comment));
    }
    // Added once after the loop, however many array members there are, and left out when there are
    // none.
    if (hasArray)
        imports += "import java.util.ArrayList;\n";
    // The accessors fill the placeholder named synthesize, the one that takes the @synthesize
    // lines in the Objective-C template.
    return fillTemplate(*text, {{"$Project.name", javaLineComment(project.name())},
                                {"$Bean.beanName", classes.className(bean.beanName())},
                                {"$date", exportsupport::exportDate()},
                                {"$Bean.subbeans.headers.import", imports},
                                {"$Bean.properties.vars", vars},
                                {"$Bean.properties.synthesize", methods}});
}

// Adds the .h and .m of one bean, or nothing when its texts could not be made; callers that must
// report this check whether the plan is empty. An empty folder is skipped by joinPath, which
// leaves just the file name.
void planIOSBean(ExportFiles& files, const std::string& folder, const QEBean& bean, const QEProject& project,
                 const BeanClassNames& classes)
{
    auto texts = iOSBeanTexts(bean, project, classes);
    if (!texts)
        return;
    // The file name comes from the class name, not the bean name, because other beans import it as
    // "<class>.h".
    const std::string name = pathComponent(classes.className(bean.beanName()));
    files.add(joinPath({folder, format("%@.h", name)}), std::move(texts->header));
    files.add(joinPath({folder, format("%@.m", name)}), std::move(texts->implementation));
}

void planJavaBean(ExportFiles& files, const std::string& folder, const QEBean& bean, const QEProject& project,
                  const BeanClassNames& classes)
{
    auto text = javaBeanText(bean, project, classes);
    if (!text)
        return;
    files.add(joinPath({folder, format("%@.java", pathComponent(classes.className(bean.beanName())))}),
              std::move(*text));
}

// Adds the base class files as the templates hold them, with no placeholders filled. Each is
// loaded on its own, so the plan may gain two files, one or none.
void planBaseBean(ExportFiles& files, const std::string& folder)
{
    if (auto h = exportsupport::loadTemplate("iOS_Bean_Template_Base_h"))
        files.add(joinPath({folder, "VantorBaseBean.h"}), std::move(*h));
    if (auto m = exportsupport::loadTemplate("iOS_Bean_Template_Base_m"))
        files.add(joinPath({folder, "VantorBaseBean.m"}), std::move(*m));
}

// Describes one bean for the plist. It uses the Objective-C member and class names, so the entries
// match the generated properties. Properties of kind None are listed too.
JsonValue beanListEntry(const QEBean& bean, const BeanClassNames& classes)
{
    JsonValue entry = JsonValue::object();
    entry.set("name", bean.name());
    entry.set("beanName", classes.className(bean.beanName()));
    JsonValue properties = JsonValue::array();
    const std::vector<std::string> members = exportnaming::memberNames(bean, ExportLanguage::ObjC);
    for (std::size_t i = 0; i < bean.properties().size(); ++i) {
        const QEProperty& p = *bean.properties()[i];
        const MemberKind kind = memberKind(p);
        JsonValue d = JsonValue::object();
        d.set("name", p.name());
        d.set("propertyName", members[i]);
        d.set("propertyType", std::string(p.fieldType()));
        // Bean kinds show the generated class name; the others keep the raw bean name, such as
        // "String" for an array of strings.
        d.set("beanName", kind == MemberKind::Bean || kind == MemberKind::BeanArray ? classes.className(p.beanName())
                                                                                    : std::string(p.beanName()));
        properties.push_back(std::move(d));
    }
    entry.set("properties", std::move(properties));
    return entry;
}

}  // namespace

// Uses the stored name when there is an application context and the setting is not empty,
// otherwise the default. Either way the result is made a valid class name: "My Request" becomes
// "My_Request", and "NSString" becomes "NSString_" because the generated code uses that class
// itself.
std::string QEExportEngine::requestClassName()
{
    std::string name = kDefaultRequestClass;
    if (AppContext* context = AppContext::currentOrNull())
        if (auto stored = context->userDefaults().string(kRequestClassKey); stored && !stored->empty())
            name = *stored;
    return identifier(name, ExportLanguage::ObjC, IdentifierRole::Class);
}

// Changes the first byte only and leaves an empty text empty. The cast keeps std::toupper within
// the range it is defined for.
std::string QEExportEngine::upperFirstLetter(std::string_view text)
{
    std::string out(text);
    if (!out.empty())
        out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// Numbers are passed as text on both platforms, so they share the string type. An unknown
// parameter type or platform gives no value, which the caller has to handle.
std::optional<std::string> QEExportEngine::exportTypeNameForParamType(std::string_view paramType, int platform)
{
    if (platform == kPlatformIOS) {
        if (paramType == "String" || paramType == "Number")
            return "NSString";
        if (paramType == "File")
            return "NSData";
    } else if (platform == kPlatformJava) {
        if (paramType == "String" || paramType == "Number")
            return "String";
        if (paramType == "File")
            return "File";
    }
    return std::nullopt;
}

// Only adds to the plan and writes nothing. Any other platform code leaves the plan unchanged.
void QEExportEngine::planBeans(ExportFiles& files, const BeanList& beans, const QEProject& project, int platform)
{
    const std::string p = projectFolder(project);
    if (platform == kPlatformIOS) {
        // Built once from the whole list, so a reference from one bean to another and the file of
        // that other bean use the same class name.
        const BeanClassNames classes(project, beans, ExportLanguage::ObjC);
        const std::string beanFolder = joinPath({p, "iOS", "beans"});
        // The base class goes one level above the beans: for a project "Shop", into Shop/iOS,
        // while the beans go into Shop/iOS/beans.
        planBaseBean(files, joinPath({p, "iOS"}));
        JsonValue list = JsonValue::array();
        for (const auto& bean : beans) {
            planIOSBean(files, beanFolder, *bean, project, classes);
            list.push_back(beanListEntry(*bean, classes));
        }
        // Added after the loop, when the list is complete. With no beans at all the list is still
        // planned, as is the base class.
        files.add(joinPath({beanFolder, "VantorBeanList.plist"}), exportsupport::xmlPropertyList(list));
    } else if (platform == kPlatformJava) {
        const BeanClassNames classes(project, beans, ExportLanguage::Java);
        // The folders below JAVA follow the package com.vantor.beans, which the generated imports
        // name.
        const std::string beanFolder = joinPath({p, "JAVA", "com", "vantor", "beans"});
        for (const auto& bean : beans)
            planJavaBean(files, beanFolder, *bean, project, classes);
    }
}

bool QEExportEngine::exportBeans(const BeanList& beans, const QEProject& project, const std::string& folderPath,
                                 int platform)
{
    // Another platform code has nothing to write, so nothing can fail.
    if (platform != kPlatformIOS && platform != kPlatformJava)
        return true;
    ExportFiles files;
    planBeans(files, beans, project, platform);
    return exportsupport::writePlanned(folderPath, files);
}

// Writes one bean's pair straight into the given folder, without the project and platform folders.
// The class names are resolved with an empty bean list, from the project alone.
bool QEExportEngine::iOSExportBean(const QEBean& bean, const QEProject& project, const std::string& beanFolderPath)
{
    ExportFiles files;
    planIOSBean(files, "", bean, project, BeanClassNames(project, {}, ExportLanguage::ObjC));
    // Calls the writer directly rather than writePlanned, because the log line below needs the
    // number of files written.
    const ExportResult result = writeExportFiles(beanFolderPath, files);
    for (const std::string& error : result.errors)
        vlog(LogLevel::Warning, error);
    // Logs "1, 1" for two written files, "1, 0" for one and "0, 0" for none; the figures follow
    // the count alone.
    vlog(format("%d, %d", result.written.size() >= 1 ? 1 : 0, result.written.size() >= 2 ? 1 : 0));
    // An empty plan means a template could not be loaded. It has to count as failure even though
    // there was nothing for the writer to fail on.
    return result.ok && !files.empty();
}

bool QEExportEngine::javaExportBean(const QEBean& bean, const QEProject& project, const std::string& beanFolderPath)
{
    ExportFiles files;
    planJavaBean(files, "", bean, project, BeanClassNames(project, {}, ExportLanguage::Java));
    // The order matters: with an empty plan the result is false and the writer is not called.
    return !files.empty() && exportsupport::writePlanned(beanFolderPath, files);
}

bool QEExportEngine::exportBaseBeantoFolderPath(const std::string& folderPath)
{
    ExportFiles files;
    planBaseBean(files, "");
    // Requires both base files before anything is written, so a missing template does not leave
    // half of the pair in the folder.
    return files.files().size() == 2 && exportsupport::writePlanned(folderPath, files);
}

// Plans everything requested and writes it in one go, so the returned result covers both
// languages, beans and Apis together. The errors are logged here and also returned to the caller.
ExportResult QEExportEngine::exportProject(const QEProject& project, const ExportRequest& request)
{
    ExportFiles files;
    // The check for an empty list is needed because planBeans would otherwise still add the base
    // class and an empty bean list for iOS.
    if (request.objc && !request.beans.empty())
        planBeans(files, request.beans, project, kPlatformIOS);
    if (request.objc && !request.apis.empty())
        planApis(files, request.apis, project, kPlatformIOS);
    if (request.java && !request.beans.empty())
        planBeans(files, request.beans, project, kPlatformJava);
    if (request.java && !request.apis.empty())
        planApis(files, request.apis, project, kPlatformJava);
    ExportResult result = writeExportFiles(request.destination, files);
    for (const std::string& error : result.errors)
        vlog(LogLevel::Warning, error);
    return result;
}

}  // namespace vantor
