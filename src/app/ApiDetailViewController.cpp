/*
 * Keeps the state behind the detail pane of one Api: the Api shown, the selected rows of its four
 * tables, the address texts being typed and the request preview. User actions change the model
 * first; the model's notifications then come back through the observers set up in the constructor,
 * which refresh rows, selection and preview. The view learns of changes through notifyChanged,
 * whose Kind says what to redraw. Row selection goes through selectRows, which also carries a
 * chosen result or parameter group into the model. Most entry points return at once while no Api
 * is shown, and the private selection handlers rely on that check having been made.
 */
#include "ApiDetailViewController.h"

#include <algorithm>

#include "LargePaste.h"
#include "ParamPaste.h"
#include "RequestPreview.h"
#include "clipboard/QEClipboard.h"
#include "model/DictRead.h"
#include "model/QEProject.h"
#include "model/UniqueNames.h"
#include "network/CurlCommand.h"
#include "util/Format.h"
#include "util/HttpStatusLine.h"

namespace vantor {

namespace {

// Upcasts by copying the shared pointers, so the returned list is a snapshot that shares
// ownership: rows added to or removed from the model afterwards do not show in it.
template <class T>
std::vector<std::shared_ptr<QEObject>> asObjects(const std::vector<std::shared_ptr<T>>& list)
{
    return {list.begin(), list.end()};
}

// Rows past the end are skipped, so a selection older than the list does no harm: from three
// items, rows {0, 2, 5} give items 0 and 2. The result owns its items, which lets callers remove
// them from the very list they were picked from.
template <class T>
std::vector<std::shared_ptr<T>> pick(const std::vector<std::shared_ptr<T>>& list, const IndexSet& rows)
{
    std::vector<std::shared_ptr<T>> out;
    for (std::size_t row : rows)
        if (row < list.size())
            out.push_back(list[row]);
    return out;
}

// Compares pointers, not contents, so two results with equal fields stay distinct. A null item has
// no index.
template <class T>
std::optional<std::size_t> indexOf(const std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& item)
{
    if (!item)
        return std::nullopt;
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - list.begin());
}

// The model keeps its check boxes as number text: "0" is off, "1" is on, and other non-zero
// numbers count as on too.
bool isTrue(const std::string& flag)
{
    return integerValueOf(std::string_view(flag)) != 0;
}

}  // namespace

ApiDetailViewController::ApiDetailViewController(UiHost& host)
    : ViewController(host), m_basicInfo(host), m_requestSettings(host)
{
    // The finished run is not compared with the shown Api: the end of any run reselects the row of
    // the shown Api's current result.
    observe<ApiRequestFinishedNotification>([this](const auto&) { apiLoadFinished(); });
    observe<ApiChildrenChangedNotification>([this](const auto& n) { apiChildrenChanged(n); });
    observe<ApiStatusChangedNotification>([this](const auto& n) {
        // Other Apis may start and stop while this one is shown; their state must not lock this
        // one's result table.
        if (!hasApi(n.api))
            return;
        m_resultsEnabled = m_api->status() != QEApi::kRunning;
        notifyChanged({ApiDetailChange::Kind::Enabling});
    });
    observe<ObjectValueChangedNotification>([this](const auto&) {
        if (!m_api)
            return;
        // Fields come before the preview, but text still being typed survives both: refreshFields
        // skips a field under edit, and reloadPreview uses the typed text in place of the model's.
        refreshFields();
        reloadPreview();
        notifyChanged({ApiDetailChange::Kind::Values});
    });
    // The project's common parameters are part of the request.
    observe<ProjectParamsChangedNotification>([this](const auto& n) {
        if (m_api && n.project && n.project.get() == m_api->project())
            reloadPreview();
    });
}

// Undo actions recorded with this object as target would point at a destroyed controller if they
// stayed in the shared undo manager.
ApiDetailViewController::~ApiDetailViewController()
{
    AppContext::current().undoManager().removeAllActionsWithTarget(this);
}

// ---------------------------------------------------------------- showing an Api

