#include <fcntl.h>
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "runtime/AppContext.h"
#include "workspace/WorkspaceArchive.h"

using namespace vantor;
using vantor::test::readFile;
using vantor::test::TempDir;
using vantor::test::writeFile;

namespace {

namespace fs = std::filesystem;

// Bytes that deflate cannot shrink, from a fixed seed so that parent and child processes agree.
std::string noise(std::size_t size, std::uint64_t seed)
{
    std::string out(size, '\0');
    std::uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::size_t i = 0; i < size; i += 8) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        std::memcpy(out.data() + i, &s, std::min<std::size_t>(8, size - i));
    }
    return out;
}

// Streams `text` into the sink in pieces of varying small sizes, as a JSON writer would.
bool writeInPieces(ArchiveSink& sink, const std::string& text, std::size_t maxPiece)
{
    std::size_t pos = 0;
    for (std::size_t step = 1; pos < text.size(); step = step * 7 % maxPiece + 1) {
        const std::size_t n = std::min(step, text.size() - pos);
        if (!sink.write(text.data() + pos, n))
            return false;
        pos += n;
    }
    return true;
}

bool save(const std::string& path, const std::string& text, std::time_t saveTime = 1700000000,
          std::string* error = nullptr)
{
    ArchiveWriteOptions options;
    options.saveTime = saveTime;
    return writeWorkspaceArchive(
        path, [&](ArchiveSink& sink) { return sink.write(text); }, error, options);
}

std::vector<std::string> folderNames(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ScopedTimeZone final {
public:
    explicit ScopedTimeZone(const char* tz)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> m_old;
};

// Central Europe with its daylight saving rules, spelled out so that no tz database is needed.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

// What minizip's reader sees in an archive, independent of the code under test.
struct ZipEntryView {
    std::string name;
    unz_file_info64 info{};
    std::string content;
};

struct ZipView {
    unz_global_info64 global{};
    std::vector<ZipEntryView> entries;
};

ZipView inspect(const std::string& path)
{
    ZipView view;
    unzFile zip = unzOpen64(path.c_str());
    if (!zip)
        throw std::runtime_error("not a zip archive: " + path);
    unzGetGlobalInfo64(zip, &view.global);
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        ZipEntryView e;
        char name[512] = {};
        unzGetCurrentFileInfo64(zip, &e.info, name, sizeof(name), nullptr, 0, nullptr, 0);
        e.name = name;
        if (unzOpenCurrentFile(zip) != UNZ_OK)
            throw std::runtime_error("cannot open entry");
        char buf[65536];
        int n;
        while ((n = unzReadCurrentFile(zip, buf, sizeof(buf))) > 0)
            e.content.append(buf, static_cast<std::size_t>(n));
        if (n < 0 || unzCloseCurrentFile(zip) != UNZ_OK)
            throw std::runtime_error("cannot read entry");
        view.entries.push_back(std::move(e));
    }
    unzClose(zip);
    return view;
}

std::uint16_t u16At(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                                  << 8);
}

void putU32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
}

std::uint32_t u32At(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(u16At(bytes, at)) | static_cast<std::uint32_t>(u16At(bytes, at + 2)) << 16;
}

// Offsets of the first local header (always 0 here) and of the first central directory record.
std::size_t centralRecord(const std::string& bytes)
{
    const std::size_t at = bytes.find(std::string("PK\x01\x02", 4));
    if (at == std::string::npos)
        throw std::runtime_error("no central directory");
    return at;
}

// Builds an archive with minizip directly, for layouts our writer never produces.
struct RawEntry {
    std::string name;
    std::string content;
    int level = 6;  // 0 stores
    const char* password = nullptr;
};

