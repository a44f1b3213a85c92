/*
 * Covers the environments of a project and their variables: inserting, removing, renaming,
 * selecting, saving and loading. EnvironmentLog turns the three kinds of change notification into
 * short text lines, and take() hands over the lines since the last call, so the tests can compare
 * what happened step by step. endEvent() closes an undo step, and edits made between two such
 * calls are undone together. The later tests check the dictionary form, in which the value of a
 * secret variable is left out and repeated names are kept and reported.
 */
#include <gtest/gtest.h>

#include "ModelFixtures.h"
#include "json/JsonReader.h"
#include "json/JsonWriter.h"
#include "model/Variables.h"

using namespace vantor;
using namespace vantor::test;

namespace {

// Every change of a project's environments and their variables, as the item models see them.
struct EnvironmentLog {
    std::vector<std::string> lines;

    // Registers with the current AppContext, so the context has to exist before the log and
    // outlive it. The tests get this by declaring ctx first. The three observers share this
    // object's address as their key, which lets the destructor drop them with one call.
    EnvironmentLog()
    {
        auto& center = AppContext::current().notifications();
        center.observe<ProjectEnvironmentsChangedNotification>(this, [this](const auto& n) {
            lines.push_back(std::string("environments ") + std::string(operationName(n.operation)) + rows(n.indexSet));
        });
        center.observe<EnvironmentVariablesChangedNotification>(this, [this](const auto& n) {
            lines.push_back("variables of " + n.environment->name() + " " + std::string(operationName(n.operation)) +
                            rows(n.indexSet));
        });
        center.observe<ProjectEnvironmentSelectionChangedNotification>(this, [this](const auto& n) {
            // A cleared selection arrives as a null environment and is logged as "none".
            lines.push_back("selected " + (n.environment ? n.environment->name() : std::string("none")));
        });
    }
    ~EnvironmentLog() { AppContext::current().notifications().removeObserver(this); }
    // The observers write to the address they were registered with, so a copy would receive
    // nothing, and its destructor would ask to remove a key it had not registered.
    EnvironmentLog(const EnvironmentLog&) = delete;
    EnvironmentLog& operator=(const EnvironmentLog&) = delete;

    // Empties the list while returning it, so the next check sees only lines logged after this
    // one.
    std::vector<std::string> take() { return std::exchange(lines, {}); }