void ApiDetailViewController::reloadApi(std::shared_ptr<QEApi> api)
{
    // Whatever this view recorded itself goes; the Api's own history stays, so that switching
    // rows in the navigator never costs the user an undo step.
    AppContext::current().undoManager().removeAllActionsWithTarget(this);
    // Both remembered rows are read before anything is switched, because selectRows writes these
    // same two values through its handlers. They are put back further down, before the selection
    // is restored from them. Without an Api, "0" stands in.
    const std::string resultIndex = api ? api->lastSelectedResultIndex() : "0";
    const std::string groupIndex = api ? api->lastSelectedParamGroup() : "0";
    m_api = std::move(api);
    m_basicInfo.reloadObject(m_api);
    m_requestSettings.showApi(m_api);
    for (auto& s : m_selected)
        s.clear();
    // Edits not yet ended are dropped here: the flags fall and the texts are taken afresh from the
    // new Api, so text typed for the previous one cannot reach this one's preview.
    m_urlEditing = m_pathEditing = false;
    m_urlText = m_api ? m_api->url().value_or(std::string()) : std::string();
    m_pathText = m_api ? m_api->path() : std::string();
    m_resultsEnabled = !m_api || m_api->status() != QEApi::kRunning;
    notifyChanged({ApiDetailChange::Kind::Api});
    // With nothing to show, the preview is emptied by hand, since reloadPreview returns early
    // without an Api and would leave the old request standing.
    if (!m_api) {
        m_preview = RichText();
        notifyChanged({ApiDetailChange::Kind::Preview});
        return;
    }
    m_api->assignValue("lastSelectedResultIndex", resultIndex);
    m_api->assignValue("lastSelectedParamGroup", groupIndex);
    notifyChanged({ApiDetailChange::Kind::Checks});
    reloadPreview();

    // The clamp comes before the cast to an unsigned type, where a negative number would turn into
    // a huge row: "-1" becomes row 0.
    const auto resultRow =
        static_cast<std::size_t>(std::max<long long>(0, integerValueOf(std::string_view(resultIndex))));
    const auto groupRow =
        static_cast<std::size_t>(std::max<long long>(0, integerValueOf(std::string_view(groupIndex))));
    // A remembered row past the end selects nothing rather than the nearest row: "7" with three
    // results gives an empty selection, which also switches the Api to no result. Rows are passed
    // straight to selectRows, so a running Api still gets its selection restored although
    // selectionDidChange would refuse it.
    selectRows(ApiTable::Results, resultRow < m_api->results().size() ? IndexSet{resultRow} : IndexSet{});
    selectRows(ApiTable::ParamGroups, groupRow < m_api->paramGroups().size() ? IndexSet{groupRow} : IndexSet{});
    post(ApiResultSelectionChangedNotification{m_api, std::nullopt, std::nullopt});
}

// Copies the model's address into the two fields, leaving out a field the user is typing in, whose
// text would otherwise be overwritten mid-word. The view is told only if a text really differs.
void ApiDetailViewController::refreshFields()
{
    if (!m_api)
        return;
    bool changed = false;
    if (!m_urlEditing) {
        const std::string url = m_api->url().value_or(std::string());
        changed = changed || url != m_urlText;
        m_urlText = url;
    }
    if (!m_pathEditing) {
        changed = changed || m_api->path() != m_pathText;
        m_pathText = m_api->path();
    }
    if (changed)
        notifyChanged({ApiDetailChange::Kind::Fields});
}

// ---------------------------------------------------------------- tables

std::shared_ptr<QEParamGroup> ApiDetailViewController::group() const
{
    return m_api ? m_api->selectedParamGroup() : nullptr;
}

// Parameter tables show the selected group's lists, so without a selected group they are empty
// even though an Api is shown. rowCount follows the same cases without building the list; the two
// must stay in step.
std::vector<std::shared_ptr<QEObject>> ApiDetailViewController::rows(ApiTable table) const
{
    if (!m_api)
        return {};
    switch (table) {
        case ApiTable::GetParams:
            return group() ? asObjects(group()->getParams()) : std::vector<std::shared_ptr<QEObject>>{};
        case ApiTable::PostDatas:
            return group() ? asObjects(group()->postDatas()) : std::vector<std::shared_ptr<QEObject>>{};
        case ApiTable::Results:
            return asObjects(m_api->results());
        case ApiTable::ParamGroups:
            return asObjects(m_api->paramGroups());
    }
    return {};
}

