#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "export/ExportText.h"
#include "model/QEProject.h"

namespace vantor::exportnaming {

// Identifiers for the names of one scope (the members of a class, the parameters of a method,
// ...). First every name that is already a valid identifier keeps its text, unless it clashes
// with an earlier one; then each other name gets exporttext::identifier and, while it clashes,
// "_1", "_2", ... ("%@_%d"). `isFree` tells whether a candidate can be used for the name at
// that index; `take` records it. The result is deterministic and in the order of `names`.
std::vector<std::string> assignNames(const std::vector<std::string>& names, ExportLanguage language,
                                     IdentifierRole role,
                                     const std::function<bool(const std::string&, std::size_t)>& isFree,
                                     const std::function<void(const std::string&, std::size_t)>& take);

// Names in a scope where two names clash when they are equal after `key` (for accessors:
// "name" and "Name" both make setName).
std::vector<std::string> assignNames(const std::vector<std::string>& names, ExportLanguage language,
                                     IdentifierRole role, std::set<std::string>& taken,
                                     const std::function<std::string(const std::string&, std::size_t)>& key);

// The class names of a project's Beans in one language: every Bean of the project in folder
// order (so the names do not depend on which Beans are exported), then any other Bean asked for.
class BeanClassNames final {
public:
    BeanClassNames(const QEProject& project, const BeanList& extra, ExportLanguage language);
    // The class for a Bean's beanName; a name that is no Bean's gets its identifier.
    std::string className(const std::string& beanName) const;
    // Whether the name is the beanName of a Bean of the project.
    bool isBean(const std::string& beanName) const { return m_names.contains(beanName); }

private:
    ExportLanguage m_language;
    std::map<std::string, std::string> m_names;
};

// The member names of a Bean's properties, index by index (clashes counted on the
// upper-cased first letter, as accessors are named).
std::vector<std::string> memberNames(const QEBean& bean, ExportLanguage language);

// One parameter of an exported method or of the project's common parameters.
struct ExportParam {
    const QEParam* param = nullptr;
    bool post = false;
    // The identifier standing for the key (without the "p_" of POST fields).
    std::string name;
    // The target type: GET parameters always go out as text.
    std::string type;
    bool file = false;
};

// One exported Api: its method name, its request macro, the parameters its methods take and
// what its request is besides them, as a run of the Api sends it: a POST (the selected group
// has POST data) or a GET, and the headers that go out, in order.
struct ApiExport {
    const QEApi* api = nullptr;
    std::string method;
    std::string macro;
    std::vector<ExportParam> params;
    bool post = false;
    // Header values may hold references to secrets (see secretReference in network/ApiRequest.h):
    // the generated code takes those from its configuration, never from a literal.
    std::vector<std::pair<std::string, std::string>> headers;
    // What only the general request of the generated caller sends: a method other than GET and a
    // POST of the form, a raw body, a form with another method, or authentication.
    bool general = false;
    std::string httpMethod = "GET";
    bool sendsForm = false;
    std::optional<std::string> rawBody;
    std::string rawContentType;
    // Basic authentication: the user (a text) and the password's variable.
    std::optional<std::string> basicUser;
    std::string basicPasswordVariable;
    // An API key in the query: its name and value (a reference).
    std::optional<std::pair<std::string, std::string>> authQuery;
};

// An Api's parameters and request (without the names, which depend on the other Apis).
ApiExport apiExport(const QEApi& api, ExportLanguage language);

// The project's common GET parameters and POST fields with their member names.
std::vector<ExportParam> commonParams(const QEProject& project, ExportLanguage language);

// Every Api of the list, in order, with names unique within the generated classes. An Api
// without parameters gets a method without parameters.
std::vector<ApiExport> apiExports(const ApiList& apis, const std::vector<ExportParam>& common, ExportLanguage language);

// The parameters of an Api's methods (selected group's GET parameters, then POST fields, less
// those the project sends in common).
std::vector<ExportParam> methodParams(const QEApi& api, ExportLanguage language);

}  // namespace vantor::exportnaming
