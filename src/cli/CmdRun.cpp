/*
 * Sends the requests of chosen Apis, prints their logs as they grow and turns the outcomes into an
 * exit status, a saved workspace and a JUnit report. run() checks its inputs before anything is
 * sent, then runAll() starts the requests and drives the run loop while notifications and polling
 * feed printNewLines() and finish(). Each Api has one Run record, which carries the print position
 * and the verdict of --check from there to succeeded() and report(). Ctrl-C reaches the loop
 * through one atomic flag, and results and report are still written afterwards.
 */
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "CliVariables.h"
#include "Command.h"
#include "JUnitReport.h"
#include "ProjectSelection.h"
#include "json/JsonReader.h"
#include "mapping/ApiFieldTrees.h"
#include "mapping/MappingRows.h"
#include "model/QEProject.h"
#include "network/ApiRequest.h"
#include "network/ApiRun.h"
#include "network/QENetworkManager.h"
#include "runtime/AppContext.h"
#include "runtime/Notifications.h"
#include "util/Format.h"
#include "util/HttpStatusLine.h"
#include "workspace/WorkspaceDocument.h"

namespace vantor::cli {

namespace {

// Kept apart from 1, which stands for unusable input or a failed save, so a script can tell a
// failing request from a wrong command.
constexpr int kExitRunFailed = 3;
constexpr int kExitInterrupted = 130;  // 128 + SIGINT, what shells report for Ctrl-C
constexpr const char* kMismatchMessage = "the API no longer matches the model classes";

// Set by the SIGINT handler, read by the loop. Only a lock-free atomic may be touched from a
// signal handler; the loop polls it between short waits rather than being woken, because
// waking the run loop takes a mutex, which a handler must not.
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Relaxed order is enough because the flag stands alone: no other data is published through it.
void onInterrupt(int)
{
    g_interrupted.store(true, std::memory_order_relaxed);
}

// Catches Ctrl-C while it exists and puts the previous disposition back afterwards, so the
// process (or a test runner hosting the CLI) is not left with a handler of ours.
class InterruptScope final {
public:
    InterruptScope()
    {
        // The flag is cleared before the handler goes in; the other way round, a Ctrl-C arriving
        // between the two steps would be wiped out.
        g_interrupted.store(false);
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        m_installed = sigaction(SIGINT, &action, &m_previous) == 0;
    }
    ~InterruptScope()
    {
        // m_previous is filled only by a successful sigaction(), so without that there is nothing
        // to put back.
        if (m_installed)
            sigaction(SIGINT, &m_previous, nullptr);
    }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

private:
    struct sigaction m_previous {};
    bool m_installed = false;
};

// Removes the command's observers on every way out of run().
class ObserverScope final {
public:
    // The owner is the key for removal and must be the same pointer that was given to observe().
    explicit ObserverScope(const void* owner) : m_owner(owner) {}
    ~ObserverScope() { AppContext::current().notifications().removeObserver(m_owner); }
    ObserverScope(const ObserverScope&) = delete;
    ObserverScope& operator=(const ObserverScope&) = delete;

private:
    const void* m_owner;
};

// Counts bytes over the styled pieces, the same measure in which printNewLines() tracks its
// position, so the two can be compared.
std::size_t plainLength(const RichText& text)
{
    std::size_t n = 0;
    for (const auto& run : text.runs())
        n += run.text.size();
    return n;
}

// The last non-empty line of a log text without its "[date time]:" stamp.
std::string lastLogLine(const std::string& text)
{
    // For "a\n[t]:lost\n" the trailing break is dropped, the search backwards finds the break at
    // index 1, the line is "[t]:lost", and cutting through "]:" leaves "lost". Text that is empty
    // or holds nothing but line breaks gives an empty string.
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r'))
        --end;
    // The test for 0 keeps end - 1 from wrapping around to the largest size_t.
    const std::size_t newline = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
    const std::size_t begin = newline == std::string::npos ? 0 : newline + 1;
    std::string line = text.substr(begin, end - begin);
    if (!line.empty() && line.front() == '[') {
        const std::size_t stamp = line.find("]:");
        if (stamp != std::string::npos)
            line.erase(0, stamp + 2);
    }
    return line;
}

// One Api of this invocation and what has been printed of its log.
struct Run {
    std::shared_ptr<QEApi> api;
    // Log revision at the last print; printChangedLogs() skips the Api while the number is
    // unchanged.
    std::uint64_t seenRevision = 0;
    std::size_t printed = 0;   // bytes of the log's text already printed (whole lines)
    // Starts equal to `printed` but stays fixed, so report() can cut off what the log held before
    // this run.
    std::size_t runStart = 0;  // where this run's part of the log begins
    // finish() can be reached from the notification and again at the end of runAll(); this flag
    // makes the second call do nothing.
    bool finished = false;     // the finish was handled (check done)
    bool cancelled = false;
    double cancelledAfter = 0;            // seconds, for the report of a cancelled run
    std::vector<std::string> mismatches;  // bean-side rows the response no longer fills
    std::string unread;                   // why the response could not be checked, when it could not
};

Run makeRun(std::shared_ptr<QEApi> api)
{
    Run run;
    run.api = std::move(api);
    return run;
}

class RunCommand final : public Command {
public:
    explicit RunCommand(CLI::App& app)
        : Command(*app.add_subcommand("run", "Send the requests of a project's Apis and print their logs"))
    {
        subcommand().add_option("file", m_path, "Workspace file to read")->required();
        subcommand().add_option("--project", m_project, "Project name (default: the only project)")->type_name("NAME");
        // A vector option would otherwise go on taking the words that follow it: in "--api users
        // hello.vantor" the file would become a second Api name.
        subcommand()
            .add_option("--api", m_apiNames, "Api to run; repeat for several (default: every Api)")
            ->type_name("NAME")
            ->allow_extra_args(false);
        subcommand().add_flag("--save", m_save, "Write the results and logs back into the workspace");
        subcommand()
            .add_option("--junit", m_junitPath, "Write a JUnit XML report of the runs to this file")
            ->type_name("FILE");
        subcommand().add_flag("--check", m_check, "Also fail a run whose response no longer fills the project's Beans");
        subcommand()
            .add_option("--expect-status", m_expectStatus,
                        "Status codes that count as success, e.g. 404 or 4xx; repeat or separate with commas "
                        "(default: any status below 400)")
            ->type_name("STATUS")
            ->delimiter(',');
        subcommand()
            .add_option("--timeout", m_timeout, "Fail a request after this many seconds without progress")
            ->type_name("SECONDS")
            ->capture_default_str();
        subcommand()
            .add_option("--ca-bundle", m_caBundle, "PEM file of the certificates to trust for HTTPS")
            ->type_name("FILE");
        subcommand()
            .add_option("--max-response-mb", m_maxResponseMiB,
                        "Fail a run whose response body grows past this many MiB (after decompression)")
            ->type_name("MIB")
            ->capture_default_str();
        addVariableOption(subcommand(), m_vars);
        subcommand()
            .add_option("--env", m_env,
                        "Environment whose variables ${NAME} stands for (default: the one the workspace selects)")
            ->type_name("NAME");
        addExample("vantor-cli run hello.vantor --api users --api user --save",
                   "Send two Apis' requests and keep their responses in the workspace");
        addExample("vantor-cli run hello.vantor --check --junit report.xml",
                   "Run every Api in CI: fail when a response no longer fills the Beans, write a report");
        setNotes(
            "Exit status:\n"
            "  0    every run succeeded\n"
            "  1    the workspace, a file or a name could not be used, or saving failed\n"
            "  3    a run failed: no response, an error status (4xx, 5xx) unless --expect-status\n"
            "       names it, or a status --expect-status does not name (with --check also: its\n"
            "       response no longer matches the Beans, or there was not enough memory to read it)\n"
            "  130  interrupted: Ctrl-C cancels the runs in flight; --save still writes what finished\n"
            "  other values: the command line was not understood\n\n" +
            variablesHelp());
    }

