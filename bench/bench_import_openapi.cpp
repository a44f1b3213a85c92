// The import of a large API description, for bench/import_openapi.sh.
//
//   bench_import_openapi --generate=DIR [--mb=N]   writes DIR/api.json and DIR/api.yaml, the same
//                                                 description of about N MB (10 by default)
//   bench_import_openapi FILE                      imports FILE and prints what it made
//   bench_import_openapi --read-only FILE          only reads FILE into a JSON value (the part of
//                                                 the import's memory that is the document)
//
// The description is made deterministically: components that refer to each other (nested
// objects, arrays of objects, allOf), and operations with path, query and header parameters, JSON
// request bodies and answers with and without examples, so every part of the import has work.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "import/Import.h"
#include "import/YamlReader.h"
#include "json/JsonWriter.h"
#include "runtime/AppContext.h"

using namespace vantor;

namespace {

// Turns a braced list of key and value pairs into a JSON object, setting members in the order
// listed. The elements of an initializer_list are const, so a value can't be moved out of the list
// into the object.
JsonValue object(std::initializer_list<std::pair<const char*, JsonValue>> members)
{
    JsonValue v = JsonValue::object();
    for (const auto& [key, value] : members)
        v.set(key, value);
    return v;
}

// Builds just the pointer text and checks nothing. The caller has to name a component that
// generate creates, which are Model0 to Model399.
JsonValue schemaRef(const std::string& name)
{
    return object({{"$ref", JsonValue("#/components/schemas/" + name)}});
}

// References point to lower-numbered models, so the graph has no cycles although it is deep:
// Model7 has Model6 as parent and an array of Model3 as children.
JsonValue schemaFor(int i)
{
    JsonValue properties = JsonValue::object();
    properties.set("id", object({{"type", "integer"}, {"format", "int64"}}));
    properties.set("name", object({{"type", "string"}, {"example", JsonValue("item " + std::to_string(i))}}));
    properties.set("created", object({{"type", "string"}, {"format", "date-time"}}));
    properties.set("price", object({{"type", "number"}}));
    properties.set("active", object({{"type", "boolean"}}));
    properties.set("tags", object({{"type", "array"}, {"items", object({{"type", "string"}})}}));
    properties.set("address", object({{"type", "object"},
                                      {"properties", object({{"street", object({{"type", "string"}})},
                                                             {"city", object({{"type", "string"}})},
                                                             {"zip", object({{"type", "string"}})}})}}));
    // Model0 has nothing before it and stays free of references; without this test its parent
    // would be called Model-1.
    if (i > 0) {
        properties.set("parent", schemaRef("Model" + std::to_string(i - 1)));
        properties.set("children", object({{"type", "array"}, {"items", schemaRef("Model" + std::to_string(i / 2))}}));
    }
    JsonValue schema = object({{"type", "object"}, {"properties", properties}});
    // Models 4, 9, 14 and so on wrap their own properties in an allOf with the model before them.
    // The smallest such i is 4, so i - 1 names an existing model.
    if (i % 5 == 4)
        return object({{"allOf", JsonValue::array({schemaRef("Model" + std::to_string(i - 1)), schema})}});
    return schema;
}

// Describes one operation on resource i. The get, put and delete of a resource share i, and so the
// model, the parameters and the answers; they differ in operationId and in the request body.
// models must not be zero, as it is a divisor.
JsonValue operation(int i, int models, const char* method)
{
    // Wraps around when there are more resources than models: with 400 models, resource 805 uses
    // Model5.
    const std::string model = "Model" + std::to_string(i % models);
    JsonValue parameters = JsonValue::array(
        {object({{"name", "id"}, {"in", "path"}, {"required", true}, {"schema", object({{"type", "integer"}})}}),
         object({{"name", "limit"},
                 {"in", "query"},
                 {"schema", object({{"type", "integer"}, {"default", JsonValue::number(20)}})}}),
         object({{"name", "X-Request-Id"}, {"in", "header"}, {"schema", object({{"type", "string"}})}})});
    JsonValue media = object({{"schema", schemaRef(model)}});
    // Even-numbered resources carry an example in their 200 answer and odd ones leave it out, so
    // an import meets both forms.
    if (i % 2 == 0)
        media.set("example", object({{"id", JsonValue::number(i)},
                                     {"name", JsonValue("example " + std::to_string(i))},
                                     {"tags", JsonValue::array({"a", "b"})}}));
    JsonValue op =
        object({{"operationId", JsonValue(std::string(method) + "Resource" + std::to_string(i))},
                {"summary", JsonValue("Operation number " + std::to_string(i))},
                {"parameters", parameters},
                {"responses",
                 object({{"200", object({{"description", "ok"}, {"content", object({{"application/json", media}})}})},
                         {"404", object({{"description", "not found"}})}})}});
    // The string_view makes this a comparison of text; two const char pointers would be compared
    // by address. The body gets the bare schema, without the example that the answer may have.
    if (std::string_view(method) == "put")
        op.set("requestBody",
               object({{"content", object({{"application/json", object({{"schema", schemaRef(model)}})}})}}));
    return op;
}

// A key plain when YAML reads it back as the same text, else double-quoted.
std::string yamlKey(std::string_view key)
{
    // The first character decides most: "application/json", "/resources0/{id}" and "$ref" may stay
    // plain, while "200" begins with a digit and is quoted so that it stays a string. The empty
    // test comes first because front() needs a character.
    bool plain = !key.empty() && (std::isalpha(static_cast<unsigned char>(key.front())) || key.front() == '/' ||
                                  key.front() == '$' || key.front() == '_');
    // One character outside the set, such as a space, a colon or a hash, is enough to quote the
    // whole key. The cast is needed because isalnum is undefined for negative char values.
    for (char c : key)
        plain = plain && (std::isalnum(static_cast<unsigned char>(c)) ||
                          std::string_view("/${}_.-").find(c) != std::string_view::npos);
    return plain ? std::string(key) : *toJsonText(JsonValue(key));
}

// Block YAML for a JSON value: strings double-quoted (JSON's escapes are YAML's too).
void writeYaml(std::ostream& out, const JsonValue& v, int indent, bool inSequence)
{
    // The padding goes before every line of this container except the first one inside a sequence,
    // which continues the line where the caller has already written "- ".
    const std::string pad(static_cast<std::size_t>(indent), ' ');
    // An empty object or array has no block form, so it falls through to the {} and [] at the end.
    if (v.isObject() && !v.empty()) {
        bool first = true;
        for (const JsonMember& m : v.members()) {
            // With indent 4 inside a sequence at indent 2, members a and b come out as "  - a: 1"
            // and then "    b: 2", so b lines up under a.
            if (!(first && inSequence))
                out << pad;
            first = false;
            out << yamlKey(m.name()) << ":";
            const JsonValue& value = m.value;
            // A filled container starts on its own line, two columns deeper. Anything else stays
            // on the key's line, and its indent of 0 has no effect because scalars and empty
            // containers write no padding.
            if ((value.isObject() || value.isArray()) && !value.empty()) {
                out << "\n";
                writeYaml(out, value, indent + 2, false);
            } else {
                out << " ";
                writeYaml(out, value, 0, false);
            }
        }
        return;
    }
    if (v.isArray() && !v.empty()) {
        bool first = true;
        for (const JsonValue& e : v.elements()) {
            if (!(first && inSequence))
                out << pad;
            first = false;
            // The dash and the space take two columns, which is why a nested container gets indent
            // + 2 and leaves out the padding of its first line.
            out << "- ";
            if ((e.isObject() || e.isArray()) && !e.empty())
                writeYaml(out, e, indent + 2, true);
            else
                writeYaml(out, e, 0, false);
        }
        return;
    }
    // Each branch ends its own line, so the callers above add no newline after a value.
    if (v.isObject())
        out << "{}\n";
    else if (v.isArray())
        out << "[]\n";
    else if (v.isString())
        out << *toJsonText(v) << "\n";
    else if (v.isNumber())
        out << v.stringView() << "\n";
    else if (v.isBool())
        out << (v.boolValue() ? "true" : "false") << "\n";
    else
        out << "null\n";
}

// Writes the same JsonValue in both formats, so the two files can be compared as inputs.
// std::ofstream creates files but no directories, so dir has to exist.
int generate(const std::string& dir, double mb)
{
    const int models = 400;
    JsonValue schemas = JsonValue::object();
    for (int i = 0; i < models; ++i)
        schemas.set("Model" + std::to_string(i), schemaFor(i));
    // About 1.3 kB of JSON per operation.
    const int resources = static_cast<int>(mb * 1e6 / 3 / 1300);
    // Each resource has three operations, hence the division by 3: 10 MB gives 2564 resources and
    // 7692 operations. The 400 models don't scale with mb.
    JsonValue paths = JsonValue::object();
    for (int i = 0; i < resources; ++i)
        paths.set("/resources" + std::to_string(i) + "/{id}", object({{"get", operation(i, models, "get")},
                                                                      {"put", operation(i, models, "put")},
                                                                      {"delete", operation(i, models, "delete")}}));
    // The name "bearer" under security has to match the key under securitySchemes, since that is
    // how OpenAPI ties the two together.
    JsonValue document =
        object({{"openapi", "3.0.3"},
                {"info", object({{"title", "Large"}, {"version", "1"}})},
                {"servers", JsonValue::array({object({{"url", "https://api.example.com/v1"}})})},
                {"components",
                 object({{"schemas", schemas},
                         {"securitySchemes", object({{"bearer", object({{"type", "http"}, {"scheme", "bearer"}})}})}})},
                {"security", JsonValue::array({object({{"bearer", JsonValue::array()}})})},
                {"paths", paths}});
    // The unnamed stream is flushed and closed at the end of this statement, before the YAML is
    // begun. Binary mode keeps line ends the same on every platform.
    std::ofstream(dir + "/api.json", std::ios::binary) << toPrettyJson(document) << "\n";
    std::ofstream yaml(dir + "/api.yaml", std::ios::binary);
    writeYaml(yaml, document, 0, false);
    return 0;
}

// Returns 2 when the file can't be opened, 1 when reading or importing its content fails, and 0
// otherwise.
int importFile(const std::string& path, bool readOnly)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << path << "\n";
        return 2;
    }
    // The size comes from the position at the end of the file, so path has to name something
    // seekable, not a pipe. The buffer is then allocated once at its full size, without growth
    // that would add to the memory peak.
    in.seekg(0, std::ios::end);
    std::string text(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Set up before the clock starts, so its cost stays out of the measured time. The empty sink
    // discards the log lines it receives.
    AppContext context;
    context.log().setSink([](std::string_view) {});
    const auto start = std::chrono::steady_clock::now();
    if (readOnly) {
        YamlReadError error;
        // The parsed value is a temporary that dies at the end of this statement, before the clock
        // is read again, so read_s includes freeing it.
        const bool read = parseJsonOrYaml(text, error).has_value();
        std::printf("text_bytes=%zu read=%d read_s=%.3f\n", text.size(), read ? 1 : 0,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        return read ? 0 : 1;
    }
    ImportResult result = importOpenApi(text, ImportOptions{path});
    // Unlike in the read-only case, the result is still alive here, so import_s leaves out the
    // cost of freeing it.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.ok()) {
        std::cerr << path << ":" << result.error->line << ": " << result.error->message << "\n";
        return 1;
    }
    // The outcome may be dereferenced because ok() was checked above. The counts of apis, beans
    // and mappings describe the first project, while left_out belongs to the whole import.
    const auto& project = *result.outcome->projects.front();
    std::printf("text_bytes=%zu apis=%zu beans=%zu mappings=%zu left_out=%zu import_s=%.3f\n", text.size(),
                project.apis()->allChildren().size(), project.beans()->allChildren().size(),
                project.mapping().beanMapping().size(), result.outcome->leftOut.size(), seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string dir;
    std::string file;
    double mb = 10;
    bool readOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // rfind with position 0 can match only at the start, which makes it a prefix test; 11 is
        // the length of "--generate=". Of several plain arguments the last one wins.
        if (arg.rfind("--generate=", 0) == 0)
            dir = arg.substr(11);
        else if (arg == "--read-only")
            readOnly = true;
        else if (arg.rfind("--mb=", 0) == 0)
            mb = std::stod(arg.substr(5));
        else
            file = arg;
    }
    // Generating takes precedence over a file given as well. An empty directory counts as not
    // given and falls through to the file or the usage text.
    if (!dir.empty())
        return generate(dir, mb);
    if (!file.empty())
        return importFile(file, readOnly);
    std::cerr << "usage: bench_import_openapi --generate=DIR [--mb=N] | FILE\n";
    return 2;
}
