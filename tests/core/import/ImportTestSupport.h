#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "import/Import.h"
#include "json/JsonWriter.h"
#include "model/QEApiFolder.h"

namespace vantor::test {

// The Api of that name in a project, or null.
inline std::shared_ptr<QEApi> apiNamed(const QEProject& project, std::string_view name)
{
    for (const auto& api : project.apis()->allChildren())
        if (api->name() == name)
            return api;
    return nullptr;
}

// Whether one of an import's notes holds the text.
inline bool mentions(const std::vector<std::string>& notes, std::string_view part)
{
    for (const auto& note : notes)
        if (note.find(part) != std::string::npos)
            return true;
    return false;
}

inline std::filesystem::path importFixtureDir()
{
    return std::filesystem::path(VANTOR_TEST_SOURCE_DIR) / "tests/core/import";
}

inline std::string readImportFixture(const std::string& name)
{
    std::ifstream in(importFixtureDir() / "fixtures" / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What an import made, as stable text: the dictionary form of every project (it holds no
// random ids or dates: results made by an import have no run time) and the notes.
inline std::string importDump(const ImportOutcome& outcome)
{
    JsonValue dump = JsonValue::object();
    std::vector<JsonValue> projects;
    for (const auto& project : outcome.projects)
        projects.push_back(project->toDict());
    dump.set("projects", JsonValue::array(std::move(projects)));
    std::vector<JsonValue> notes(outcome.leftOut.begin(), outcome.leftOut.end());
    dump.set("leftOut", JsonValue::array(std::move(notes)));
    return toPrettyJson(dump) + "\n";
}

// Compares with golden/<name>.json; VANTOR_UPDATE_GOLDEN=1 writes it instead (after a deliberate
// change: review the diff).
inline void expectGolden(const std::string& name, const std::string& actual)
{
    const auto path = importFixtureDir() / "golden" / (name + ".json");
    if (std::getenv("VANTOR_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no golden file " << path;
    std::ostringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(expected.str(), actual) << "golden " << name << " differs";
}

}  // namespace vantor::test
