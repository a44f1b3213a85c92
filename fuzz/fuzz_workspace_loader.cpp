// Feeds arbitrary bytes to the workspace loader, either as the file itself (zip archive) or, when
// the first byte is '{', as the workspace text inside it. Whatever loads must survive its own
// round trip: the projects' dictionary form read back gives the same projects again.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/JsonReader.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"
#include "workspace/WorkspaceDocument.h"

namespace {

[[noreturn]] void mismatch(const char* what)
{
    std::fprintf(stderr, "fuzz_workspace_loader: %s\n", what);
    std::abort();
}

vantor::JsonValue dictionaryOf(const vantor::ProjectList& projects)
{
    std::vector<vantor::JsonValue> dicts;
    for (const auto& p : projects)
        dicts.push_back(p->toDict());
    return vantor::JsonValue::array(std::move(dicts));
}

void checkRoundTrip(const vantor::ProjectList& projects)
{
    const vantor::JsonValue first = dictionaryOf(projects);
    vantor::JsonValue workspace = vantor::JsonValue::object();
    workspace.set("QEOBJECT_SOURCE_TYPE", "File");
    workspace.set("project_datas", first);
    const vantor::ProjectList again = vantor::QEProject::projectsForDictionary(workspace);
    if (again.size() != projects.size())
        mismatch("projects lost on the way through their dictionary form");
    if (!(dictionaryOf(again) == first))
        mismatch("dictionary form changed on the way through the model");
}

// The file the loader reads: an in-memory regular file, rewritten for every input.
int memoryFile()
{
    static const int fd = ::memfd_create("workspace", 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (!input.empty() && input.front() == '{') {
        auto dict = vantor::parseJson(input);
        if (dict)
            checkRoundTrip(vantor::QEProject::projectsForDictionary(*dict));
        return 0;
    }
    const int fd = memoryFile();
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, input.data(), input.size(), 0) != static_cast<ssize_t>(size))
        std::abort();
    vantor::WorkspaceDocument document;
    std::string reason;
    if (document.loadFile("/proc/self/fd/" + std::to_string(fd), &reason))
        checkRoundTrip(document.projects().projects());
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static vantor::AppContext context;
    context.log().setSink([](std::string_view) {});
    return 0;
}
