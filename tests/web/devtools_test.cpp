// The DevTools client against a scripted fake of the browser's endpoint.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "web/devtools.hpp"
#include "web/fake_devtools_peer.hpp"

namespace ovrane::web {
namespace {

using nlohmann::json;
using testing::FakeDevToolsPeer;
using testing::FakePeerConnection;
using namespace std::chrono_literals;

// The five seconds here bound the connection attempt alone; call_timeout bounds each later
// command. A failed connection is recorded as a test failure, but the engine still comes back
// without a socket, because a function that returns a value cannot use the ASSERT macros.
CardEngine engine_on(const FakeDevToolsPeer& peer, std::chrono::milliseconds call_timeout = 5s) {
    CardEngine engine;
    auto socket = websocket_connect(peer.url(), DeadlineClock::now() + 5s);
    EXPECT_TRUE(socket.has_value()) << (socket ? "" : socket.error().text);
    if (socket) engine.socket = std::move(*socket);
    engine.call_timeout = call_timeout;
    return engine;
}

// Replies to the next `count` commands with the given bodies, each under the
// command's own id.
FakeDevToolsPeer::Script reply_with(std::vector<json> bodies) {
    // The script keeps its own copy of the bodies, since it runs after reply_with has returned.
    // Each body is copied again before the id goes in, and the id is read from the command just
    // received, so bodies pair with commands strictly by order of arrival. A connection that ends
    // early ends the script.
    return [bodies = std::move(bodies)](FakePeerConnection& browser) {
        for (const json& body : bodies) {
            auto command = browser.receive();
            if (!command) return;
            json reply = body;
            reply["id"] = (*command)["id"];
            browser.send(reply);
        }
        // Reading on keeps the connection open and takes in further commands until the engine's
        // side closes; returning here would end the script while the test may still be using the
        // connection.
        while (browser.receive()) {
        }
    };
}

// The last argument of call decides whether the session id is written: commands 1 and 3 carry
// PAGE-1, while command 2 does not, although the engine has a session the whole time. What call
// returns is the reply's result member alone, without the id around it.
TEST(DevToolsCall, WritesCompactMessagesWithSortedKeysAndRisingIds) {
    FakeDevToolsPeer peer(reply_with({{{"result", {{"a", 1}}}}, {{"result", json::object()}}, {{"result", 3}}}));
    CardEngine engine = engine_on(peer);
    engine.session_id = "PAGE-1";

    auto first = engine.call("Page.enable", json::object(), true);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, json({{"a", 1}}));
    ASSERT_TRUE(engine.call("Target.createTarget", {{"url", "about:blank"}}, false));
    // Text that is not UTF-8 is replaced, not refused.
    ASSERT_TRUE(engine.call("Runtime.evaluate", {{"zeta", 1}, {"expression", "a\xff"}}, true));
    EXPECT_EQ(engine.last_id, 3u);

