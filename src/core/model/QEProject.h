#pragma once

#include "model/QEApiFolder.h"
#include "model/QEBeanFolder.h"
#include "model/QEEnvironment.h"
#include "model/QEMapping.h"
#include "model/RequestSettings.h"

namespace vantor {

class WorkspaceProjectList;

// A project: its base URL, the common GET parameters and POST data every Api sends, a folder
// of Apis, a folder of Beans, and the mapping table linking JSON fields to Beans. It keeps
// them consistent: unique names for new children, mapping keys and Bean references that
// follow renames, mapping entries dropped and restored with their Beans. It also has the
// environments whose variables ${NAME} stands for, one of them (or none) selected.
class QEProject final : public QEObject {
public:
    QEProject();
    ~QEProject() override;
    std::string_view className() const override { return "QEProject"; }
    static std::shared_ptr<QEProject> fromDict(const JsonValue& dict);
    // The projects of a workspace dictionary: none for a dictionary not of source type "File";
    // elements of "project_datas" of any other type than "Project" are skipped.
    static std::vector<std::shared_ptr<QEProject>> projectsForDictionary(const JsonValue& dict);

    const std::string& baseUrl() const { return m_baseUrl; }
    const std::string& websiteUrl() const { return m_websiteUrl; }
    void setBaseUrl(std::string v) { m_baseUrl = std::move(v); }
    void setWebsiteUrl(std::string v) { m_websiteUrl = std::move(v); }
    const std::shared_ptr<QEApiFolder>& apis() const { return m_apis; }
    const std::shared_ptr<QEBeanFolder>& beans() const { return m_beans; }
    QEMapping& mapping() { return *m_mapping; }
    // Increases with every change of the project's Beans, their properties or the mapping
    // table: whatever was built from them (an Api's bean-side tree) is due to be built again.
    std::uint64_t beansRevision() const { return m_beansRevision; }
    void beansChanged() { ++m_beansRevision; }
    const QEMapping& mapping() const { return *m_mapping; }
    const ParamList& commonGetParams() const { return m_commonGetParams; }
    const ParamList& commonPostDatas() const { return m_commonPostDatas; }
    const ParamList& commonParams(bool isPost) const { return isPost ? m_commonPostDatas : m_commonGetParams; }
    // The authentication every Api of the project sends unless it names its own (keys and
    // secrets as RequestAuth describes; kind "" means none here). Edited with setValue.
    const RequestAuth& auth() const;

    WorkspaceProjectList* allProjectsRefs() const { return m_allProjects; }
    void setAllProjectsRefs(WorkspaceProjectList* list) { m_allProjects = list; }

    JsonValue toDict() const override;
    std::optional<std::string> valueForKey(std::string_view key) const override;
    bool assignValue(std::string_view key, const std::string& value) override;
    // "name" must be non-empty and not another project's name in the workspace list.
    std::optional<EditRefusal> setValue(const std::string& value, const std::string& key) override;
    bool projectNameExists(std::string_view name) const;

    // The unique-name rule over the Apis / Beans.
    std::string apiValueByValue(const QEApi* api, const std::string& value, std::string_view key) const;
    std::string beanValueByValue(const QEBean* bean, const std::string& value, std::string_view key) const;

    void insertApis(const ApiList& apis);
    void removeApis(const ApiList& apis);
    void insertBeans(const BeanList& beans);
    // Also removes, in every Bean, the Object and Array properties that refer to the removed
    // Beans, and the removed Beans' mapping entries; one undo brings all of it back.
    void removeBeans(const BeanList& beans);

    // Common parameters.
    std::shared_ptr<QEParam> defaultGetParam() { return defaultParam(false); }
    std::shared_ptr<QEParam> defaultPostParam() { return defaultParam(true); }
    std::string newParamValueByValue(const std::string& value, std::string_view key, bool isPost) const;
    bool paramValueExists(std::string_view value, std::string_view key, bool isPost) const;
    void insertParams(const ParamList& params, bool isPost);
    void removeParams(const ParamList& params, bool isPost);
    // Whether the common list of that method holds a parameter with the same key.
    bool paramExists(const QEParam& param, bool isPost) const;

