/*
 * Edits an Api's headers in place and turns the whole session into one undo step or none. The
 * constructor takes a snapshot of the headers; edits go straight to the model, and inserts and
 * removals pass through headersChanged(), which keeps the selection valid and tells the views.
 * Closing compares the present state with the snapshot and registers an undo if they differ, while
 * cancelling restores the snapshot. Both ways end in finish().
 */
#include "HeaderEditorWindowController.h"

#include "runtime/Notifications.h"

namespace vantor {

namespace {

void announceHeaders()
{
    // Headers have no notification of their own; the views that show them (the preview)
    // redraw on this one.
    AppContext::current().notifications().post(ObjectValueChangedNotification{"QEApiHeader"});
}

// headers() returns a reference, so the case without an Api needs an empty list that outlives the
// call.
const HeaderList& noHeaders()
{
    static const HeaderList none;
    return none;
}

}  // namespace

HeaderEditorWindowController::HeaderEditorWindowController(UiHost& host, std::shared_ptr<QEApi> api,
                                                           HeaderEditDelegate* delegate)
    : ViewController(host), m_api(std::move(api)), m_delegate(delegate)
{
    if (m_api)
        m_before = captureState(*m_api);
}

HeaderEditorWindowController::~HeaderEditorWindowController() = default;

const HeaderList& HeaderEditorWindowController::headers() const
{
    return m_api ? m_api->apiHeaders() : noHeaders();
}

// The texts are copied beside the header pointers because edits change the same header objects;
// pointers alone would show the new texts and make every comparison equal.
HeaderEditorWindowController::HeadersState HeaderEditorWindowController::captureState(const QEApi& api)
{
    HeadersState state;
    for (const auto& h : api.apiHeaders())
        state.push_back({h, h->headerKey(), h->headerValue()});
    return state;
}

// Takes all present headers out, then puts the saved objects back with their saved texts. Row
// indexes are rewritten as 0, 1, 2 and so on before the insert, so the saved order holds whatever
// was added or removed since.
void HeaderEditorWindowController::restoreState(const std::shared_ptr<QEApi>& api, const HeadersState& state)
{
    // A copy, so that the list handed to removeApiHeaders() is not the one being emptied.
    const HeaderList current = api->apiHeaders();
    api->removeApiHeaders(current);
    HeaderList list;
    for (std::size_t i = 0; i < state.size(); ++i) {
        const auto& s = state[i];
        s.header->setHeaderKey(s.key);
        s.header->setHeaderValue(s.value);
        s.header->setRowIndex(static_cast<std::int64_t>(i));
        list.push_back(s.header);
    }
    api->insertApiHeaders(list);
}

void HeaderEditorWindowController::selectRow(std::optional<std::size_t> row)
{
    if (row && *row >= headers().size())
        row.reset();
    m_selected = row;
    notifyChanged({HeaderEditorChange::Kind::Selection});
}

// Runs after the model has changed. A selection beyond the new end is dropped before the view
// hears of the change: with row 2 selected, going from three headers to two clears it.
void HeaderEditorWindowController::headersChanged(RowChange change)
{
    AppContext::current().setModified(true);
    if (m_selected && *m_selected >= headers().size())
        m_selected.reset();
    notifyChanged({HeaderEditorChange::Kind::Rows, std::move(change)});
    announceHeaders();
}

void HeaderEditorWindowController::insertApiHeaders(const HeaderList& list)
{
    if (!isOpen() || !m_api || list.empty())
        return;
    headersChanged({RowChange::Kind::Inserted, m_api->insertApiHeaders(list)});
}

void HeaderEditorWindowController::removeApiHeaders(const HeaderList& list)
{
    if (!isOpen() || !m_api || list.empty())
        return;
    headersChanged({RowChange::Kind::Removed, m_api->removeApiHeaders(list)});
}

// m_editRow is set before EditCell is sent, since the view reads editRow() to know where to start
// editing.
void HeaderEditorWindowController::addHeaderAction()
{
    if (!isOpen() || !m_api)
        return;
    insertApiHeaders({m_api->defaultHeader()});
    const std::size_t last = headers().size() - 1;
    selectRow(last);
    m_editRow = last;
    notifyChanged({HeaderEditorChange::Kind::EditCell});
}

void HeaderEditorWindowController::removeHeaderAction()
{
    if (!m_selected || *m_selected >= headers().size())
        return;
    removeApiHeaders({headers()[*m_selected]});
}

void HeaderEditorWindowController::setCellText(std::size_t row, Column column, const std::string& text)
{
    if (!isOpen() || row >= headers().size())
        return;
    const auto header = headers()[row];
    header->setValue(text, column == Column::Key ? "headerKey" : "headerValue");
    notifyChanged({HeaderEditorChange::Kind::Values});
}

bool HeaderEditorWindowController::windowShouldClose()
{
    if (!isOpen())
        return true;
    m_session.end();
    if (m_api) {
        HeadersState after = captureState(*m_api);
        // Compares header identity, order, key and value. A text changed and then typed back
        // counts as no change and leaves no undo step.
        if (after != m_before) {
            auto api = m_api;
            // Both closures hold the Api and the states by value and do not capture this, so they
            // keep removed headers alive and can run after the editor is gone.
            registerSwapUndo(
                api.get(),
                [api, before = m_before] {
                    restoreState(api, before);
                    announceHeaders();
                },
                [api, after] {
                    restoreState(api, after);
                    announceHeaders();
                });
        }
    }
    finish();
    return true;
}

// Registers no undo, since the Api ends where it began. Views are told only if something differed,
// and the Rows change carries no row list because the whole table was replaced.
void HeaderEditorWindowController::cancel()
{
    if (!isOpen())
        return;
    m_session.end();
    if (m_api && captureState(*m_api) != m_before) {
        restoreState(m_api, m_before);
        announceHeaders();
        notifyChanged({HeaderEditorChange::Kind::Rows});
    }
    finish();
}

// The view hears of the closing before the delegate does. The delegate call comes last, and
// neither caller uses the editor's members after it.
void HeaderEditorWindowController::finish()
{
    notifyChanged({HeaderEditorChange::Kind::Closed});
    if (m_delegate)
        m_delegate->headerEditDidFinished(*this);
}

}  // namespace vantor
