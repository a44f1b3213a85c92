/*
 * Keeps one request with its parameter groups, headers and results, converts it to and from its
 * dictionary form, and builds the address it is sent to. Groups and results go through the shared
 * insert and remove conventions, which register the inverse for undo and post a notification. The
 * Api owns these children, and they point back to it with a plain pointer that must be kept in
 * step. The selected group and result are held as objects and also as index texts, and saving
 * prefers the object's real position.
 */
#include "model/QEApi.h"

#include "model/ChildCollection.h"
#include "model/DictRead.h"
#include "model/QEApiFolder.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"
#include "runtime/Notifications.h"
#include "util/Base64.h"
#include "util/Format.h"
#include "util/UrlAddress.h"

namespace vantor {

namespace {

constexpr std::string_view kBaseUrlPlaceholder = "${PROJECT_BASEURL}";

// Goes on searching behind the inserted text, so a replacement that contains the searched text is
// not replaced again: "a" to "aa" turns "aba" into "aabaa". The searched text must not be empty,
// as it would match at every position and the loop would not end.
void replaceAll(std::string& text, std::string_view what, std::string_view with)
{
    for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size()))
        text.replace(pos, what.size(), with);
}

}  // namespace

// Starts with one group that is also the selected one, so a new Api has parameters to send before
// anything is loaded or inserted. fromDict relies on this group when a file has none.
QEApi::QEApi() : QEObject(ObjectKind::Api)
{
    auto group = std::make_shared<QEParamGroup>();
    group->setName("Group");
    group->setParentApi(this);
    m_paramGroups.push_back(group);
    m_selectedParamGroup = group;
}

QEApi::~QEApi()
{
    // The run and the trees go first: they may still look at the Api as they stop.
    m_attachments.clear();
    // Children are shared and can outlive the Api, so their back pointer is cleared. The test
    // leaves alone a child whose parent is by now another Api.
    for (auto& g : m_paramGroups)
        if (g->parentApi() == this)
            g->setParentApi(nullptr);
    for (auto& r : m_results)
        if (r->parentApi() == this)
            r->setParentApi(nullptr);
}

// Builds on a default Api and overwrites what the dictionary gives. A text key that is missing
// becomes "", even for the fields that can be unset, such as the url.
std::shared_ptr<QEApi> QEApi::fromDict(const JsonValue& dict)
{
    auto api = std::make_shared<QEApi>();
    api->readBaseDict(dict);
    api->m_url = dictText(dict, "url");
    api->m_path = dictText(dict, "path");
    api->m_method = dictText(dict, "method");
    api->m_exportPrefix = dictText(dict, "exportPrefix");
    api->m_macroName = dictText(dict, "macroName");
    api->m_requestMethod = dictText(dict, "requestMethod");
    api->m_auth.read(dict);
    if (const JsonValue* log = dict.find("log")) {
        // A log that is not Base64 of RTF loads as an empty log.
        if (auto rtf = base64Decode(textOf(*log)))
            api->m_log = RichText::fromRtf(*rtf);
    }
    api->m_lastResultYOffset = dictText(dict, "lastResultYOffset");
    api->m_lastSelectedResultIndex = dictText(dict, "lastSelectedResultIndex");
    api->m_lastSelectedParamGroup = dictText(dict, "lastSelectedParamGroup");
    api->m_autoCreateNewResult = dictText(dict, "autoCreateNewResult");
    api->m_dupSelectedGroup = dictText(dict, "dupSelectedGroup");

    if (const JsonValue* results = dictArray(dict, "results")) {
        for (const JsonValue& r : results->elements()) {
            auto result = QEApiResult::fromDict(r);
            result->setParentApi(api.get());
            api->m_results.push_back(std::move(result));
        }
    }
    // The cast turns a negative index into a huge one, so the single comparison below refuses both
    // ends: "-1" becomes 18446744073709551615. An empty text reads as 0 and selects the first
    // result. Out of range, no result is selected, unlike the groups, which fall back to the
    // first.
    const auto resultIndex =
        static_cast<std::uint64_t>(integerValueOf(std::string_view(api->m_lastSelectedResultIndex)));
    if (resultIndex < api->m_results.size())
        api->m_selectedResult = api->m_results[resultIndex];

    // Collected aside first, so that the constructor's default group is replaced only when at
    // least one group was loaded.
    ParamGroupList groups;
    if (const JsonValue* list = dictArray(dict, "paramGroups")) {
        for (const JsonValue& g : list->elements()) {
            auto group = QEParamGroup::fromDict(g);
            group->setParentApi(api.get());
            groups.push_back(std::move(group));
        }
    }
    // An Api always has the group it sends among its groups: a file without groups keeps the
    // default one, and an index out of range selects the first loaded group.
    if (!groups.empty()) {
        api->m_paramGroups = std::move(groups);
        const auto groupIndex =
            static_cast<std::uint64_t>(integerValueOf(std::string_view(api->m_lastSelectedParamGroup)));
        api->m_selectedParamGroup =
            groupIndex < api->m_paramGroups.size() ? api->m_paramGroups[groupIndex] : api->m_paramGroups.front();
    }

    if (const JsonValue* items = dictArray(dict, "expandedItems")) {
        api->m_expandedItems.clear();
        for (const JsonValue& item : items->elements())
            api->m_expandedItems.push_back(textOf(item));
    }
    api->m_status = dictInteger(dict, "status");
    if (api->m_status == kRunning)
        api->m_status = kFailed;  // a run does not survive the file
    if (const JsonValue* headers = dictArray(dict, "apiHeaders")) {
        // Rows count the entries of the file, including skipped ones that are not objects: an
        // object, a text and an object give headers with rows 0 and 2.
        std::int64_t i = 0;
        for (const JsonValue& h : headers->elements()) {
            if (!h.isObject()) {
                ++i;
                continue;
            }
            auto header = QEApiHeader::fromDict(h);
            header->setRowIndex(i++);
            api->m_apiHeaders.push_back(std::move(header));
        }
    }
    return api;
}