void writeRawArchive(const std::string& path, const std::vector<RawEntry>& entries)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const RawEntry& e : entries) {
        zip_fileinfo info{};
        info.tmz_date = tm_zip{30, 15, 9, 2, 4, 2021};  // 2021-05-02 09:15:30
        const uLong crc =
            crc32(0, reinterpret_cast<const Bytef*>(e.content.data()), static_cast<uInt>(e.content.size()));
        ASSERT_EQ(zipOpenNewFileInZip3(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                       e.level == 0 ? 0 : Z_DEFLATED, e.level, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                       Z_DEFAULT_STRATEGY, e.password, crc),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, e.content.data(), static_cast<unsigned>(e.content.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// Runs `body` in a child process and returns its exit code, or 128 + the signal that ended it.
int runInChild(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// ---- the written layout ----------------------------------------------------------------------

TEST(WorkspaceArchiveWrite, OneDeflatedEntryWithoutExtrasDatedADayBeforeTheSave)
{
    AppContext ctx;
    ScopedTimeZone tz(kBerlin);
    TempDir dir;
    const std::string path = dir.file("work.vantor");

    // A few MB that deflate cannot shrink, handed over in many small pieces, followed by text.
    const std::string text = noise(3 << 20, 1) + std::string(200000, '{') + "\"end\"";
    // 2024-03-31 12:00:07 CEST, the first day of summer time; one day earlier it was
    // 2024-03-30 11:00:07 CET.
    const std::time_t saveTime = 1711879207;
    ArchiveWriteOptions options;
    options.saveTime = saveTime;
    std::string error;
    ASSERT_TRUE(writeWorkspaceArchive(
        path, [&](ArchiveSink& sink) { return writeInPieces(sink, text, 5000); }, &error, options))
        << error;
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"work.vantor"});

    const ZipView view = inspect(path);
    EXPECT_EQ(view.global.number_entry, 1u);
    EXPECT_EQ(view.global.size_comment, 0u);
    ASSERT_EQ(view.entries.size(), 1u);
    const ZipEntryView& entry = view.entries[0];
    EXPECT_EQ(entry.name, "VantorFiles");
    EXPECT_EQ(entry.info.compression_method, 8u);
    EXPECT_EQ(entry.info.flag, 6u);  // level 1, not encrypted, no data descriptor
    EXPECT_EQ(entry.info.size_file_extra, 0u);
    EXPECT_EQ(entry.info.size_file_comment, 0u);
    EXPECT_EQ(entry.info.uncompressed_size, text.size());
    EXPECT_TRUE(entry.content == text);
    const tm_unz& d = entry.info.tmu_date;
    EXPECT_EQ((ArchiveDate{static_cast<int>(d.tm_year), static_cast<int>(d.tm_mon) + 1, static_cast<int>(d.tm_mday),
                           static_cast<int>(d.tm_hour), static_cast<int>(d.tm_min), static_cast<int>(d.tm_sec)}),
              (ArchiveDate{2024, 3, 30, 11, 0, 6}));

    // The local header must agree: no extra field there either, and the classic (non-zip64) version.
    const std::string bytes = readFile(path);
    ASSERT_EQ(u32At(bytes, 0), 0x04034b50u);
    EXPECT_EQ(u16At(bytes, 4), 20u);   // version needed to extract
    EXPECT_EQ(u16At(bytes, 6), 6u);    // flag
    EXPECT_EQ(u16At(bytes, 8), 8u);    // method
    EXPECT_EQ(u16At(bytes, 26), 11u);  // name length
    EXPECT_EQ(u16At(bytes, 28), 0u);   // extra length
    EXPECT_EQ(bytes.substr(30, 11), "VantorFiles");
    EXPECT_EQ(u16At(bytes, bytes.size() - 2), 0u);  // archive comment length

    // Our own reader gives the same back and reports the level the flag bits stand for.
    const ArchiveReadResult read = readWorkspaceArchive(path);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_TRUE(read.content == text);
    ASSERT_EQ(read.entries.size(), 1u);
    EXPECT_EQ(read.entries[0].level, 1);
    EXPECT_EQ(read.entries[0].date, archiveDateForSave(saveTime).dosPrecision());
}

TEST(WorkspaceArchiveWrite, EntryDateIsTheLocalTimeOneDayBeforeTheSave)
{
    ScopedTimeZone tz(kBerlin);
    struct Case {
        std::time_t save;
        ArchiveDate stored;
    };
    const Case cases[] = {
        {1689409231, {2023, 7, 14, 10, 20, 31}},  // 2023-07-15 10:20:31 CEST
        {1704065400, {2023, 12, 31, 0, 30, 0}},   // 2024-01-01 00:30 CET: back across the year
        {1709276400, {2024, 2, 29, 8, 0, 0}},     // 2024-03-01 08:00 CET: the leap day
        {1711879207, {2024, 3, 30, 11, 0, 7}},    // first summer-time day: the hour moves back
        {1730026800, {2024, 10, 26, 13, 0, 0}},   // 2024-10-27 12:00 CET: the hour moves ahead
    };
    for (const Case& c : cases)
        EXPECT_EQ(archiveDateForSave(c.save), c.stored) << c.save;

    ScopedTimeZone utc("UTC0");
    EXPECT_EQ(archiveDateForSave(1689409231), (ArchiveDate{2023, 7, 14, 8, 20, 31}));
    EXPECT_EQ((ArchiveDate{2023, 7, 14, 8, 20, 31}).dosPrecision(), (ArchiveDate{2023, 7, 14, 8, 20, 30}));
    EXPECT_EQ((ArchiveDate{2023, 7, 4, 8, 5, 1}).text(), "2023-07-04 08:05:01");
}

TEST(WorkspaceArchiveWrite, WithoutASaveTimeTheContextClockDates)
{
    AppContext ctx;
    ScopedTimeZone tz("UTC0");
    ctx.setClock(std::make_unique<ManualClock>(1689409231.75));
    TempDir dir;
    const std::string path = dir.file("w.vantor");
    ASSERT_TRUE(writeWorkspaceArchive(path, [](ArchiveSink& sink) { return sink.write(std::string("{}")); }));
    const ArchiveReadResult read = readWorkspaceArchive(path);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.content, "{}");
    EXPECT_EQ(read.entries.at(0).date, (ArchiveDate{2023, 7, 14, 8, 20, 30}));
}

TEST(WorkspaceArchiveWrite, ReplacesAnExistingFileKeepingItsPermissions)
{
    AppContext ctx;
    TempDir dir;
    const std::string path = dir.file("w.vantor");
    ASSERT_TRUE(save(path, noise(1 << 20, 2)));
    ::chmod(path.c_str(), 0600);

    ASSERT_TRUE(save(path, "{\"small\":1}"));
    const ZipView view = inspect(path);
    ASSERT_EQ(view.entries.size(), 1u);
    EXPECT_EQ(view.entries[0].content, "{\"small\":1}");
    EXPECT_LT(fs::file_size(path), 200u);  // rewritten, not appended to
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0600));

    // A new file gets 0644 less the umask.
    const mode_t oldMask = ::umask(027);
    const bool saved = save(dir.file("new.vantor"), "{}");
    ::umask(oldMask);
    ASSERT_TRUE(saved);
    EXPECT_EQ(fs::status(dir.file("new.vantor")).permissions(), fs::perms(0640));

    // Saving through a symbolic link replaces the file it points to and keeps the link.
    fs::create_symlink(path, dir.file("link.vantor"));
    ASSERT_TRUE(save(dir.file("link.vantor"), "{\"via\":\"link\"}"));
    EXPECT_TRUE(fs::is_symlink(dir.file("link.vantor")));
    EXPECT_EQ(inspect(path).entries.at(0).content, "{\"via\":\"link\"}");
    EXPECT_EQ(folderNames(dir.path()), (std::vector<std::string>{"link.vantor", "new.vantor", "w.vantor"}));
}

