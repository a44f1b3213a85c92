/*
 * Sends real HTTP requests to a test server and records, for each receiver, which callback comes
 * with which data. A test adds its requests, turns the context's run loop until a condition holds,
 * and then checks the recorded calls. Where it has to show that nothing more arrives, it lets the
 * loop run on for a while before counting.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "TempDir.h"
#include "TestHttpServer.h"
#include "network/NetworkManager.h"
#include "network/QENetworkManager.h"
#include "runtime/AppContext.h"

using namespace vantor;
using namespace std::chrono_literals;
using vantor::test::TestHttpServer;

namespace {

// The prefix tells the two callbacks apart, so one string comparison checks both which callback
// came and its data.
struct Receiver final : NetworkProtocol {
    std::vector<std::string> calls;
    void networkFinished(NetworkHeader& h) override { calls.push_back("finished:" + h.data); }
    void networkFailed(NetworkHeader& h) override { calls.push_back("failed:" + h.data); }
};

struct Fixture {
    // Declared before the context and therefore destroyed after it.
    TestHttpServer server;
    AppContext context;
    Fixture()
    {
        context.log().setSink([](std::string_view) {});
    }
    bool wait(const std::function<bool()>& done) { return context.runLoop()->runUntil(done, 5s); }
};

}  // namespace

TEST(NetworkManager, RegistrationAndTheFilterDecideTheCallback)
{
    Fixture f;
    NetworkManager base;  // accepts nothing: a finished request is reported as a failure
    QENetworkManager accepting;
    Receiver r1, r2, unregistered;
    EXPECT_FALSE(base.registNetwork(nullptr));
    EXPECT_FALSE(base.checkRegist(nullptr));

    base.addGetOperation(f.server.url("/echo"), 7, &r1);
    accepting.addGetOperation(f.server.url("/status/404"), 7, &r2);
    auto dropped = accepting.addGetOperation(f.server.url("/echo"), 7, &unregistered);
    EXPECT_TRUE(accepting.checkRegist(&unregistered));
    // The request is already added here, yet its receiver must hear nothing of it.
    EXPECT_TRUE(accepting.unregistNetwork(&unregistered));
    EXPECT_FALSE(accepting.checkRegist(&unregistered));

    ASSERT_TRUE(f.wait([&] { return !r1.calls.empty() && !r2.calls.empty(); }));
    // Time for a second or a late callback to show itself before the counts are checked.
    f.context.runLoop()->runFor(100ms);
    ASSERT_EQ(r1.calls.size(), 1u);
    EXPECT_EQ(r1.calls[0].rfind("failed:{", 0), 0u);  // the body, since the request did finish
    // A 404 is still an answer: with this manager the HTTP status does not turn it into a failure.
    EXPECT_EQ(r2.calls, std::vector<std::string>{"finished:status 404"});
    EXPECT_TRUE(unregistered.calls.empty());
    EXPECT_EQ(base.requestsInFlight(), 0u);
    EXPECT_EQ(accepting.requestsInFlight(), 0u);
}

TEST(NetworkManager, CancelledRequestsAreNeverReported)
{
    Fixture f;
    QENetworkManager manager;
    Receiver r;
    auto slow = manager.addGetOperation(f.server.url("/delay/100"), 7, &r);
    auto quick = manager.addGetOperation(f.server.url("/echo"), 7, &r);
    manager.cancelHeader(slow);
    manager.cancelHeader(slow);     // twice is harmless
    manager.cancelHeader(nullptr);  // so is none
    EXPECT_EQ(slow->netDelegate, nullptr);
    ASSERT_TRUE(f.wait([&] { return !r.calls.empty(); }));
    // Gives the cancelled /delay/100 request time to answer, so that a stray report would be
    // counted.
    f.context.runLoop()->runFor(300ms);
    EXPECT_EQ(r.calls.size(), 1u);
    manager.cancelHeader(quick);  // after it finished: no harm
}

TEST(NetworkManager, DownloadsResumeIntoTheImageFolder)
{
    Fixture f;
    test::TempDir dir;
    QENetworkManager manager;
    manager.setDownloadImageFolder(dir.path().string());
    Receiver r;
    // Without a file name or without a receiver there is no download, and no header comes back.
    EXPECT_EQ(manager.downloadImage(f.server.url("/bytes/100"), "", &r), nullptr);
    EXPECT_EQ(manager.downloadImage(f.server.url("/bytes/100"), "x.bin", nullptr), nullptr);

    test::writeFile(dir.file("pic.bin"), "abcdefghij");  // the first ten bytes are there already
    auto header = manager.downloadImage(f.server.url("/bytes/100"), "pic.bin", &r);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->reqType, NetworkHeader::kImageDownload);
    ASSERT_TRUE(f.wait([&] { return !r.calls.empty(); }));
    EXPECT_EQ(r.calls[0], "finished:pic.bin");  // the data of a download is its file name
    const std::string content = test::readFile(dir.file("pic.bin"));
    ASSERT_EQ(content.size(), 100u);
    // The body repeats the alphabet: 95 mod 26 is 17, the letter r. Appending the whole body to
    // the ten bytes would have given 110 bytes.
    EXPECT_EQ(content.substr(95), "rstuv");
    // Bytes 0 to 9 are on disk, so the request starts at 10. A full download would leave the same
    // file, so this line is what shows the resume.
    EXPECT_EQ(f.server.requests().back().header("Range"), "bytes=10-");
}
