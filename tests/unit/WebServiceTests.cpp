/*
 * Tests WebService's address filter and endpoint building, then WebServiceRequest against a
 * StandInServer that answers each path from a script and records what it receives. The request
 * tests share a fixture built on MessageLoopTest, which gives each test its own server. As these
 * tests call it, send takes the address, the body, extra header lines, a time-out in milliseconds
 * and a cap on the answer's length. It returns whether it connected, together with the status and
 * the body.
 */
#include "StandInServer.h"
#include "TestEnvironment.h"
#include "services/WebService.h"

#include <thread>

using testing_support::StandInServer;

TEST (WebServiceAddress, OnlyHttpsOrLoopbackHttpOfPlainCharacters)
{
    // Unlike the settings filter, https may carry a port, a path, a query and a fragment, and the
    // scheme's case does not matter. User information, a port with letters in it, shell and quote
    // characters, spaces and line breaks are refused.
    const std::pair<const char*, bool> cases[] = {
        { "https://service.example.invalid", true },
        { "https://service.example.invalid:8443/a/b?c=d&e=f;g#h", true },
        { "HTTPS://Service.Example.invalid", true },
        { "http://127.0.0.1:5000", true },
        { "http://localhost:5000/x", true },
        { "http://[::1]:5000", true },
        { "http://service.example.invalid", false },
        { "http://127.0.0.1.example.invalid", false },
        { "http://127.0.0.1@example.invalid/", false },
        { "https://user:pw@example.invalid/", false },
        { "http://127.0.0.1:50a0", false },
        { "ftp://example.invalid", false },
        { "file:///etc/passwd", false },
        { "/etc/passwd", false },
        { "https://", false },
        { "https://example.invalid/$(id)", false },
        { "https://example.invalid/a\"b", false },
        { "https://example.invalid/a b", false },
        { "https://example.invalid/\r\nX-Injected: 1", false },
        { "", false },
    };

    for (auto& [url, allowed] : cases)
        EXPECT_EQ (WebService::isAllowedAddress (url), allowed) << url;

    // Every character in this address is allowed, so it fails on its length alone.
    EXPECT_FALSE (WebService::isAllowedAddress ("https://example.invalid/" + juce::String::repeatedString ("a", 3000)));
}

class WebServiceRequestTest : public MessageLoopTest
{
protected:
    StandInServer server;
};

TEST_F (WebServiceRequestTest, EndpointFollowsTheBaseAddressSetting)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "endpoint-test";
    options.folderName = "endpoint-test";
    juce::PropertiesFile settings (options);

    // With no settings, or with no base address stored, there is no endpoint, so nothing can be
    // requested.
    EXPECT_EQ (WebService::endpoint (nullptr, "/x"), "");
    EXPECT_EQ (WebService::endpoint (&settings, "/x"), "") << "no address, no requests";

    // Spaces and both trailing slashes are dropped, so the path's own leading slash is the only
    // slash at the join.
    settings.setValue (WebService::baseAddressKey, " http://127.0.0.1:4000// ");
    EXPECT_EQ (WebService::endpoint (&settings, "/updates/a.json"), "http://127.0.0.1:4000/updates/a.json");

    settings.setValue (WebService::baseAddressKey, "http://example.invalid");
    // A base address that isAllowedAddress refuses yields no endpoint.
    EXPECT_EQ (WebService::endpoint (&settings, "/x"), "");
}

TEST_F (WebServiceRequestTest, AnswersAreReadUpToTheCap)
{
    // The 100000-character answer carries status 404. This shows that an error status still counts
    // as connected, and that its body is still read, cut to the 1000-character cap.
    server.script ("/big", { StandInServer::json (juce::String::repeatedString ("0123456789", 10000), 404) });

    WebServiceRequest request;
    const auto response = request.send (server.baseAddress() + "/big", "{\"a\": 1}", "X-Test: yes\r\n", 5000, 1000);

    EXPECT_TRUE (response.connected);
    EXPECT_EQ (response.statusCode, 404);
    EXPECT_EQ (response.body.length(), 1000);

    // The server saw exactly one POST, with the body and the extra header just as they were
    // passed.
    const auto recorded = server.requests();
    ASSERT_EQ (recorded.size(), 1);
    EXPECT_EQ (recorded[0].method, "POST");
    EXPECT_EQ (recorded[0].body, "{\"a\": 1}");
    EXPECT_EQ (recorded[0].headers["X-Test"], "yes");

    // A port that refuses connections ends with connected false instead of a status.
    const auto refused = request.send (StandInServer::refusedAddress() + "/x", {}, {}, 5000, 1000);
    EXPECT_FALSE (refused.connected);
}

TEST_F (WebServiceRequestTest, CancelStopsARequestInFlightAndAllLaterOnes)
{
    server.script ("/slow", { StandInServer::stall (30.0) });

    WebServiceRequest request;
    WebServiceRequest::Response response;
    // Starting from true means the false read later proves that send really returned after the
    // cancel.
    response.connected = true;

    std::thread worker ([&] { response = request.send (server.baseAddress() + "/slow", {}, {}, 10000, 1000); });
    // Cancel only once the server holds the request, so the cancel interrupts a request in flight.
    ASSERT_TRUE (server.waitForRequests (1));

    const auto started = juce::Time::getMillisecondCounter();
    request.cancel();
    worker.join();

    // This is well below both the 30 s stall and the 10 s time-out.
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u);
    EXPECT_FALSE (response.connected);

    // After cancel, the same object refuses to send, and the server's count stays at one.
    EXPECT_FALSE (request.send (server.baseAddress() + "/slow", {}, {}, 10000, 1000).connected);
    EXPECT_EQ (server.requests().size(), 1) << "a cancelled request object sends nothing more";
}

TEST_F (WebServiceRequestTest, DroppedConnectionsAndStallsPastTheTimeOutFail)
{
    // An answer that closes the connection without replying.
    StandInServer::Answer drop;
    drop.drop = true;
    server.script ("/drop", { drop });

    server.script ("/stall", { StandInServer::stall (30.0) });

    WebServiceRequest request;
    EXPECT_FALSE (request.send (server.baseAddress() + "/drop", {}, {}, 5000, 1000).connected);

    // An answer that pauses for longer than the time-out is given up, not waited for.
    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (request.send (server.baseAddress() + "/stall", "{}", {}, 1000, 1000).connected);
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u);
}
