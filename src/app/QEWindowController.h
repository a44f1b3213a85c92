#pragma once

#include <optional>
#include <string>

#include "UiHost.h"

namespace vantor {

// The main window's logic: the workspace file location and the window title. The Qt main
// window forwards its commands here and draws what this decides.
class QEWindowController final {
public:
    static constexpr const char* kLastSavedPathKey = "QEFILE_LASTSAVED_PATH_KEY";

    explicit QEWindowController(UiHost& host);

    const std::optional<std::string>& saveURL() const { return m_saveURL; }
    // Stores the location; a location is also remembered as the last saved path. The user
    // defaults are flushed either way.
    void setSaveURL(std::optional<std::string> path);

    // "Vantor (%@)" with the workspace file's path, or "Vantor (Untitled)".
    std::string windowTitle() const;
    // Shows the title; a titled workspace also goes into the recent documents.
    void resetTitle();

private:
    UiHost& m_host;
    std::optional<std::string> m_saveURL;
};

}  // namespace vantor
