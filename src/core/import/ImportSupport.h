#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/QEApi.h"
#include "model/QEEnvironment.h"
#include "model/QEParamGroup.h"
#include "model/QEProject.h"
#include "model/UniqueNames.h"

namespace vantor::importsupport {

// An address taken apart as an Api keeps it: the origin ("https://host:8443") that becomes the
// project's base URL, the path, and the query's pairs, decoded. `whole` is set instead when the
// address does not start with a scheme and host (a "${BASE}/users" reference): then it is kept as
// the Api's url, only decoded (an address is escaped again when it is sent).
struct SplitAddress {
    std::string origin;
    std::string host;  // without the port, for names
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;
    std::string whole;
    // "user:password" given in the address.
    std::string userInfo;
    // Some escapes decode to bytes that are no UTF-8 text: those are kept as written.
    bool keptEscapes = false;
};
SplitAddress splitAddress(std::string_view address);

// "%41" and, with plusIsSpace, "+" decoded; a "%" not followed by two hex digits stays. A text
// whose escapes decode to no UTF-8 text is kept as written (and `keptAsWritten` set).
std::string percentDecode(std::string_view text, bool plusIsSpace, bool* keptAsWritten = nullptr);

// The name=value pairs of a URL-encoded text, decoded; none when a piece is not such a pair or
// decodes to no UTF-8 text.
std::optional<std::vector<std::pair<std::string, std::string>>> formPairs(std::string_view text);

// Whether two header names are the same, compared without case.
bool sameHeaderName(std::string_view a, std::string_view b);

// A name for an Api sent to the path: its last segment, else the host, else "Api".
std::string apiNameForPath(std::string_view path, std::string_view host);

// A project being filled by an importer, without undo or notifications (it belongs to no
// workspace yet): Apis get unique names, their rows and the project, and an address on the
// project's base URL when they share its origin.
class ProjectBuilder {
public:
    explicit ProjectBuilder(std::string name, std::string baseUrl = {});
    QEProject& project() { return *m_project; }
    std::shared_ptr<QEProject> finish();

    // A new Api with the name made unique, its address set from the split address.
    std::shared_ptr<QEApi> addApi(const std::string& name, const SplitAddress& address);

private:
    std::shared_ptr<QEProject> m_project;
    UniqueNames m_names;
};

// Adds the parameter to the group's GET (or POST) list, named by its key made unique.
void addParam(QEParamGroup& group, const std::string& key, const std::string& value, bool isPost, UniqueNames& names);

// Appends a header to the Api.
void addHeader(QEApi& api, std::string name, std::string value);

// The variables of an import, kept in one environment of the project ("Imported"): those the
// source refers to (secrets among them without a value: they are set where the source ran) and
// the secrets it held in the clear, as secret variables, whose values never go into the file.
// `announced` are names the source says hold secrets.
class ImportedVariables {
public:
    explicit ImportedVariables(std::set<std::string> announced = {}) : m_announced(std::move(announced)) {}

    // A secret's text for the authentication: one "${NAME}" reference as it is; any other text
    // is kept in a secret variable named after `defaultName` and referred to.
    std::string secret(const std::string& text, std::string_view defaultName);

    void used(const std::set<std::string>& names) { m_used.insert(names.begin(), names.end()); }

    // The names the source refers to.
    // The environment, or none when there is no variable.
    std::shared_ptr<QEEnvironment> environment(std::vector<std::string>& leftOut) const;

private:
    std::set<std::string> m_announced;
    std::set<std::string> m_used;
    std::set<std::string> m_secrets;
    std::map<std::string, std::string> m_values;
    std::map<std::string, std::string> m_literalNames;
};

}  // namespace vantor::importsupport