// The counterpart of fromDict, so a key added here has to be read there as well. Fields that are
// unset are left out rather than written empty. copy() also goes through this form, so what is not
// written here is missing from a copy too.
JsonValue QEApi::toDict() const
{
    JsonValue dict = QEObject::toDict();
    if (m_url)
        dict.set("url", *m_url);
    dict.set("path", m_path);
    if (m_method)
        dict.set("method", *m_method);
    dict.set("exportPrefix", m_exportPrefix);
    dict.set("macroName", m_macroName);
    // Written only when used: a workspace that never chose a method or an authentication saves
    // exactly as before.
    if (!m_requestMethod.empty())
        dict.set("requestMethod", m_requestMethod);
    m_auth.write(dict);
    // The log is written as RTF in Base64, the form that fromDict decodes.
    dict.set("log", base64Encode(m_log.toRtf()));
    if (m_lastResultYOffset)
        dict.set("lastResultYOffset", *m_lastResultYOffset);

    // The saved indexes follow the current selection.
    std::string resultIndex = m_lastSelectedResultIndex;
    // A selection found in the list decides the index; otherwise the stored text is written as it
    // stands. With the third result selected, "2" is saved whatever the text said before.
    if (auto idx = QEObject::indexesForObjects(ResultList{m_selectedResult}, m_results); !idx.empty())
        resultIndex = std::to_string(idx.front());
    std::string groupIndex = m_lastSelectedParamGroup;
    if (auto idx = QEObject::indexesForObjects(ParamGroupList{m_selectedParamGroup}, m_paramGroups); !idx.empty())
        groupIndex = std::to_string(idx.front());
    dict.set("lastSelectedResultIndex", resultIndex);
    dict.set("lastSelectedParamGroup", groupIndex);
    dict.set("autoCreateNewResult", m_autoCreateNewResult);
    dict.set("dupSelectedGroup", m_dupSelectedGroup);

    std::vector<JsonValue> results;
    results.reserve(m_results.size());
    for (const auto& r : m_results)
        results.push_back(r->toDict());
    dict.set("results", JsonValue::array(std::move(results)));
    std::vector<JsonValue> groups;
    for (const auto& g : m_paramGroups)
        groups.push_back(g->toDict());
    dict.set("paramGroups", JsonValue::array(std::move(groups)));
    std::vector<JsonValue> items(m_expandedItems.begin(), m_expandedItems.end());
    dict.set("expandedItems", JsonValue::array(std::move(items)));
    // Written as text, which dictInteger reads back as a number. A running status is written as it
    // is; it becomes a failed one only when read.
    dict.set("status", std::to_string(m_status));
    std::vector<JsonValue> headers;
    for (const auto& h : m_apiHeaders)
        headers.push_back(h->toDict());
    dict.set("apiHeaders", JsonValue::array(std::move(headers)));
    return dict;
}