    // The script sits in its receive loop until the connection ends, so the socket has to go
    // before the join; the other way round, the join would wait for a script that is itself
    // waiting.
    engine.socket.reset();
    peer.join();
    // The texts are compared byte for byte. In the third one, expression comes before zeta
    // although the test passed them the other way round, and the single byte FF has become EF BF
    // BD, the UTF-8 form of the replacement character U+FFFD.
    EXPECT_EQ(peer.received(),
              (std::vector<std::string>{
                  R"({"id":1,"method":"Page.enable","params":{},"sessionId":"PAGE-1"})",
                  R"({"id":2,"method":"Target.createTarget","params":{"url":"about:blank"}})",
                  "{\"id\":3,\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"a\xEF\xBF\xBD\","
                  "\"zeta\":1},\"sessionId\":\"PAGE-1\"}",
              }));
}

// The script sends ten messages that must be passed over before the one real reply. Each wrong
// candidate carries its own "which" text, so a mistaken match shows in the failure output which
// rule was broken.
TEST(DevToolsCall, MatchesOnlyAnUnsignedIntegerIdEqualToItsOwn) {
    FakeDevToolsPeer peer([](FakePeerConnection& browser) {
        auto command = browser.receive();
        if (!command) return;
        // Numerically 7.0 equals 7, but the JSON reader stores it as a floating-point number, so
        // it does not count as an id.
        browser.send_text(R"({"id":7.0,"result":{"which":"float"}})");
        browser.send_text(R"({"id":-7,"result":{"which":"negative"}})");
        browser.send_text(R"({"id":"7","result":{"which":"text"}})");
        browser.send_text(R"({"id":3,"result":{"which":"late reply"}})");
        // This is valid JSON with the right id inside, but the outer value is an array, so there
        // is no id at the top level to match.
        browser.send_text(R"([{"id":7,"result":{"which":"array"}}])");
        browser.send_text(R"("a plain string")");
        // The content would match exactly; it is passed over because it arrives in a binary frame
        // and not in a text frame.
        browser.send_binary(R"({"id":7,"result":{"which":"binary"}})");
        browser.ping();
        // Events have a method and no id. This one needs no answer, and the next has a method that
        // is not even a string; neither may end the wait or cause an error.
        browser.send_text(R"({"method":"Page.loadEventFired","params":{}})");
        browser.send_text(R"({"method":17})");
        browser.send_text(R"({"id":7,"result":{"which":"right"}})");
        while (browser.receive()) {
        }
    });
    CardEngine engine = engine_on(peer);
    // The next command takes last_id + 1, which is 7, the number written into the script's
    // messages above.
    engine.last_id = 6;

    auto result = engine.call("Page.navigate", {{"url", "about:blank"}}, false);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, json({{"which", "right"}}));
    EXPECT_EQ(engine.last_id, 7u);  // nothing was answered
}

// Some browser events hold the page up until they are answered, so call has to send answers of its
// own while it waits for its reply. Each answer is a full command that takes the next id and goes
// to the page's session.
TEST(DevToolsCall, AcceptsDialogsAndFailsPausedRequestsWhileWaiting) {
    FakeDevToolsPeer peer([](FakePeerConnection& browser) {
        auto command = browser.receive();
        if (!command) return;
        browser.send_text(R"({"method":"Page.javascriptDialogOpening","params":{"type":"alert","message":"hi"}})");
        browser.send_text(R"({"method":"Fetch.requestPaused","params":{"requestId":"interception-job-4.0"}})");
        browser.send_text(R"({"method":"Fetch.requestPaused","params":{"requestId":12}})");
        browser.send_text(R"({"method":"Fetch.requestPaused","params":{}})");
        // The reply to the first command is held back until four more messages have come in. An
        // engine that put its answers off until after the reply would therefore run into its
        // deadline here.
        for (int i = 0; i < 4; ++i) browser.receive();  // the four answers
        // The reply uses the id of the first command, 1, although ids 2 to 5 have been used since;
        // call must go on waiting for its own id and not for the newest one.
        browser.send(json{{"id", (*command)["id"]}, {"result", json::object()}});
        auto next = browser.receive();
        if (next) browser.send(json{{"id", (*next)["id"]}, {"result", json::object()}});
        while (browser.receive()) {
        }
    });
    CardEngine engine = engine_on(peer);
    engine.session_id = "PAGE";

    auto result = engine.call("Runtime.evaluate", {{"expression", "alert('hi')"}}, true);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, json::object());
    // The command took id 1 and the four answers took 2 to 5.
    EXPECT_EQ(engine.last_id, 5u);
    // Later commands skip the ids the answers took.
    ASSERT_TRUE(engine.call("Page.enable", json::object(), true));
    EXPECT_EQ(engine.last_id, 6u);

    engine.socket.reset();
    peer.join();
    std::vector<std::string> received = peer.received();
    // Six messages are the first command, its four answers and the later Page.enable.
    ASSERT_EQ(received.size(), 6u);
    EXPECT_EQ(received[1], R"({"id":2,"method":"Page.handleJavaScriptDialog","params":{"accept":true},"sessionId":"PAGE"})");
    EXPECT_EQ(received[2],
              R"({"id":3,"method":"Fetch.failRequest","params":{"errorReason":"BlockedByClient","requestId":"interception-job-4.0"},"sessionId":"PAGE"})");
    // The request id is handed back just as it came: the number 12 stays a number, and in the next
    // message a missing id is written as null. Each paused request gets an answer even when its id
    // is unusable.
    EXPECT_EQ(received[3],
              R"({"id":4,"method":"Fetch.failRequest","params":{"errorReason":"BlockedByClient","requestId":12},"sessionId":"PAGE"})");
    EXPECT_EQ(received[4],
              R"({"id":5,"method":"Fetch.failRequest","params":{"errorReason":"BlockedByClient","requestId":null},"sessionId":"PAGE"})");
    EXPECT_EQ(received[5], R"({"id":6,"method":"Page.enable","params":{},"sessionId":"PAGE"})");
}

