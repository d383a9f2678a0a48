// Telling a server out of reach from a missing file, with the real curl
// against stand-ins: a refused port on 127.0.0.1, a name that never
// resolves, and a local server that answers 404.
#include <gtest/gtest.h>

#include <string>

#include "foundation/download.hpp"
#include "support/unreachable.hpp"

namespace ovrane::foundation {
namespace {

using test_support::ClosedPort;
using test_support::kUnresolvableHost;
using test_support::NotFoundServer;

TEST(DownloadFailure, CurlStatusesSayWhetherTheServerWasReached) {
    struct Case {
        platform::ExitStatus status;
        DownloadFailure failure;
    };
    const Case cases[] = {
        {platform::Exited{5}, DownloadFailure::Unreachable},   // proxy name not resolved
        {platform::Exited{6}, DownloadFailure::Unreachable},   // host name not resolved
        {platform::Exited{7}, DownloadFailure::Unreachable},   // refused, no route
        {platform::Exited{28}, DownloadFailure::Unreachable},  // out of time
        {platform::Exited{35}, DownloadFailure::Unreachable},  // no secure channel
        {platform::Exited{56}, DownloadFailure::Unreachable},  // nothing received
        {platform::TimedOut{}, DownloadFailure::Unreachable},  // stopped by us
        {platform::Exited{22}, DownloadFailure::NotFound},     // HTTP error
        {platform::Exited{37}, DownloadFailure::NotFound},     // no such local file
        {platform::Exited{23}, DownloadFailure::Other},        // could not write
        {platform::Exited{60}, DownloadFailure::Other},        // bad certificate
        {platform::Signaled{9}, DownloadFailure::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.status.index()));
        EXPECT_EQ(curl_failure(c.status), c.failure);
    }
}

TEST(DownloadFailure, CurlDownloadsConnectWithinTheShortLimit) {
    EXPECT_EQ(curl_args({"--max-time", "30", "https://x.example/a"}),
              (std::vector<std::string>{"-sfL", "--connect-timeout", "10", "--max-time", "30", "https://x.example/a"}));
    EXPECT_EQ(unreachable_text("Google Fonts for \"Caveat\""),
              "Couldn't reach Google Fonts for \"Caveat\": the network is unreachable.");
}

TEST(DownloadFailure, ReachIsRememberedByTheAddresssOrigin) {
    struct Case {
        std::string address, origin;
    };
    const Case cases[] = {
        {"https://pypi.org/simple/", "https://pypi.org"},
        {"http://127.0.0.1:8080/x?y=1", "http://127.0.0.1:8080"},
        {"https://fonts.googleapis.com/css2?family=A", "https://fonts.googleapis.com"},
        {"file:///tmp/index", "file://"},
        {"no scheme", "no scheme"},
    };
    for (const Case& c : cases) EXPECT_EQ(address_origin(c.address), c.origin) << c.address;

    forget_reach();
    EXPECT_EQ(remembered_reach("https://pypi.org/simple/"), std::nullopt);
    remember_reach("https://pypi.org/simple/", Reach::Unreachable);
    EXPECT_EQ(remembered_reach("https://pypi.org/pypi/thorvg-python/json"), Reach::Unreachable);
    EXPECT_EQ(remembered_reach("https://files.pythonhosted.org/x"), std::nullopt);
    forget_reach();
    EXPECT_EQ(remembered_reach("https://pypi.org/simple/"), std::nullopt);
}

// The probe: a refused port and a name that never resolves are out of
// reach; a server that answers, even with 404, is not.
TEST(DownloadFailure, TheProbeTellsAServerOutOfReachFromOneThatAnswers) {
    forget_reach();
    ClosedPort closed;
    NotFoundServer not_found;
    const std::string refused = closed.origin() + "/simple/";
    const std::string unresolvable = std::string("https://") + kUnresolvableHost + "/simple/";
    const std::string answers = not_found.origin() + "/simple/";

    const unsigned before = probes_run();
    EXPECT_EQ(probe_reach(refused), Reach::Unreachable);
    EXPECT_EQ(probe_reach(unresolvable), Reach::Unreachable);
    EXPECT_EQ(probe_reach(answers), Reach::Reachable);
    EXPECT_EQ(probes_run() - before, 3u);
    EXPECT_EQ(not_found.requests(), 1u);

    EXPECT_EQ(remembered_reach(refused), Reach::Unreachable);
    EXPECT_EQ(remembered_reach(unresolvable), Reach::Unreachable);
    EXPECT_EQ(remembered_reach(answers), Reach::Reachable);
}

}  // namespace
}  // namespace ovrane::foundation
