#include "workspace/WorkspaceArchive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>

#include "json/JsonReader.h"
#include "runtime/AppContext.h"
#include "runtime/Log.h"
#include "util/Format.h"

namespace vantor {

namespace {

constexpr std::time_t kOneDay = 86400;
constexpr std::size_t kReadChunk = std::size_t{1} << 20;
// Small writes (a JSON writer emits tokens) are gathered before they reach deflate, whose
// per-call cost would otherwise dominate.
constexpr std::size_t kSinkBuffer = std::size_t{256} << 10;

std::string errnoText(int err)
{
    return std::strerror(err);
}

// --- stdio behind minizip's I/O hooks ----------------------------------------------------------
// We open the files ourselves (the temporary file must be created exclusively, and a missing
// file must be told apart from a non-zip one), so minizip only borrows the stream. Closing is
// ours too; minizip's close hook just flushes.

struct StdioStream {
    std::FILE* file = nullptr;
    int firstErrno = 0;  // the first I/O failure, for the error text

    void noteFailure()
    {
        if (firstErrno == 0)
            firstErrno = errno != 0 ? errno : EIO;
    }
};

StdioStream* streamOf(voidpf opaque)
{
    return static_cast<StdioStream*>(opaque);
}

voidpf ZCALLBACK stdioOpen(voidpf opaque, const void*, int)
{
    return streamOf(opaque)->file;
}

uLong ZCALLBACK stdioRead(voidpf opaque, voidpf, void* buf, uLong size)
{
    StdioStream* s = streamOf(opaque);
    const std::size_t n = std::fread(buf, 1, size, s->file);
    if (n != size && std::ferror(s->file))
        s->noteFailure();
    return static_cast<uLong>(n);
}

uLong ZCALLBACK stdioWrite(voidpf opaque, voidpf, const void* buf, uLong size)
{
    StdioStream* s = streamOf(opaque);
    errno = 0;
    const std::size_t n = std::fwrite(buf, 1, size, s->file);
    if (n != size)
        s->noteFailure();
    return static_cast<uLong>(n);
}

ZPOS64_T ZCALLBACK stdioTell(voidpf opaque, voidpf)
{
    const off_t pos = ::ftello(streamOf(opaque)->file);
    return pos < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(pos);
}

long ZCALLBACK stdioSeek(voidpf opaque, voidpf, ZPOS64_T offset, int origin)
{
    int whence = SEEK_SET;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        whence = SEEK_CUR;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        whence = SEEK_END;
    if (offset > static_cast<ZPOS64_T>(LLONG_MAX))
        return -1;
    StdioStream* s = streamOf(opaque);
    errno = 0;
    if (::fseeko(s->file, static_cast<off_t>(offset), whence) != 0) {
        s->noteFailure();
        return -1;
    }
    return 0;
}

int ZCALLBACK stdioFlush(voidpf opaque, voidpf)
{
    StdioStream* s = streamOf(opaque);
    errno = 0;
    if (std::fflush(s->file) != 0) {
        s->noteFailure();
        return -1;
    }
    return 0;
}

int ZCALLBACK stdioError(voidpf opaque, voidpf)
{
    return std::ferror(streamOf(opaque)->file);
}

zlib_filefunc64_def stdioFunctions(StdioStream* stream)
{
    zlib_filefunc64_def f{};
    f.zopen64_file = stdioOpen;
    f.zread_file = stdioRead;
    f.zwrite_file = stdioWrite;
    f.ztell64_file = stdioTell;
    f.zseek64_file = stdioSeek;
    f.zclose_file = stdioFlush;
    f.zerror_file = stdioError;
    f.opaque = stream;
    return f;
}

// --- writing -------------------------------------------------------------------------------------

class ZipEntrySink final : public ArchiveSink {
public:
    explicit ZipEntrySink(zipFile zip) : m_zip(zip) { m_buffer.reserve(kSinkBuffer); }

    using ArchiveSink::write;
    bool write(const char* data, std::size_t size) override
    {
        if (m_failed)
            return false;
        if (m_buffer.size() + size > kSinkBuffer && !flush())
            return false;
        if (size >= kSinkBuffer)
            return pass(data, size);
        m_buffer.append(data, size);
        return true;
    }