// The presence of an error member makes a reply a failure, whatever that member holds. Its message
// is used if it is a string, and otherwise the text is "failed"; the method name goes in front in
// both cases.
TEST(DevToolsCall, ErrorRepliesNameTheMethod) {
    struct Case {
        json body;
        // Empty means that the call must succeed and return the result below.
        std::optional<std::string> failure;
        json result;
    };
    // An error of null still fails, and an error beside a result wins over it. A reply with
    // neither member is a success whose result is null. In these nested braces, a list of pairs
    // that each start with a string becomes a JSON object, while {1, 2} becomes an array.
    const std::vector<Case> cases = {
        {{{"error", nullptr}}, "Page.navigate: failed", nullptr},
        {{{"error", {{"code", -32000}, {"message", "Cannot navigate to invalid URL"}}}},
         "Page.navigate: Cannot navigate to invalid URL",
         nullptr},
        {{{"error", {{"code", -32000}}}}, "Page.navigate: failed", nullptr},
        {{{"error", {{"message", 5}}}}, "Page.navigate: failed", nullptr},
        {{{"error", "text"}}, "Page.navigate: failed", nullptr},
        {{{"error", {{"message", "both"}}}, {"result", {{"frameId", "F"}}}}, "Page.navigate: both", nullptr},
        {json::object(), std::nullopt, nullptr},
        {{{"result", {1, 2}}}, std::nullopt, {1, 2}},
    };
    std::vector<json> bodies;
    // One peer serves the whole table over one connection, so the bodies must be in the same order
    // as the calls in the loop below. This also shows that a failed command leaves the connection
    // fit for the next one.
    for (const Case& c : cases) bodies.push_back(c.body);
    FakeDevToolsPeer peer(reply_with(bodies));
    CardEngine engine = engine_on(peer);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.dump());
        auto result = engine.call("Page.navigate", {{"url", "about:blank"}}, true);
        if (c.failure) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), (DevToolsError{DevToolsFault::Browser, *c.failure}));
        } else {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(*result, c.result);
        }
    }
}

// Unreadable text has no id to compare, so call cannot tell whether it was the awaited reply. It
// ends at once with the parser's message instead of waiting for the deadline.
TEST(DevToolsCall, TextThatIsNotJsonEndsTheCallWithTheReadersMessage) {
    FakeDevToolsPeer peer([](FakePeerConnection& browser) {
        auto command = browser.receive();
        if (!command) return;
        browser.send_text("not json {");
        auto next = browser.receive();
        if (next) browser.send(json{{"id", (*next)["id"]}, {"result", "fine"}});
        while (browser.receive()) {
        }
    });
    CardEngine engine = engine_on(peer);

    std::string reader_message;
    // The expected message is taken from the JSON library itself by parsing the same text, so the
    // test does not depend on the library's wording.
    try {
        json ignored = json::parse("not json {");
        (void)ignored;
    } catch (const json::exception& error) {
        reader_message = error.what();
    }
    auto result = engine.call("Page.enable", json::object(), false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (DevToolsError{DevToolsFault::Browser, reader_message}));
    // The connection stays usable.
    auto next = engine.call("Page.enable", json::object(), false);
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(*next, "fine");
}