// Answers the same keys that assignValue accepts, and the two lists must stay in step, since a key
// known to only one of them falls through to QEObject in the other. The result is empty for a url
// or method that is not set.
std::optional<std::string> QEApi::valueForKey(std::string_view key) const
{
    if (key == "url")
        return m_url;
    if (key == "path")
        return m_path;
    if (key == "method")
        return m_method;
    if (key == "exportPrefix")
        return m_exportPrefix;
    if (key == "macroName")
        return m_macroName;
    if (key == "requestMethod")
        return m_requestMethod;
    if (RequestAuth::isAuthKey(key))
        return m_auth.valueForKey(key);
    if (key == "lastResultYOffset")
        return m_lastResultYOffset;
    if (key == "lastSelectedResultIndex")
        return m_lastSelectedResultIndex;
    if (key == "lastSelectedParamGroup")
        return m_lastSelectedParamGroup;
    if (key == "autoCreateNewResult")
        return m_autoCreateNewResult;
    if (key == "dupSelectedGroup")
        return m_dupSelectedGroup;
    return QEObject::valueForKey(key);
}

// Stores the value with no check and no notification of its own; setValue is the way in that
// applies the name rules. Assigning one of the index keys changes only the text, not the selected
// object, so a later toDict may write another index.
bool QEApi::assignValue(std::string_view key, const std::string& value)
{
    if (key == "url")
        m_url = value;
    else if (key == "path")
        m_path = value;
    else if (key == "method")
        m_method = value;
    else if (key == "exportPrefix")
        m_exportPrefix = value;
    else if (key == "macroName")
        m_macroName = value;
    else if (key == "requestMethod")
        m_requestMethod = value;
    else if (RequestAuth::isAuthKey(key))
        m_auth.assignValue(key, value);
    else if (key == "lastResultYOffset")
        m_lastResultYOffset = value;
    else if (key == "lastSelectedResultIndex")
        m_lastSelectedResultIndex = value;
    else if (key == "lastSelectedParamGroup")
        m_lastSelectedParamGroup = value;
    else if (key == "autoCreateNewResult")
        m_autoCreateNewResult = value;
    else if (key == "dupSelectedGroup")
        m_dupSelectedGroup = value;
    else
        return QEObject::assignValue(key, value);
    return true;
}

// Only the name has rules: it must not be empty, nor be used by another Api of the project. A
// refusal changes nothing and carries the message with the name still in force. Without a project
// there are no siblings to compare with, so only the empty name is refused.
std::optional<EditRefusal> QEApi::setValue(const std::string& value, const std::string& key)
{
    if (key == "name") {
        std::optional<std::string> msg;
        if (value.empty())
            msg = "Api name can not be empty!";
        else if (m_project && QEObject::objectValueExists(this, value, key, m_project->apis()->allChildren()))
            msg = "Api name already exists!";
        if (msg)
            return EditRefusal{*msg, name()};
        // Told before the value is stored, while name() still gives the old name, and only for a
        // real change.
        if (m_project && value != name())
            m_project->apiNameChange(*this, name(), value);
        setValueUnvalidated(value, key);
        return std::nullopt;
    }
    setValueUnvalidated(value, key);
    return std::nullopt;
}

const RequestAuth& QEApi::auth() const
{
    return m_auth;
}

void QEApi::setSelectedParamGroup(std::shared_ptr<QEParamGroup> group)
{
    m_selectedParamGroup = std::move(group);
    // Keeps the index text in step with the selection: choosing the third group stores "2". A
    // group that is not in the list leaves the text as it was.
    if (auto idx = QEObject::indexesForObjects(ParamGroupList{m_selectedParamGroup}, m_paramGroups); !idx.empty())
        m_lastSelectedParamGroup = std::to_string(idx.front());
}

void QEApi::setSelectedResult(std::shared_ptr<QEApiResult> result)
{
    // Choosing the result that is already selected does not reload the mapping fields; it only
    // refreshes the index text.
    if (result != m_selectedResult)
        reloadMappingFields();
    m_selectedResult = std::move(result);
    if (auto idx = QEObject::indexesForObjects(ResultList{m_selectedResult}, m_results); !idx.empty())
        m_lastSelectedResultIndex = std::to_string(idx.front());
}

std::string QEApi::newParamGroupValueByValue(const std::string& value, std::string_view key) const
{
    // The lambda tells uniqueValue which candidates are taken, judged against the groups now in
    // the list.
    return QEObject::uniqueValue(value, [&](const std::string& c) { return paramValueExists(c, key); });
}

