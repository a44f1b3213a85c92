#pragma once

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>

#include "model/QEApiResult.h"
#include "model/QEField.h"
#include "model/QEParamGroup.h"
#include "model/RequestSettings.h"
#include "util/RichText.h"

namespace vantor {

class QEProject;

// What the layers above keep per Api without the Api knowing them: its run (network/ApiRun)
// and the field trees of its selected result (mapping/ApiFieldTrees). One of each kind, made
// on first use, gone with the Api.
class ApiAttachment {
public:
    virtual ~ApiAttachment() = default;
    // Lets go of what is kept only to be quick next time (see QEApi::releaseDerivedData).
    virtual void release() {}
};

// One HTTP endpoint of a project: where it is sent, its parameter groups (one selected), extra
// headers, the results of its runs, its run status and request log.
class QEApi final : public QEObject {
public:
    // Run status.
    static constexpr std::int64_t kIdle = 0;
    static constexpr std::int64_t kRunning = 1;
    static constexpr std::int64_t kSucceeded = 2;
    static constexpr std::int64_t kFailed = 3;

    QEApi();
    ~QEApi() override;
    std::string_view className() const override { return "QEApi"; }
    static std::shared_ptr<QEApi> fromDict(const JsonValue& dict);

    const std::optional<std::string>& url() const { return m_url; }
    const std::string& path() const { return m_path; }
    const std::optional<std::string>& method() const { return m_method; }
    const std::string& exportPrefix() const { return m_exportPrefix; }
    const std::string& macroName() const { return m_macroName; }
    void setUrl(std::optional<std::string> v) { m_url = std::move(v); }
    void setPath(std::string v) { m_path = std::move(v); }
    void setMethod(std::optional<std::string> v) { m_method = std::move(v); }
    void setExportPrefix(std::string v) { m_exportPrefix = std::move(v); }
    void setMacroName(std::string v) { m_macroName = std::move(v); }

    // The HTTP method a run sends, as saved under "requestMethod": "" (Automatic, also for a file
    // without the key), a method's name in capitals, or a text from elsewhere kept unchanged
    // (whose run is refused). Not `method`, which old files use for something else. Edited with
    // setValue(text, "requestMethod"), like any keyed value, so undo covers it.
    const std::string& requestMethodText() const { return m_requestMethod; }
    RequestMethod requestMethod() const { return requestMethodFromText(m_requestMethod); }

    // The Api's own authentication (its kind "" inherits the project's), keyed as RequestAuth
    // describes; edited with setValue. Its secrets live in the context's secret store.
    const RequestAuth& auth() const;

    QEProject* project() const { return m_project; }
    void setProject(QEProject* project) { m_project = project; }

    // The request log (what the log views show).
    const RichText& log() const { return m_log; }
    RichText& log() { return m_log; }
    const RichText& logText() const { return m_log; }

    const ResultList& results() const { return m_results; }
    const std::shared_ptr<QEApiResult>& selectedResult() const { return m_selectedResult; }
    const ParamGroupList& paramGroups() const { return m_paramGroups; }
    const std::shared_ptr<QEParamGroup>& selectedParamGroup() const { return m_selectedParamGroup; }
    void setSelectedParamGroup(std::shared_ptr<QEParamGroup> group);
    const HeaderList& apiHeaders() const { return m_apiHeaders; }

    const std::string& lastSelectedResultIndex() const { return m_lastSelectedResultIndex; }
    const std::string& lastSelectedParamGroup() const { return m_lastSelectedParamGroup; }
    const std::string& autoCreateNewResult() const { return m_autoCreateNewResult; }
    const std::string& dupSelectedGroup() const { return m_dupSelectedGroup; }
    void setAutoCreateNewResult(std::string v) { m_autoCreateNewResult = std::move(v); }
    void setDupSelectedGroup(std::string v) { m_dupSelectedGroup = std::move(v); }
    std::int64_t status() const { return m_status; }
    void setStatus(std::int64_t status) { m_status = status; }
    std::vector<std::string>& expandedItems() { return m_expandedItems; }
    const std::vector<std::string>& expandedItems() const { return m_expandedItems; }
    const std::optional<std::string>& lastResultYOffset() const { return m_lastResultYOffset; }
    void setLastResultYOffset(std::optional<std::string> v) { m_lastResultYOffset = std::move(v); }

    JsonValue toDict() const override;
    std::optional<std::string> valueForKey(std::string_view key) const override;
    bool assignValue(std::string_view key, const std::string& value) override;
    // "name" must be non-empty and unique in the project; an accepted name is first
    // propagated through the project's mapping table.
    std::optional<EditRefusal> setValue(const std::string& value, const std::string& key) override;

    // Parameter groups.
    std::shared_ptr<QEParamGroup> defaultParamGroup(bool duplicate);
    std::string newParamGroupValueByValue(const std::string& value, std::string_view key) const;
    bool paramValueExists(std::string_view value, std::string_view key) const;
    void insertParamGroups(const ParamGroupList& groups);
    void removeParamGroups(const ParamGroupList& groups);

    // Headers: positions as any insertion, but no names, no undo, no notification (the header
    // editor keeps its own history).
    std::shared_ptr<QEApiHeader> defaultHeader() const;
    // Both give the positions of the headers that came or went.
    IndexSet insertApiHeaders(const HeaderList& headers);
    IndexSet removeApiHeaders(const HeaderList& headers);