// A reply can arrive after its call has given up. The next call must pass over it by its id;
// otherwise it would return the result of an earlier command, here "too late" instead of "in
// time".
TEST(DevToolsCall, SilentBrowserTimesOutAndTheConnectionStaysUsable) {
    FakeDevToolsPeer peer([](FakePeerConnection& browser) {
        // Both commands are received before either is answered, so the first call cannot get a
        // reply however slowly the test runs.
        auto slow = browser.receive();
        auto next = browser.receive();  // sent after the first call gave up
        if (!slow || !next) return;
        browser.send(json{{"id", (*slow)["id"]}, {"result", "too late"}});
        browser.send(json{{"id", (*next)["id"]}, {"result", "in time"}});
        while (browser.receive()) {
        }
    });
    CardEngine engine = engine_on(peer, 300ms);
    // The steady clock is unaffected by changes to the system time, so the measured wait can be
    // compared with the timeout.
    const auto started = std::chrono::steady_clock::now();
    auto result = engine.call("Runtime.evaluate", {{"expression", "for(;;){}"}}, true);
    const auto took = std::chrono::steady_clock::now() - started;
    // The peer answers only after the next command, so this reply can only be
    // the call's own deadline: the page's fault, not the browser's.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              (DevToolsError{DevToolsFault::CardScript,
                             "The card's script ran too long and was stopped. Look for an endless loop."}));
    // Only the lower bound is checked: the call must not give up early, but a busy machine may
    // well make it take longer.
    EXPECT_GE(took, 300ms);

    // The timeout is read anew for the next call, which gets the longer limit so that a slow
    // machine cannot make it fail.
    engine.call_timeout = 5s;
    auto next = engine.call("Page.enable", json::object(), true);
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(*next, "in time");
}

// A page that opens alert after alert keeps events coming; they are answered,
// but the command still ends at its one deadline.
TEST(DevToolsCall, EndlessDialogsCannotHoldTheCallPastItsDeadline) {
    // Unlike the other scripts, this one reads a single command and then only sends. It must
    // notice the end of the test through stopping() or through a failed send, since no receive
    // would tell it that the connection has closed.
    FakeDevToolsPeer peer([](FakePeerConnection& browser) {
        if (!browser.receive()) return;
        // Alerts until the test ends; the bound only guards against a hang.
        const auto give_up = std::chrono::steady_clock::now() + 120s;
        while (!browser.stopping() && std::chrono::steady_clock::now() < give_up) {
            if (!browser.send_text(R"({"method":"Page.javascriptDialogOpening","params":{"type":"alert"}})")) return;
            std::this_thread::sleep_for(10ms);
        }
    });
    // An alert about every 10 ms means that some message arrives long before 400 ms have passed. A
    // deadline that started again with each message would never be reached, so this tells one
    // fixed deadline from a timeout per read.
    CardEngine engine = engine_on(peer, 400ms);
    engine.session_id = "PAGE";
    auto result = engine.call("Runtime.evaluate", {{"expression", "for(;;) alert(1)"}}, true);
    // The alerts never stop coming: only the call's own deadline ends it.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (DevToolsError{DevToolsFault::CardScript, std::string(kScriptTooLongMessage)}));
    // The command takes id 1, so a last id of 3 means that at least two alerts were answered. The
    // bound is far below the forty or so that fit into 400 ms, to leave room for slow machines.
    EXPECT_GE(engine.last_id, 3u);  // dialogs were answered meanwhile
}