bool QEApi::paramValueExists(std::string_view value, std::string_view key) const
{
    // Null stands where setValue passes the Api itself: the value asked about belongs to no group
    // yet, so there is none to leave out of the comparison.
    return QEObject::objectValueExists(nullptr, value, key, m_paramGroups);
}

// Makes a group ready for insertParamGroups but does not insert it. A duplicate needs a selected
// group; without one a plain "Group" is made. As the list does not change, two calls in a row can
// give the same name, which the insertion then makes unique.
std::shared_ptr<QEParamGroup> QEApi::defaultParamGroup(bool duplicate)
{
    std::shared_ptr<QEParamGroup> group;
    if (duplicate && m_selectedParamGroup) {
        group = m_selectedParamGroup->copy();
    } else {
        group = std::make_shared<QEParamGroup>();
        group->setName("Group");
    }
    group->setName(newParamGroupValueByValue(group->name(), "name"));
    group->setParentApi(this);
    return group;
}

// The inverse holds the Api and the groups by shared pointer, so both stay alive as long as the
// undo entry does. Undoing calls removeParamGroups, which registers its own inverse in turn, and
// that is what makes redo work. The notification is posted last, so observers already see the new
// list.
void QEApi::insertParamGroups(const ParamGroupList& groups)
{
    auto me = self<QEApi>();
    collection::insertChildren<QEParamGroup>(
        m_paramGroups, groups, {"name"}, [this](QEParamGroup& g) { g.setParentApi(this); }, context().undoManager(),
        this, [me, groups] { me->removeParamGroups(groups); },
        [&](const IndexSet& indexes) {
            ApiChildrenChangedNotification n{me, "paramGroup", ChangeOperation::Insert, indexes, groups, {}, {}};
            context().notifications().post(n);
        });
}

// Each removed group takes its old position as its rowIndex, and the inverse passes on only the
// groups that were really in the list. Removing B from A, B, C gives it row 1, so undoing puts it
// back between A and C.
void QEApi::removeParamGroups(const ParamGroupList& groups)
{
    auto me = self<QEApi>();
    collection::removeChildren<QEParamGroup>(
        m_paramGroups, groups, context().undoManager(), this,
        [me](const ParamGroupList& removed) { return [me, removed] { me->insertParamGroups(removed); }; },
        [&](const IndexSet& indexes) {
            ApiChildrenChangedNotification n{me, "paramGroup", ChangeOperation::Remove, indexes, groups, {}, {}};
            context().notifications().post(n);
        });
}

std::shared_ptr<QEApiHeader> QEApi::defaultHeader() const
{
    auto header = std::make_shared<QEApiHeader>();
    header->setHeaderKey("Key");
    header->setHeaderValue("Value");
    // The row equals the list's size, which makes insertApiHeaders put the header at the end.
    header->setRowIndex(static_cast<std::int64_t>(m_apiHeaders.size()));
    return header;
}

// Headers have no unique keys, no parent, no undo and no notification, hence the empty arguments.
// The caller learns only from the returned positions what changed, and the same header key may
// occur twice.
IndexSet QEApi::insertApiHeaders(const HeaderList& headers)
{
    return collection::insertChildren<QEApiHeader>(m_apiHeaders, headers, {}, {}, context().undoManager(), this, {},
                                                   {});
}

// No inverse is registered here either, so the undo manager cannot bring the headers back.
IndexSet QEApi::removeApiHeaders(const HeaderList& headers)
{
    return collection::removeChildren<QEApiHeader>(m_apiHeaders, headers, context().undoManager(), this, {}, {});
}

std::string QEApi::newResultValueByValue(const std::string& value, std::string_view key) const
{
    return QEObject::uniqueValue(value, [&](const std::string& c) { return resultValueExists(c, key); });
}

bool QEApi::resultValueExists(std::string_view value, std::string_view key) const
{
    return QEObject::objectValueExists(nullptr, value, key, m_results);
}

// The result is named against the current list and takes the selected group's name, but it is not
// added: the caller passes it to appendResult or insertResults.
std::shared_ptr<QEApiResult> QEApi::defaultApiResult()
{
    auto result = std::make_shared<QEApiResult>();
    result->setName(newResultValueByValue("Result", "name"));
    result->setParentApi(this);
    if (m_selectedParamGroup)
        result->setGroupName(m_selectedParamGroup->name());
    return result;
}

