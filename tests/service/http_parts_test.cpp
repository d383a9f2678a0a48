// The pieces of the service that need no socket: reading a request head,
// the body length, the local-only check, the reply's bytes and the unit text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/process.hpp"
#include "service/http.hpp"
#include "service/local_check.hpp"
#include "service/request_reading.hpp"
#include "service/unit_files.hpp"
#include "support/test_files.hpp"

namespace ovrane::service {
namespace {

// The untidy head shows several rules at once. Repeated blanks between words are skipped, and the
// query is cut from the path. Header names are lowercased and trimmed, while values are trimmed
// but keep their case. Only the first colon splits a line, so "Host : LocalHost:1 " gives
// "LocalHost:1". A line without a colon is dropped, and the later of two equal names wins, which
// leaves three headers from five lines.
TEST(RequestHead, IsSplitIntoMethodPathAndHeaders) {
    auto request = parse_request_head(
        "POST  /mcp?x=1 HTTP/1.1\r\nHost : LocalHost:1 \r\nno colon line\r\nX-Twice: a\r\nx-twice:  b \r\n"
        "Mcp-Session-Id: abc");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->path, "/mcp");
    EXPECT_EQ(request->headers.at("host"), "LocalHost:1");
    EXPECT_EQ(request->headers.at("x-twice"), "b");
    EXPECT_EQ(request->headers.at("mcp-session-id"), "abc");
    EXPECT_EQ(request->headers.size(), 3u);
}

// A head with fewer than two words in its first line gives no request at all: nothing, a lone
// method, or only blanks, even when a header line follows.
TEST(RequestHead, UnusableHeadsCloseWithoutReply) {
    EXPECT_FALSE(parse_request_head(""));
    EXPECT_FALSE(parse_request_head("GET"));
    EXPECT_FALSE(parse_request_head("   \r\nHost: x"));
    // A request line of two words is enough; the version is ignored.
    auto request = parse_request_head("get /health");
    ASSERT_TRUE(request);
    // The method keeps the case it was sent in, unlike header names.
    EXPECT_EQ(request->method, "get");
    // Invalid UTF-8 is replaced, not refused.
    request = parse_request_head("GET /\xff\xfe HTTP/1.1");
    // Each of the two bad bytes becomes its own U+FFFD, which is EF BF BD in UTF-8, so two bytes
    // in give six bytes out.
    ASSERT_TRUE(request);
    EXPECT_EQ(request->path, "/\xEF\xBF\xBD\xEF\xBF\xBD");
}

// The text must be a number from end to end, with at most a leading plus: "1 2" gives 0, not 1.
// The largest 64-bit value is still read, and one more gives 0 instead of wrapping or being
// capped. An unreadable value thus looks the same to the caller as a length of zero.
TEST(RequestHead, ContentLengthReadsOnlyPlainNumbers) {
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"12", 12}, {"+12", 12}, {"", 0}, {"+", 0}, {"-1", 0}, {"1 2", 0}, {"0x10", 0},
        {"18446744073709551615", 18446744073709551615ull}, {"18446744073709551616", 0}, {"abc", 0},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(content_length_value(text), value) << text;
}