// A lost connection is reported in the same words whether it is noticed while waiting for a reply
// or while sending. The cause stands in parentheses and is not compared, as its wording comes from
// elsewhere.
TEST(DevToolsCall, ClosedConnectionStopsAnswering) {
    FakeDevToolsPeer peer([](FakePeerConnection& browser) {
        browser.receive();
        browser.close();
    });
    CardEngine engine = engine_on(peer);
    auto result = engine.call("Page.enable", json::object(), false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().fault, DevToolsFault::Browser);
    EXPECT_TRUE(result.error().message.starts_with("The card engine stopped answering (")) << result.error();
    EXPECT_TRUE(result.error().message.ends_with(").")) << result.error();

    // Waiting for the script to finish makes sure that the peer has closed its side before the
    // sends below begin.
    peer.join();
    // A write to a connection the peer shut down may still be buffered once;
    // the second one fails for certain.
    std::uint64_t attempts = 0;
    std::expected<std::uint64_t, std::string> sent;
    // The loop stops at the first failed send and makes at most two. If the first one fails,
    // attempts is 1; if it is still buffered, attempts is 2 and the second must fail.
    do {
        sent = engine.send({{"method", "Browser.close"}, {"params", json::object()}}, false);
        ++attempts;
    } while (sent && attempts < 2);
    ASSERT_FALSE(sent);
    EXPECT_TRUE(sent.error().starts_with("The card engine stopped answering (")) << sent.error();
    // The call above used id 1 and each attempt used one more, which gives 2 or 3.
    EXPECT_EQ(engine.last_id, 1 + attempts);  // ids are used up even by failed sends
}

// An evaluation can fail although the command succeeded: the browser then reports the script's
// exception inside an ordinary result. Such failures carry the CardScript fault, which separates
// them from the browser's own errors.
TEST(DevToolsEvaluate, ValuesAndScriptFailures) {
    struct Case {
        json reply;
        std::optional<std::string> failure;
        json value;
    };
    // The presence of exceptionDetails decides, even when it is null or empty. The text is the
    // exception's description if that is a string, then the text member, then the word "error"; a
    // description of 7 therefore falls through to "Uncaught". A result without a value, as for
    // undefined, comes back as null.
    const std::vector<Case> cases = {
        {{{"result", {{"type", "number"}, {"value", 2}, {"description", "2"}}}}, std::nullopt, 2},
        {{{"result", {{"type", "undefined"}}}}, std::nullopt, nullptr},
        {{{"result", {{"type", "object"}, {"value", {{"h", 120}}}}}}, std::nullopt, {{"h", 120}}},
        {{{"result", {{"type", "object"}}},
          {"exceptionDetails",
           {{"text", "Uncaught"}, {"exception", {{"description", "Error: boom\n    at <anonymous>:1:7"}}}}}},
         "The card's script failed: Error: boom\n    at <anonymous>:1:7",
         nullptr},
        {{{"exceptionDetails", {{"text", "Uncaught SyntaxError"}}}},
         "The card's script failed: Uncaught SyntaxError",
         nullptr},
        {{{"exceptionDetails", {{"exception", {{"description", 7}}}, {"text", "Uncaught"}}}},
         "The card's script failed: Uncaught",
         nullptr},
        {{{"exceptionDetails", json::object()}}, "The card's script failed: error", nullptr},
        {{{"exceptionDetails", nullptr}}, "The card's script failed: error", nullptr},
    };
    std::vector<json> bodies;
    // The reply's own result member wraps the evaluation's result, so the outer layer is added
    // here and the table holds just the inner one.
    for (const Case& c : cases) bodies.push_back({{"result", c.reply}});
    FakeDevToolsPeer peer(reply_with(bodies));
    CardEngine engine = engine_on(peer);
    engine.session_id = "S";

    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.dump());
        // The second argument becomes awaitPromise. It is true for the first case only, so the
        // first two recorded commands show both settings.
        auto value = engine.evaluate("1+1", first);
        first = false;
        if (c.failure) {
            ASSERT_FALSE(value);
            EXPECT_EQ(value.error(), (DevToolsError{DevToolsFault::CardScript, *c.failure}));
        } else {
            ASSERT_TRUE(value) << value.error();
            EXPECT_EQ(*value, c.value);
        }
    }
    engine.socket.reset();
    peer.join();
    ASSERT_GE(peer.received().size(), 2u);
    EXPECT_EQ(peer.received()[0],
              R"({"id":1,"method":"Runtime.evaluate","params":{"awaitPromise":true,"expression":"1+1","returnByValue":true},"sessionId":"S"})");
    EXPECT_EQ(peer.received()[1],
              R"({"id":2,"method":"Runtime.evaluate","params":{"awaitPromise":false,"expression":"1+1","returnByValue":true},"sessionId":"S"})");
}

