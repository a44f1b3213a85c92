#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/IndexSet.h"

// The fixed set of change notifications that the model and the views exchange. Each struct is
// one notification: `name` is the notification's name, the members are its payload.

namespace vantor {

class QEObject;
class QEProject;
class QEApi;
class QEBean;
class QEParam;
class QEParamGroup;
class QEApiResult;
class QEProperty;
class QEEnvironment;
class QEVariable;
class WorkspaceProjectList;

enum class ChangeOperation { Insert, Remove, Reload };

inline std::string_view operationName(ChangeOperation op)
{
    switch (op) {
        case ChangeOperation::Insert:
            return "insert";
        case ChangeOperation::Remove:
            return "remove";
        case ChangeOperation::Reload:
            return "reload";
    }
    return "";
}

// A project's mapping table: mapping key -> Bean class name.
using BeanMappingTable = std::map<std::string, std::string>;

// Posted by the keyed setter after any accepted change; the payload is the class name.
struct ObjectValueChangedNotification {
    static constexpr std::string_view name = "QENOTIFICATION_OBJECT_VALUE_CHANGED";
    std::string className;
};

struct ProjectRootChangedNotification {
    static constexpr std::string_view name = "QENOTIFICATION_PROJECTROOT_CHANGED";
    const WorkspaceProjectList* list = nullptr;        // "object": the whole workspace project list
    std::vector<std::shared_ptr<QEProject>> projects;  // "array"
    ChangeOperation operation = ChangeOperation::Insert;
    IndexSet indexSet;
};

struct ProjectApisChangedNotification {
    static constexpr std::string_view name = "QENOTIFICATION_PROJECT_APIS_CHANGED";
    std::shared_ptr<QEProject> project;
    std::vector<std::shared_ptr<QEApi>> apis;
    ChangeOperation operation = ChangeOperation::Insert;
    IndexSet indexSet;
};

// Posted for Bean insertions and removals (with the project) and for mapping changes (with no
// object: project is null).
struct ProjectBeansChangedNotification {
    static constexpr std::string_view name = "QENOTIFICATION_PROJECT_BEANS_CHANGED";
    std::shared_ptr<QEProject> project;
    std::vector<std::shared_ptr<QEBean>> beans;
    ChangeOperation operation = ChangeOperation::Insert;
    IndexSet indexSet;
    bool hasObject() const { return project != nullptr; }
};

// Posted right after an Api or Bean insertion or removal; the payload is the folder.
struct ProjectChildrenNumberChangedNotification {
    static constexpr std::string_view name = "QENOTIFICATION_PROJECT_CHILDREN_NUMBER_CHANGED";
    std::shared_ptr<QEObject> folder;
};

struct ProjectMappingChangedNotification {
    static constexpr std::string_view name = "QENOTIFICATION_PROJECT_MAPPING_CHANGED";
    BeanMappingTable mapping;  // the rebuilt table
};

struct ProjectParamsChangedNotification {
    static constexpr std::string_view name = "QENOTIFICATION_PROJECT_PARAMS_CHANGED";
    std::shared_ptr<QEProject> project;
    std::vector<std::shared_ptr<QEParam>> params;
    ChangeOperation operation = ChangeOperation::Insert;
    IndexSet indexSet;
    std::string type = "param";
    bool isPost = false;  // the common POST data, else the common GET parameters
};

// The children of an Api changed: "type" tells which list ("paramGroup", "result", "param");
// the start of a run posts it with type "result" and operation "reload".
struct ApiChildrenChangedNotification {
    static constexpr std::string_view name = "QENOTIFICATION_API_CHILDREN_CHANGED";
    std::shared_ptr<QEApi> api;
    std::string type;
    ChangeOperation operation = ChangeOperation::Insert;
    IndexSet indexSet;
    std::vector<std::shared_ptr<QEParamGroup>> paramGroups;
    std::vector<std::shared_ptr<QEApiResult>> results;
    std::vector<std::shared_ptr<QEParam>> params;
    // "param": the group whose list changed, and which of its lists.
    const QEParamGroup* group = nullptr;
    bool isPost = false;
};

struct ApiStatusChangedNotification {
    static constexpr std::string_view name = "QENOTIFICATION_API_STATUS_CHANGED";
    std::shared_ptr<QEApi> api;
};

struct ApiRequestFinishedNotification {
    static constexpr std::string_view name = "QEAPI_REQUEST_FINISHED_NOTIFICATION";
    std::shared_ptr<QEApi> api;
};

// The field trees of an Api are due to be rebuilt: a view holding a snapshot of an older
// revision asks the Api for the new one (QEApi::fieldTrees) when it redraws.
struct ApiFieldTreesChangedNotification {
    static constexpr std::string_view name = "QENOTIFICATION_API_FIELDTREES_CHANGED";
    std::shared_ptr<QEApi> api;
    std::uint64_t revision = 0;
};

struct ApiParseFailedNotification {
    static constexpr std::string_view name = "QENOTIFICATION_API_PARSE_FALED";
};

// The start of a run posts "type" and "operation"; the Api view posts only the Api.
struct ApiResultSelectionChangedNotification {
    static constexpr std::string_view name = "QENOTIFICATION_APIRESULT_SELECTION_CHANGED";
    std::shared_ptr<QEApi> api;
    std::optional<std::string> type;
    std::optional<ChangeOperation> operation;
};

struct BeanChildrenChangedNotification {
    static constexpr std::string_view name = "QENOTIFICATION_BEAN_CHILDREN_CHANGED";
    std::shared_ptr<QEBean> bean;
    std::vector<std::shared_ptr<QEProperty>> properties;
    ChangeOperation operation = ChangeOperation::Insert;
    IndexSet indexSet;
};

// A project's environments were inserted or removed; indexSet holds their rows.
struct ProjectEnvironmentsChangedNotification {
    static constexpr std::string_view name = "QENOTIFICATION_PROJECT_ENVIRONMENTS_CHANGED";
    std::shared_ptr<QEProject> project;
    std::vector<std::shared_ptr<QEEnvironment>> environments;
    ChangeOperation operation = ChangeOperation::Insert;
    IndexSet indexSet;
};

// The project's selected environment changed; environment is null when none is selected.
struct ProjectEnvironmentSelectionChangedNotification {
    static constexpr std::string_view name = "QENOTIFICATION_PROJECT_ENVIRONMENT_SELECTION_CHANGED";
    std::shared_ptr<QEProject> project;
    std::shared_ptr<QEEnvironment> environment;
};

// An environment's variables were inserted or removed; indexSet holds their rows.
struct EnvironmentVariablesChangedNotification {
    static constexpr std::string_view name = "QENOTIFICATION_ENVIRONMENT_VARIABLES_CHANGED";
    std::shared_ptr<QEEnvironment> environment;
    std::vector<std::shared_ptr<QEVariable>> variables;
    ChangeOperation operation = ChangeOperation::Insert;
    IndexSet indexSet;
};

}  // namespace vantor