std::size_t ApiDetailViewController::rowCount(ApiTable table) const
{
    if (!m_api)
        return 0;
    switch (table) {
        case ApiTable::GetParams:
            return group() ? group()->getParams().size() : 0;
        case ApiTable::PostDatas:
            return group() ? group()->postDatas().size() : 0;
        case ApiTable::Results:
            return m_api->results().size();
        case ApiTable::ParamGroups:
            return m_api->paramGroups().size();
    }
    return 0;
}

const std::vector<std::string>& ApiDetailViewController::columnTitles(ApiTable table)
{
    // Static because the function returns a reference, which must outlive the call.
    static const std::vector<std::string> results = {"Name", "Date", "Time", "Status"};
    static const std::vector<std::string> groups = {"Name", "GET", "POST"};
    switch (table) {
        case ApiTable::GetParams:
        case ApiTable::PostDatas:
            return paramColumnTitles();
        case ApiTable::Results:
            return results;
        case ApiTable::ParamGroups:
            return groups;
    }
    return paramColumnTitles();
}

// The row is cast according to the table with no check of its type, so it must come from rows() of
// the same table. Columns outside the titles give empty text.
std::string ApiDetailViewController::cellText(ApiTable table, const QEObject& row, std::size_t column)
{
    switch (table) {
        case ApiTable::GetParams:
        case ApiTable::PostDatas: {
            const auto& p = static_cast<const QEParam&>(row);
            return paramCellText(p, column, p.isPost());
        }
        case ApiTable::Results: {
            const auto& r = static_cast<const QEApiResult&>(row);
            switch (column) {
                case 0:
                    return r.name();
                case 1:
                    return r.dateString().value_or(std::string());
                case 2:
                    return r.processString().value_or(std::string());
                case 3: {
                    // The code and reason; the protocol version says nothing here.
                    const std::string& status = r.responseStatus();
                    const std::size_t space = status.find(' ');
                    // Only a status that starts with "HTTP/" and has a space is shortened:
                    // "HTTP/1.1 404 Not Found" shows as "404 Not Found", while "Offline Result",
                    // set by pasteResults, is shown whole despite its space.
                    return status.rfind("HTTP/", 0) == 0 && space != std::string::npos ? status.substr(space + 1)
                                                                                       : status;
                }
            }
            break;
        }
        case ApiTable::ParamGroups: {
            const auto& g = static_cast<const QEParamGroup&>(row);
            switch (column) {
                case 0:
                    return g.name();
                case 1:
                    return std::to_string(g.getParams().size());
                case 2:
                    return std::to_string(g.postDatas().size());
            }
            break;
        }
    }
    return {};
}

// Only the Status column of results is coloured. An HTTP error wins over a body that is not JSON,
// and a result with an empty status gets no grey, whatever its body.
std::optional<RgbColor> ApiDetailViewController::cellColor(ApiTable table, const QEObject& row, std::size_t column)
{
    if (table != ApiTable::Results || column != 3)
        return std::nullopt;
    const auto& r = static_cast<const QEApiResult&>(row);
    if (isHttpErrorStatus(r.responseStatusCode()))
        return QEApi::kFailureRed;
    if (!r.responseStatus().empty() && r.checkBody() == QEApiResult::BodyCheck::NotJson)
        return QEApi::kNotJsonGrey;
    return std::nullopt;
}

// Call this after the model's list has changed: the count is the new one, and selected rows beyond
// it are dropped before the view hears of the change. With three rows left, {1, 4} becomes {1}.
// The selection handlers do not run here, so a caller that needs the model to follow must call
// selectRows as well.
void ApiDetailViewController::refreshRows(ApiTable table, RowChange change)
{
    auto& selected = m_selected[index(table)];
    const std::size_t count = rowCount(table);
    std::erase_if(selected, [count](std::size_t row) { return row >= count; });
    notifyChanged({ApiDetailChange::Kind::Rows, table, std::move(change)});
}