    // Results.
    std::shared_ptr<QEApiResult> defaultApiResult();
    std::string newResultValueByValue(const std::string& value, std::string_view key) const;
    bool resultValueExists(std::string_view value, std::string_view key) const;
    void insertResults(const ResultList& results);
    void removeResults(const ResultList& results);
    // Selects a result; the field trees follow it.
    void setSelectedResult(std::shared_ptr<QEApiResult> result);
    // Appends a result directly: no undo step, no notification (a run records its result so).
    void appendResult(std::shared_ptr<QEApiResult> result);

    // The request address: url with the project's base URL put in, path, then the GET
    // parameters of the selected group and the project's common ones behind a "?" (or the "&"
    // that continues a query already in the address), names and values escaped one by one.
    // Nothing when the url is empty.
    std::optional<std::string> requestUrlString() const;
    // The same for another url and path: the Api view previews the address while its fields
    // are still being edited, before the texts are stored.
    std::optional<std::string> requestUrlString(const std::optional<std::string>& url, const std::string& path) const;
    // The same with every text of the address (url, path, parameter names and values) passed
    // through `fill` first (the run fills in the variables ${NAME} stands for).
    std::optional<std::string> requestUrlString(const std::optional<std::string>& url, const std::string& path,
                                                const std::function<std::string(std::string_view)>& fill) const;

    std::shared_ptr<QEApi> copy() const;

    // ---- The field trees of the selected result (built and kept by mapping/ApiFieldTrees)

    // Increases whenever the trees are due to be rebuilt because the selected result or the
    // Api's mapping changed. Every increase is announced with ApiFieldTreesChangedNotification.
    std::uint64_t fieldTreesRevision() const { return m_fieldTreesRevision; }
    // Moves the revision on: the trees are rebuilt from the selected result's body and the
    // project's Beans when next asked for. The work happens then, so a burst of changes (a
    // smart mapping posts several notifications) costs one rebuild.
    void reloadMappingFields();
    // Selects a result and rebuilds the trees (the run and the views switch results so).
    void switchResult(std::shared_ptr<QEApiResult> result);

    // ---- Run status and the request log (a run itself is network/ApiRun)

    // Sets the status and posts the status notification.
    void switchStatus(std::int64_t status);
    void clearLog();
    // Tells the log views to redraw the whole log.
    void refreshLog() { ++m_logRevision; }
    // Increases on every refreshLog; views compare it to know when to redraw.
    std::uint64_t logRevision() const { return m_logRevision; }

    // Lets every attachment go of what it keeps only to be quick next time (the field trees):
    // nobody shows the Api any more, or it left its project and lives on in the undo history.
    void releaseDerivedData()
    {
        for (auto& [type, attachment] : m_attachments)
            attachment->release();
    }

    // The attachment of type T (an ApiAttachment made from this Api), made on first use.
    template <class T>
    T& attachment()
    {
        auto& slot = m_attachments[std::type_index(typeid(T))];
        if (!slot)
            slot = std::make_unique<T>(*this);
        return static_cast<T&>(*slot);
    }
    // The attachment of type T when it was made, else null.
    template <class T>
    T* attachmentIfMade() const
    {
        auto it = m_attachments.find(std::type_index(typeid(T)));
        return it == m_attachments.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    static constexpr RgbColor kSuccessGreen{64, 180, 96};
    static constexpr RgbColor kFailureRed{160, 20, 35};
    static constexpr RgbColor kCancelOrange{212, 147, 90};
    // A response that came back but is no JSON at all (an image, a page, nothing).
    static constexpr RgbColor kNotJsonGrey{110, 110, 120};
    // The pieces of the log: the system font of size 12 (or the given size), bold or not,
    // coloured over the whole text or in the default colour.
    static RichText attributedString(const std::string& text);
    static RichText attributedString(const std::string& text, std::optional<RgbColor> color, bool bold);
    static RichText attributedString(const std::string& text, std::optional<RgbColor> color, double fontSize,
                                     bool bold);
    // The current local time as "[yyyy-MM-dd HH:mm:ss]:".
    RichText attributedLogTime() const;

private:
    std::optional<std::string> m_url;
    std::string m_path;
    std::optional<std::string> m_method;
    std::string m_exportPrefix;
    std::string m_macroName;
    std::string m_requestMethod;
    RequestAuth m_auth;
    std::uint64_t m_encoding = 0;
    RichText m_log;
    ResultList m_results;
    ParamGroupList m_paramGroups;
    QEProject* m_project = nullptr;
    std::shared_ptr<QEApiResult> m_selectedResult;
    std::shared_ptr<QEParamGroup> m_selectedParamGroup;
    std::string m_lastSelectedResultIndex = "0";
    std::string m_lastSelectedParamGroup = "0";
    std::string m_autoCreateNewResult = "0";
    std::string m_dupSelectedGroup = "1";
    std::int64_t m_status = kIdle;
    HeaderList m_apiHeaders;
    std::vector<std::string> m_expandedItems;
    std::optional<std::string> m_lastResultYOffset;
    std::uint64_t m_logRevision = 0;
    std::uint64_t m_fieldTreesRevision = 1;
    std::unordered_map<std::type_index, std::unique_ptr<ApiAttachment>> m_attachments;
};

using ApiList = std::vector<std::shared_ptr<QEApi>>;

}  // namespace vantor
