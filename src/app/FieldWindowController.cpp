/*
 * Backs the window on one field value: the constructor reads at most kShownLimit bytes for
 * display, and saveValue() streams the full value from the field's trees into a file. The two
 * paths are separate, so a saved file is never cut to the shown text.
 */
#include "FieldWindowController.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "TextDisplay.h"
#include "UiHost.h"
#include "util/Format.h"

namespace vantor {

// An empty field leaves the defaults: no text, size 0, all shown. For a complete value the size is
// that of the text already read; only a cut one needs fieldValueSize().
FieldWindowController::FieldWindowController(FieldRef field, UiHost& host) : m_field(std::move(field)), m_host(host)
{
    if (!m_field)
        return;
    const FieldTrees& trees = *m_field.trees();
    FieldTrees::ValueStart start = trees.fieldValueStart(m_field.row(), m_field.side(), kShownLimit);
    m_shown = std::move(start.text);
    m_showsAll = start.complete;
    m_size = m_showsAll ? m_shown.size() : trees.fieldValueSize(m_field.row(), m_field.side());
}

std::string FieldWindowController::sizeNote() const
{
    if (m_showsAll)
        return {};
    return format("The value is %@; the first %@ are shown here. Save to File... writes all of it.",
                  byteSizeText(m_size), byteSizeText(m_shown.size()));
}

bool FieldWindowController::saveValue()
{
    if (!m_field)
        return false;
    FileDialogOptions options;
    options.title = "Save Value";
    options.suggestedName = title().empty() ? std::string("value.txt") : title() + ".txt";
    const auto path = m_host.chooseSaveFile(options);
    if (!path)
        return false;
    std::FILE* file = std::fopen(path->c_str(), "wb");
    int error = file ? 0 : errno;
    if (file) {
        // The lambda returns false at the first short write and keeps that errno at once, before
        // later calls can change it.
        const bool written =
            m_field.trees()->writeFieldValue(m_field.row(), m_field.side(), [&](std::string_view piece) {
                if (std::fwrite(piece.data(), 1, piece.size(), file) == piece.size())
                    return true;
                error = errno ? errno : EIO;
                return false;
            });
        // Buffered bytes may reach the disk only in fclose(), so a full disk can show up here
        // after every fwrite() succeeded. An earlier error is kept, as it is the cause.
        if (std::fclose(file) != 0 && written && error == 0)
            error = errno ? errno : EIO;
        // The source can also stop without a failed fwrite(); EIO then stands in, so the partial
        // file is still removed and the alert shown.
        if (!written && error == 0)
            error = EIO;
        if (error != 0)
            std::remove(path->c_str());
    }
    if (error != 0) {
        m_host.runAlert(Alert::notice(format("The value could not be saved to %@.", *path), std::strerror(error)));
        return false;
    }
    return true;
}

}  // namespace vantor