// A request comes in however the network splits it: every split of its
// bytes into two pieces, and byte by byte, reads the same request.
TEST(RequestReading, AnySplitOfTheBytesReadsTheSameRequest) {
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    // The ping is 40 bytes, sent as chunks of 10 (hex a) and 30 (hex 1E). The sizes mix lower and
    // upper case, the first carries an extension, and a trailer follows the last chunk, so the
    // splits below also fall inside each of those.
    const std::string chunked = "POST /mcp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                                "a;x=1\r\n" + ping.substr(0, 10) + "\r\n1E\r\n" + ping.substr(10) +
                                "\r\n0\r\nX-T: 1\r\n\r\n";
    const std::string sized = "POST /mcp HTTP/1.1\r\nContent-Length: 40\r\n\r\n" + ping;
    const HttpLimits limits;
    for (const std::string& bytes : {chunked, sized}) {
        // Feeds the pieces in order to one fresh RequestReading, which carries the state from
        // piece to piece. The request must arrive with the last piece, not before. A refusal, or
        // running out of pieces first, gives nullopt, which the callers' ASSERT_TRUE turns into a
        // failure.
        const auto read = [&](const std::vector<std::string_view>& pieces) -> std::optional<HttpRequest> {
            RequestReading reading;
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                ReadStep step = take_received(reading, pieces[i], limits);
                if (auto* arrived = std::get_if<RequestArrived>(&step)) {
                    EXPECT_EQ(i + 1, pieces.size()) << "arrived before its end";
                    return std::move(arrived->request);
                }
                EXPECT_TRUE(std::holds_alternative<KeepReading>(step)) << "refused at piece " << i;
                if (!std::holds_alternative<KeepReading>(step)) return std::nullopt;
            }
            return std::nullopt;
        };
        const std::string_view all(bytes);
        // The cut runs from 1 to size - 1, so neither piece is empty, and every boundary is tried,
        // including those between a carriage return and its line feed.
        for (std::size_t cut = 1; cut < all.size(); ++cut) {
            const auto request = read({all.substr(0, cut), all.substr(cut)});
            ASSERT_TRUE(request) << "cut at " << cut << " of " << bytes;
            EXPECT_EQ(request->body, ping) << "cut at " << cut;
            EXPECT_EQ(request->path, "/mcp");
        }
        // One byte at a time puts every boundary into a single reading, so state that survives one
        // cut but not many would show here.
        std::vector<std::string_view> bytewise;
        for (std::size_t i = 0; i < all.size(); ++i) bytewise.push_back(all.substr(i, 1));
        const auto request = read(bytewise);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->body, ping);
    }
}

TEST(LocalCheck, OriginAndHostMustNameTheLoopback) {
    struct Case {
        const char* name;
        const char* value;
        bool passes;
    };
    const Case cases[] = {
        {"origin", "http://localhost:5173", true},
        {"origin", "HTTP://127.0.0.1", true},
        {"origin", "https://localhost", true},
        {"origin", "http://[::1]:80", true},
        {"origin", "https://[::1]", false},
        {"origin", "http://localhost.evil.com", false},
        {"origin", "http://localhostx", false},
        {"origin", "http://localhost:", true},
        {"origin", "null", false},
        {"host", "127.0.0.1", true},
        {"host", "localhost:47631", true},
        {"host", "LOCALHOST", true},
        {"host", "[::1]:47631", true},
        {"host", "[::1]", false},
        {"host", "example.com", false},
        {"host", "127.0.0.2:80", false},
        {"host", "", false},
    };
    // Each row is checked as the only header, so its result can't come from another one.
    for (const Case& c : cases)
        EXPECT_EQ(passes_local_check({{c.name, c.value}}), c.passes) << c.name << ": " << c.value;
    // With neither header there is nothing to object to, and the check passes. When both are
    // present both must pass: a local Host doesn't make up for a foreign Origin.
    EXPECT_TRUE(passes_local_check({}));
    EXPECT_FALSE(passes_local_check({{"host", "localhost"}, {"origin", "http://evil.test"}}));
}

TEST(Reply, IsWrittenWithLengthCloseAndHeadersInOrder) {
    // Content-Length and Connection come first, then the response's own headers in the order they
    // were given. An empty body still gets an explicit length of 0.
    HttpResponse response{405, {{"Allow", "POST, DELETE"}, {"X-B", "2"}}, {}};
    EXPECT_EQ(response_bytes(response),
              "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\nAllow: POST, "
              "DELETE\r\nX-B: 2\r\n\r\n");
    // A status without a phrase of its own falls back to "Error", as 500 and 418 do here.
    const std::pair<std::uint16_t, const char*> reasons[] = {{200, "OK"},          {202, "Accepted"},
                                                             {204, "No Content"},  {400, "Bad Request"},
                                                             {403, "Forbidden"},   {404, "Not Found"},
                                                             {405, "Method Not Allowed"}, {500, "Error"},
                                                             {418, "Error"}};
    for (const auto& [status, reason] : reasons) EXPECT_EQ(reason_phrase(status), reason) << status;
    // The body {"error":"x"} is 13 bytes, which is the length announced, and the content type is
    // added by make_json_response rather than by the caller.
    auto json = make_json_response(403, {{"error", "x"}});
    EXPECT_EQ(response_bytes(json),
              "HTTP/1.1 403 Forbidden\r\nContent-Length: 13\r\nConnection: close\r\nContent-Type: "
              "application/json\r\n\r\n{\"error\":\"x\"}");
}