    int run(std::ostream& out, std::ostream& err) override
    {
        // Kept as a member because the notification callbacks print too and have no stream
        // parameter.
        m_out = &out;
        // isatty() looks at the process's standard output, which says something about `out` only
        // when that is std::cout itself. NO_COLOR counts as soon as it is set, even to an empty
        // value.
        m_colour = &out == &std::cout && ::isatty(STDOUT_FILENO) == 1 && std::getenv("NO_COLOR") == nullptr;

        WorkspaceDocument document;
        std::shared_ptr<QEProject> project = loadProject(document, m_path, m_project, err);
        if (!project)
            return 1;
        if (!collectRuns(*project, err))
            return 1;
        if (!chooseEnvironment(*project, m_env, err))
            return 1;
        Variables variables;
        if (!collectVariables(m_vars, variables, err))
            return 1;
        // The values are in place before the requests are built below for their secrets, and
        // before the runs start.
        AppContext::current().service<RequestVariables>().values = std::move(variables);
        // What the runs' requests carry as secrets: hidden in everything this command writes out.
        for (const auto& run : m_runs)
            for (auto& secret : buildApiRequest(*run.api).secretTexts)
                m_secretTexts.push_back(std::move(secret));
        // The upper bound is 2^20 MiB, so the later shift by 20 gives at most 2^40 bytes and
        // cannot overflow 64 bits; a limit of 10 becomes 10485760.
        if (m_maxResponseMiB == 0 || m_maxResponseMiB > (std::uint64_t{1} << 20)) {
            err << "--max-response-mb must be between 1 and 1048576\n";
            return 1;
        }
        // statusAccepted() reads the first two characters of a pattern without looking at its
        // length, so it depends on this check having passed.
        for (const auto& code : m_expectStatus) {
            if (!validStatusPattern(code)) {
                err << format("--expect-status takes status codes such as 404 or classes such as 4xx, not %@", code)
                    << "\n";
                return 1;
            }
        }
        // NaN compares false with everything, so `m_timeout <= 0` alone would let it through;
        // isfinite() stops it, and infinity too.
        if (!std::isfinite(m_timeout) || m_timeout <= 0) {
            err << "--timeout must be a positive number of seconds\n";
            return 1;
        }
        // The file is opened just to see that it can be read, so a mistyped path ends the command
        // before a request goes out.
        if (!m_caBundle.empty() && !std::ifstream(m_caBundle)) {
            err << format("Fail to open file %@", m_caBundle) << "\n";
            return 1;
        }
        RunLoop* loop = AppContext::current().runLoop();
        if (!loop) {
            err << "No run loop to wait for the requests on\n";
            return 1;
        }

        QENetworkManager& manager = QENetworkManager::shared();
        manager.setRequestTimeout(m_timeout);
        // Client options are replaced only when the command line differs from the defaults. They
        // start from defaultClientOptions(), so settings other than these two keep their default
        // values.
        if (!m_caBundle.empty() || m_maxResponseMiB != kDefaultMaxResponseMiB) {
            HttpClient::Options options = QENetworkManager::defaultClientOptions(AppContext::current());
            options.caBundlePath = m_caBundle;
            options.maxBodyBytes = m_maxResponseMiB << 20;
            manager.setClientOptions(std::move(options));
        }

        const bool interrupted = runAll(*loop);

        // An interruption outranks the results of the runs: they are not looked at, and the status
        // stays 130 even when saving or the report fails below.
        int status = interrupted ? kExitInterrupted : 0;
        if (!interrupted)
            for (const auto& run : m_runs)
                if (!succeeded(run))
                    status = kExitRunFailed;

        // Saving does not depend on the runs having succeeded, so failed requests and their logs
        // are stored as well. A failed save turns 0 or 3 into 1, and the report is still
        // attempted.
        if (m_save) {
            std::string error;
            if (!writeWorkspaceFile(m_path, document.workspaceDictionary(), &error)) {
                err << format("Fail to save file %@", m_path) << ": " << error << "\n";
                status = interrupted ? status : 1;
            }
        }
        if (!m_junitPath.empty()) {
            std::string error;
            JUnitSuite suite = report(*project);
            // report() takes the failure texts from the raw log, whereas emitLine() masks its
            // lines while printing, so the secrets have to be masked here before the XML is built.
            for (auto& testCase : suite.cases) {
                if (testCase.failure) {
                    testCase.failure->message = maskSecrets(std::move(testCase.failure->message), m_secretTexts);
                    testCase.failure->text = maskSecrets(std::move(testCase.failure->text), m_secretTexts);
                }
            }
            if (!writeFileAtomically(m_junitPath, junitXml(suite), &error)) {
                err << format("Fail to save file %@", m_junitPath) << ": " << error << "\n";
                status = interrupted ? status : 1;
            }
        }
        return status;
    }

private:
    // The named Apis in the order given (each once), or every Api of the project.
    bool collectRuns(const QEProject& project, std::ostream& err)
    {
        const auto& apis = project.apis()->allChildren();
        if (m_apiNames.empty()) {
            for (const auto& api : apis)
                m_runs.push_back(makeRun(api));
            return true;
        }
        // Names are resolved one by one and the first unknown one ends the command, so no request
        // is sent for a partly wrong list.
        for (const auto& name : m_apiNames) {
            std::shared_ptr<QEApi> found;
            for (const auto& api : apis)
                if (api->name() == name)
                    found = api;
            if (!found) {
                err << format("No Api named %@ in project %@", name, project.name()) << "\n";
                return false;
            }
            // Identity is compared, not the name. "--api a --api b --api a" gives the runs a, b: a
            // second record for the same Api would start it twice, while m_index can lead to only
            // one of them.
            bool seen = false;
            for (const auto& run : m_runs)
                seen = seen || run.api == found;
            if (!seen)
                m_runs.push_back(makeRun(found));
        }
        return true;
    }