    // Puts a space before each index: the set 1, 3 gives " 1 3", which can be added straight to
    // the operation name.
    static std::string rows(const IndexSet& indexes)
    {
        std::string text;
        for (auto i : indexes)
            text += " " + std::to_string(i);
        return text;
    }
};

// Builds an environment that belongs to no project yet. Its name is not compared with others until
// it is inserted, so a test can prepare two with the same name.
std::shared_ptr<QEEnvironment> environment(const std::string& name, const VariableList& variables = {})
{
    auto e = std::make_shared<QEEnvironment>();
    e->setName(name);
    for (const auto& v : variables)
        e->appendVariable(v);
    return e;
}

// Works for environments as well as variables and keeps the list order, so one comparison covers
// both names and positions.
std::vector<std::string> names(const auto& list)
{
    std::vector<std::string> out;
    for (const auto& o : list)
        out.push_back(o->name());
    return out;
}

// A parse failure is recorded with the text, and the default value lets the calling test go on.
JsonValue parse(const char* text)
{
    auto v = parseJson(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v.value_or(JsonValue());
}

}  // namespace

TEST(Environment, InsertRemoveAndUndoFollowTheContainerConvention)
{
    AppContext ctx;
    auto project = std::make_shared<QEProject>();
    EnvironmentLog log;

    auto dev = project->defaultEnvironment();
    EXPECT_EQ(dev->name(), "Environment");
    dev->setName("dev");
    // The environments are named in list order: the first "dev" keeps its name and the second
    // becomes "dev_1".
    project->insertEnvironments({dev, environment("dev"), environment("production")});
    endEvent();
    EXPECT_EQ(names(project->environments()), (std::vector<std::string>{"dev", "dev_1", "production"}));
    EXPECT_EQ(dev->project(), project.get());
    // Three environments inserted by one call give one notification with three rows.
    EXPECT_EQ(log.take(), std::vector<std::string>{"environments insert 0 1 2"});
    EXPECT_TRUE(ctx.isModified());

    auto token = QEVariable::make("TOKEN", "abc", true);
    dev->insertVariables({QEVariable::make("HOST", "example.com"), token, dev->defaultVariable()});
    endEvent();
    EXPECT_EQ(names(dev->variables()), (std::vector<std::string>{"HOST", "TOKEN", "VARIABLE"}));
    EXPECT_EQ(token->environment(), dev.get());
    // Inserting a name the environment has makes it unique, as every container does.
    dev->insertVariables({QEVariable::make("HOST", "b")});
    endEvent();
    EXPECT_EQ(dev->variables().back()->name(), "HOST_1");
    EXPECT_EQ(log.take(), (std::vector<std::string>{"variables of dev insert 0 1 2", "variables of dev insert 3"}));

    dev->removeVariables({token});
    endEvent();
    EXPECT_EQ(names(dev->variables()), (std::vector<std::string>{"HOST", "VARIABLE", "HOST_1"}));
    // Index 1 is "dev_1" here. This removal is a later undo step than that of the token.
    project->removeEnvironments({project->environments()[1]});
    endEvent();
    EXPECT_EQ(names(project->environments()), (std::vector<std::string>{"dev", "production"}));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"variables of dev remove 1", "environments remove 1"}));

    // The steps are undone latest first, so the environment returns before the variable, as the
    // order of the log lines below shows.
    ctx.undoManager().undo();
    ctx.undoManager().undo();
    EXPECT_EQ(names(project->environments()), (std::vector<std::string>{"dev", "dev_1", "production"}));
    // The same object comes back at index 1, so pointers held by others still refer to the
    // variable in use.
    ASSERT_EQ(dev->variables().at(1), token);  // back where it was, with its value
    EXPECT_EQ(token->value(), "abc");
    EXPECT_TRUE(token->isSecret());
    EXPECT_EQ(log.take(), (std::vector<std::string>{"environments insert 1", "variables of dev insert 1"}));

    // Redo starts with the step that was undone last, the removal of the token. The removed
    // environment would need a second redo.
    ctx.undoManager().redo();
    EXPECT_EQ(names(dev->variables()), (std::vector<std::string>{"HOST", "VARIABLE", "HOST_1"}));
    EXPECT_EQ(log.take(), std::vector<std::string>{"variables of dev remove 1"});
}

TEST(Environment, RenamesAreRefusedWhenEmptyTakenOrNotAName)
{
    AppContext ctx;
    auto project = std::make_shared<QEProject>();
    auto dev = environment("dev", {QEVariable::make("HOST", "h"), QEVariable::make("TOKEN", "t")});
    project->insertEnvironments({dev, environment("staging")});
    endEvent();
    auto host = dev->variables()[0];

    struct Case {
        // A plain pointer is enough, because dev and host hold their objects until the test ends.
        // Using the base class lets one table cover environments and variables.
        QEObject* object;
        const char* value;
        const char* refusal;  // null: accepted
    } cases[] = {
        {dev.get(), "staging", "Environment name already exists!"},
        {dev.get(), "", "Environment name can not be empty!"},
        {dev.get(), "dev", nullptr},  // its own name: no change
        {host.get(), "TOKEN", "Variable name already exists!"},
        {host.get(), "", "Variable name can not be empty!"},
        {host.get(), "MY HOST", "A variable name holds only letters, digits, '_', '-' and '.'!"},
        {host.get(), "a}b", "A variable name holds only letters, digits, '_', '-' and '.'!"},
        {host.get(), "HOST", nullptr},
        {host.get(), "api.host-2_x", nullptr},
    };
    // The rows run in order on the same two objects. Refused rows leave the names alone, and the
    // last row renames the host, which the checks after the loop rely on.
    for (const auto& c : cases) {
        // Copied before the edit, because an accepted edit changes the name.
        const std::string before = c.object->name();
        // An accepted edit returns nothing. A refused one returns the message together with the
        // value that was kept.
        auto refusal = c.object->setValue(c.value, "name");
        if (c.refusal) {
            ASSERT_TRUE(refusal) << c.value;
            EXPECT_EQ(refusal->message, c.refusal);
            EXPECT_EQ(refusal->kept, before);
            EXPECT_EQ(c.object->name(), before);
        } else {
            EXPECT_FALSE(refusal) << c.value << ": " << refusal->message;
            EXPECT_EQ(c.object->name(), c.value);
        }
    }
    // Closes the undo step of the rename made in the loop, so that it is not undone together with
    // the three edits that follow.
    endEvent();

    // Accepted edits of every key are undone in one step each.
    EXPECT_FALSE(dev->setValue("production", "name"));
    EXPECT_FALSE(host->setValue("v2", "value"));
    // The flag is set through its text form, "1" for secret.
    EXPECT_FALSE(host->setValue("1", "secret"));
    endEvent();
    EXPECT_EQ(dev->name(), "production");
    EXPECT_TRUE(host->isSecret());
    // One undo takes back all three edits, although they belong to two objects.
    ctx.undoManager().undo();
    EXPECT_EQ(dev->name(), "dev");
    EXPECT_EQ(host->value(), "h");
    EXPECT_FALSE(host->isSecret());
    EXPECT_EQ(host->name(), "api.host-2_x");  // the earlier rename is its own step
    ctx.undoManager().redo();
    EXPECT_EQ(dev->name(), "production");
    EXPECT_EQ(host->value(), "v2");
}