// Entry point for selections the user makes. The block during a run applies only here; the
// controller's own calls to selectRows still move the result selection, for instance when a run
// adds a result.
void ApiDetailViewController::selectionDidChange(ApiTable table, IndexSet rows)
{
    if (!m_api)
        return;
    if (table == ApiTable::Results && !m_resultsEnabled)
        return;  // no other result while a run is on
    selectRows(table, std::move(rows));
}

// Needs an Api, as the handlers use it unchecked. They also index the model's lists with the first
// stored row, which is why rows are normalized against the current count before being stored.
void ApiDetailViewController::selectRows(ApiTable table, IndexSet rows)
{
    m_selected[index(table)] = normalizedSelection(std::move(rows), rowCount(table));
    notifyChanged({ApiDetailChange::Kind::Selection, table});
    if (table == ApiTable::Results)
        resultSelectionChanged();
    else if (table == ApiTable::ParamGroups)
        groupSelectionChanged();
    notifyChanged({ApiDetailChange::Kind::Enabling});
}

void ApiDetailViewController::resultSelectionChanged()
{
    // The local copy keeps the Api alive and the target fixed if a listener shows another Api
    // while the switch or the post is being handled.
    const auto api = m_api;
    const IndexSet& rows = m_selected[index(ApiTable::Results)];
    // Of several selected rows the first one decides which result is shown; no row means no
    // result.
    std::shared_ptr<QEApiResult> result = rows.empty() ? nullptr : api->results()[rows.front()];
    // Switching rebuilds the field trees of a response; the same result needs none.
    if (result != api->selectedResult()) {
        api->switchResult(result);
        AppContext::current().setModified(true);
    }
    post(ApiResultSelectionChangedNotification{api, std::nullopt, std::nullopt});
    api->assignValue("lastSelectedResultIndex", format("%ld", rows.empty() ? 0 : rows.front()));
}

// An empty selection leaves the model's group as it was, since the request still needs one; just
// the remembered row falls back to "0". Choosing a different group changes the body and both
// parameter tables, so these are refreshed, while choosing the same group again rebuilds only the
// preview.
void ApiDetailViewController::groupSelectionChanged()
{
    const IndexSet& rows = m_selected[index(ApiTable::ParamGroups)];
    if (!rows.empty()) {
        const auto chosen = m_api->paramGroups()[rows.front()];
        if (chosen != m_api->selectedParamGroup()) {
            m_api->setSelectedParamGroup(chosen);
            AppContext::current().setModified(true);
            m_requestSettings.showApi(m_api);  // the body is the group's
            refreshRows(ApiTable::GetParams);
            refreshRows(ApiTable::PostDatas);
        }
        reloadPreview();
    }
    m_api->assignValue("lastSelectedParamGroup", format("%ld", rows.empty() ? 0 : rows.front()));
}

// The last group cannot be removed; removeParamGroupAction holds to the same rule.
bool ApiDetailViewController::canRemoveParamGroup() const
{
    return m_api && m_api->paramGroups().size() > 1;
}

bool ApiDetailViewController::canRemoveResult() const
{
    return m_api && m_resultsEnabled && !m_selected[index(ApiTable::Results)].empty();
}

// ---------------------------------------------------------------- reactions

void ApiDetailViewController::apiLoadFinished()
{
    if (!m_api)
        return;
    // The rows came with the run's own announcements; what they show is new.
    notifyChanged({ApiDetailChange::Kind::Values});
    // The model decides which result is current after a run; the table follows it, and shows no
    // selection if the current result is not in the list.
    auto row = indexOf(m_api->results(), m_api->selectedResult());
    selectRows(ApiTable::Results, row ? IndexSet{*row} : IndexSet{});
}