// Opening the page is a chain: the target id from the first reply goes into the second command,
// and the session id from the second reply goes into the last three. The peer's replies therefore
// have to come in exactly this order.
TEST(DevToolsOpenCardPage, AttachesABlankTabAndShutsOffItsNetwork) {
    FakeDevToolsPeer peer(reply_with({{{"result", {{"targetId", "T-1"}}}},
                                      {{"result", {{"sessionId", "SESSION-9"}}}},
                                      {{"result", json::object()}},
                                      {{"result", json::object()}},
                                      {{"result", json::object()}}}));
    CardEngine engine = engine_on(peer);
    auto opened = open_card_page(engine);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(engine.session_id, "SESSION-9");

    engine.socket.reset();
    peer.join();
    // The first two commands have no session id, because the session does not exist until the
    // second is answered. The pattern * makes the browser pause every request, and call answers
    // each pause with a failure, so the two together cut off the network. The background colour
    // has an alpha of 0, which is fully transparent.
    EXPECT_EQ(peer.received(),
              (std::vector<std::string>{
                  R"({"id":1,"method":"Target.createTarget","params":{"url":"about:blank"}})",
                  R"({"id":2,"method":"Target.attachToTarget","params":{"flatten":true,"targetId":"T-1"}})",
                  R"({"id":3,"method":"Page.enable","params":{},"sessionId":"SESSION-9"})",
                  R"({"id":4,"method":"Fetch.enable","params":{"patterns":[{"urlPattern":"*"}]},"sessionId":"SESSION-9"})",
                  R"({"id":5,"method":"Emulation.setDefaultBackgroundColorOverride","params":{"color":{"a":0,"b":0,"g":0,"r":0}},"sessionId":"SESSION-9"})",
              }));
}

// The chain stops at the first step that does not deliver what the next one needs, and the error
// is plain text without a fault kind.
TEST(DevToolsOpenCardPage, MissingTargetOrSessionFails) {
    struct Case {
        std::vector<json> bodies;
        std::string message;
    };
    // An id of the wrong type, such as 5 or null, counts as missing. An error reply keeps its own
    // message instead of turning into "No page". Each list of bodies ends with the reply that
    // breaks the chain, since no command should follow it.
    const std::vector<Case> cases = {
        {{{{"result", json::object()}}}, "No page"},
        {{{{"result", {{"targetId", 5}}}}}, "No page"},
        {{{{"error", {{"message", "Not allowed"}}}}}, "Target.createTarget: Not allowed"},
        {{{{"result", {{"targetId", "T"}}}}, {{"result", {{"sessionId", nullptr}}}}}, "No session"},
        {{{{"result", {{"targetId", "T"}}}}, {{"result", {{"sessionId", "S"}}}}, {{"error", nullptr}}},
         "Page.enable: failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        FakeDevToolsPeer peer(reply_with(c.bodies));
        CardEngine engine = engine_on(peer);
        auto opened = open_card_page(engine);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), c.message);
    }
}

