#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/ExportFiles.h"
#include "model/QEProject.h"

namespace vantor {

// What the export dialog (or `vantor-cli export`) asks for: Beans and Apis of one project, the
// target languages and the destination folder.
struct ExportRequest {
    BeanList beans;
    ApiList apis;
    bool objc = false;
    bool java = false;
    std::string destination;
};

// The texts made for a project's common parameters, by the names the templates know them
// under ("implement", "declare", "comment", "var_decalre", "property_declare", "syn_declare",
// "dealloc_declare"; Java: "all", "implement", "comment", "var_decalre", "syn_declare").
struct CommonParamTexts {
    std::string all;
    std::string implement;
    std::string declare;
    std::string comment;
    std::string varDecalre;
    std::string propertyDeclare;
    std::string synDeclare;
    std::string deallocDeclare;
};

// The texts made for one Api's wrapper or caller method ("implement", "declare", "comment");
// a caller also has one demo call per parameter group ("demo_calls").
struct ApiMethodTexts {
    std::string implement;
    std::string declare;
    std::string comment;
    std::vector<std::string> demoCalls;
};

// Writes a project's Beans and Apis as source code: Objective-C (a header and an
// implementation per Bean, their base class, the bean list, the API wrapper and caller, the demo
// list) and Java (a class per Bean, the API wrapper and caller). Static operations only.
//
// Texts are made by filling the templates compiled into the program. Names that are not
// identifiers of the target language (JSON keys such as "first-name" or "2fa", Java keywords)
// become identifiers there while the JSON key and the parameter keys keep their text; values
// and comments are escaped for the language. Every file lands below the destination folder.
class QEExportEngine final {
public:
    QEExportEngine() = delete;

    static constexpr int kPlatformIOS = 0;
    static constexpr int kPlatformJava = 1;

    // The class of the HTTP library's request object that the Objective-C caller returns and
    // creates. A setting of the user defaults under this key; this class when unset.
    static constexpr const char* kRequestClassKey = "VANTOR_EXPORT_REQUEST_CLASS";
    static constexpr const char* kDefaultRequestClass = "ASIFormDataRequest";
    static std::string requestClassName();

    // Everything the request asks for, in the export dialog's order: Beans for Objective-C, Apis
    // for Objective-C, Beans for Java, Apis for Java. Written all or nothing.
    static ExportResult exportProject(const QEProject& project, const ExportRequest& request);

    // ---- Beans

    // The Beans' files for one platform (0 iOS, 1 Java; any other exports nothing) below
    // folderPath/<project>/...: iOS the headers, implementations and bean list in iOS/beans and
    // the base class in iOS; Java a class per Bean in JAVA/com/vantor/beans. True when every
    // file was written.
    static bool exportBeans(const BeanList& beans, const QEProject& project, const std::string& folderPath,
                            int platform);
    // One Bean's files straight into the given folder.
    static bool iOSExportBean(const QEBean& bean, const QEProject& project, const std::string& beanFolderPath);
    static bool javaExportBean(const QEBean& bean, const QEProject& project, const std::string& beanFolderPath);
    // The Objective-C base class "VantorBaseBean.h" and "VantorBaseBean.m".
    static bool exportBaseBeantoFolderPath(const std::string& folderPath);

    // "NSString"/"NSData" (iOS) or "String"/"File" (Java) for the parameter types "String",
    // "Number" and "File"; nothing for any other type or platform.
    static std::optional<std::string> exportTypeNameForParamType(std::string_view paramType, int platform);
    // The text with its first character upper-cased.
    static std::string upperFirstLetter(std::string_view text);

    // ---- Apis

    // VantorWrapper.h/.m, VantorCaller.h/.m and VantorDemoList.plist in folderPath/<project>/iOS/api.
    static bool iOSExportApis(const ApiList& apis, const QEProject& project, const std::string& folderPath);
    static CommonParamTexts iOSCommonParamsForProject(const QEProject& project);
    static ApiMethodTexts iOSWrapperMethodForApi(const QEApi& api);
    static ApiMethodTexts iOSCallerMethodForApi(const QEApi& api);

    // VantorWrapper.java and VantorCaller.java in folderPath/<project>/JAVA/com/vantor/api.
    static bool javaExportApis(const ApiList& apis, const QEProject& project, const std::string& folderPath);
    static CommonParamTexts javaCommonParamsForProject(const QEProject& project);
    static ApiMethodTexts javaWrapperMethodForApi(const QEApi& api);
    static ApiMethodTexts javaCallerMethodForApi(const QEApi& api);

    // ---- The same without writing: the files, with paths below the destination folder.

    static void planBeans(ExportFiles& files, const BeanList& beans, const QEProject& project, int platform);
    // Every Api of the list is exported; one without parameters gets a method without them.
    static void planApis(ExportFiles& files, const ApiList& apis, const QEProject& project, int platform);
};

}  // namespace vantor