void ApiDetailViewController::apiChildrenChanged(const ApiChildrenChangedNotification& n)
{
    if (!hasApi(n.api))
        return;
    if (n.type == "result") {
        // The row is found from the model's selected result, not from the old row number, which an
        // insertion or removal above it would have shifted. If that result is no longer listed,
        // row 0 is taken, so the first remaining result becomes the current one; an empty list
        // gives an empty selection.
        const std::size_t row = indexOf(m_api->results(), m_api->selectedResult()).value_or(0);
        // Rows are refreshed before the selection is set, so the view has the new rows in place
        // when it is told to select one.
        refreshRows(ApiTable::Results, RowChange::of(n.operation, n.indexSet));
        m_api->assignValue("lastSelectedResultIndex", format("%ld", row));
        selectRows(ApiTable::Results, row < m_api->results().size() ? IndexSet{row} : IndexSet{});
    } else if (n.type == "paramGroup") {
        const std::size_t row = indexOf(m_api->paramGroups(), m_api->selectedParamGroup()).value_or(0);
        refreshRows(ApiTable::ParamGroups, RowChange::of(n.operation, n.indexSet));
        m_api->assignValue("lastSelectedParamGroup", format("%ld", row));
        selectRows(ApiTable::ParamGroups, row < m_api->paramGroups().size() ? IndexSet{row} : IndexSet{});
        notifyChanged({ApiDetailChange::Kind::Values});
    } else if (n.type == "param") {
        // Another group's lists are not shown.
        if (n.group == group().get())
            refreshRows(n.isPost ? ApiTable::PostDatas : ApiTable::GetParams, RowChange::of(n.operation, n.indexSet));
        notifyChanged({ApiDetailChange::Kind::Values});  // the groups' counts
    }
    reloadPreview();
}

// ---------------------------------------------------------------- fields and preview

void ApiDetailViewController::urlEdited(const std::string& text)
{
    if (!m_api)
        return;
    // While typing, the text stays in the controller and only the preview sees it. The Api
    // receives it in urlEditingEnded, so single keystrokes do not reach the model. The path field
    // works the same way.
    m_urlText = text;
    m_urlEditing = true;
    reloadPreview();
}

void ApiDetailViewController::urlEditingEnded(const std::string& text)
{
    if (!m_api)
        return;
    m_urlText = text;
    // The flag falls before setValue: if the Api stores something other than the typed text, a
    // refresh set off by the change can then bring the stored value into the field.
    m_urlEditing = false;
    m_api->setValue(text, "url");
    reloadPreview();
}

void ApiDetailViewController::pathEdited(const std::string& text)
{
    if (!m_api)
        return;
    m_pathText = text;
    m_pathEditing = true;
    reloadPreview();
}

void ApiDetailViewController::pathEditingEnded(const std::string& text)
{
    if (!m_api)
        return;
    m_pathText = text;
    m_pathEditing = false;
    m_api->setValue(text, "path");
    reloadPreview();
}

void ApiDetailViewController::reloadPreview()
{
    if (!m_api)
        return;
    // Only fields under edit override the Api's own address; the rest of the request is read from
    // the Api.
    ApiAddressEdits edits;
    if (m_urlEditing)
        edits.url = m_urlText;
    if (m_pathEditing)
        edits.path = m_pathText;
    RichText preview = requestPreview(*m_api, edits);
    const bool changed = !(preview == m_preview);
    m_preview = std::move(preview);
    if (changed)
        notifyChanged({ApiDetailChange::Kind::Preview});
    // Sent even when the preview text is unchanged, because what is enabled, such as copying as
    // cURL, depends on the Api and not on the preview.
    notifyChanged({ApiDetailChange::Kind::Enabling});
}

// ---------------------------------------------------------------- pages and check boxes

void ApiDetailViewController::tabAction()
{
    m_tab = m_tab == kApiPage ? kCommonPage : kApiPage;
    notifyChanged({ApiDetailChange::Kind::Pages});
}

void ApiDetailViewController::bottomTabAction()
{
    m_bottomTab = m_bottomTab == kResultsPage ? kGroupsPage : kResultsPage;
    notifyChanged({ApiDetailChange::Kind::Pages});
}

bool ApiDetailViewController::autoCreateResultChecked() const
{
    return m_api && isTrue(m_api->autoCreateNewResult());
}

bool ApiDetailViewController::dupSelectedGroupChecked() const
{
    return m_api && isTrue(m_api->dupSelectedGroup());
}

