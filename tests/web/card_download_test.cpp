// The card engine's version list asked of servers that cannot be had, with
// the real curl: a refused port on 127.0.0.1 and a name that never resolves
// say the network is the cause; a local server answering 404 says the list
// is not there. Nothing is created either way.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/download.hpp"
#include "support/unreachable.hpp"
#include "web/card_download.hpp"
#include "web/card_store.hpp"
#include "web/browser.hpp"

namespace ovrane::web {
namespace {

namespace fs = std::filesystem;
using test_support::ClosedPort;
using test_support::kUnresolvableHost;
using test_support::NotFoundServer;

TEST(CardDownloadOffline, AListOutOfReachIsToldFromAMissingOne) {
    foundation::forget_reach();
    ClosedPort closed;
    NotFoundServer not_found;
    const std::string unreachable = "Couldn't reach the card engine download. Check the internet connection.";
    struct Case {
        const char* name;
        std::string list;
        std::string message;
    };
    const Case cases[] = {
        {"refused", closed.origin("https") + "/list.json", unreachable},
        {"unresolvable", std::string("https://") + kUnresolvableHost + "/list.json", unreachable},
        {"answered 404", not_found.origin() + "/list.json", "The card engine's version list wasn't found on its server."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = download_card_engine_from(c.list);
        ASSERT_FALSE(label) << *label;
        EXPECT_EQ(label.error(), c.message);
        EXPECT_FALSE(fs::exists(card_engine_dir()));
    }
    EXPECT_EQ(not_found.requests(), 1u);
    EXPECT_EQ(foundation::remembered_reach(closed.origin("https")), foundation::Reach::Unreachable);
}

}  // namespace
}  // namespace ovrane::web