TEST(WorkspaceArchiveWrite, AFailedSaveLeavesTheOldFileAndNoTemporaryFile)
{
    AppContext ctx;
    TempDir dir;
    const std::string path = dir.file("w.vantor");
    ASSERT_TRUE(save(path, "{\"old\":true}"));
    const std::string before = readFile(path);

    std::string error;
    EXPECT_FALSE(writeWorkspaceArchive(
        path, [](ArchiveSink& sink) { return writeInPieces(sink, noise(2 << 20, 3), 70000) && false; }, &error));
    EXPECT_NE(error.find("cancelled"), std::string::npos) << error;
    EXPECT_TRUE(readFile(path) == before);
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"w.vantor"});

    // An exception out of the content callback unwinds through the writer without leaving debris.
    EXPECT_THROW(writeWorkspaceArchive(path,
                                       [](ArchiveSink& sink) -> bool {
                                           sink.write(noise(100000, 4));
                                           throw std::runtime_error("model failure");
                                       }),
                 std::runtime_error);
    EXPECT_TRUE(readFile(path) == before);
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"w.vantor"});
}

TEST(WorkspaceArchiveWrite, SavingWhereNoFileCanBeMadeFails)
{
    AppContext ctx;
    TempDir dir;
    std::string error;
    EXPECT_FALSE(save(dir.file("missing/w.vantor"), "{}", 1700000000, &error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir.file("missing")));

    fs::create_directory(dir.file("folder"));
    error.clear();
    EXPECT_FALSE(save(dir.file("folder"), "{}", 1700000000, &error));
    EXPECT_NE(error.find("folder"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(dir.file("folder")));

    // A read-only folder with a workspace in it: the save must fail and leave the file alone. Root
    // ignores folder permissions, so the save runs in a child that gives up root first.
    const fs::path ro = dir.path() / "ro";
    fs::create_directory(ro);
    const std::string path = (ro / "w.vantor").string();
    ASSERT_TRUE(save(path, "{\"old\":1}"));
    const std::string before = readFile(path);
    fs::permissions(dir.path(), fs::perms(0755));
    fs::permissions(ro, fs::perms(0555));
    const int code = runInChild([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 3;
        std::string err;
        if (save(path, "{\"new\":1}", 1700000000, &err))
            return 1;
        return err.find("Permission denied") != std::string::npos ? 0 : 2;
    });
    fs::permissions(ro, fs::perms(0755));
    if (code == 3)
        GTEST_SKIP() << "cannot drop root privileges here";
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(readFile(path) == before);
    EXPECT_EQ(folderNames(ro), std::vector<std::string>{"w.vantor"});
}

TEST(WorkspaceArchiveWrite, AFullDiskLeavesTheOldFile)
{
    AppContext ctx;
    TempDir dir;
    const std::string path = dir.file("w.vantor");
    ASSERT_TRUE(save(path, "{\"old\":1}"));
    const std::string before = readFile(path);

    // A file size limit makes writes fail past 256 KiB the way a full disk does.
    const int code = runInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{256 << 10, 256 << 10};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 3;
        std::string err;
        const std::string big = noise(2 << 20, 5);
        if (writeWorkspaceArchive(
                path, [&](ArchiveSink& sink) { return writeInPieces(sink, big, 9000); }, &err))
            return 1;
        return err.find("File too large") != std::string::npos ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(readFile(path) == before);
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"w.vantor"});
}