void ApiDetailViewController::checkAction(int tag, bool on)
{
    if (!m_api)
        return;
    // Written as "1" or "0", the form isTrue reads back. An unknown tag returns before the
    // workspace is marked as modified.
    const std::string state = format("%ld", on ? 1 : 0);
    if (tag == kDupSelectedGroupTag)
        m_api->setDupSelectedGroup(state);
    else if (tag == kAutoCreateResultTag)
        m_api->setAutoCreateNewResult(state);
    else
        return;
    // No undo step and no notification, but the workspace file holds the choice: it must be
    // saved like any other change.
    AppContext::current().setModified(true);
    notifyChanged({ApiDetailChange::Kind::Checks});
}

// ---------------------------------------------------------------- parameters

void ApiDetailViewController::editParamAction(int tag)
{
    const auto g = group();
    if (!g)
        return;
    switch (tag) {
        case kAddGetParamTag:
        case kAddPostDataTag: {
            const bool isPost = tag == kAddPostDataTag;
            auto param = isPost ? g->defaultPostParam() : g->defaultGetParam();
            // The index is the count before insertion, which puts the new parameter last. With
            // three parameters it gets 3, and after insertion the selected row is 4 - 1 = 3. That
            // selection has to come before openParamEditor, which edits the first selected row.
            param->setRowIndex(static_cast<std::int64_t>(g->params(isPost).size()));
            g->insertParams({param}, isPost);
            const ApiTable table = isPost ? ApiTable::PostDatas : ApiTable::GetParams;
            selectRows(table, {rowCount(table) - 1});
            openParamEditor(isPost);
            break;
        }
        case kRemoveGetParamTag:
        case kRemovePostDataTag: {
            const bool isPost = tag == kRemovePostDataTag;
            const ApiTable table = isPost ? ApiTable::PostDatas : ApiTable::GetParams;
            const ParamList chosen = pick(g->params(isPost), m_selected[index(table)]);
            if (!chosen.empty())
                g->removeParams(chosen, isPost);
            break;
        }
        default:
            return;
    }
    reloadPreview();
}

void ApiDetailViewController::editGetParamAction()
{
    openParamEditor(false);
}

void ApiDetailViewController::editPostDataAction()
{
    openParamEditor(true);
}

// Edits the first selected row, even if several are selected. The editor lives only for this call:
// it is destroyed once runParamEditor returns, so the host must not keep a reference to it. The
// delegate is set before the window runs, so that paramEditDidFinished can refresh the view.
void ApiDetailViewController::openParamEditor(bool isPost)
{
    const auto g = group();
    const IndexSet& rows = m_selected[index(isPost ? ApiTable::PostDatas : ApiTable::GetParams)];
    if (!g || rows.empty() || rows.front() >= g->params(isPost).size())
        return;
    m_paramEditor = std::make_unique<ParamEditController>(
        host(), isPost ? ParamEditController::Layout::Post : ParamEditController::Layout::Get);
    m_paramEditor->setPEditDelegate(this);
    m_paramEditor->reloadParam(g->params(isPost)[rows.front()]);
    host().runParamEditor(*m_paramEditor);
    // A window that went away without a word closed: that commits.
    if (m_paramEditor->isOpen())
        m_paramEditor->windowShouldClose();
    m_paramEditor.reset();
}

void ApiDetailViewController::paramEditDidFinished(ParamEditController&)
{
    notifyChanged({ApiDetailChange::Kind::Values});
    reloadPreview();
}

void ApiDetailViewController::editHeaders()
{
    if (!m_api)
        return;
    m_headerEditor = std::make_unique<HeaderEditorWindowController>(host(), m_api, this);
    host().runHeaderEditor(*m_headerEditor);
    // As with the parameter editor, a window still open after the host returns is closed here,
    // before the controller is destroyed.
    if (m_headerEditor->isOpen())
        m_headerEditor->windowShouldClose();
    m_headerEditor.reset();
}

void ApiDetailViewController::headerEditDidFinished(HeaderEditorWindowController&)
{
    reloadPreview();
}