    // Starts every run and drives the run loop until none is running or Ctrl-C came; returns
    // whether it was interrupted.
    bool runAll(RunLoop& loop)
    {
        // Scopes are undone in reverse order: the observers go first, then the previous SIGINT
        // disposition returns. This also holds when something below throws.
        InterruptScope interrupt;
        ObserverScope observers(this);
        auto& center = AppContext::current().notifications();
        // m_runs is complete by now and must not grow while the loop runs, because find() hands
        // out pointers into it.
        for (std::size_t i = 0; i < m_runs.size(); ++i)
            m_index.emplace(m_runs[i].api.get(), i);
        // Printing from the notifications keeps the lines of different Apis in the order they
        // happened, also when several completions are handled in one turn of the loop.
        center.observe<ApiStatusChangedNotification>(this, [this](const ApiStatusChangedNotification& n) {
            if (Run* run = find(n.api.get()))
                printNewLines(*run, false);
        });
        // find() gives null for an Api outside this invocation, so notifications about others are
        // ignored.
        center.observe<ApiRequestFinishedNotification>(this, [this](const ApiRequestFinishedNotification& n) {
            if (Run* run = find(n.api.get()))
                finish(*run);
        });

        // A log loaded from the workspace may already hold text. With 120 bytes in it, printing
        // begins at byte 120. The positions are taken before the first start(), so whatever that
        // logs counts as new.
        for (auto& run : m_runs) {
            run.printed = run.runStart = plainLength(run.api->log());
            run.seenRevision = run.api->logRevision();
        }
        // The manager keeps four in flight and queues the rest in this order.
        for (auto& run : m_runs)
            ApiRun::of(*run.api).start();
        // Shows what start() has logged before the first wait.
        flushOutput();

        bool interrupted = false;
        while (anyRunning()) {
            if (g_interrupted.load(std::memory_order_relaxed)) {
                interrupted = true;
                // Completions already delivered count as finished, not cancelled.
                loop.runOnce();
                // Only runs that still have the running status after that turn of the loop are
                // marked, so a response just handled keeps its result.
                cancelRunning();
                break;
            }
            // The wait is bounded so that the interrupt flag is looked at again after about 50 ms
            // even when no request makes progress.
            loop.runOnce(std::chrono::milliseconds(50));
            printChangedLogs();
            flushOutput();
        }
        // The last run may end in the same turn in which Ctrl-C arrives; the loop then stops
        // through anyRunning(), and this second look still reports the interruption.
        interrupted = interrupted || g_interrupted.load(std::memory_order_relaxed);
        // A final pass over the runs: a last line without a line break is printed now, and
        // finish() handles those whose notification has not led to it, while the rest return at
        // once.
        for (auto& run : m_runs) {
            printNewLines(run, true);
            finish(run);
        }
        flushOutput();
        return interrupted;
    }