    bool flush()
    {
        if (m_failed)
            return false;
        const bool ok = pass(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
        return ok;
    }

    bool failed() const { return m_failed; }

private:
    bool pass(const char* data, std::size_t size)
    {
        while (size > 0) {
            const unsigned piece = static_cast<unsigned>(std::min<std::size_t>(size, std::size_t{1} << 30));
            if (zipWriteInFileInZip(m_zip, data, piece) != ZIP_OK) {
                m_failed = true;
                return false;
            }
            data += piece;
            size -= piece;
        }
        return true;
    }

    zipFile m_zip;
    std::string m_buffer;
    bool m_failed = false;
};

// Owns everything a save creates until it is committed, so that every early return (and an
// exception thrown by the content callback) closes the handles and removes the temporary file.
struct SaveInProgress {
    std::string tempPath;
    StdioStream stream;
    zipFile zip = nullptr;
    bool renamed = false;

    ~SaveInProgress()
    {
        if (zip)
            zipClose(zip, nullptr);
        if (stream.file)
            std::fclose(stream.file);
        if (!tempPath.empty() && !renamed)
            ::unlink(tempPath.c_str());
    }
};

constexpr std::string_view kTempSuffix = ".vantor-save";
constexpr std::size_t kRandomLength = 6;
constexpr std::string_view kRandomChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string randomSuffix()
{
    thread_local std::mt19937_64 rng{std::random_device{}() ^ static_cast<unsigned long long>(::getpid())};
    std::string s(kRandomLength, 'x');
    for (char& c : s)
        c = kRandomChars[rng() % kRandomChars.size()];
    return s;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Creates the temporary file next to the target and takes its lock. Not mkstemp: that always
// makes the file 0600, while a new workspace file should get 0644 less the umask, which only
// open() applies without touching the process-wide umask.
//
// The lock tells a running save from a dead one's leftover. Between the open and the lock
// another save's clean-up may take the fresh file for a leftover and remove it; the name is then
// checked to still lead to the file we hold, and a removed one is made again under a new name.
int createTempFile(const std::filesystem::path& dir, const std::string& name, mode_t mode, std::string& tempPath)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = (dir / saveTemporaryName(name, randomSuffix())).string();
        const int fd = ::open(tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return fd;
        }
        int locked;
        do
            locked = ::flock(fd, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        struct stat held {};
        struct stat named {};
        if (locked != 0 || ::fstat(fd, &held) != 0) {
            // A file system without locks: the save goes on unprotected, as saves always did.
            return fd;
        }
        if (::lstat(tempPath.c_str(), &named) == 0 && sameFile(held, named))
            return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// The file a save of `path` replaces: a symbolic link is followed, so that the link keeps
// pointing at the workspace.
std::filesystem::path saveTarget(const std::string& path)
{
    namespace fs = std::filesystem;
    fs::path target = path;
    std::error_code ec;
    if (fs::is_symlink(target, ec)) {
        fs::path resolved = fs::canonical(target, ec);
        if (!ec)
            target = resolved;
    }
    return target;
}

bool writtenBefore(const struct stat& st, const struct timespec& limit)
{
    return st.st_mtim.tv_sec < limit.tv_sec ||
           (st.st_mtim.tv_sec == limit.tv_sec && st.st_mtim.tv_nsec < limit.tv_nsec);
}

// Whether `entry` is exactly saveTemporaryName(name, <six letters or digits>).
bool isSaveTemporaryName(std::string_view entry, const std::string& name)
{
    const std::string pattern = saveTemporaryName(name, std::string(kRandomLength, 'x'));
    const std::size_t at = pattern.size() - kTempSuffix.size() - kRandomLength;
    if (entry.size() != pattern.size() || entry.substr(0, at) != std::string_view(pattern).substr(0, at) ||
        !entry.ends_with(kTempSuffix))
        return false;
    return entry.substr(at, kRandomLength).find_first_not_of(kRandomChars) == std::string_view::npos;
}

void syncDirectory(const std::filesystem::path& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Some file systems refuse fsync on a directory; the rename has happened by then, and the
    // data itself was synced, so this only narrows the window in which a power loss could
    // bring back the old file.
    ::fsync(fd);
    ::close(fd);
}

std::time_t currentSaveTime()
{
    if (AppContext* ctx = AppContext::currentOrNull())
        return static_cast<std::time_t>(ctx->clock().now());
    return std::time(nullptr);
}

tm_zip toZipDate(const ArchiveDate& d)
{
    // The DOS date holds the years 1980 to 2107 only; a clock outside them gets the nearest end.
    if (d.year < 1980)
        return tm_zip{0, 0, 0, 1, 0, 1980};
    if (d.year > 2107)
        return tm_zip{58, 59, 23, 31, 11, 2107};
    tm_zip z{};
    z.tm_year = static_cast<uInt>(d.year);
    z.tm_mon = static_cast<uInt>(d.month - 1);
    z.tm_mday = static_cast<uInt>(d.day);
    z.tm_hour = static_cast<uInt>(d.hour);
    z.tm_min = static_cast<uInt>(d.minute);
    z.tm_sec = static_cast<uInt>(std::min(d.second, 59));
    return z;
}

// --- reading -------------------------------------------------------------------------------------

struct ReadFile {
    StdioStream stream;
    unzFile zip = nullptr;

    ~ReadFile()
    {
        if (zip)
            unzClose(zip);
        if (stream.file)
            std::fclose(stream.file);
    }
};

bool currentEntryInfo(unzFile zip, ArchiveEntryInfo& entry)
{
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    std::string name(info.size_filename, '\0');
    if (unzGetCurrentFileInfo64(zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0) !=
        UNZ_OK)
        return false;
    entry.name = std::move(name);
    entry.date = ArchiveDate{static_cast<int>(info.tmu_date.tm_year), static_cast<int>(info.tmu_date.tm_mon) + 1,
                             static_cast<int>(info.tmu_date.tm_mday), static_cast<int>(info.tmu_date.tm_hour),
                             static_cast<int>(info.tmu_date.tm_min),  static_cast<int>(info.tmu_date.tm_sec)};
    entry.compressedSize = info.compressed_size;
    entry.uncompressedSize = info.uncompressed_size;
    entry.method = static_cast<int>(info.compression_method);
    entry.flag = static_cast<int>(info.flag);
    entry.level = archiveCompressionLevel(entry.method, entry.flag);
    return true;
}

std::string readErrorText(int code, const StdioStream& stream)
{
    if (code == UNZ_ERRNO)
        return stream.firstErrno != 0 ? "read error: " + errnoText(stream.firstErrno)
                                      : std::string("the compressed data is truncated");
    if (code == Z_DATA_ERROR)
        return "the compressed data is damaged";
    if (code == UNZ_CRCERROR)
        return "CRC mismatch";
    return format("error %d while inflating", code);
}

}  // namespace

ArchiveDate ArchiveDate::dosPrecision() const
{
    ArchiveDate d = *this;
    d.second -= d.second % 2;
    return d;
}

std::string ArchiveDate::text() const
{
    return format("%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
}

ArchiveDate archiveDateForSave(std::time_t saveTime)
{
    const std::time_t t = saveTime - kOneDay;
    // localtime_r does not look at TZ again by itself; a changed time zone should show.
    ::tzset();
    std::tm tm{};
    if (!::localtime_r(&t, &tm))
        return ArchiveDate{};
    return ArchiveDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

int archiveCompressionLevel(int method, int flag)
{
    if (method == 0)
        return 0;
    if (method != Z_DEFLATED)
        return -1;
    switch (flag & 6) {
        case 6:
            return 1;
        case 4:
            return 2;
        case 2:
            return 9;
        default:
            return 6;
    }
}

bool writeWorkspaceArchive(const std::string& path, const std::function<bool(ArchiveSink&)>& content,
                           std::string* error, const ArchiveWriteOptions& options)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };

    if (!content)
        return fail("nothing to save");
    namespace fs = std::filesystem;
    // Replacing a link by a file would cut it off from the file it points to.
    const fs::path target = saveTarget(path);
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..")
        return fail(format("cannot save to %@: not a file name", path));
    fs::path dir = target.parent_path();
    if (dir.empty())
        dir = ".";

    mode_t mode = 0644;
    bool keepMode = false;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return fail(format("cannot save to %@: it is a folder", path));
        mode = st.st_mode & 07777;
        keepMode = true;
    } else if (errno != ENOENT) {
        return fail(format("cannot save to %@: %@", path, errnoText(errno)));
    }

    // Leftovers last written before this moment are dead saves' (a live one holds its lock).
    // File times come from a coarser clock that lags this one, never leads it.
    struct timespec started {};
    ::clock_gettime(CLOCK_REALTIME, &started);
    SaveInProgress save;
    const int fd = createTempFile(dir, name, keepMode ? 0600 : 0644, save.tempPath);
    if (fd < 0) {
        const int err = errno;
        save.tempPath.clear();
        return fail(format("cannot create a temporary file in %@: %@", dir.string(), errnoText(err)));
    }
    if (keepMode && ::fchmod(fd, mode) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(format("cannot set the permissions of %@: %@", save.tempPath, errnoText(err)));
    }
    save.stream.file = ::fdopen(fd, "w+b");
    if (!save.stream.file) {
        const int err = errno;
        ::close(fd);
        return fail(format("cannot write %@: %@", save.tempPath, errnoText(err)));
    }

    auto ioFailure = [&](const char* what) {
        const int err = save.stream.firstErrno != 0 ? save.stream.firstErrno : EIO;
        return fail(format("cannot save %@ (%@): %@", path, what, errnoText(err)));
    };

    zlib_filefunc64_def functions = stdioFunctions(&save.stream);
    save.zip = zipOpen2_64(save.tempPath.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
    if (!save.zip)
        return ioFailure("creating the archive");

    zip_fileinfo info{};
    info.tmz_date = toZipDate(archiveDateForSave(options.saveTime != 0 ? options.saveTime : currentSaveTime()));
    info.dosDate = 0;
    // The non-zip64 call on purpose: it writes no extra field at all.
    if (zipOpenNewFileInZip(save.zip, options.entryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            1) != ZIP_OK)
        return ioFailure("adding the entry");

    ZipEntrySink sink(save.zip);
    if (!content(sink)) {
        if (sink.failed())
            return ioFailure("writing the entry");
        return fail(format("saving %@ was cancelled", path));
    }
    if (!sink.flush())
        return ioFailure("writing the entry");
    if (zipCloseFileInZip(save.zip) != ZIP_OK)
        return ioFailure("closing the entry");
    const int closed = zipClose(save.zip, nullptr);
    save.zip = nullptr;
    if (closed != ZIP_OK || std::ferror(save.stream.file))
        return ioFailure("finishing the archive");

    // The data must be on disk before the rename makes it the workspace file; otherwise a crash
    // could leave a renamed but empty file.
    if (std::fflush(save.stream.file) != 0 || ::fsync(::fileno(save.stream.file)) != 0) {
        save.stream.noteFailure();
        return ioFailure("syncing");
    }
    const int closeResult = std::fclose(save.stream.file);
    save.stream.file = nullptr;
    if (closeResult != 0) {
        save.stream.noteFailure();
        return ioFailure("closing");
    }

    if (::rename(save.tempPath.c_str(), target.c_str()) != 0)
        return fail(format("cannot replace %@: %@", target.string(), errnoText(errno)));
    save.renamed = true;
    syncDirectory(dir);
    removeSaveLeftovers(target.string(), started);
    return true;
}

std::string saveTemporaryName(const std::string& name, std::string_view random)
{
    // NAME_MAX on every file system we write to.
    constexpr std::size_t kMaxName = 255;
    const std::size_t fixed = 2 + random.size() + kTempSuffix.size();
    std::string shown = name.substr(0, kMaxName > fixed ? kMaxName - fixed : 0);
    std::string out;
    out.reserve(fixed + shown.size());
    out += '.';
    out += shown;
    out += '.';
    out += random;
    out += kTempSuffix;
    return out;
}

std::size_t removeSaveLeftovers(const std::string& path)
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return removeSaveLeftovers(path, now);
}

std::size_t removeSaveLeftovers(const std::string& path, const struct timespec& limit)
{
    namespace fs = std::filesystem;
    const fs::path target = saveTarget(path);
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..")
        return 0;
    fs::path dir = target.parent_path();
    if (dir.empty())
        dir = ".";
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    // The listing reads through a second descriptor, so the first stays ours for the *at calls.
    const int listFd = ::dup(dirFd);
    DIR* listing = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!listing) {
        if (listFd >= 0)
            ::close(listFd);
        ::close(dirFd);
        return 0;
    }
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(listing)) {
        if (isSaveTemporaryName(entry->d_name, name))
            candidates.emplace_back(entry->d_name);
    }
    ::closedir(listing);