TEST(Environment, SelectionFollowsRemovalAndItsUndo)
{
    AppContext ctx;
    auto project = std::make_shared<QEProject>();
    auto dev = environment("dev");
    auto prod = environment("production");
    project->insertEnvironments({dev, prod});
    endEvent();
    EnvironmentLog log;

    // Inserting environments does not select one of them.
    EXPECT_EQ(project->selectedEnvironment(), nullptr);
    project->selectEnvironment(prod);
    project->selectEnvironment(prod);                  // no change, no notification
    project->selectEnvironment(environment("other"));  // not the project's: none
    EXPECT_EQ(project->selectedEnvironment(), nullptr);
    project->selectEnvironment(dev);
    // Four calls give three lines. The foreign environment is not ignored: it clears the selection
    // and so is reported as "none".
    EXPECT_EQ(log.take(), (std::vector<std::string>{"selected production", "selected none", "selected dev"}));
    EXPECT_EQ(ctx.undoManager().undoGroupCount(), 1u);  // choosing records nothing

    project->removeEnvironments({dev});
    endEvent();
    EXPECT_EQ(project->selectedEnvironment(), nullptr);
    // The list change is reported before the selection change, so an observer of the second
    // already knows that the row is gone.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"environments remove 0", "selected none"}));
    ctx.undoManager().undo();
    // The undo restores the selection along with the environment, though choosing one is not an
    // undo step of its own.
    EXPECT_EQ(project->selectedEnvironment(), dev);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"environments insert 0", "selected dev"}));
    ctx.undoManager().redo();
    EXPECT_EQ(project->selectedEnvironment(), nullptr);
}

