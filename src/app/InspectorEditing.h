#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "clipboard/QEClipboard.h"
#include "util/IndexSet.h"

namespace vantor {

// The Edit menu's commands as the inspector's views take them: on the table that has the
// keyboard focus, when it is one of the view's own.
enum class EditCommand { Copy, Cut, Paste, Delete };

// A table's selection as the views keep it: ascending, each row once, none past the last row.
inline IndexSet normalizedSelection(IndexSet rows, std::size_t rowCount)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::erase_if(rows, [rowCount](std::size_t row) { return row >= rowCount; });
    return rows;
}

// The clipboard text of the selected rows of a table (rows past its end are left out).
template <class Row>
std::string copyTextOfRows(const std::vector<std::shared_ptr<Row>>& rows, const IndexSet& selected)
{
    std::vector<JsonValue> forms;
    for (std::size_t row : selected)
        if (row < rows.size())
            forms.push_back(QEClipboard::copyForm(*rows[row]));
    return QEClipboard::copyText(std::move(forms));
}

}  // namespace vantor