// ---------------------------------------------------------------- groups and results

void ApiDetailViewController::addParamGroupAction()
{
    if (!m_api)
        return;
    auto g = m_api->defaultParamGroup(integerValueOf(std::string_view(m_api->dupSelectedGroup())) == 1);
    g->setRowIndex(static_cast<std::int64_t>(m_api->paramGroups().size()));
    // The new group is made the selected one before it is inserted, so that apiChildrenChanged, on
    // hearing of the insertion, finds its row. With two groups before, that is row 2 instead of
    // the row of the old group.
    m_api->setSelectedParamGroup(g);
    m_api->insertParamGroups({g});
}

void ApiDetailViewController::removeParamGroupAction()
{
    if (!m_api || m_api->paramGroups().size() == 1 || !m_api->selectedParamGroup())
        return;
    // Removes the group the model has selected, which stays set even if the table's selection is
    // empty.
    m_api->removeParamGroups({m_api->selectedParamGroup()});
}

void ApiDetailViewController::removeResultAction()
{
    if (!m_api)
        return;
    const IndexSet& rows = m_selected[index(ApiTable::Results)];
    if (rows.empty() || rows.front() >= m_api->results().size())
        return;
    // The result itself is held, not its row, because the list may change while the question is on
    // screen. Of several selected rows only the first is deleted.
    const auto result = m_api->results()[rows.front()];
    if (host().runAlert(Alert::confirm("Are you sure to delete the result?")) != 0)
        return;
    const auto api = m_api;
    api->removeResults({result});
    // While results remain, apiChildrenChanged picks the next one to show. With the last one gone,
    // the remembered row goes back to "0", the Api is left without a current result, and listeners
    // are told so.
    if (api->results().empty()) {
        api->assignValue("lastSelectedResultIndex", "0");
        api->switchResult(nullptr);
        post(ApiResultSelectionChangedNotification{api, std::nullopt, std::nullopt});
    }
}

// ---------------------------------------------------------------- Edit menu

bool ApiDetailViewController::editCommand(EditCommand command, ApiTable table)
{
    // The return value says whether the command applies to the table, not whether anything
    // changed: Copy and Paste return true even with no rows selected or nothing usable on the
    // clipboard. Cut and Delete are refused for results and groups, which have remove actions of
    // their own.
    if (!m_api)
        return false;
    const bool isParams = table == ApiTable::GetParams || table == ApiTable::PostDatas;
    switch (command) {
        case EditCommand::Copy:
            copyRows(table);
            return true;
        case EditCommand::Cut:
            if (!isParams)
                return false;
            // Copying must come first, since deleting takes away the rows and selection it reads.
            copyRows(table);
            deleteRows(table);
            return true;
        case EditCommand::Delete:
            if (!isParams)
                return false;
            deleteRows(table);
            return true;
        case EditCommand::Paste:
            pasteRows(table);
            return true;
    }
    return false;
}

void ApiDetailViewController::copyRows(ApiTable table)
{
    host().setClipboardText(copyTextOfRows(rows(table), m_selected[index(table)]));
}

void ApiDetailViewController::deleteRows(ApiTable table)
{
    const auto g = group();
    if (!g)
        return;
    const bool isPost = table == ApiTable::PostDatas;
    const ParamList chosen = pick(g->params(isPost), m_selected[index(table)]);
    if (!chosen.empty())
        g->removeParams(chosen, isPost);
}

void ApiDetailViewController::pasteRows(ApiTable table)
{
    const std::string text = host().clipboardText();
    if (text.empty())
        return;
    switch (table) {
        case ApiTable::GetParams:
        case ApiTable::PostDatas: {
            const auto g = group();
            if (!g)
                return;
            const bool isPost = table == ApiTable::PostDatas;
            ParamPasteTarget target;
            target.params = g->params(isPost);
            target.isPost = isPost;
            target.acceptsFileParams = isPost;
            // The closure holds the group by shared pointer, so the paste goes into the group that
            // was selected when it began, and that group stays alive until the target is gone.
            target.insert = [g, isPost](const ParamList& list) { g->insertParams(list, isPost); };
            target.host = &host();
            pasteIntoParamList(target, text);
            break;
        }
        case ApiTable::Results:
            pasteResults(text);
            break;
        case ApiTable::ParamGroups:
            pasteGroups(text);
            break;
    }
}