// The program path is put in double quotes so that its blanks don't split it. Inside them a quote
// and a backslash get a backslash in front, "%" is doubled because systemd expands specifiers, and
// "$" is doubled because ExecStart expands variables; "&" stays as it is. The log path is written
// without quotes, blank included, with only its "%" doubled.
TEST(ServiceUnit, QuotesTheProgramPathAndKeepsTheServiceOptions) {
    const std::string program = "/opt/My Apps & 100% \"fine\" $HOME\\ovrane";
    auto text = service_unit_text(program, "/home/a b/.local/share/Ovrane/logs/100%/service.log");
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text,
              "[Unit]\n"
              "Description=Ovrane service for AI agents\n"
              "\n"
              "[Service]\n"
              "Type=simple\n"
              "ExecStart=\"/opt/My Apps & 100%% \\\"fine\\\" $$HOME\\\\ovrane\" serve\n"
              "Restart=on-failure\n"
              "KillMode=process\n"
              "StandardOutput=null\n"
              "StandardError=append:/home/a b/.local/share/Ovrane/logs/100%%/service.log\n"
              "\n"
              "[Install]\n"
              "WantedBy=default.target\n");
    // A line break in a path would end the directive and let the rest be read as one of its own,
    // here an ExecStartPre. Such a path gives an error instead of a unit, as do a tab in the
    // program path and a carriage return in the log path.
    EXPECT_FALSE(service_unit_text("/opt/a\nExecStartPre=/bin/evil", "/log"));
    EXPECT_FALSE(service_unit_text("/opt/a\tb", "/log"));
    EXPECT_FALSE(service_unit_text("/opt/ovrane", "/log\r"));
}

// systemd itself reads the unit back: the program path with blanks, "%" and
// "&" must come out as one unchanged word.
TEST(ServiceUnit, SystemdReadsTheProgramPathBack) {
    const auto dir = test_support::scratch_dir("unit check") / "apps & 100% done";
    std::filesystem::create_directories(dir);
    const auto program = dir / "ovrane";
    // The program must exist and be executable, or verify would complain about the file itself and
    // hide what the test is after. It is only a stub, since verify checks a unit without starting
    // it.
    test_support::spit(program, "#!/bin/sh\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    auto text = service_unit_text(program.string(), (dir / "service.log").string());
    ASSERT_TRUE(text);
    // The unit lies one folder above the program, under its real service name, because systemd
    // tells the type of a unit from its file name.
    const auto unit = dir.parent_path() / service_unit_name();
    test_support::spit(unit, *text);
    platform::Command command;
    command.program = "systemd-analyze";
    command.args = {"verify", unit.string()};
    auto output = platform::run(command, {.input = std::nullopt, .timeout = std::chrono::seconds(60)});
    if (!output) GTEST_SKIP() << "systemd-analyze isn't installed";
    // verify names the command it could not find or run; a split or
    // expanded path would show up as a different name.
    EXPECT_EQ(output->err.find("is not executable"), std::string::npos) << output->err;
    EXPECT_EQ(output->err.find("Failed to"), std::string::npos) << output->err;
}

// The paths stand in XML, so "&", "<" and ">" become entities. No shell quoting is needed, because
// the program and "serve" are separate strings of the argument array and the blank in the path
// can't split it. KeepAlive with SuccessfulExit false has launchd start the service again after a
// failed exit but not after a clean one.
TEST(LaunchAgent, PropertyListEscapesBothPaths) {
    EXPECT_EQ(launch_agent_plist_text("/Apps/R&D <1>/ovrane", "/Users/a/logs/service.log"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\"><dict>\n"
              "<key>Label</key><string>com.quendrel.ovrane</string>\n"
              "<key>ProgramArguments</key><array><string>/Apps/R&amp;D &lt;1&gt;/ovrane</string>"
              "<string>serve</string></array>\n"
              "<key>RunAtLoad</key><true/>\n"
              "<key>KeepAlive</key><dict><key>SuccessfulExit</key><false/></dict>\n"
              "<key>StandardErrorPath</key><string>/Users/a/logs/service.log</string>\n"
              "</dict></plist>\n");
}

}  // namespace
}  // namespace ovrane::service
