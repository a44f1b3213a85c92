#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "model/QEProject.h"
#include "model/UniqueNames.h"

namespace vantor::importing {

// A member of an object; null for none, or when the value is no object.
const JsonValue* member(const JsonValue& v, std::string_view key);
// A scalar's text: a string or number as written, a boolean "true" or "false"; "" for anything
// else or none.
std::string text(const JsonValue* v);
std::string text(const JsonValue& v, std::string_view key);

// "{{name}}" as "${name}" wherever name is a variable name; anything else is kept as it is.
std::string bracesToReferences(std::string_view text);

// "${name}".
std::string reference(std::string_view name);

// The authentication of an Api or a project as an importer finds it. Secrets are references to
// variables ("${TOKEN}"), so nothing secret is stored on the way.
struct ImportedAuth {
    std::string type;  // "", "none", "bearer", "basic", "apikey"
    std::string user;
    std::string keyName;
    std::string keyPlacement;
    std::string token;
    std::string password;
    std::string keyValue;
};

// Undo registration paused while it lives: a project being built is not in any workspace yet,
// and whoever adds it there records that as one step.
class UndoPause final {
public:
    UndoPause();
    ~UndoPause();
    UndoPause(const UndoPause&) = delete;
    UndoPause& operator=(const UndoPause&) = delete;

private:
    AppContext& m_context;
};

// Builds one new project the way the editors would leave it: Apis, Beans and environments with
// unique names, every child knowing its owner. The mapping table goes through the project as a
// mapping made by hand does.
class ProjectBuilder final {
public:
    explicit ProjectBuilder(const std::string& name);

    QEProject& project() { return *m_project; }
    const std::shared_ptr<QEProject>& projectPtr() const { return m_project; }

    // A new Api at the end of the folder, named uniquely from `name` ("Api" when empty), with
    // its one parameter group.
    std::shared_ptr<QEApi> addApi(const std::string& name);
    static void addHeader(QEApi& api, const std::string& key, const std::string& value);
    static std::shared_ptr<QEParam> addParam(QEParamGroup& group, const std::string& key, const std::string& value,
                                             bool isPost);
    static void setRawBody(QEParamGroup& group, const std::string& contentType, const std::string& text);
    static void setAuth(QEObject& owner, const ImportedAuth& auth);
    // A stored response: local, with its status line, headers ("Name:  value" lines) and body.
    static std::shared_ptr<QEApiResult> addResult(QEApi& api, const std::string& name, const std::string& statusLine,
                                                  const std::string& headers, std::string body);

    // A new environment, named uniquely from `name`.
    std::shared_ptr<QEEnvironment> addEnvironment(const std::string& name);
    // A variable in the environment unless one of the name is there; the name it has.
    static std::string addVariable(QEEnvironment& environment, const std::string& name, const std::string& value,
                                   bool secret);

    // A new Bean at the end of the folder, named (name and class name) uniquely from `name`.
    std::shared_ptr<QEBean> addBean(const std::string& name);

    // The project, its folders filtered for the navigator.
    std::shared_ptr<QEProject> finish();

private:
    std::shared_ptr<QEProject> m_project;
    UniqueNames m_apiNames;
    UniqueNames m_beanNames;
    UniqueNames m_beanClassNames;
};

}  // namespace vantor::importing
