#include <gtest/gtest.h>

#include "RequestPreview.h"
#include "model/QEEnvironment.h"
#include "model/QEProject.h"
#include "model/QEVariable.h"
#include "runtime/AppContext.h"

using namespace vantor;

// The preview says what a run sends: the method, the raw body (a long one cut), the notes, the
// authentication; a secret never shows, and a request a run would refuse says why.
TEST(RequestPreview, MethodBodyNotesAndMaskedAuthentication)
{
    AppContext context;
    context.log().setSink([](std::string_view) {});
    auto project = std::make_shared<QEProject>();
    project->setName("P");
    project->setBaseUrl("http://h.example");
    project->setValue("bearer", "authType");
    project->setValue("tok-123-secret", "authToken");
    auto api = std::make_shared<QEApi>();
    api->setName("a");
    api->setUrl("${PROJECT_BASEURL}/items");
    project->insertApis({api});
    api->setValue("DELETE", "requestMethod");
    auto group = api->selectedParamGroup();
    group->setValue("raw", "bodyKind");
    group->setValue("application/json", "bodyContentType");
    group->setValue("{\"ids\": [1, 2]}", "bodyText");

    std::string text = requestPreview(*api).plainText();
    EXPECT_NE(text.find("Method: DELETE, application/json"), std::string::npos) << text;
    EXPECT_NE(text.find("A DELETE request with a body"), std::string::npos) << text;
    EXPECT_NE(text.find("{\"ids\": [1, 2]}"), std::string::npos) << text;
    EXPECT_NE(text.find("Authentication: Bearer token (TOKEN)"), std::string::npos) << text;
    EXPECT_NE(text.find("Authorization: Bearer \xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("tok-123-secret"), std::string::npos) << text;

    // A secret variable in the address shows masked too, and an API key in the query.
    auto dev = project->defaultEnvironment();
    dev->setName("dev");
    dev->appendVariable(QEVariable::make("SIG", "sig/secret 42", true));
    project->insertEnvironments({dev});
    project->selectEnvironment(dev);
    api->setUrl("${PROJECT_BASEURL}/items?sig=${SIG}");
    api->setValue("apikey", "authType");
    api->setValue("key", "authKeyName");
    api->setValue("query", "authKeyPlacement");
    api->setValue("key-in-the-query", "authKeyValue");
    text = requestPreview(*api).plainText();
    EXPECT_NE(text.find("http://h.example/items?"), std::string::npos) << text;
    for (const char* secret : {"sig/secret 42", "sig%2Fsecret%2042", "sig%2Fsecret+42", "key-in-the-query"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << "\n" << text;
    api->setValue("", "authType");

    // A long body is cut, and one that does not parse is named with its place.
    group->setValue("[" + std::string(10000, ' ') + "1,]", "bodyText");
    text = requestPreview(*api).plainText();
    EXPECT_NE(text.find("(10004 bytes in all)"), std::string::npos) << text.substr(0, 300);
    EXPECT_NE(text.find("The JSON body does not parse: line 1, column 10004"), std::string::npos)
        << text.substr(0, 300);

    // HEAD leaves the body out and says so.
    api->setValue("HEAD", "requestMethod");
    text = requestPreview(*api).plainText();
    EXPECT_NE(text.find("Method: HEAD"), std::string::npos) << text;
    EXPECT_NE(text.find("HEAD takes no body"), std::string::npos) << text;
    EXPECT_EQ(text.find("Body:"), std::string::npos) << text;
}
