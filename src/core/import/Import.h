#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/QEProject.h"

namespace vantor {

// The formats requests arrive in from elsewhere.
enum class ImportFormat { Curl, Har, Postman, OpenApi };

// "curl", "har", "postman", "openapi".
std::string_view importFormatName(ImportFormat format);
std::optional<ImportFormat> importFormatFromName(std::string_view name);
// The format a text is written in, told from its content alone (a command line starting with
// curl, a JSON object with "log"/"entries", a collection's "info"/"item", a document with
// "openapi" or "swagger", in JSON or YAML); none when it is none of them.
std::optional<ImportFormat> detectImportFormat(std::string_view text);

struct ImportOptions {
    // Where the text came from, for the messages ("api.yaml").
    std::string sourceName;
    // Smart-map the JSON results that come in (the mapping view's one-step mapping).
    bool smart = false;
    // Response bodies larger than this are left out with a note (the run's limit).
    std::size_t maxBodyBytes = std::size_t{256} << 20;
};

// What an importer made: new projects built through the model (Apis with their groups, bodies,
// authentication and results; environments; Beans and mapping entries), not yet part of any
// workspace, and one line for each thing of the source it could not represent.
struct ImportOutcome {
    ProjectList projects;
    std::vector<std::string> leftOut;
};

// Why a text could not be imported at all: nothing is made from it. `line` is 1-based, 0 when
// unknown.
struct ImportError {
    std::string message;
    std::size_t line = 0;
    // "api.yaml:12: message", or the message alone.
    std::string describe(std::string_view sourceName) const;
};

struct ImportResult {
    std::optional<ImportOutcome> outcome;
    std::optional<ImportError> error;
    bool ok() const { return outcome.has_value(); }
    static ImportResult refused(std::string message, std::size_t line = 0)
    {
        return ImportResult{std::nullopt, ImportError{std::move(message), line}};
    }
    static ImportResult made(ImportOutcome outcome) { return ImportResult{std::move(outcome), std::nullopt}; }
};

// The importers, one per format; each reads the whole text and makes its projects, or refuses
// the text and makes nothing. They never fetch anything: a reference to another file or an
// address is refused or left out with a note.
ImportResult importCurl(std::string_view text, const ImportOptions& options);
ImportResult importHar(std::string_view text, const ImportOptions& options);
ImportResult importPostman(std::string_view text, const ImportOptions& options);
ImportResult importOpenApi(std::string_view text, const ImportOptions& options);

// Detects the format when none is given, runs its importer, then smart-maps the JSON results
// when the options ask for it.
ImportResult importText(std::string_view text, std::optional<ImportFormat> format, const ImportOptions& options);

}  // namespace vantor