// Puts the result straight at the end, without undo, notification or a check of its name, unlike
// insertResults. The parent is set first because the pointer is moved away on the next line.
void QEApi::appendResult(std::shared_ptr<QEApiResult> result)
{
    result->setParentApi(this);
    m_results.push_back(std::move(result));
}

// Works as for the groups: names are made unique, the parent is set, and undoing calls
// removeResults. In the notification the group list stays empty and the results fill the next
// place.
void QEApi::insertResults(const ResultList& results)
{
    auto me = self<QEApi>();
    collection::insertChildren<QEApiResult>(
        m_results, results, {"name"}, [this](QEApiResult& r) { r.setParentApi(this); }, context().undoManager(), this,
        [me, results] { me->removeResults(results); },
        [&](const IndexSet& indexes) {
            ApiChildrenChangedNotification n{me, "result", ChangeOperation::Insert, indexes, {}, results, {}};
            context().notifications().post(n);
        });
}

void QEApi::removeResults(const ResultList& results)
{
    auto me = self<QEApi>();
    collection::removeChildren<QEApiResult>(
        m_results, results, context().undoManager(), this,
        [me](const ResultList& removed) { return [me, removed] { me->insertResults(removed); }; },
        [&](const IndexSet& indexes) {
            ApiChildrenChangedNotification n{me, "result", ChangeOperation::Remove, indexes, {}, results, {}};
            context().notifications().post(n);
        });
}

std::optional<std::string> QEApi::requestUrlString() const
{
    return requestUrlString(m_url, m_path);
}

std::optional<std::string> QEApi::requestUrlString(const std::optional<std::string>& url, const std::string& path) const
{
    // The empty function means that nothing is filled in and the texts are used as they stand.
    return requestUrlString(url, path, {});
}

// Gives nothing when the url is unset or empty. Otherwise it joins address and path, then appends
// the selected group's parameters followed by the project's common ones.
std::optional<std::string> QEApi::requestUrlString(const std::optional<std::string>& url, const std::string& path,
                                                   const std::function<std::string(std::string_view)>& fill) const
{
    if (!url || url->empty())
        return std::nullopt;
    auto filled = [&fill](const std::string& text) { return fill ? fill(text) : text; };
    std::string address = filled(*url);
    // Comes after the filling, so the project's base address goes in without being passed through
    // fill. Without a project the placeholder is simply removed.
    replaceAll(address, kBaseUrlPlaceholder, m_project ? m_project->baseUrl() : std::string());
    // The address part is escaped as a whole; names and values one by one, so that nothing in
    // them can end or split the query.
    std::string text = urladdress::escapeUrl(urladdress::joinPath(address, filled(path)));
    // Filling comes before escaping, so a filled-in "&" or "=" is escaped as well and stays part
    // of its name or value.
    auto pair = [&filled](const QEParam& p) {
        return format("%@=%@", urladdress::escapeQueryPart(filled(p.paramKey())),
                      urladdress::escapeQueryPart(filled(p.paramValue())));
    };

    std::string query;
    // An empty list with a name, so that the reference below has something to refer to when no
    // group is selected.
    const ParamList noParams;
    const ParamList& groupParams = m_selectedParamGroup ? m_selectedParamGroup->getParams() : noParams;
    for (const auto& p : groupParams) {
        if (!query.empty())
            query += "&";
        query += pair(*p);
    }
    // A group parameter wins over a common one with the same key: page=2 in the group with page=1
    // and lang=en in the project gives page=2&lang=en. The keys are compared as written, before
    // filling.
    if (m_project) {
        for (const auto& common : m_project->commonGetParams()) {
            if (QEParam::listHasKey(groupParams, common->paramKey()))
                continue;
            if (!query.empty())
                query += "&";
            query += pair(*common);
        }
    }
    // A query goes behind a "?" of its own, or behind the "&" that continues the address's own.
    if (!query.empty())
        text.append(urladdress::querySeparator(text)).append(query);
    return text;
}

// Goes through the dictionary form, so the copy has its own groups, headers and results rather
// than sharing them. It also follows the rules of loading: a copy of a running Api has the failed
// status. It belongs to no project, so its name is not yet checked against siblings.
std::shared_ptr<QEApi> QEApi::copy() const
{
    auto copy = fromDict(toDict());
    copy->m_project = nullptr;
    return copy;
}

}  // namespace vantor
