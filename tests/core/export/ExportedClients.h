#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ExportFixtures.h"
#include "model/QEProject.h"

// The exported clients of a project, built by the real compilers and run against a server: the
// Objective-C with a stand-in for the HTTP library's request class that really sends what the
// generated caller set up (GNUstep has no such library), the Java with the HTTP client jars the
// generated code names. Each client is driven through its demo method, so every generated
// method runs with the values of one of its parameter groups.

namespace vantor::test {

// One demo run: an Api by name and one of its parameter groups.
using DemoCall = std::pair<std::string, std::string>;

// The HTTP client jars the Java export is compiled and run with.
std::string javaClassPath();

// The gcc command that compiles every .m file below dir (with the include folders) into output.
std::string objcCompileCommand(const std::filesystem::path& dir, const std::vector<std::filesystem::path>& includes,
                               const std::string& output);

// A client of one language, exported into its own folder and compiled.
class ExportedClient {
public:
    enum class Language { ObjC, Java };

    // Exports the project's Beans and Apis into folder/out and compiles them with the demo
    // driver. `built()` tells whether that worked, `buildOutput()` what the compiler said.
    ExportedClient(Language language, const QEProject& project, const std::filesystem::path& folder);

    bool built() const { return m_built; }
    const std::string& buildOutput() const { return m_buildOutput; }

    struct Run {
        int status = -1;
        // One line per call: the response's status code, or "none" when the demo knows no
        // such Api and group.
        std::vector<std::string> lines;
        // What the client wrote to standard error, for failure messages.
        std::string log;
    };

    // Runs the demo for each call in order, each request to its end.
    Run run(const std::vector<DemoCall>& calls) const;

    // Objective-C only: reads the JSON text into a Bean of the class (as NSJSONSerialization
    // gives it) and gives the Bean written back out as JSON; nothing when that failed.
    std::optional<std::string> roundTrip(const std::string& className, const std::string& json) const;

    static const char* name(Language language) { return language == Language::ObjC ? "Objective-C" : "Java"; }

private:
    Language m_language;
    std::filesystem::path m_folder;
    std::string m_binary;
    bool m_built = false;
    std::string m_buildOutput;
};

}  // namespace vantor::test
