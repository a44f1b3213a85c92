/*
 * Implements the import command, which turns a foreign description of requests into projects and
 * adds them to a workspace file. `run` works in a fixed order: read the input, load the workspace,
 * import, note what was made, merge, write the file, report, and export if asked. Nothing is
 * written until the input has been imported and the workspace loaded, so an earlier failure leaves
 * the file as it was. The lists noted before the merge are what `exportMade` later works from,
 * together with the merge's result.
 */
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "Command.h"
#include "export/QEExportEngine.h"
#include "import/Import.h"
#include "import/ImportMerge.h"
#include "import/ImportSummary.h"
#include "model/QEApi.h"
#include "model/QEBean.h"
#include "model/QEVariable.h"
#include "util/Format.h"
#include "workspace/WorkspaceDocument.h"

namespace vantor::cli {

namespace {

bool readInput(const std::string& path, std::string& text)
{
    // Opened in binary mode, so that the bytes arrive unchanged on every platform.
    FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    text.clear();
    std::vector<char> chunk(1 << 16);
    std::size_t n = 0;
    // Reading in chunks until nothing comes needs no size beforehand, which standard input could
    // not give.
    while ((n = std::fread(chunk.data(), 1, chunk.size(), file)) > 0)
        text.append(chunk.data(), n);
    // A short read may mean the end or an error, and only `ferror` tells them apart. It has to be
    // asked before the file is closed.
    const bool ok = !std::ferror(file);
    if (file != stdin)
        std::fclose(file);
    return ok;
}

class ImportCommand final : public Command {
public:
    explicit ImportCommand(CLI::App& app)
        : Command(*app.add_subcommand("import",
                                      "Add requests from a curl command, a HAR file, a collection or an API "
                                      "description to a workspace"))
    {
        subcommand().add_option("file", m_path, "File to import (\"-\" reads standard input)")->required();
        subcommand()
            .add_option("--into", m_into, "Workspace file to add to (made when there is none)")
            ->type_name("WORKSPACE")
            ->required();
        // The check limits the names that reach `importFormatFromName` to the four real formats,
        // as `run` handles "auto" itself.
        subcommand()
            .add_option("--format", m_format, "Format of the file (default: told from its content)")
            ->type_name("FORMAT")
            ->check(CLI::IsMember({"auto", "curl", "har", "postman", "openapi"}));
        subcommand()
            .add_option("--project", m_project, "Put everything into this project (made when there is none)")
            ->type_name("NAME");
        subcommand().add_flag("--smart", m_smart, "Smart-map the JSON responses that come with the requests");
        subcommand()
            .add_option("--export", m_export, "Also write the imported Beans and Apis as sources")
            ->type_name("LANG")
            ->check(CLI::IsMember({"objc", "java", "all"}));
        subcommand().add_option("--out", m_out, "Destination folder of --export")->type_name("DIR");
        addExample("vantor-cli import session.har --into shop.vantor",
                   "Add a project for each host of the recorded session, its responses as results");
        addExample("vantor-cli import login.sh --into shop.vantor --project Shop",
                   "Add the curl command's request to the project Shop as an Api");
        addExample("vantor-cli import - --into shop.vantor --smart --export java --out src",
                   "Import what standard input holds, map the responses to Beans and write them as Java");
        setNotes(
            "A file that cannot be imported changes nothing: the command says why (with the line where it\n"
            "can) and exits with status 1. What the source holds that a workspace cannot keep is listed as\n"
            "left out; the rest is imported. Nothing is fetched and no file that the source names is read:\n"
            "a curl command's @file data and a form's file parts are named, not read.\n"
            "Secrets a source holds in the clear (a bearer token, a password) become secret variables of an\n"
            "environment named Imported: their values are never written into the workspace file.");
    }

