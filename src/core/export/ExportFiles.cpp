/*
 * Collects export files in memory and then writes them below a destination folder in two stages.
 * The writer first makes the missing folders and puts each text into a temporary file beside its
 * target, then renames the temporary files onto their targets in list order. A Transaction shares
 * the ExportResult with the writer. Its destructor reads the result's ok flag on the way out and,
 * when that is false, removes the temporary files and folders still recorded.
 */
#include "export/ExportFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "util/Format.h"

namespace vantor {

namespace fs = std::filesystem;

void ExportFiles::add(std::string path, std::string text)
{
    for (ExportFile& file : m_files) {
        // Paths are compared byte for byte, so "Foo.h" and "foo.h" stay two entries.
        if (file.path == path) {
            file.text = std::move(text);
            return;
        }
    }
    m_files.push_back({std::move(path), std::move(text)});
}

namespace {

std::string errnoText(int error)
{
    return std::strerror(error);
}

// Rejecting empty parts also refuses "/a", "a/" and "a//b". A NUL would end the name early in
// c_str(), so the system would see a different path from the one checked here.
bool isPlainPart(const std::string& part)
{
    return !part.empty() && part != "." && part != ".." && part.find('/') == std::string::npos &&
           part.find('\0') == std::string::npos;
}

// Keeps empty parts: "a//b" gives "a", "", "b". Even an empty path gives one empty part, so back()
// on the result is valid.
std::vector<std::string> splitPath(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

// The state of one export while it writes: what it made, so a failure can take it back.
class Transaction final {
public:
    explicit Transaction(ExportResult& result) : m_result(result) {}
    // Temporary files go first because rmdir only removes empty folders. The folders follow in
    // reverse order of making, so a child goes before its parent.
    ~Transaction()
    {
        if (m_result.ok)
            return;
        for (const std::string& temp : m_temps)
            ::unlink(temp.c_str());
        for (auto it = m_madeFolders.rbegin(); it != m_madeFolders.rend(); ++it)
            ::rmdir(it->c_str());
    }

    // Only records the failure; the caller must still return, and the cleanup runs when the
    // Transaction goes out of scope.
    void fail(std::string message)
    {
        m_result.ok = false;
        m_result.errors.push_back(std::move(message));
    }

    // Makes the folder when missing. An existing entry must be a real folder, not a link.
    bool folder(const std::string& path)
    {
        struct stat st {};
        // lstat describes the entry itself, where stat would follow a link and report the folder
        // behind it.
        if (::lstat(path.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                return true;
            fail(S_ISLNK(st.st_mode) ? format("Cannot write into %@: it is a symbolic link", path)
                                     : format("Cannot create folder %@: a file of that name exists", path));
            return false;
        }
        if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
            fail(format("Cannot create folder %@: %@", path, errnoText(errno)));
            return false;
        }
        // Parents are recorded before their children, which the reverse loop in the destructor
        // relies on.
        m_madeFolders.push_back(path);
        return true;
    }

    // Writes the text to a new temporary file in the target's folder; its path, or "". The
    // temporary name is short and of fixed length, so any name that fits as the target's
    // (up to NAME_MAX) has a temporary file beside it.
    std::string writeTemp(const std::string& folder, const std::string& name, const std::string& text)
    {
        static thread_local std::mt19937_64 random{std::random_device{}()};
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string temp =
                format("%@/.vantor-%016llx.tmp", folder, static_cast<unsigned long long>(random()));
            // O_EXCL makes the call fail on an existing entry, so another file's content is never
            // overwritten; EEXIST just leads to the next random name.
            const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd < 0) {
                fail(format("Cannot write file %@/%@: %@", folder, name, errnoText(errno)));
                return {};
            }
            // Recorded before the first byte is written, so a half-written file is removed too.
            m_temps.push_back(temp);
            std::size_t done = 0;
            // write may accept only part of the data. If it takes 4096 of 10000 bytes, the next
            // call starts at 4096 with 5904 left. An empty text skips the loop and leaves an empty
            // file.
            while (done < text.size()) {
                const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    // errno is saved before close can change it. A return of 0 sets no errno, so
                    // EIO stands in.
                    const int error = n < 0 ? errno : EIO;
                    ::close(fd);
                    fail(format("Cannot write file %@/%@: %@", folder, name, errnoText(error)));
                    return {};
                }
                done += static_cast<std::size_t>(n);
            }
            // Some file systems report a failed write only at close, so its result counts as well.
            if (::close(fd) != 0) {
                fail(format("Cannot write file %@/%@: %@", folder, name, errnoText(errno)));
                return {};
            }
            return temp;
        }
        fail(format("Cannot write file %@/%@: no free temporary name", folder, name));
        return {};
    }

