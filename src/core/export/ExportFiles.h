#pragma once

#include <string>
#include <vector>

namespace vantor {

// One file of an export: its path below the destination folder ("/"-separated, every part made
// by exporttext::pathComponent) and its UTF-8 text.
struct ExportFile {
    std::string path;
    std::string text;
};

// The files an export will write, in the order they were made. A later file with the same path
// replaces the earlier one in place (exporting the same Bean twice writes it once).
class ExportFiles final {
public:
    void add(std::string path, std::string text);
    const std::vector<ExportFile>& files() const { return m_files; }
    bool empty() const { return m_files.empty(); }

private:
    std::vector<ExportFile> m_files;
};

// What an export did: every file written (full paths, in order) and, when it failed, why.
struct ExportResult {
    bool ok = true;
    std::vector<std::string> written;
    std::vector<std::string> errors;
};

// Writes the files below `destination`, all or nothing: missing folders are made (the
// destination's own parents included), each file goes to a temporary file beside its target
// first, and only when every one of them is complete are they renamed into place, replacing
// existing files. On a failure the temporary files and the folders this call made are removed
// and the result names the failure. Nothing is written outside the destination: a path part
// that is not a plain name is refused, and so is a folder below the destination that is a
// symbolic link.
ExportResult writeExportFiles(const std::string& destination, const ExportFiles& files);

}  // namespace vantor