    const uid_t me = ::geteuid();
    std::size_t removed = 0;
    for (const std::string& candidate : candidates) {
        // Opened without following a link and without blocking on a FIFO; what it is is then
        // read from the open file itself.
        const int fd = ::openat(dirFd, candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {};
        struct stat named {};
        const bool ours = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_nlink == 1 && held.st_uid == me &&
                          writtenBefore(held, limit);
        // A save that still runs holds the lock; so does another clean-up looking at it.
        if (ours && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(held, named) &&
            ::unlinkat(dirFd, candidate.c_str(), 0) == 0) {
            ++removed;
            vlog(LogLevel::Info,
                 format("removed %@, left by a save that did not finish (%@)", (dir / candidate).string(),
                        byteCountText(static_cast<std::size_t>(held.st_size))));
        }
        ::close(fd);
    }
    ::close(dirFd);
    return removed;
}

namespace {

// Opens the archive, lists its entries and opens the first one for reading, after checking what
// its header claims.
bool openFirstEntry(const std::string& path, std::size_t maxBytes, ReadFile& file, ArchiveEntryInfo& first,
                    std::vector<ArchiveEntryInfo>* entries, const std::function<bool(const std::string&)>& fail)
{
    // Opened without blocking and checked before any read: a FIFO or a device would otherwise
    // wait for a writer or never end.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(errnoText(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return fail(errnoText(e));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(S_ISDIR(st.st_mode) ? "is a folder" : "not a regular file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.stream.file = ::fdopen(fd, "rb");
    if (!file.stream.file) {
        const int e = errno;
        ::close(fd);
        return fail(errnoText(e));
    }
    if (st.st_size == 0)
        return fail("the file is empty");

    zlib_filefunc64_def functions = stdioFunctions(&file.stream);
    file.zip = unzOpen2_64(path.c_str(), &functions);
    if (!file.zip)
        return fail("not a zip archive, or a damaged one");

    std::vector<ArchiveEntryInfo> listed;
    for (int rc = unzGoToFirstFile(file.zip); rc == UNZ_OK; rc = unzGoToNextFile(file.zip)) {
        ArchiveEntryInfo entry;
        if (!currentEntryInfo(file.zip, entry))
            break;
        vlog(format("- %@ %@ %ld (%d)", entry.name, entry.date.text(), static_cast<long>(entry.uncompressedSize),
                    entry.level));
        listed.push_back(std::move(entry));
    }
    if (entries)
        *entries = listed;
    if (listed.empty())
        return fail("the archive has no entry");

    first = listed.front();
    if (first.flag & 1)
        return fail(format("the entry %@ is encrypted", first.name));
    if (first.method != 0 && first.method != Z_DEFLATED)
        return fail(format("the entry %@ uses the unsupported compression method %d", first.name, first.method));
    if (first.uncompressedSize > maxBytes)
        return fail(format("the entry %@ is too large (%ld bytes, the limit is %ld)", first.name,
                           static_cast<long>(first.uncompressedSize), static_cast<long>(maxBytes)));

    if (unzGoToFirstFile(file.zip) != UNZ_OK || unzOpenCurrentFile(file.zip) != UNZ_OK)
        return fail(format("the entry %@ cannot be opened", first.name));
    return true;
}

// Closes the entry, which checks its CRC, and makes sure it was as long as its header said:
// minizip checks the CRC only when the declared size was reached, so a stream that ends early
// would otherwise pass as a shorter text.
bool closeFirstEntry(ReadFile& file, const ArchiveEntryInfo& first, unsigned long long total,
                     const std::function<bool(const std::string&)>& fail)
{
    const int closed = unzCloseCurrentFile(file.zip);
    if (closed != UNZ_OK)
        return fail(format("the entry %@ cannot be read: %@", first.name, readErrorText(closed, file.stream)));
    if (total != first.uncompressedSize)
        return fail(format("the entry %@ is damaged (%ld of %ld bytes)", first.name, static_cast<long>(total),
                           static_cast<long>(first.uncompressedSize)));
    return true;
}

}  // namespace

bool readWorkspaceArchiveStream(const std::string& path, const std::function<bool(const char*, std::size_t)>& chunk,
                                std::string* error, std::size_t maxBytes, std::vector<ArchiveEntryInfo>* entries)
{
    const std::function<bool(const std::string&)> fail = [&](const std::string& why) {
        if (error)
            *error = format("%@: %@", path, why);
        return false;
    };
    ReadFile file;
    ArchiveEntryInfo first;
    if (!openFirstEntry(path, maxBytes, file, first, entries, fail))
        return false;

    // The size in the header is only a claim. minizip stops at it, but the limit is counted
    // here as well, so that it holds whatever the header says.
    std::unique_ptr<char[]> buffer(new char[kReadChunk]);
    unsigned long long total = 0;
    for (;;) {
        const int n = unzReadCurrentFile(file.zip, buffer.get(), static_cast<unsigned>(kReadChunk));
        if (n < 0) {
            unzCloseCurrentFile(file.zip);
            return fail(format("the entry %@ cannot be read: %@", first.name, readErrorText(n, file.stream)));
        }
        if (n == 0)
            break;
        total += static_cast<unsigned>(n);
        if (total > maxBytes) {
            unzCloseCurrentFile(file.zip);
            return fail(
                format("the entry %@ is larger than the limit of %ld bytes", first.name, static_cast<long>(maxBytes)));
        }
        if (!chunk(buffer.get(), static_cast<std::size_t>(n))) {
            unzCloseCurrentFile(file.zip);
            return fail("reading was stopped");
        }
    }
    return closeFirstEntry(file, first, total, fail);
}

ArchiveReadResult readWorkspaceArchive(const std::string& path, std::size_t maxBytes)
{
    ArchiveReadResult result;
    const std::function<bool(const std::string&)> fail = [&](const std::string& why) {
        result.error = format("%@: %@", path, why);
        return false;
    };
    ReadFile file;
    ArchiveEntryInfo first;
    if (!openFirstEntry(path, maxBytes, file, first, &result.entries, fail))
        return result;

    // The entry is inflated straight into a buffer of the size its header states (checked
    // against the limit above), with room behind it for the JSON reader to read it in place.
    // minizip never inflates past that size; an entry that ends before it is damaged.
    const auto size = static_cast<std::size_t>(first.uncompressedSize);
    std::string& content = result.content;
    content.reserve(size + kJsonReadPadding);
    content.resize(size);
    std::size_t total = 0;
    while (total < size) {
        const auto want = static_cast<unsigned>(std::min<std::size_t>(size - total, std::size_t{1} << 30));
        const int n = unzReadCurrentFile(file.zip, content.data() + total, want);
        if (n < 0) {
            unzCloseCurrentFile(file.zip);
            fail(format("the entry %@ cannot be read: %@", first.name, readErrorText(n, file.stream)));
            std::string().swap(content);
            return result;
        }
        if (n == 0)
            break;
        total += static_cast<std::size_t>(n);
    }
    if (!closeFirstEntry(file, first, total, fail)) {
        std::string().swap(content);
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace vantor
