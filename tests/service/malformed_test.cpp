// Ten thousand malformed requests against one real `ovrane serve`: random
// heads, truncated bodies, huge lengths, deep nesting and invalid UTF-8. The
// service must still answer /health afterwards and leave no crash report.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/running_support.hpp"
#include "service_support.hpp"
#include "support/test_files.hpp"

namespace ovrane::service {
namespace {

namespace fs = std::filesystem;

std::string random_bytes(std::mt19937& rng, std::size_t count) {
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() & 0xff);
    return bytes;
}

// One malformed request of the kind `n` picks.
std::string malformed_request(std::mt19937& rng, int n) {
    switch (n % 9) {
        case 0:  // random bytes with a head end
            return random_bytes(rng, 1 + rng() % 300) + "\r\n\r\n" + random_bytes(rng, rng() % 100);
        case 1:  // random bytes, no head end at all
            return random_bytes(rng, 1 + rng() % 2000);
        case 2:  // body announced longer than sent
            return "POST /mcp HTTP/1.1\r\nContent-Length: " + std::to_string(100 + rng() % 5000) +
                   "\r\n\r\n{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ini";
        case 3:  // lengths that are huge, negative, overflowing or not numbers
        {
            const char* lengths[] = {"67108865", "99999999999999999999999", "-5", "0x20", "18446744073709551615",
                                     "+", " 12"};
            return std::string("POST /mcp HTTP/1.1\r\nContent-Length: ") + lengths[rng() % 7] + "\r\n\r\n[]";
        }
        case 4:  // nesting far past any limit
        {
            const std::size_t depth = 1000 + rng() % 20000;
            const std::string body = std::string(depth, '[') + std::string(depth, ']');
            return "POST /mcp HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        }
        case 5:  // deep objects under "id" and "params"
        {
            std::string body = R"({"jsonrpc":"2.0","method":"ping","id":)";
            const std::size_t depth = 600 + rng() % 5000;
            for (std::size_t i = 0; i < depth; ++i) body += "{\"a\":";
            body += "1" + std::string(depth, '}') + "}";
            return "POST /mcp HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        }
        case 6:  // invalid UTF-8 in the head and in a JSON body
        {
            const std::string body = "{\"jsonrpc\":\"2.0\",\"id\":\"\xff\xfe\",\"method\":\"tools/call\",\"params\":"
                                     "{\"name\":\"\xc3\x28\",\"arguments\":{}}}";
            return "POST /mc\xff HTTP/1.1\r\nX-\xfe: \xc0\xaf\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\n\r\n" + body;
        }
        case 7:  // valid JSON that is not a JSON-RPC message
        {
            const char* bodies[] = {"1", "\"x\"", "null", "[1,2,{}]", "{\"method\":5,\"id\":[]}",
                                    "[{\"jsonrpc\":\"2.0\",\"id\":{},\"method\":\"tools/call\",\"params\":7}]"};
            const std::string body = bodies[rng() % 6];
            return "POST /mcp HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        }
        default:  // broken request lines and header lines
        {
            const char* heads[] = {"GET\r\n\r\n", "\r\n\r\n", " \t \r\n\r\n", "GET /\r\n:::\r\n\r\n",
                                   "POST /mcp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
                                   "GET /health HTTP/1.1\r\nHost: \r\nOrigin: \r\n\r\n"};
            return heads[rng() % 6];
        }
    }
}

TEST(MalformedRequests, TenThousandLeaveTheServiceAnswering) {
    const fs::path dir = test_support::scratch_dir("malformed");
    auto served = test::start_ovrane({"serve", "--port", "0"}, dir);
    ASSERT_TRUE(served);
    ASSERT_TRUE(served->wait_for_err("\n")) << served->err;
    const std::string ready = "Ovrane service ready at http://127.0.0.1:";
    ASSERT_TRUE(served->err.starts_with(ready)) << served->err;
    const auto port = static_cast<std::uint16_t>(std::stoi(served->err.substr(ready.size())));

    constexpr int kRequests = 10000;
    constexpr int kClients = 8;
    std::atomic<int> next{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            std::mt19937 rng(1234 + c);
            for (int n; (n = next.fetch_add(1)) < kRequests;) {
                auto reply = test::http_exchange(port, malformed_request(rng, n));
                (void)reply;
            }
        });
    }
    for (auto& client : clients) client.join();

    auto health = test::http_exchange(port, test::http_request("GET", "/health"));
    EXPECT_EQ(health.status, 200);
    EXPECT_NE(health.body.find("\"app\":\"Ovrane\""), std::string::npos);
    const fs::path logs = fs::path(std::getenv("XDG_DATA_HOME")) / "Ovrane" / "logs";
    for (const auto& file : test_support::files_in(logs))
        EXPECT_FALSE(file.filename().string().starts_with("crash-")) << test_support::slurp(file);

    EXPECT_EQ(test::http_exchange(port, test::http_request("POST", "/shutdown")).status, 200);
    auto status = served->finish();
    EXPECT_EQ(status, platform::ExitStatus{platform::Exited{0}}) << served->err;
}

}  // namespace
}  // namespace ovrane::service
