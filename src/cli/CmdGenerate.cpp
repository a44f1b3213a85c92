#include <CLI/CLI.hpp>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "Command.h"
#include "export/QEExportEngine.h"
#include "json/JsonReader.h"
#include "mapping/QEMappingEngine.h"
#include "util/Format.h"

namespace vantor::cli {

namespace {

// The one place where a sample becomes Beans: the bean generation of the smart mapping, from
// the parsed JSON object, into a scratch project that no workspace holds.
void generateBeans(const JsonValue& object, const std::string& rootName, QEProject& project)
{
    BeanList made;
    QEMappingEngine::createBeanForDictionary(object, rootName, project, made);
    for (const auto& bean : made) {
        bean->setProject(&project);
        project.beans()->allChildren().push_back(bean);
    }
}

// Reads the whole sample with room for the JSON reader's padding behind it, so the reader
// parses it in place instead of copying a large text once more.
bool readSample(const std::string& path, std::string& text)
{
    FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::size_t capacity = 1 << 16;
    if (file != stdin && std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        if (size > 0)
            capacity = static_cast<std::size_t>(size) + 1;
        std::rewind(file);
    }
    text.clear();
    text.reserve(capacity + kJsonReadPadding);
    std::vector<char> chunk(1 << 16);
    std::size_t n = 0;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
        if (text.size() + n + kJsonReadPadding > text.capacity())
            text.reserve(2 * (text.size() + n) + kJsonReadPadding);
        text.append(chunk.data(), n);
    }
    const bool ok = !std::ferror(file);
    if (file != stdin)
        std::fclose(file);
    return ok;
}

class GenerateCommand final : public Command {
public:
    explicit GenerateCommand(CLI::App& app)
        : Command(*app.add_subcommand("generate", "Turn a JSON sample into Bean sources in one step"))
    {
        subcommand().add_option("sample", m_sample, "JSON sample file, or - for standard input")->required();
        subcommand()
            .add_option("--lang", m_lang, "Target language")
            ->type_name("LANG")
            ->required()
            ->check(CLI::IsMember({"objc", "java"}));
        subcommand().add_option("--name", m_name, "Class name of the root Bean")->type_name("CLASS")->required();
        subcommand().add_option("--out", m_out, "Destination folder")->type_name("DIR")->required();
        addExample("vantor-cli generate sample.json --lang java --name Root --out generated",
                   "Write Root.java and a class for every object inside sample.json");
        addExample("vantor-cli generate - --lang objc --name Status --out generated < status.json",
                   "Read the sample from standard input");
    }

    int run(std::ostream& out, std::ostream& err) override
    {
        std::string text;
        if (!readSample(m_sample, text)) {
            err << format("Fail to open file %@", m_sample) << "\n";
            return 1;
        }
        // Bean generation wants the shape of an array's elements (the union of their members),
        // not the elements themselves: they are folded while read, none of them is built.
        JsonReadError readError;
        std::optional<JsonValue> sample = parseJsonMergedElements(text, readError);
        const std::size_t sampleBytes = text.size();
        // The text is not needed any more; a large sample should not be held twice.
        std::string().swap(text);
        if (!sample) {
            err << (readError.outOfMemory ? notEnoughMemoryText(sampleBytes, "sample")
                                          : std::string("Json parse failed"))
                << "\n";
            return 2;
        }
        // An array sample stands for its elements, as in the mapping: their fold is the model.
        const JsonValue* root = sample->isArray() && !sample->empty() ? &(*sample)[0] : &*sample;
        if (!root->isObject()) {
            err << "The sample holds no JSON object to make Beans from\n";
            return 2;
        }

        auto project = std::make_shared<QEProject>();
        project->setName(m_name);
        generateBeans(*root, m_name, *project);

        ExportRequest request;
        request.beans = project->beans()->allChildren();
        request.objc = m_lang == "objc";
        request.java = m_lang == "java";
        request.destination = m_out;
        const ExportResult result = QEExportEngine::exportProject(*project, request);
        for (const std::string& file : result.written)
            out << file << "\n";
        if (!result.ok) {
            for (const std::string& error : result.errors)
                err << error << "\n";
            if (result.written.empty())
                err << "Export failed; nothing was written\n";
            return 1;
        }
        return 0;
    }

private:
    std::string m_sample;
    std::string m_lang;
    std::string m_name;
    std::string m_out;
};

}  // namespace

std::unique_ptr<Command> addGenerateCommand(CLI::App& app)
{
    return std::make_unique<GenerateCommand>(app);
}

}  // namespace vantor::cli
