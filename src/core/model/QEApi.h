#pragma once

#include <unordered_map>

#include "mapping/FieldTrees.h"
#include "model/QEApiResult.h"
#include "model/QEField.h"
#include "model/QEParamGroup.h"
#include "network/NetworkHeader.h"
#include "util/RichText.h"

namespace vantor {

class QEProject;

// One HTTP endpoint of a project: where it is sent, its parameter groups (one selected), extra
// headers, the results of its runs, its request log, and the field trees of the selected
// result.
class QEApi final : public QEObject, public NetworkProtocol {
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
    void setValue(const std::string& value, const std::string& key) override;

    // Parameter groups.
    std::shared_ptr<QEParamGroup> defaultParamGroup(bool duplicate);
    std::string newParamGroupValueByValue(const std::string& value, std::string_view key) const;
    bool paramValueExists(std::string_view value, std::string_view key) const;
    void insertParamGroups(const ParamGroupList& groups);
    void removeParamGroups(const ParamGroupList& groups);

    // Headers: positions as any insertion, but no names, no undo, no notification (the header
    // editor keeps its own history).
    std::shared_ptr<QEApiHeader> defaultHeader() const;
    void insertApiHeaders(const HeaderList& headers);
    void removeApiHeaders(const HeaderList& headers);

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

    std::shared_ptr<QEApi> copy() const;

    // ---- Field trees of the selected result (derived data, never saved)

    // The current snapshot of the JSON tree, the bean-side tree and their alignment (see
    // FieldTrees). It is built on first use after anything it derives from changed and then
    // kept; whoever holds it keeps it whole and unchanged. Never null.
    FieldTreesPtr fieldTrees();
    // Whether fieldTrees() would hand out its snapshot without building.
    bool hasCurrentFieldTrees() const { return m_fieldTrees && m_fieldTrees->revision() == m_fieldTreesRevision; }
    // The size of the body the trees are built from (0 without a selected result).
    std::size_t fieldTreesBodySize() const;
    // A build of the current revision's trees to run off the main thread (see
    // FieldTreesBuild); its result goes back through adoptFieldTrees.
    std::unique_ptr<FieldTreesBuild> prepareFieldTreesBuild() const;
    // Takes the result of such a build as the current snapshot when it is of the current
    // revision and none is built yet; false (keeping nothing) otherwise.
    bool adoptFieldTrees(FieldTreesPtr trees);
    // Increases whenever the trees are due to be rebuilt; the next fieldTrees() carries it.
    // Every increase is announced with ApiFieldTreesChangedNotification.
    std::uint64_t fieldTreesRevision() const { return m_fieldTreesRevision; }
    // The top-level fields of the JSON tree and of the bean-side tree of the current snapshot,
    // index by index.
    FieldRefList fields();
    FieldRefList beanFields();
    // The field at the same place in the other tree (the twin table), or null.
    static FieldRef twinOf(const FieldRef& field) { return field.twin(); }
    // Empties both trees until the next rebuild.
    void clearMappingDatas();
    // Lets go of the snapshot (and of the one kept for its memory): nobody shows the trees any
    // more, or the Api left its project. The next fieldTrees() builds them again. A session
    // that visits many Apis, or keeps removed ones in its undo history, would otherwise hold
    // the trees of every response it ever looked at.
    void releaseFieldTrees();
    // Drops the trees and announces the new revision: both are rebuilt from the selected
    // result's body and the project's Beans when next asked for. The work happens then, so a
    // burst of changes (a smart mapping posts several notifications) costs one rebuild.
    void reloadMappingFields();
    // Selects a result and rebuilds the trees (the run and the views switch results so).
    void switchResult(std::shared_ptr<QEApiResult> result);

    // ---- Runs and the request log

    // What the last run came to, as the status icon, the log and the command line tell it:
    // a response with a 2xx-3xx status and a JSON body, an HTTP error status (4xx, 5xx), a
    // response that is not JSON, one there was not enough memory to read, or no response at
    // all.
    enum class RunOutcome { None, Running, Success, HttpError, NotJson, Unread, Failed };
    RunOutcome runOutcome() const;
    // When the running or last run started, in the clock's seconds; 0 before the first.
    double runStartedAt() const { return m_runStartedAt; }

    // Starts a run: logs, switches to running and sends the request. The result that is to
    // hold the response is picked or made when the response is there, so a run that fails or
    // is cancelled leaves every stored result as it was. False, doing nothing, when the Api is
    // already running.
    bool start();
    // Stops a run in any status; no callback comes for the cancelled request.
    void cancel();
    void networkFinished(NetworkHeader& header) override;
    void networkFailed(NetworkHeader& header) override;
    // Sets the status and posts the status notification.
    void switchStatus(std::int64_t status);
    void clearLog();
    // Tells the log views to redraw the whole log.
    void refreshLog() { ++m_logRevision; }
    // Increases on every refreshLog; views compare it to know when to redraw.
    std::uint64_t logRevision() const { return m_logRevision; }
    const std::shared_ptr<NetworkHeader>& requestHeader() const { return m_requestHeader; }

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
    static RichText attributedLogTime();

private:
    std::optional<std::string> m_url;
    std::string m_path;
    std::optional<std::string> m_method;
    std::string m_exportPrefix;
    std::string m_macroName;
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
    std::shared_ptr<NetworkHeader> m_requestHeader;
    std::uint64_t m_logRevision = 0;
    // The run in flight: when it started, the group it sends, whether its response gets a
    // result of its own.
    double m_runStartedAt = 0;
    std::optional<std::string> m_runGroupName;
    bool m_runMakesResult = false;
    // What the last run of this session came to; unset after loading, when it is read off the
    // selected result.
    std::optional<RunOutcome> m_lastOutcome;
    FieldTreesPtr m_fieldTrees;
    // The trees a reload replaced, kept until the rebuild that may lay the new ones out in their
    // memory (when nobody else holds them by then).
    FieldTreesPtr m_replacedTrees;
    std::uint64_t m_fieldTreesRevision = 1;
};

using ApiList = std::vector<std::shared_ptr<QEApi>>;

}  // namespace vantor