    Run* find(const QEApi* api)
    {
        auto it = m_index.find(api);
        return it == m_index.end() ? nullptr : &m_runs[it->second];
    }

    bool anyRunning() const
    {
        for (const auto& run : m_runs)
            if (run.api->status() == QEApi::kRunning)
                return true;
        return false;
    }

    void cancelRunning()
    {
        // The clock is read once, so runs cancelled together are measured against the same moment.
        const double now = AppContext::current().clock().now();
        for (auto& run : m_runs) {
            if (run.api->status() != QEApi::kRunning)
                continue;
            run.cancelled = true;
            // Worked out before cancel() is called, while the run is still the one whose start is
            // asked for. report() uses it as the duration of the case.
            run.cancelledAfter = now - ApiRun::of(*run.api).startedAt();
            ApiRun::of(*run.api).cancel();
        }
    }

    void printChangedLogs()
    {
        // Catches log changes that came without a status notification; comparing revisions avoids
        // walking the text of unchanged logs.
        for (auto& run : m_runs)
            if (run.api->logRevision() != run.seenRevision)
                printNewLines(run, false);
    }

    // Prints the whole lines added to the Api's log since the last call (and with `all` also
    // an unfinished last line), each prefixed with the Api's name; empty lines are skipped.
    void printNewLines(Run& run, bool all)
    {
        // For "ab\ncd" the first call prints "ab" and stores position 3, because "cd" has no line
        // break yet. Once the log reads "ab\ncd\n", the next call starts at 3, prints "cd" and
        // stores 6. This relies on the log growing at its end only.
        run.seenRevision = run.api->logRevision();
        std::size_t offset = 0;
        std::size_t consumed = run.printed;
        // Lives outside the loop over the pieces, since a line may be made of several pieces with
        // different styles.
        std::string line;
        for (const TextRun& piece : run.api->log().runs()) {
            const std::size_t begin = offset;
            offset += piece.text.size();
            // The piece ends at or before the printed position, so nothing in it is new.
            if (offset <= run.printed)
                continue;
            const std::string_view text(piece.text);
            // The position may fall inside this piece; the comparison keeps the unsigned
            // subtraction from wrapping when the piece begins after it.
            std::size_t from = run.printed > begin ? run.printed - begin : 0;
            while (from < text.size()) {
                const std::size_t newline = text.find('\n', from);
                const std::size_t to = newline == std::string_view::npos ? text.size() : newline;
                appendStyled(line, text.substr(from, to - from), piece.color, piece.bold);
                if (newline == std::string_view::npos)
                    break;
                emitLine(run, line);
                line.clear();
                from = newline + 1;
                // Advances only past a line break, so an unfinished line is read again from its
                // start by the next call.
                consumed = begin + from;
            }
        }
        // Counts the remainder as printed up to the log's end; when it is empty, emitLine() drops
        // it.
        if (all) {
            emitLine(run, line);
            consumed = offset;
        }
        run.printed = consumed;
    }