    // Mapping bookkeeping.
    void addMapping(const std::string& mappingKey, const std::string& beanName);
    void removeMapping(const std::string& mappingKey, const std::string& beanName);
    std::shared_ptr<QEBean> beanForMappingKey(std::string_view mappingKey) const;
    std::shared_ptr<QEBean> beanFormName(std::string_view beanName) const;
    std::vector<std::string> beanNames() const;
    bool isBeanType(const QEField& field) const;
    bool isBeanName(std::string_view name) const;
    void removeBeanMappings(const BeanList& beans);
    void recoverBeanMappings(const BeanList& beans);

    // Rename propagation, called by the keyed setters of QEApi ("name") and QEBean
    // ("beanName") before they assign.
    void apiNameChange(QEApi& api, const std::string& oldName, const std::string& newName);
    void beanNameChange(QEBean& bean, const std::string& oldName, const std::string& newName);

    // ---- Environments (model/Variables.h replaces ${NAME} from them)
    const EnvironmentList& environments() const { return m_environments; }
    // Null when no environment is selected.
    const std::shared_ptr<QEEnvironment>& selectedEnvironment() const { return m_selectedEnvironment; }
    // Selects one of the project's environments, or none (null, or one the project does not
    // have). Like the selected group of an Api it is a choice, not an edit: it marks the
    // workspace modified and posts ProjectEnvironmentSelectionChangedNotification when it
    // changes, and records no undo step.
    void selectEnvironment(std::shared_ptr<QEEnvironment> environment);
    // The first environment of that name, or null.
    std::shared_ptr<QEEnvironment> environmentNamed(std::string_view name) const;
    // Whether an environment other than `except` has the name.
    bool environmentNameExists(std::string_view name, const QEEnvironment* except = nullptr) const;
    // A new environment (not inserted) named uniquely from "Environment", without variables.
    std::shared_ptr<QEEnvironment> defaultEnvironment() const;
    // Undoable insertion and removal by the convention of every container (names made unique
    // against the project's environments); each posts ProjectEnvironmentsChangedNotification.
    // Removing the selected environment selects none; undoing the removal selects it again.
    void insertEnvironments(const EnvironmentList& environments);
    void removeEnvironments(const EnvironmentList& environments);
    // Appends without undo or notification (for projects being built).
    void appendEnvironment(std::shared_ptr<QEEnvironment> environment);
    // What a file may hold that the editors never make: two environments of one name, two
    // variables of one name in an environment ("Environment 'dev' defines 'TOKEN' twice").
    // Nothing is dropped on loading; the first of a name is the one that counts.
    std::vector<std::string> environmentProblems() const;

    // A copy by the dictionary form, with the values of secret variables carried over.
    std::shared_ptr<QEProject> copy() const;

private:
    std::shared_ptr<QEParam> defaultParam(bool isPost);
    ParamList& commonList(bool isPost) { return isPost ? m_commonPostDatas : m_commonGetParams; }
    void adoptChildren();

    std::string m_baseUrl;
    RequestAuth m_auth;
    std::string m_websiteUrl;
    std::uint64_t m_encoding = 0;
    std::shared_ptr<QEApiFolder> m_apis;
    std::shared_ptr<QEBeanFolder> m_beans;
    std::shared_ptr<QEMapping> m_mapping;
    std::uint64_t m_beansRevision = 0;
    WorkspaceProjectList* m_allProjects = nullptr;
    ParamList m_commonGetParams;
    ParamList m_commonPostDatas;
    EnvironmentList m_environments;
    std::shared_ptr<QEEnvironment> m_selectedEnvironment;
};

using ProjectList = std::vector<std::shared_ptr<QEProject>>;

}  // namespace vantor