    int run(std::ostream& out, std::ostream& err) override
    {
        // Checked before any input is read or the workspace is touched, since the export would
        // come only after the workspace had been saved.
        if (!m_export.empty() && m_out.empty()) {
            err << "--export needs --out DIR\n";
            return 1;
        }
        const std::string sourceName = m_path == "-" ? std::string("standard input") : m_path;
        std::string text;
        if (!readInput(m_path, text)) {
            err << format("Fail to open file %@", m_path) << "\n";
            return 1;
        }
        // Stays empty for a missing --format as well as for "auto"; the format is then told from
        // the content.
        std::optional<ImportFormat> given;
        if (!m_format.empty() && m_format != "auto")
            given = importFormatFromName(m_format);

        // The workspace is read before anything is imported: a file that does not load is left
        // alone, as is one the import is refused for.
        WorkspaceDocument document;
        std::error_code ec;
        // When there is no such file, the document stays as constructed, and the write further
        // down makes the file. The error code form keeps `exists` from throwing.
        if (std::filesystem::exists(m_into, ec)) {
            std::string reason;
            if (!document.loadFile(m_into, &reason)) {
                err << format("Fail to open file %@", m_into) << "\n";
                if (!reason.empty())
                    err << reason << "\n";
                return 1;
            }
        }

        ImportOptions options;
        options.sourceName = m_path;
        options.smart = m_smart;
        ImportResult result = importText(text, given, options);
        if (!result.ok()) {
            err << result.error->describe(sourceName) << "\n";
            return 1;
        }
        // The outcome is there only when the result is ok, so it may be dereferenced from here on.
        ImportOutcome& outcome = *result.outcome;

        // What was made, taken before the projects join the workspace (a named project takes
        // their Apis and Beans in).
        struct Made {
            ApiList apis;
            BeanList beans;
        };
        // Entry i belongs to project i of the outcome; `exportMade` relies on this pairing. The
        // type is local to `run`, which is why that method takes it as a template parameter.
        std::vector<Made> made;
        for (const auto& project : outcome.projects)
            made.push_back({project->apis()->allChildren(), project->beans()->allChildren()});
        // The command line has no secret store: a secret the source held in the clear is not
        // kept, never written into the file.
        for (const auto& project : outcome.projects)
            for (const auto& environment : project->environments())
                for (const auto& variable : environment->variables())
                    if (variable->isSecret() && !variable->value().empty())
                        outcome.leftOut.push_back(
                            format("The value of the secret variable %@ is not saved: give it to run with --var %@=...",
                                   variable->name(), variable->name()));
        // Worded before the merge, for the same reason as `made`, but printed only after the file
        // has been written, so it never reports an import that was not saved.
        const std::vector<std::string> summary = importSummaryLines(outcome, m_project);
        const ImportMerge merge = mergeImportedProjects(document.projects(), outcome.projects, m_project);

        std::string error;
        // From here on the import is kept: a later failure of the export gives status 1 but does
        // not undo it.
        if (!writeWorkspaceFile(m_into, document.workspaceDictionary(), &error)) {
            err << format("Fail to save file %@", m_into);
            if (!error.empty())
                err << ": " << error;
            err << "\n";
            return 1;
        }
        for (const auto& line : summary)
            out << line << "\n";
        // What was left out is a notice, not a failure, and does not change the status.
        for (const auto& line : outcome.leftOut)
            err << "Left out: " << line << "\n";

        if (!m_export.empty())
            return exportMade(made, merge, outcome.projects, out, err);
        return 0;
    }

private:
    // One export per project that took something in: into a named project, everything at once,
    // so that its Api sources list every imported Api.
    template <class Made>
    int exportMade(const std::vector<Made>& made, const ImportMerge& merge, const ProjectList& imported,
                   std::ostream& out, std::ostream& err)
    {
        int status = 0;
        // The project pointers are borrowed; the merge result and the imported list keep the
        // projects alive during this call.
        std::vector<std::pair<QEProject*, ExportRequest>> exports;
        for (std::size_t i = 0; i < made.size(); ++i) {
            // With a merge target, every entry goes to that one project; otherwise entry i goes to
            // the imported project i.
            QEProject* project = merge.target ? merge.target.get() : imported[i].get();
            // Comparing with the last export is enough, as equal projects follow one another.
            // Three imported projects give one export with a target and three without.
            if (exports.empty() || exports.back().first != project) {
                ExportRequest request;
                // "all" turns both languages on. This runs only with a non-empty --export, so the
                // option's check has limited the word to three.
                request.objc = m_export != "java";
                request.java = m_export != "objc";
                request.destination = m_out;
                exports.emplace_back(project, std::move(request));
            }
            ExportRequest& request = exports.back().second;
            request.apis.insert(request.apis.end(), made[i].apis.begin(), made[i].apis.end());
            request.beans.insert(request.beans.end(), made[i].beans.begin(), made[i].beans.end());
        }
        // One failed export does not stop the others. Each one's errors and written files are
        // reported, and the status stays 1 after any failure.
        for (const auto& [project, request] : exports) {
            const ExportResult result = QEExportEngine::exportProject(*project, request);
            for (const std::string& e : result.errors)
                err << e << "\n";
            for (const std::string& file : result.written)
                out << file << "\n";
            if (!result.ok)
                status = 1;
        }
        return status;
    }

    std::string m_path;
    std::string m_into;
    std::string m_format;
    std::string m_project;
    bool m_smart = false;
    // Empty when no export was asked for.
    std::string m_export;
    std::string m_out;
};

}  // namespace

std::unique_ptr<Command> addImportCommand(CLI::App& app)
{
    return std::make_unique<ImportCommand>(app);
}

}  // namespace vantor::cli