    // Styles are opened and closed within each piece, so a line stays well formed however many
    // pieces it has. In the colour branch the cast to unsigned char matters: where char is signed,
    // UTF-8 bytes from 0x80 up would compare below 0x20 and turn into question marks.
    void appendStyled(std::string& line, std::string_view text, const std::optional<RgbColor>& color, bool bold) const
    {
        // Without this return an empty piece would still add escape codes, and emitLine() could no
        // longer recognise an empty line by its length.
        if (text.empty())
            return;
        if (!m_colour) {
            line += text;
            return;
        }
        if (bold)
            line += "\x1b[1m";
        // Sets a 24-bit foreground colour: red 255, green 0, blue 0 gives the parameters
        // 38;2;255;0;0.
        if (color)
            line += format("\x1b[38;2;%d;%d;%dm", color->red, color->green, color->blue);
        // Texts from the server (the status line) must not drive the terminal.
        for (char c : text)
            line.push_back((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f ? '?' : c);
        if (bold || color)
            line += "\x1b[0m";
    }

    void emitLine(const Run& run, const std::string& line)
    {
        // Checked before the name is written, so blank log lines do not appear as bare prefixes.
        if (line.empty())
            return;
        *m_out << run.api->name() << ": " << maskSecrets(line, m_secretTexts) << '\n';
        m_printed = true;
    }

    void flushOutput()
    {
        // Flushing is gathered per turn of the loop instead of per line, and skipped when nothing
        // was printed since the last time.
        if (m_printed)
            m_out->flush();
        m_printed = false;
    }

    // What happens once per run when it has ended: with --check, comparing the response with
    // the Beans and listing what no longer matches.
    void finish(Run& run)
    {
        // A run that is still going returns without setting the flag, so a later call can still
        // deal with it.
        if (run.finished || run.api->status() == QEApi::kRunning)
            return;
        run.finished = true;
        // Brings out the rest of the log first, so the verdict lines below follow the lines they
        // judge.
        printNewLines(run, false);
        // kSucceeded means that a response came, whatever its status: a 404 gets here too and is
        // judged by statusAccepted().
        if (run.api->status() == QEApi::kSucceeded && !statusAccepted(run)) {
            // The log says a response came; the command says what that response means here.
            std::string line;
            const std::string& status = run.api->selectedResult()->responseStatus();
            appendStyled(line,
                         m_expectStatus.empty() ? format("failed: the server answered %@", status)
                                                : format("failed: %@ is not an expected status", status),
                         QEApi::kFailureRed, true);
            emitLine(run, line);
        }
        // A status that was not accepted does not end the method, so with --check its body is
        // compared as well.
        if (!m_check || run.api->status() != QEApi::kSucceeded)
            return;
        // The fields are reloaded so that the trees are built for the response that has just
        // arrived, not for what was mapped before.
        run.api->reloadMappingFields();
        const FieldTreesPtr trees = ApiFieldTrees::of(*run.api).trees();
        if (trees->outOfMemory()) {
            // Nothing can be said about the response: that is no pass.
            run.unread = notEnoughMemoryText(trees->unreadBytes());
            std::string line;
            appendStyled(line, run.unread, QEApi::kFailureRed, true);
            emitLine(run, line);
            return;
        }
        // Holds the names from the top row down to the current one. It works because a parent row
        // comes before its children: after "user" at depth 0 and "name" at depth 1, "id" at depth
        // 1 first shrinks the path to "user" and then makes it "user/id".
        std::vector<std::string> path;
        forEachMappingRow(*trees, [&](FieldRow row, int depth) {
            std::string name;
            // The Bean's name is preferred; a row without a Bean field, or with one of type
            // "Empty", goes by its JSON name.
            if (trees->hasField(row, FieldSide::Bean) && trees->fieldType(row, FieldSide::Bean) != "Empty")
                trees->appendName(row, FieldSide::Bean, name);
            else if (trees->hasField(row, FieldSide::Json))
                trees->appendName(row, FieldSide::Json, name);
            path.resize(static_cast<std::size_t>(depth));
            path.push_back(std::move(name));
            // Rows that did not fail leave only after the path was updated, because they may be
            // the parents of rows that did.
            if (!trees->hasField(row, FieldSide::Bean) || trees->linkStatus(row, FieldSide::Bean) != QEField::kFailed)
                return;
            std::string text;
            for (const auto& part : path)
                text += (text.empty() ? "" : "/") + part;
            // The list is more than output: succeeded() takes a non-empty one as a failed run, and
            // report() copies its entries into the failure text.
            run.mismatches.push_back(format("%@ (%@)", text, trees->fieldType(row, FieldSide::Bean)));
        });
        if (run.mismatches.empty())
            return;
        std::string line;
        appendStyled(line, kMismatchMessage, QEApi::kFailureRed, true);
        emitLine(run, line);
        for (const auto& mismatch : run.mismatches)
            emitLine(run, "  " + mismatch);
    }

    static bool validStatusPattern(const std::string& code)
    {
        // Accepted are a first digit from 1 to 5 followed by two digits or two x in either case:
        // "404", "4xx" and "4XX" pass, "40x" and "600" do not.
        if (code.size() != 3 || code[0] < '1' || code[0] > '5')
            return false;
        const bool isClass = (code[1] == 'x' || code[1] == 'X') && (code[2] == 'x' || code[2] == 'X');
        const bool isCode =
            std::isdigit(static_cast<unsigned char>(code[1])) && std::isdigit(static_cast<unsigned char>(code[2]));
        return isClass || isCode;
    }

    // The status code the run's response came with; 0 without a response.
    static int responseCode(const Run& run)
    {
        if (run.api->status() != QEApi::kSucceeded || !run.api->selectedResult())
            return 0;
        return run.api->selectedResult()->responseStatusCode();
    }

    // Whether the response's status is one the invocation accepts: one named by
    // --expect-status, or without it any status that is not an error.
    bool statusAccepted(const Run& run) const
    {
        // With --expect-status the list replaces the default rule, so when it names just 404, a
        // 200 fails. Without a response the code is 0, which matches no valid pattern because
        // those begin with 1 to 5.
        const int code = responseCode(run);
        if (m_expectStatus.empty())
            return !isHttpErrorStatus(code);
        const std::string text = std::to_string(code);
        for (const auto& pattern : m_expectStatus) {
            if (pattern == text)
                return true;
            // An x in second place is enough to recognise a class, since validation guarantees the
            // third. For 404 against "4xx" the first characters are equal, so it is accepted.
            if ((pattern[1] == 'x' || pattern[1] == 'X') && !text.empty() && pattern[0] == text[0])
                return true;
        }
        return false;
    }

    bool succeeded(const Run& run) const
    {
        // Mismatches and the unread text are filled by finish() under --check alone; without that
        // option they are empty and the status decides. Ask this after runAll() has returned.
        return run.api->status() == QEApi::kSucceeded && statusAccepted(run) && run.mismatches.empty() &&
               run.unread.empty();
    }

    JUnitSuite report(const QEProject& project) const
    {
        JUnitSuite suite;
        suite.name = project.name();
        for (const auto& run : m_runs) {
            JUnitCase testCase;
            testCase.name = run.api->name();
            testCase.className = project.name();
            const auto& result = run.api->selectedResult();
            // A cancelled run uses the time measured when it was cancelled, not the processTime of
            // whichever result is selected. For the others strtod() reads the leading number and
            // gives 0 when there is none.
            if (run.cancelled)
                testCase.seconds = run.cancelledAfter;
            else if (result && result->processTime())
                testCase.seconds = std::strtod(result->processTime()->c_str(), nullptr);
            if (!succeeded(run)) {
                // The log of this run only, from its "Request started..." line on.
                std::string text = run.api->log().plainText();
                // Two cuts: first whatever the log held before this run, then anything ahead of
                // the line with the start text. Going back to the previous line break keeps the
                // beginning of that line; if the text is not found, the first cut stands.
                text.erase(0, std::min(run.runStart, text.size()));
                const std::size_t started = text.find("Request started...");
                if (started != std::string::npos) {
                    const std::size_t lineStart = text.rfind('\n', started);
                    text.erase(0, lineStart == std::string::npos ? 0 : lineStart + 1);
                }
                JUnitFailure failure;
                // One cause is reported per case, in this order: the status, a response too large
                // to read into memory, mismatches, and otherwise the last line of the log. A
                // response with a wrong status and mismatches is thus reported by its status.
                if (run.api->status() == QEApi::kSucceeded && !statusAccepted(run)) {
                    const std::string& line = result ? result->responseStatus() : std::string();
                    failure.message = m_expectStatus.empty()
                                          ? format("the server answered with an error status: %@", line)
                                          : format("the status is not one that was expected: %@", line);
                    failure.text = std::move(text);
                    testCase.failure = std::move(failure);
                    suite.cases.push_back(std::move(testCase));
                    // The case was added just above, so the common push at the end of the loop
                    // must be skipped.
                    continue;
                }
                if (run.api->status() == QEApi::kSucceeded && !run.unread.empty()) {
                    failure.message = run.unread;
                } else if (run.api->status() == QEApi::kSucceeded) {
                    failure.message = kMismatchMessage;
                    // The mismatches are appended to the log text so that the report names the
                    // fields without the console output.
                    text += std::string(kMismatchMessage) + ":\n";
                    for (const auto& mismatch : run.mismatches)
                        text += "  " + mismatch + "\n";
                } else {
                    failure.message = lastLogLine(text);
                }
                failure.text = std::move(text);
                testCase.failure = std::move(failure);
            }
            suite.cases.push_back(std::move(testCase));
        }
        return suite;
    }

    std::string m_path;
    std::string m_project;
    std::vector<std::string> m_apiNames;
    bool m_save = false;
    std::string m_junitPath;
    std::vector<std::string> m_vars;
    std::optional<std::string> m_env;
    std::vector<std::string> m_secretTexts;
    bool m_check = false;
    std::vector<std::string> m_expectStatus;
    double m_timeout = 30;
    // Bytes to MiB, the reverse of the shift in run(). It is also the value that run() compares
    // with to see whether the limit was changed.
    static constexpr std::uint64_t kDefaultMaxResponseMiB = HttpClient::kDefaultMaxBodyBytes >> 20;
    std::uint64_t m_maxResponseMiB = kDefaultMaxResponseMiB;
    std::string m_caBundle;

    // Set at the start of run() and borrowed from its caller, so the printing methods may be used
    // only while run() is active.
    std::ostream* m_out = nullptr;
    bool m_colour = false;
    bool m_printed = false;
    std::vector<Run> m_runs;
    // Positions in m_runs by Api. The raw pointers used as keys stay valid because each Run holds
    // its Api by shared_ptr.
    std::unordered_map<const QEApi*, std::size_t> m_index;
};

}  // namespace

// The command is created on the heap, which keeps the fields bound to the options at a fixed
// address while ownership passes to the caller.
std::unique_ptr<Command> addRunCommand(CLI::App& app)
{
    return std::make_unique<RunCommand>(app);
}

}  // namespace vantor::cli