// A child saving a large workspace is killed at moments spread over its run, from the first
// writes through the sync and the rename. Whenever it dies, the file on disk must be exactly the
// old workspace or exactly the new one.
TEST(WorkspaceArchiveWrite, KillingASaveLeavesEitherTheOldOrTheNewFile)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    TempDir dir;
    const std::string path = dir.file("w.vantor");
    const std::string oldText = "{\"project_datas\":[],\"old\":true}";
    // 64 MiB in 64 KiB chunks, an eighth of each incompressible: about 8 MiB on disk, and a save
    // long enough to be hit in every phase, yet quick enough to repeat.
    constexpr std::size_t kChunk = 64 << 10;
    std::string newText;
    newText.reserve(std::size_t{64} << 20);
    for (std::size_t i = 0; i < 1024; ++i) {
        newText += noise(kChunk / 8, i + 100);
        newText.append(kChunk - kChunk / 8, static_cast<char>('A' + i % 26));
    }

    auto startSave = [&] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const bool ok = writeWorkspaceArchive(path, [&](ArchiveSink& sink) {
                for (std::size_t pos = 0; pos < newText.size(); pos += kChunk)
                    if (!sink.write(newText.data() + pos, kChunk))
                        return false;
                return true;
            });
            ::_exit(ok ? 0 : 1);
        }
        return pid;
    };
    // Which of the two texts the file holds: 0 the old, 1 the new, -1 neither. Compared as the
    // bytes stream in, so that no copy of the large text is made.
    auto onDisk = [&] {
        std::size_t pos = 0;
        bool isOld = true;
        bool isNew = true;
        const bool ok = readWorkspaceArchiveStream(path, [&](const char* data, std::size_t n) {
            isOld = isOld && oldText.compare(std::min(pos, oldText.size()), n, data, n) == 0;
            isNew = isNew && newText.compare(std::min(pos, newText.size()), n, data, n) == 0;
            pos += n;
            return isOld || isNew;
        });
        if (ok && isOld && pos == oldText.size())
            return 0;
        return ok && isNew && pos == newText.size() ? 1 : -1;
    };
    // A killed save may leave its temporary file; it must be the hidden one next to the target.
    auto removeLeftovers = [&] {
        for (const std::string& name : folderNames(dir.path())) {
            if (name == "w.vantor")
                continue;
            EXPECT_EQ(name.rfind(".w.vantor.", 0), 0u) << name;
            fs::remove(dir.path() / name);
        }
    };

    // One save that runs to the end, timed to place the kills.
    ASSERT_TRUE(save(path, oldText));
    const auto start = std::chrono::steady_clock::now();
    const pid_t full = startSave();
    int status = 0;
    ::waitpid(full, &status, 0);
    const auto duration = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(onDisk(), 1);
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"w.vantor"});
    RecordProperty("full_save_ms", static_cast<int>(std::chrono::duration<double, std::milli>(duration).count()));

    int sawOld = 0;
    int sawNew = 0;
    for (const double fraction : {0.0, 0.15, 0.4, 0.65, 0.85, 0.97, 1.05}) {
        ASSERT_TRUE(save(path, oldText));
        const pid_t pid = startSave();
        std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(duration * fraction));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        const int state = onDisk();
        EXPECT_NE(state, -1) << "killed at " << fraction << " of the save";
        sawOld += state == 0;
        sawNew += state == 1;
        removeLeftovers();
    }
    EXPECT_GT(sawOld, 0);
    RecordProperty("kills_leaving_old", sawOld);
    RecordProperty("kills_leaving_new", sawNew);
}

