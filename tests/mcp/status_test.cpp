// The status report and the client half of the service: what each member
// reads, and how a probe tells this program's service from anything else
// on the port.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <nlohmann/json.hpp>

#include "jobs/job_record.hpp"
#include "mcp/json_text.hpp"
#include "mcp/service_port.hpp"
#include "mcp/status.hpp"
#include "platform/fd.hpp"
#include "support/test_files.hpp"

namespace ovrane::mcp {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// A listener on a free loopback port that answers each connection with the
// given bytes (or never answers), on a thread of its own.
struct FakeServer {
    platform::Fd listener;
    std::uint16_t port = 0;
    std::thread thread;

    FakeServer(std::string reply, bool answer, int connections) {
        listener.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener.get(), 8);
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        thread = std::thread([this, reply, answer, connections] {
            for (int i = 0; i < connections; ++i) {
                platform::Fd client(::accept(listener.get(), nullptr, nullptr));
                if (!client) return;
                char buffer[4096];
                (void)::recv(client.get(), buffer, sizeof buffer, 0);
                if (!answer) {
                    // Hold the connection until the client gives up.
                    (void)::recv(client.get(), buffer, sizeof buffer, 0);
                    continue;
                }
                (void)platform::write_all(client.get(), reply);
            }
        });
    }
    ~FakeServer() { thread.join(); }
};

std::uint16_t free_port() {
    FakeServer probe("", true, 0);
    return probe.port;
}

// The probe of a port other than the configured one (serve asks the port it
// failed to bind), and a listener that never answers.
TEST(ServiceProbe, AsksTheGivenPortAndGivesUpOnSilence) {
    test_support::EnvGuard configured("OVRANE_PORT", std::to_string(free_port()));
    {
        FakeServer ours("HTTP/1.1 200 OK\r\n\r\n{\"app\":\"Ovrane\",\"pid\":5}", true, 1);
        auto probed = probe_service_health(ours.port);
        ASSERT_TRUE(probed) << probed.error();
        EXPECT_EQ((*probed)["pid"], 5);
    }
    FakeServer mute("", false, 1);
    EXPECT_FALSE(probe_service_health(mute.port));
}

// Nothing of this program listens on the configured port.
class StatusReport : public ::testing::Test {
protected:
    // Background-export tests of this program leave job records that count
    // as running for half a minute; each report starts from none.
    void SetUp() override {
        std::error_code ec;
        fs::remove_all(jobs::jobs_dir(), ec);
    }

    test_support::EnvGuard port{"OVRANE_PORT", std::to_string(free_port())};
};

TEST_F(StatusReport, HasEightMembersWrittenInKeyOrder) {
    const json report = status_report();
    EXPECT_EQ(report["app"], "Ovrane");
    EXPECT_EQ(report["version"], "0.0.45");
    EXPECT_TRUE(report["ffmpeg"].is_boolean());
    EXPECT_TRUE(report["service"].is_null());
    EXPECT_EQ(report["jobs_running"], 0);
    EXPECT_TRUE(report["card_engine"].is_null() || report["card_engine"].is_string());
    EXPECT_TRUE(report["thorvg"].is_null() || report["thorvg"].is_string());
    // The test program has the helper beside it, as the program does.
    ASSERT_TRUE(report["vector_helper"].is_string()) << report.dump();
    EXPECT_TRUE(fs::is_regular_file(report["vector_helper"].get<std::string>()));
    const std::string text = write_json_indented(report);
    std::vector<std::size_t> places;
    for (const char* key : {"app", "card_engine", "ffmpeg", "jobs_running", "service", "thorvg", "vector_helper", "version"})
        places.push_back(text.find(std::string("\n  \"") + key + "\":"));
    for (std::size_t i = 0; i < places.size(); ++i) {
        ASSERT_NE(places[i], std::string::npos) << text;
        if (i > 0) {
            EXPECT_LT(places[i - 1], places[i]) << text;
        }
    }
    EXPECT_EQ(report.size(), 8u);
}

TEST_F(StatusReport, FfmpegMustRunAndSucceed) {
    const fs::path bin = test_support::scratch_dir("status-bin");
    {
        test_support::PathGuard path(bin.string());
        EXPECT_EQ(status_report()["ffmpeg"], false);
    }
    test_support::spit(bin / "ffmpeg", "#!/bin/sh\nexit 1\n");
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    {
        test_support::PathGuard path(bin.string());
        EXPECT_EQ(status_report()["ffmpeg"], false);
    }
    test_support::spit(bin / "ffmpeg", "#!/bin/sh\nexit 0\n");
    {
        test_support::PathGuard path(bin.string());
        EXPECT_EQ(status_report()["ffmpeg"], true);
    }
}

TEST_F(StatusReport, CountsOnlyRunningJobs) {
    const std::uint64_t now = jobs::unix_now();
    int n = 0;
    for (const char* state : {"running", "done", "failed", "cancelled", "running"}) {
        jobs::JobInfo job;
        job.id = "status-test-" + std::to_string(n++);
        job.state = state;
        job.started = job.updated = now;
        jobs::write_job(job);
    }
    jobs::JobInfo stale;
    stale.id = "status-test-stale";
    stale.started = stale.updated = now - 3600;
    jobs::write_job(stale);
    EXPECT_EQ(status_report()["jobs_running"], 2);
    std::error_code ec;
    fs::remove_all(jobs::jobs_dir(), ec);
}

TEST_F(StatusReport, ServiceIsThisProcessesOwnPortWhileServing) {
    SERVING_PORT.store(4242);
    EXPECT_EQ(status_report()["service"], 4242);
    SERVING_PORT.store(0);
    FakeServer other("HTTP/1.1 200 OK\r\n\r\n{\"version\":\"1\"}", true, 1);
    ::setenv("OVRANE_PORT", std::to_string(other.port).c_str(), 1);
    EXPECT_TRUE(status_report()["service"].is_null());
}

}  // namespace
}  // namespace ovrane::mcp