TEST(Environment, DictionaryFormKeepsSecretValuesOut)
{
    AppContext ctx;
    auto project = std::make_shared<QEProject>();
    project->setName("Shop");
    project->setBaseUrl("https://shop.example.com");
    // One plain and one secret variable, so the same save shows which value is kept and which is
    // left out.
    auto dev = environment(
        "dev", {QEVariable::make("HOST", "dev.example.com"), QEVariable::make("TOKEN", "s3cr3t-value", true)});
    project->insertEnvironments({environment("production"), dev});
    project->selectEnvironment(dev);

    const JsonValue dict = project->toDict();
    const std::string text = toJsonText(dict).value();
    // The whole text is searched, so the value would be found under any key and not just under
    // "value".
    EXPECT_EQ(text.find("s3cr3t-value"), std::string::npos);
    // The selection is saved as a name, which loading has to match with one of the loaded
    // environments.
    EXPECT_EQ(dict.find("selectedEnvironment")->stringView(), "dev");
    // The production environment was inserted first, so dev is at index 1, and TOKEN is the second
    // of its variables.
    const JsonValue& token = dict.find("environments")->elements()[1].find("variables")->elements()[1];
    EXPECT_EQ(token.find("name")->stringView(), "TOKEN");
    EXPECT_EQ(token.find("secret")->stringView(), "1");
    // The key is missing altogether, while the name and the secret flag are saved, so a loaded
    // variable still shows that a value belongs there.
    EXPECT_FALSE(token.contains("value"));

    auto loaded = QEProject::fromDict(dict);
    EXPECT_EQ(toJsonText(loaded->toDict()), text);
    ASSERT_EQ(names(loaded->environments()), (std::vector<std::string>{"production", "dev"}));
    // The selection is an object of the loaded project and not the one that was saved.
    EXPECT_EQ(loaded->selectedEnvironment(), loaded->environments()[1]);
    EXPECT_EQ(loaded->environments()[1]->project(), loaded.get());
    auto loadedToken = loaded->environments()[1]->variableNamed("TOKEN");
    EXPECT_EQ(loadedToken->environment(), loaded->environments()[1].get());
    EXPECT_TRUE(loadedToken->isSecret());
    EXPECT_EQ(loadedToken->value(), "");
    EXPECT_EQ(loaded->environments()[1]->variableNamed("HOST")->value(), "dev.example.com");

    // A copy of the project in memory keeps the secret (the dictionary form alone would not).
    EXPECT_EQ(project->copy()->environments()[1]->variableNamed("TOKEN")->value(), "s3cr3t-value");

    // A value in a file is not taken for a secret, and a project without environments writes
    // none of the new keys, so files made before them are saved as they were.
    auto hand = QEVariable::fromDict(parse(R"({"name":"K","secret":"1","value":"from-file"})"));
    EXPECT_EQ(hand->value(), "");
    auto plain = std::make_shared<QEProject>();
    EXPECT_FALSE(plain->toDict().contains("environments"));
    // Null is allowed and clears the selection, and the key is then left out although the
    // environments are still written.
    project->selectEnvironment(nullptr);
    EXPECT_FALSE(project->toDict().contains("selectedEnvironment"));
}

TEST(Environment, RepeatedNamesInAFileAreKeptAndReported)
{
    AppContext ctx;
    // Mixes repeated names with entries of the wrong kind: a text among the variables, a text in
    // place of a variable list, and a number among the environments.
    auto project = QEProject::fromDict(parse(R"({"type":"Project","name":"Shop","baseUrl":"https://b",
        "selectedEnvironment":"dev","environments":[
        {"name":"dev","variables":[{"name":"TOKEN","value":"first"},{"name":"HOST","value":"h"},
                                   {"name":"TOKEN","value":"second"},"junk",{"name":"TOKEN","value":"third"},
                                   {"name":"HOST","value":"h2"}]},
        {"name":"dev","variables":[]},
        {"name":"qa","variables":"nope"}, 7]})"));
    // The number is dropped, while "qa" stays without its unusable variable list. The second "dev"
    // is not renamed, as it would be when inserted.
    ASSERT_EQ(names(project->environments()), (std::vector<std::string>{"dev", "dev", "qa"}));
    auto dev = project->environments()[0];
    EXPECT_EQ(project->selectedEnvironment(), dev);  // the first of the name
    EXPECT_EQ(names(dev->variables()), (std::vector<std::string>{"TOKEN", "HOST", "TOKEN", "TOKEN", "HOST"}));
    // The project's own repeats come first, then those of each environment in order of first
    // appearance. Two occurrences read "twice" and three read "3 times", with one line for each
    // name. The second "dev" adds no line because it has no variables.
    EXPECT_EQ(project->environmentProblems(),
              (std::vector<std::string>{"Project 'Shop' defines environment 'dev' more than once",
                                        "Environment 'dev' defines 'TOKEN' 3 times",
                                        "Environment 'dev' defines 'HOST' twice"}));
    // The first variable of a name is the one used, so the later values "second", "third" and "h2"
    // do not appear.
    auto result = substituteVariables("${TOKEN}@${HOST}", VariableScope::forProject(*project));
    EXPECT_EQ(result.text, "first@h");
    // Nothing is lost on saving again.
    EXPECT_EQ(QEProject::fromDict(project->toDict())->environments()[0]->variables().size(), 5u);
}