// A folder as a series of killed saves leaves it, next to files of other programs and of other
// saves. A successful save takes the leftovers of its own killed saves and nothing else.
TEST(WorkspaceArchiveWrite, ASaveRemovesTheLeftoversOfItsKilledSavesAndNothingElse)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    TempDir dir;
    const std::string path = dir.file("w.vantor");
    ASSERT_TRUE(save(path, "{\"old\":1}"));
    // Last written an hour before the save, or an hour after it began (a save that is still
    // writing, as far as the clock can tell).
    auto setWritten = [&](const std::string& name, int secondsFromNow) {
        const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + secondsFromNow, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.file(name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
    };
    auto leftover = [&](const std::string& name, std::size_t bytes, int secondsFromNow = -3600) {
        writeFile(dir.file(name), noise(bytes, bytes + 7));
        setWritten(name, secondsFromNow);
    };

    // Ours and dead: removed, whatever they hold (a save killed early leaves an empty file).
    const std::vector<std::string> gone = {".w.vantor.Ab12Cd.vantor-save", ".w.vantor.000000.vantor-save",
                                           ".w.vantor.zzzzzz.vantor-save"};
    leftover(gone[0], 300000);
    leftover(gone[1], 0);
    leftover(gone[2], 1000, -86400 * 30);

    // Names that are not exactly ours: other programs' temporary files (rsync and many editors
    // use ".NAME.XXXXXX"), backups, another workspace's saves, near misses.
    const std::vector<std::string> notOurNames = {".w.vantor.Ab12Cd",
                                                  ".w.vantor.Ab12Cd.vantor-save.bak",
                                                  ".w.vantor.Ab12C.vantor-save",
                                                  ".w.vantor.Ab12Cde.vantor-save",
                                                  ".w.vantor.Ab-2Cd.vantor-save",
                                                  "w.vantor.Ab12Cd.vantor-save",
                                                  ".x.vantor.Ab12Cd.vantor-save",
                                                  ".W.vantor.Ab12Cd.vantor-save",
                                                  ".w.vantor.Ab12Cd.vantor-sav",
                                                  ".w.vantorAb12Cd.vantor-save",
                                                  ".w.vantor..Ab12Cd.vantor-save",
                                                  "w.vantor~"};
    for (const auto& name : notOurNames)
        leftover(name, 64);

    // Our names, but not ours to take: a save still running holds its lock, or began after this
    // one; a folder, a link, a FIFO, a file with another link to it, another user's file.
    leftover(".w.vantor.Locked.vantor-save", 64);
    const int lockFd = ::open(dir.file(".w.vantor.Locked.vantor-save").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lockFd, 0);
    ASSERT_EQ(::flock(lockFd, LOCK_EX | LOCK_NB), 0);
    leftover(".w.vantor.Newer0.vantor-save", 64, 3600);
    fs::create_directory(dir.file(".w.vantor.Folder.vantor-save"));
    leftover("link-target", 64);
    fs::create_symlink(dir.file("link-target"), dir.file(".w.vantor.Linked.vantor-save"));
    ASSERT_EQ(::mkfifo(dir.file(".w.vantor.Fifo00.vantor-save").c_str(), 0600), 0);
    leftover(".w.vantor.Twice0.vantor-save", 64);
    fs::create_hard_link(dir.file(".w.vantor.Twice0.vantor-save"), dir.file("kept-copy"));
    std::vector<std::string> kept = notOurNames;
    kept.insert(kept.end(), {".w.vantor.Locked.vantor-save", ".w.vantor.Newer0.vantor-save",
                             ".w.vantor.Folder.vantor-save", "link-target", ".w.vantor.Linked.vantor-save",
                             ".w.vantor.Fifo00.vantor-save", ".w.vantor.Twice0.vantor-save", "kept-copy"});
    if (::geteuid() == 0) {
        leftover(".w.vantor.Other0.vantor-save", 64);
        ASSERT_EQ(::lchown(dir.file(".w.vantor.Other0.vantor-save").c_str(), 65534, 65534), 0);
        kept.push_back(".w.vantor.Other0.vantor-save");
    }

    ASSERT_TRUE(save(path, "{\"new\":1}"));
    kept.push_back("w.vantor");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(folderNames(dir.path()), kept);
    for (const auto& name : kept) {
        if (fs::is_regular_file(dir.file(name)) && name != "w.vantor") {
            EXPECT_EQ(readFile(dir.file(name)), noise(64, 64 + 7)) << name;
        }
    }
    EXPECT_EQ(inspect(path).entries.at(0).content, "{\"new\":1}");

    // Once its save is over (the lock goes with the process), the next save takes it.
    ::close(lockFd);
    ASSERT_TRUE(save(path, "{\"newer\":1}"));
    EXPECT_FALSE(fs::exists(dir.file(".w.vantor.Locked.vantor-save")));
    EXPECT_TRUE(fs::exists(dir.file(".w.vantor.Newer0.vantor-save")));
}