void ApiDetailViewController::pasteResults(const std::string& text)
{
    const auto kind = QEClipboard::objectTypeForJsonString(text);
    // Text without a recognised kind is ignored. Results are pasted as results, a Bean or Bean
    // array becomes the body of a new offline result, and other kinds, such as parameters, do
    // nothing here.
    if (!kind)
        return;
    const auto api = m_api;
    const auto count = static_cast<std::int64_t>(api->results().size());
    if (*kind == ClipboardKind::ApiResult || *kind == ClipboardKind::ApiResultArray) {
        ResultList results = QEClipboard::objectsForJsonString<QEApiResult>(text, *kind);
        if (results.empty() || !confirmLargePaste(host(), results.size(), "results"))
            return;
        // Seeded with the names already in the Api, so pasted results are renamed where they would
        // clash. Their row indexes continue after the existing ones: two results pasted into a
        // list of three get 3 and 4.
        UniqueNames names(api->results(), "name");
        for (std::size_t i = 0; i < results.size(); ++i) {
            results[i]->setName(names.unique(results[i]->name()));
            results[i]->setRowIndex(count + static_cast<std::int64_t>(i));
            results[i]->setParentApi(api.get());
        }
        api->insertResults(results);
        // Of several pasted results the last becomes the current one.
        selectPastedResult(api, results.back());
    } else if (*kind == ClipboardKind::NewBean || *kind == ClipboardKind::NewBeanArray) {
        // JSON from elsewhere becomes a result of its own, so the mapping view can work on it.
        auto result = api->defaultApiResult();
        result->setName(api->newResultValueByValue("Offline Result", "name"));
        result->resetAsLocal();
        result->setResponseStatus("Offline Result");
        result->setResponseJsonString(text);
        result->setRowIndex(count);
        api->insertResults({result});
        selectPastedResult(api, result);
    }
}

void ApiDetailViewController::selectPastedResult(const std::shared_ptr<QEApi>& api,
                                                 const std::shared_ptr<QEApiResult>& result)
{
    // Whoever reacted to the insertion (the navigator re-selecting the Api, this view showing it
    // again) has had its turn; what the user pasted is what the mapping view works on next.
    if (m_api != api)
        return;
    // Looked up again by identity, since listeners may have moved or removed the result; if it is
    // gone, the selection stays as it is.
    if (const auto row = indexOf(api->results(), result)) {
        selectRows(ApiTable::Results, IndexSet{*row});
    }
}

void ApiDetailViewController::pasteGroups(const std::string& text)
{
    const auto kind = QEClipboard::objectTypeForJsonString(text);
    if (!kind || (*kind != ClipboardKind::ParamGroup && *kind != ClipboardKind::ParamGroupArray))
        return;
    ParamGroupList groups = QEClipboard::objectsForJsonString<QEParamGroup>(text, *kind);
    if (groups.empty() || !confirmLargePaste(host(), groups.size(), "parameter groups"))
        return;
    // Names and row indexes are handed out as for pasted results. The selected group is not
    // changed here, so the request stays the same after the paste.
    const auto count = static_cast<std::int64_t>(m_api->paramGroups().size());
    UniqueNames names(m_api->paramGroups(), "name");
    for (std::size_t i = 0; i < groups.size(); ++i) {
        groups[i]->setName(names.unique(groups[i]->name()));
        groups[i]->setRowIndex(count + static_cast<std::int64_t>(i));
    }
    m_api->insertParamGroups(groups);
}

// ---------------------------------------------------------------- cURL

bool ApiDetailViewController::canCopyAsCurl() const
{
    return m_api && m_api->requestUrlString().has_value();
}

void ApiDetailViewController::copyAsCurl()
{
    if (!m_api)
        return;
    // If no command can be made, the clipboard keeps what it had.
    if (auto command = curlCommandForApi(*m_api))
        host().setClipboardText(*command);
}

}  // namespace vantor