    // Both paths are in the same folder, so the rename stays on one file system and replaces an
    // existing target in one step. The temporary name is gone afterwards and leaves the cleanup
    // list.
    bool commit(const std::string& temp, const std::string& target)
    {
        if (::rename(temp.c_str(), target.c_str()) != 0) {
            fail(format("Cannot write file %@: %@", target, errnoText(errno)));
            return false;
        }
        std::erase(m_temps, temp);
        m_result.written.push_back(target);
        return true;
    }

private:
    ExportResult& m_result;
    std::vector<std::string> m_temps;
    std::vector<std::string> m_madeFolders;
};

}  // namespace

// With no files in the list the destination folder is still made and the result is ok.
ExportResult writeExportFiles(const std::string& destination, const ExportFiles& files)
{
    ExportResult result;
    Transaction transaction(result);
    if (destination.empty()) {
        transaction.fail("No destination folder given");
        return result;
    }

    // The destination itself may be missing: make it and its parents. Links above and at the
    // destination are the user's choice and are followed; below it nothing is.
    std::error_code ec;
    // Normalizing works on the text alone: "/a/b/../c" becomes "/a/c" without looking at the disk.
    std::string root = fs::absolute(destination, ec).lexically_normal().string();
    if (ec) {
        transaction.fail(format("Cannot use folder %@: %@", destination, ec.message()));
        return result;
    }
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    {
        std::string prefix;
        for (const std::string& part : splitPath(root.substr(1))) {
            if (part.empty())
                continue;
            prefix += "/" + part;
            struct stat st {};
            // stat follows links, so a link to a folder passes here. A link that leads nowhere
            // fails stat, and folder() then reports it as a symbolic link.
            if (::stat(prefix.c_str(), &st) == 0) {
                if (!S_ISDIR(st.st_mode)) {
                    transaction.fail(format("Cannot create folder %@: a file of that name exists", prefix));
                    return result;
                }
                continue;
            }
            if (!transaction.folder(prefix))
                return result;
        }
    }

    struct Staged {
        std::string temp;
        std::string target;
    };
    std::vector<Staged> staged;
    for (const ExportFile& file : files.files()) {
        const std::vector<std::string> parts = splitPath(file.path);
        // All parts are checked before the first folder for this file is made.
        for (const std::string& part : parts) {
            if (!isPlainPart(part)) {
                transaction.fail(format("Refusing to write %@: not a plain path below the destination", file.path));
                return result;
            }
        }
        std::string folder = root;
        // Stops before the last part, the file name: "a/b/C.java" makes a and a/b below the root.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            folder += "/" + parts[i];
            if (!transaction.folder(folder))
                return result;
        }
        const std::string target = folder + "/" + parts.back();
        struct stat st {};
        // A rename cannot put a file over a folder, so this is caught while the targets are still
        // untouched. A symbolic link at the target passes, and the rename replaces the link
        // itself.
        if (::lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            transaction.fail(format("Cannot write file %@: a folder of that name exists", target));
            return result;
        }
        const std::string temp = transaction.writeTemp(folder, parts.back(), file.text);
        if (temp.empty())
            return result;
        staged.push_back({temp, target});
    }
    // Starts only once each text is completely on disk, so a failure while staging leaves existing
    // targets as they were.
    for (const Staged& s : staged)
        if (!transaction.commit(s.temp, s.target))
            return result;
    return result;
}

}  // namespace vantor