// A save killed with SIGKILL cannot clean up after itself; the next save of the same file does.
TEST(WorkspaceArchiveWrite, TheSaveAfterAKilledOneRemovesWhatItLeft)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    TempDir dir;
    const std::string path = dir.file("w.vantor");
    ASSERT_TRUE(save(path, "{\"old\":1}"));
    // A save that writes slowly, so that it is surely killed half-way.
    const std::string chunk = noise(64 << 10, 11);
    for (int round = 0; round < 3; ++round) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            writeWorkspaceArchive(path, [&](ArchiveSink& sink) {
                for (;;) {
                    if (!sink.write(chunk))
                        return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            });
            ::_exit(1);
        }
        // Killed once its temporary file has data in it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        auto others = [&] {
            std::vector<std::string> names = folderNames(dir.path());
            names.erase(std::remove(names.begin(), names.end(), "w.vantor"), names.end());
            return names;
        };
        const std::vector<std::string> before = others();
        while (std::chrono::steady_clock::now() < deadline) {
            bool writing = false;
            for (const auto& name : others()) {
                std::error_code ec;
                if (std::find(before.begin(), before.end(), name) == before.end() &&
                    fs::file_size(dir.path() / name, ec) > (1 << 20))
                    writing = true;
            }
            if (writing)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_EQ(others().size(), std::size_t(round + 1)) << "the killed save left no temporary file";
    }
    EXPECT_EQ(inspect(path).entries.at(0).content, "{\"old\":1}");
    ASSERT_TRUE(save(path, "{\"new\":1}"));
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"w.vantor"});
}

