/*
 * Builds small model projects for the export tests and runs shell commands for checks on the
 * results. Parameters go into groups, groups into an Api, and Apis and Beans into a project, whose
 * lists share ownership of them. Each Api and Bean in turn holds a plain pointer to its project,
 * so the project must outlive their use. shopProject gives ordinary data, awkwardProject gives
 * names and values that need renaming or escaping.
 */
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "model/QEProject.h"

namespace vantor::test {

// The key also serves as the name, and the flag is stored as the method text Post or Get.
inline std::shared_ptr<QEParam> exportParam(const std::string& key, const std::string& value, bool post,
                                            const std::string& type = "String", const std::string& filename = {},
                                            const std::string& comment = {})
{
    auto p = std::make_shared<QEParam>();
    p->setName(key);
    p->setParamKey(key);
    p->setParamValue(value);
    p->setParamType(type);
    p->setFilename(filename);
    p->setMethod(post ? "Post" : "Get");
    p->setComment(comment);
    return p;
}

inline std::shared_ptr<QEParamGroup> exportGroup(const std::string& name,
                                                 const std::vector<std::shared_ptr<QEParam>>& params)
{
    auto group = std::make_shared<QEParamGroup>();
    group->setName(name);
    // Each parameter is sorted by its own method, so one list may mix GET and POST parameters.
    for (const auto& p : params)
        group->appendParam(p, p->isPost());
    return group;
}

// An Api with its groups (the first selected) in the project, built without undo steps.
inline std::shared_ptr<QEApi> exportApi(QEProject& project, const std::string& name, const std::string& prefix,
                                        const std::string& macro, const std::string& url, const std::string& path,
                                        const std::vector<std::shared_ptr<QEParamGroup>>& groups,
                                        const std::string& comment = {})
{
    // The Api is built from a dictionary through fromDict, so the groups pass through toDict
    // first.
    JsonValue dict = JsonValue::object();
    dict.set("name", name);
    dict.set("comment", comment);
    dict.set("exportPrefix", prefix);
    dict.set("macroName", macro);
    dict.set("url", url);
    dict.set("path", path);
    JsonValue groupDicts = JsonValue::array();
    for (const auto& g : groups)
        groupDicts.push_back(g->toDict());
    dict.set("paramGroups", std::move(groupDicts));
    auto api = QEApi::fromDict(dict);
    api->setProject(&project);
    // Appends to the child list directly instead of using an editing call.
    project.apis()->allChildren().push_back(api);
    return api;
}

// Adds headers to an Api, in order.
inline void exportHeaders(QEApi& api, const std::vector<std::pair<std::string, std::string>>& headers)
{
    HeaderList list;
    for (const auto& [name, value] : headers) {
        auto header = std::make_shared<QEApiHeader>();
        header->setHeaderKey(name);
        header->setHeaderValue(value);
        list.push_back(header);
    }
    api.insertApiHeaders(list);
}

// The field name doubles as the display name. An empty Bean name leaves the property's own initial
// value untouched.
inline std::shared_ptr<QEProperty> exportProperty(const std::string& fieldName, const std::string& type,
                                                  const std::string& beanName = {},
                                                  const std::string& defaultValue = {}, const std::string& comment = {})
{
    auto p = std::make_shared<QEProperty>();
    p->setName(fieldName);
    p->setFieldName(fieldName);
    p->setFieldType(type);
    if (!beanName.empty())
        p->setBeanName(beanName);
    p->setDefaultValue(defaultValue);
    p->setComment(comment);
    return p;
}

// Makes a Bean whose display name and Bean name are equal and appends it to the project. A test
// that needs them to differ calls setName on the result.
inline std::shared_ptr<QEBean> exportBean(QEProject& project, const std::string& beanName,
                                          const std::vector<std::shared_ptr<QEProperty>>& properties,
                                          const std::string& comment = {})
{
    auto bean = std::make_shared<QEBean>();
    bean->setName(beanName);
    bean->setBeanName(beanName);
    bean->setBeanType("Object");
    bean->setComment(comment);
    // This is a plain pointer that does not keep the project alive.
    bean->setProject(&project);
    for (const auto& p : properties)
        bean->appendProperty(p);
    project.beans()->allChildren().push_back(bean);
    return bean;
}

// The small project of the golden files and the compile checks: Beans that refer to each
// other, Apis with GET and POST parameters, a file upload, common parameters of both kinds,
// several parameter groups, an Api without parameters and one with an address of its own.
inline std::shared_ptr<QEProject> shopProject(const std::string& baseUrl = "https://shop.example.com/api")
{
    JsonValue dict = JsonValue::object();
    dict.set("name", "Shop");
    dict.set("baseUrl", baseUrl);
    JsonValue get = JsonValue::array();
    // Common parameters are stored as dictionaries, so the helper's object serves only to produce
    // one.
    get.push_back(exportParam("token", "t0k", false, "String", {}, "session token")->toDict());
    dict.set("commonGetParams", std::move(get));
    JsonValue post = JsonValue::array();
    // The uploadAvatar Api below has a device parameter of its own with another value, which gives
    // the export the same key from two sources.
    post.push_back(exportParam("device", "phone", true)->toDict());
    dict.set("commonPostDatas", std::move(post));
    auto project = QEProject::fromDict(dict);

    // Refers to OrderItem both as array element and as object, and to Beans that are added only
    // afterwards.
    exportBean(*project, "Order",
               {exportProperty("id", "String", {}, "x"), exportProperty("total", "Number", {}, "42", "in cents"),
                exportProperty("items", "Array", "OrderItem"), exportProperty("customer", "Object", "Customer"),
                exportProperty("tags", "Array", "String"), exportProperty("backorder", "Object", "OrderItem")},
               "An order of the shop");
    exportBean(*project, "OrderItem", {exportProperty("sku", "String"), exportProperty("qty", "Number")});
    // The friends array makes this Bean refer to itself.
    exportBean(*project, "Customer",
               {exportProperty("name", "String"), exportProperty("scores", "Array", "Number"),
                exportProperty("friends", "Array", "Customer")});

    // Both groups use the key q with different values, and the second value holds a quote that
    // needs escaping in generated code.
    exportApi(*project, "searchOrders", "searchOrdersWith", "SEARCH", "${PROJECT_BASEURL}", "/orders",
              {exportGroup("Group", {exportParam("q", "shoes", false), exportParam("page", "1", false, "Number")}),
               exportGroup("Quoted", {exportParam("q", "x\"y", false)})},
              "Finds orders");
    // Mixes a GET parameter with POST ones and a file. The file has a path but no value, its name
    // holds two dots, and the address already ends in a question mark.
    exportApi(*project, "uploadAvatar", "uploadAvatar", "UPLOAD", "${PROJECT_BASEURL}/users?", "",
              {exportGroup("Group", {exportParam("user", "42", false), exportParam("caption", "hello world", true),
                                     exportParam("avatar", "", true, "File", "/tmp/photo.large.jpg", "a picture"),
                                     exportParam("device", "tablet", true)})});
    // Has one group that is empty, rather than no group at all.
    exportApi(*project, "ping", "ping", "PING", "${PROJECT_BASEURL}", "/ping", {exportGroup("Group", {})});
    // Gives a full address, so the base address of the project plays no part in it.
    exportApi(*project, "status", "status", "STATUS", "https://status.example.com/v2", "",
              {exportGroup("Group", {exportParam("verbose", "1", false)}),
               exportGroup("Readme", {exportParam("verbose", "0", false)})});
    return project;
}

// Names and values that are no identifiers or need escaping in the generated code.
inline std::shared_ptr<QEProject> awkwardProject()
{
    JsonValue dict = JsonValue::object();
    // Holds path steps, which must not decide where the files go.
    dict.set("name", "../Evil/Project");
    dict.set("baseUrl", "https://x.example.com/\"quoted\"\\path");
    JsonValue get = JsonValue::array();
    get.push_back(exportParam("getParams", "a\"b", false, "String", {}, "ends the comment */ early")->toDict());
    // The value ends in a backslash followed by the letter n, not in a line break.
    get.push_back(exportParam("app-version", "1.0\\n", false)->toDict());
    dict.set("commonGetParams", std::move(get));
    JsonValue post = JsonValue::array();
    post.push_back(exportParam("upload", "", true, "File", "/tmp/data.bin")->toDict());
    post.push_back(exportParam("class", "c", true)->toDict());
    dict.set("commonPostDatas", std::move(post));
    auto project = QEProject::fromDict(dict);

    exportBean(
        *project, "user-info",
        {exportProperty("first-name", "String", {}, "say \"hi\"\\n\nnext */ line ?\?/"),
         exportProperty("2fa", "Number", {}, "-7 apples"), exportProperty("user id", "String"),
         exportProperty("caf\xC3\xA9", "String", {}, "caf\xC3\xA9"),
         exportProperty("default", "String", {}, {}, "a Java keyword\\"), exportProperty("class", "Object", "class"),
         exportProperty("new", "Array", "class"), exportProperty("name", "String"), exportProperty("Name", "String"),
         exportProperty("release", "String", {}, {}, "line one\nline two \\u000a still comment"),
         exportProperty("description", "Array", ""), exportProperty("raw", "Object", ""),
         exportProperty("nothing", "Null")},
        "ends */ early\nand goes on \\");
    // The Bean is named after a reserved word and is referred to by the Bean above, so a renaming
    // has to match in both places.
    exportBean(*project, "class", {exportProperty("id", "String"), exportProperty("Class", "String")});

    // Prefix and macro name are empty and the placeholder is in lower case. The second group holds
    // only x, so the groups do not share one set of parameters.
    exportApi(*project, "get-user", "", "", "${project_baseurl}/users/", "me?",
              {exportGroup("Group \"one\"", {exportParam("first-name", "a\\b", false),
                                             exportParam("delegate", "d", false), exportParam("p_x", "1", false),
                                             exportParam("x", "2", true), exportParam("new", "n", true)}),
               exportGroup("Sparse", {exportParam("x", "3", true)})},
              "comment with */ and\nnewline");
    // Differs from the Api above only in the blank, so both names turn into the same identifier if
    // such characters are simply replaced by underscores.
    exportApi(*project, "get user", "", "get-user", "${PROJECT_BASEURL}", "",
              {exportGroup("Group", {exportParam("wait", "w", true, "File", "README")})});
    return project;
}

// The status stays -1 unless the command was started and exited normally.
struct CommandResult {
    int status = -1;
    std::string output;
};

// Runs a shell command; standard output and standard error together.
inline CommandResult runCommand(const std::string& command)
{
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    // Reads in pieces until the pipe ends, so output longer than the buffer is kept whole. The
    // length is passed on because the data has no terminating NUL.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), n);
    // Waits for the command to end and returns a wait status, from which the exit code still has
    // to be extracted.
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A text as a single-quoted shell word.
inline std::string shellQuote(const std::string& text)
{
    // Turns it's into 'it'\''s', and an empty text into a pair of quotes that still counts as one
    // word.
    std::string out = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so the quoted part is closed, an escaped
        // quote is added, and a new part is opened.
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    return out + "'";
}

}  // namespace vantor::test
