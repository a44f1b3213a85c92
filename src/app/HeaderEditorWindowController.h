#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EditSession.h"
#include "RowChange.h"
#include "ViewController.h"
#include "model/QEApi.h"

namespace vantor {

class HeaderEditorWindowController;

// Told once when the header editor has closed (committed or cancelled).
class HeaderEditDelegate {
public:
    virtual ~HeaderEditDelegate() = default;
    virtual void headerEditDidFinished(HeaderEditorWindowController& editor) = 0;
};

struct HeaderEditorChange {
    enum class Kind {
        Rows,       // headers came or went
        Values,     // a cell's text changed
        Selection,  // selectedRow()
        EditCell,   // start editing the first column of editRow() (a new header)
        Closed,
    };
    Kind kind;
    RowChange rows = {};  // Rows: which came or went
};

// The header editor: the Api's extra request headers in a modal window, a table edited in
// place (key and value) with add and remove. Every change reaches the Api at once, so the Api
// view's preview follows; closing keeps them and makes the whole session one undo step;
// cancelling (Escape) puts the headers back as they were when the editor opened.
class HeaderEditorWindowController final : public ViewController<HeaderEditorChange> {
public:
    enum class Column { Key, Value };

    HeaderEditorWindowController(UiHost& host, std::shared_ptr<QEApi> api, HeaderEditDelegate* delegate);
    ~HeaderEditorWindowController() override;

    const std::shared_ptr<QEApi>& api() const { return m_api; }
    const HeaderList& headers() const;
    bool isOpen() const { return m_session.isOpen(); }

    std::optional<std::size_t> selectedRow() const { return m_selected; }
    void selectRow(std::optional<std::size_t> row);
    std::optional<std::size_t> editRow() const { return m_editRow; }

    // Appends the Api's default header ("Key", "Value"), selects it and starts editing its key.
    void addHeaderAction();
    // Removes the selected header; nothing without a selection.
    void removeHeaderAction();
    void insertApiHeaders(const HeaderList& headers);
    void removeApiHeaders(const HeaderList& headers);
    // A cell was edited in place: the header's key or value through the keyed setter.
    void setCellText(std::size_t row, Column column, const std::string& text);

    // Closing the window: keeps the headers; always yes.
    bool windowShouldClose();
    // Escape: the headers as they were when the editor opened.
    void cancel();

private:
    struct HeaderState {
        std::shared_ptr<QEApiHeader> header;
        std::string key;
        std::string value;
        bool operator==(const HeaderState&) const = default;
    };
    using HeadersState = std::vector<HeaderState>;
    static HeadersState captureState(const QEApi& api);
    // Puts a list of headers with their texts back into the Api.
    static void restoreState(const std::shared_ptr<QEApi>& api, const HeadersState& state);
    void headersChanged(RowChange change);
    void finish();

    std::shared_ptr<QEApi> m_api;
    HeaderEditDelegate* m_delegate;
    EditSession m_session;
    HeadersState m_before;
    std::optional<std::size_t> m_selected;
    std::optional<std::size_t> m_editRow;
};

}  // namespace vantor
