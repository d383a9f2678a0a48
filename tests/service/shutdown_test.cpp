// The service asked to end while it still writes replies: each request a
// worker took is answered whole, the shutdown request's own reply included,
// before the process ends.
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <poll.h>

#include "service_support.hpp"
#include "support/test_files.hpp"

namespace ovrane::service {
namespace {

using json = nlohmann::json;

// Enough tool listings that their reply is far more than loopback sockets
// buffer: its worker is still sending it until the client reads.
constexpr int kListings = 800;

TEST(ServiceShutdown, AReplyStillBeingWrittenGoesOutWholeBeforeTheServiceEnds) {
    auto service = test::serve(test_support::scratch_dir("shutdown-mid-reply"));
    ASSERT_TRUE(service);
    const std::uint16_t port = service->at.port;

    const auto init = test::http_exchange(
        port, test::http_request("POST", "/mcp", R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})"));
    ASSERT_EQ(init.status, 200) << init.bytes;
    const std::string session = init.headers.at("Mcp-Session-Id");
    std::string batch = "[";
    for (int id = 1; id <= kListings; ++id)
        batch += fmt::format(R"({}{{"jsonrpc":"2.0","id":{},"method":"tools/list"}})", id == 1 ? "" : ",", id);
    batch += "]";
    platform::Fd slow = test::connect_to(port);
    ASSERT_TRUE(slow);
    ASSERT_TRUE(test::send_bytes(slow.get(), test::http_request("POST", "/mcp", batch,
                                                                "Mcp-Session-Id: " + session + "\r\n")));
    // Its reply has begun, and waits for this client to read on.
    pollfd began{slow.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&began, 1, 120000), 1) << "the batch was never answered";

    EXPECT_EQ(test::http_exchange(port, test::http_request("POST", "/shutdown")).status, 200)
        << "the shutdown request got no reply";
    const auto listed = test::split_reply(test::read_to_close(slow.get()));
    ASSERT_EQ(listed.status, 200) << listed.status_line;
    const json replies = json::parse(listed.body, nullptr, false);
    ASSERT_TRUE(replies.is_array()) << "the reply was cut off after " << listed.body.size() << " bytes";
    EXPECT_EQ(replies.size(), static_cast<std::size_t>(kListings));
    EXPECT_GT(listed.body.size(), 16u << 20) << "the reply fits the sockets' buffers: make it longer";
    EXPECT_EQ(service->process.finish(), platform::ExitStatus{platform::Exited{0}}) << service->process.err;
}

}  // namespace
}  // namespace ovrane::service