// ---- reading ---------------------------------------------------------------------------------

TEST(WorkspaceArchiveRead, ReadsTheFirstEntryAndLogsEveryEntry)
{
    AppContext ctx;
    std::vector<std::string> lines;
    ctx.log().setSink([&](std::string_view line) { lines.emplace_back(line); });
    TempDir dir;

    const std::string path = dir.file("several.zip");
    writeRawArchive(path, {{"first", "{\"a\":1}", 0}, {"second", std::string(5000, 'b'), 9}, {"third", "c", 2}});
    const ArchiveReadResult read = readWorkspaceArchive(path);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.content, "{\"a\":1}");
    EXPECT_EQ(lines,
              (std::vector<std::string>{"- first 2021-05-02 09:15:30 7 (0)", "- second 2021-05-02 09:15:30 5000 (9)",
                                        "- third 2021-05-02 09:15:30 1 (2)"}));

    ScopedTimeZone tz("UTC0");
    lines.clear();
    ASSERT_TRUE(save(dir.file("w.vantor"), "{}", 1689409231));
    ASSERT_TRUE(readWorkspaceArchive(dir.file("w.vantor")).ok);
    EXPECT_EQ(lines, std::vector<std::string>{"- VantorFiles 2023-07-14 08:20:30 2 (1)"});

    EXPECT_EQ(archiveCompressionLevel(8, 0), 6);
    EXPECT_EQ(archiveCompressionLevel(12, 6), -1);
}