TEST(DeviceMetricsParams, WritesSizesAsIntegersAndTheScaleAsAFloat) {
    // 1.5 has an exact binary form, so widening the float adds no stray digits. In the next case
    // the whole number 2 must keep its decimal point and be written as 2.0.
    EXPECT_EQ(compact_json(device_metrics_params(900, 1, 1.5f)),
              R"({"deviceScaleFactor":1.5,"height":1,"mobile":false,"width":900})");
    EXPECT_EQ(compact_json(device_metrics_params(1920, 1080, 2.0f)),
              R"({"deviceScaleFactor":2.0,"height":1080,"mobile":false,"width":1920})");
    // 4294967295 is the largest 32-bit unsigned value and would come out as -1 if it passed
    // through a signed 32-bit integer. JSON has no notation for NaN or infinity, so the library
    // writes both as null.
    EXPECT_EQ(compact_json(device_metrics_params(4294967295u, 0, std::numeric_limits<float>::quiet_NaN())),
              R"({"deviceScaleFactor":null,"height":0,"mobile":false,"width":4294967295})");
    EXPECT_EQ(compact_json(device_metrics_params(10, 10, std::numeric_limits<float>::infinity())),
              R"({"deviceScaleFactor":null,"height":10,"mobile":false,"width":10})");
}

// The two stages separate "nobody is there" from "somebody is there but does not speak WebSocket";
// the second needs a real server that accepts the connection and then declines.
TEST(WebSocketConnect, TellsAnUnreachableAddressFromAFailedHandshake) {
    // A listening socket that answers like an HTTP server without WebSocket.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // The braces set the port to 0, which lets the system pick a free one. The chosen port is read
    // back after the bind and goes into the address for the second attempt.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    // The thread starts after the setup checks, because an ASSERT that returned while it was
    // running would destroy a joinable thread and end the whole test program.
    std::thread server([listener] {
        int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0) return;
        // The request is read before the answer goes out; closing a socket with unread data can
        // reset the connection and lose the answer on its way.
        char buffer[4096];
        (void)::read(connection, buffer, sizeof buffer);
        // The array ends with a zero byte that is not part of the HTTP answer, hence the size
        // minus one below.
        const char answer[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        (void)::write(connection, answer, sizeof answer - 1);
        ::close(connection);
    });

    // Port 1 on the loopback address normally has no listener, so the system refuses the
    // connection straight away.
    auto refused = websocket_connect("ws://127.0.0.1:1/devtools/browser/x", DeadlineClock::now() + 5s);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().stage, WebSocketConnectError::Stage::Reach);
    EXPECT_FALSE(refused.error().text.empty());

    auto declined = websocket_connect("ws://127.0.0.1:" + std::to_string(port) + "/devtools/browser/x",
                                      DeadlineClock::now() + 5s);
    // The thread is joined before the checks, since a failing ASSERT would leave the function with
    // the thread still joinable.
    server.join();
    ::close(listener);
    ASSERT_FALSE(declined);
    EXPECT_EQ(declined.error().stage, WebSocketConnectError::Stage::Handshake);
    EXPECT_FALSE(declined.error().text.empty());
}

TEST(WebSocketConnect, HostAndPortComeFromAfterTheFirstSchemeUpToTheSlash) {
    EXPECT_EQ(websocket_host_port("ws://127.0.0.1:9222/devtools/browser/abc"), "127.0.0.1:9222");
    EXPECT_EQ(websocket_host_port("x ws://[::1]:80/a/b ws://other:1/"), "[::1]:80");
    EXPECT_EQ(websocket_host_port("ws://localhost:1234"), "localhost:1234");
    EXPECT_EQ(websocket_host_port("http://127.0.0.1:9222/"), "");
}

}  // namespace
}  // namespace ovrane::web
