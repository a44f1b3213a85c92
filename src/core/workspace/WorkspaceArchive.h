#pragma once

#include <time.h>

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The byte-level layer of the workspace file: a zip archive with a single deflated entry. The
// model hands in a callback that streams the JSON text into the entry, so a large workspace is
// never held in memory twice; reading gives the first entry's bytes back.

namespace vantor {

inline constexpr const char* kWorkspaceEntryName = "VantorFiles";
// A workspace text above this size is refused on load: far beyond any real workspace, small
// enough that a crafted archive cannot make us allocate without bound.
inline constexpr std::size_t kDefaultMaxWorkspaceBytes = std::size_t{1} << 30;

// Receives the entry's bytes; may be called any number of times with chunks of any size.
// Returns false once writing has failed; the content callback should then give up.
class ArchiveSink {
public:
    virtual ~ArchiveSink() = default;
    virtual bool write(const char* data, std::size_t size) = 0;
    bool write(std::string_view text) { return write(text.data(), text.size()); }
};

// A calendar date and time as stored in a zip entry (local time, month 1-12).
struct ArchiveDate {
    int year = 1980;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const ArchiveDate&) const = default;
    // The zip format keeps seconds in steps of two; this is the date as it reads back.
    ArchiveDate dosPrecision() const;
    // "YYYY-MM-DD HH:MM:SS"
    std::string text() const;
};

// The entry's modification date for a save at `saveTime`: the local date and time one day
// (86400 seconds) before it. The day is subtracted from the instant, so across a daylight
// saving change the wall-clock hour may differ from the save's.
ArchiveDate archiveDateForSave(std::time_t saveTime);

struct ArchiveWriteOptions {
    std::string entryName = kWorkspaceEntryName;
    // 0 takes the current context's clock (the system clock without a context).
    std::time_t saveTime = 0;
};

// Writes a new archive to `path` holding one entry whose bytes `content` streams into the sink;
// `content` returns false to abort. The archive is built in a temporary file next to `path`,
// synced and then renamed over it, so a failure, a crash or a full disk leaves any previous file
// untouched. An existing file's permissions are kept; a new file gets 0644 less the umask. A
// symbolic link at `path` is followed, so the file it points to is replaced. On failure returns
// false, removes the temporary file and describes the cause in `error` when given.
//
// The temporary file is named saveTemporaryName(): ".<name>.<6 letters or digits>.vantor-save",
// and the save holds an exclusive flock(2) on it while it runs. A save that is killed cannot
// remove it; once the rename has succeeded, the leftovers of earlier saves of the same file
// are removed (removeSaveLeftovers, with the start of this save as the limit).
bool writeWorkspaceArchive(const std::string& path, const std::function<bool(ArchiveSink&)>& content,
                           std::string* error = nullptr, const ArchiveWriteOptions& options = {});

// The name of a save's temporary file for a workspace file named `name`, with `random` (six
// letters or digits) in the middle. A very long name is shortened so that the whole stays a
// valid file name.
std::string saveTemporaryName(const std::string& name, std::string_view random);

// Removes, next to the workspace file at `path` (a symbolic link is followed as the writer
// does), what saves of that file which never finished left behind. A file is only taken when
// all of this holds: its name is exactly a saveTemporaryName() of the workspace's name; it is a
// regular file with no other link, owned by the effective user; it was last written before
// `writtenBefore` (seconds and nanoseconds of the file system's clock); and no save holds its
// lock, which a running save always does. Anything else, another program's file above all,
// stays. Failures are not errors: the file simply stays. Returns how many files went.
std::size_t removeSaveLeftovers(const std::string& path, const struct timespec& writtenBefore);
// The same with the current time as the limit (a workspace being opened).
std::size_t removeSaveLeftovers(const std::string& path);

struct ArchiveEntryInfo {
    std::string name;
    ArchiveDate date;
    unsigned long long compressedSize = 0;
    unsigned long long uncompressedSize = 0;
    int method = 0;  // 0 stored, 8 deflate
    int flag = 0;    // general-purpose bit flag
    // The compression level that zip tools derive from the entry: 0 for a stored entry; for
    // deflate the two level bits of the flag: both set 1, bit 2 only 2, bit 1 only 9, none 6
    // (the default level); -1 for any other method.
    int level = 0;
};

// The zip level implied by an entry's method and general-purpose flag (see ArchiveEntryInfo).
int archiveCompressionLevel(int method, int flag);

struct ArchiveReadResult {
    bool ok = false;
    std::string content;                    // the first entry's bytes
    std::string error;                      // why reading failed, for diagnostics
    std::vector<ArchiveEntryInfo> entries;  // every entry the archive lists, in order
};

// Reads the archive's first entry completely; its name is not checked. Every entry is logged as
// "- name date size (level)". Fails when the file is missing or unreadable, is not a zip archive,
// has no entry, the entry is encrypted or damaged (CRC or size mismatch, truncated data), or its
// content would exceed `maxBytes`; the limit is enforced while inflating, so a zip bomb stops
// early instead of exhausting memory.
ArchiveReadResult readWorkspaceArchive(const std::string& path, std::size_t maxBytes = kDefaultMaxWorkspaceBytes);

// The same, handing the entry's bytes to `chunk` as they are inflated (at most 1 MiB at a time)
// instead of collecting them; `chunk` returns false to stop, which fails the read. The entries
// are listed in `entries` when given.
bool readWorkspaceArchiveStream(const std::string& path, const std::function<bool(const char*, std::size_t)>& chunk,
                                std::string* error = nullptr, std::size_t maxBytes = kDefaultMaxWorkspaceBytes,
                                std::vector<ArchiveEntryInfo>* entries = nullptr);

}  // namespace vantor