TEST(WorkspaceArchiveRead, UnreadableFilesFailWithAReason)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    TempDir dir;
    const std::string valid = dir.file("valid.vantor");
    const std::string text = noise(200000, 7);
    ASSERT_TRUE(save(valid, text));
    const std::string bytes = readFile(valid);
    const std::size_t central = centralRecord(bytes);
    const std::size_t dataStart = 30 + 11;

    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", [](const std::string&) {}, "No such file or directory"},
        {"folder", [](const std::string& p) { fs::create_directory(p); }, "is a folder"},
        {"empty", [](const std::string& p) { writeFile(p, ""); }, "empty"},
        {"text", [](const std::string& p) { writeFile(p, "{\"project_datas\":[]}\n"); }, "not a zip archive"},
        {"truncated", [&](const std::string& p) { writeFile(p, bytes.substr(0, bytes.size() / 2)); },
         "not a zip archive"},
        {"no entry",
         [](const std::string& p) {
             zipFile z = zipOpen64(p.c_str(), APPEND_STATUS_CREATE);
             zipClose(z, nullptr);
         },
         "no entry"},
        {"encrypted",
         [](const std::string& p) {
             writeRawArchive(p, {{"VantorFiles", "{}", 6, "secret"}});
         },
         "encrypted"},
        {"crc",
         [&](const std::string& p) {
             std::string b = bytes;
             putU32(b, 14, u32At(b, 14) ^ 1);
             putU32(b, central + 16, u32At(b, central + 16) ^ 1);
             writeFile(p, b);
         },
         "CRC mismatch"},
        {"damaged data",
         [&](const std::string& p) {
             std::string b = bytes;
             b[dataStart + 100000] = static_cast<char>(b[dataStart + 100000] ^ 0x55);
             writeFile(p, b);
         },
         "cannot be read"},
        {"size claimed smaller",  // the header understates the content: still no silent success
         [&](const std::string& p) {
             std::string b = bytes;
             putU32(b, 22, 1000);
             putU32(b, central + 24, 1000);
             writeFile(p, b);
         },
         "CRC mismatch"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string("case-") + c.name);
        c.make(path);
        const ArchiveReadResult read = readWorkspaceArchive(path);
        EXPECT_FALSE(read.ok) << c.name;
        EXPECT_TRUE(read.content.empty()) << c.name;
        EXPECT_NE(read.error.find(c.reason), std::string::npos) << c.name << ": " << read.error;
        EXPECT_EQ(read.error.rfind(path, 0), 0u) << c.name << ": " << read.error;
    }
    EXPECT_TRUE(readWorkspaceArchive(valid).content == text);
}

TEST(WorkspaceArchiveRead, AContentAboveTheLimitStopsBeforeItIsInflated)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    TempDir dir;
    // 64 MiB of one letter deflates to well under 1 MiB: a small zip bomb.
    const std::string path = dir.file("bomb.vantor");
    ASSERT_TRUE(writeWorkspaceArchive(path, [](ArchiveSink& sink) {
        const std::string block(1 << 20, 'a');
        for (int i = 0; i < 64; ++i)
            if (!sink.write(block))
                return false;
        return true;
    }));
    EXPECT_LT(fs::file_size(path), 1u << 20);

    std::size_t delivered = 0;
    std::string error;
    EXPECT_FALSE(readWorkspaceArchiveStream(
        path, [&](const char*, std::size_t n) { return (delivered += n, true); }, &error, 4 << 20));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    EXPECT_EQ(delivered, 0u);
    EXPECT_FALSE(readWorkspaceArchive(path, 4 << 20).ok);

    // The limit itself is allowed.
    const std::string exact = dir.file("exact.vantor");
    ASSERT_TRUE(save(exact, std::string(3 << 20, 'x')));
    EXPECT_TRUE(readWorkspaceArchive(exact, 3 << 20).ok);
    EXPECT_FALSE(readWorkspaceArchive(exact, (3 << 20) - 1).ok);

    // Bytes arrive in chunks of at most 1 MiB, and a consumer may stop the read.
    std::size_t largest = 0;
    int calls = 0;
    EXPECT_FALSE(readWorkspaceArchiveStream(exact, [&](const char*, std::size_t n) {
        largest = std::max(largest, n);
        return ++calls < 2;
    }));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(largest, 1u << 20);
}
