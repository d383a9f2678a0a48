// A web font asked of a service that cannot be reached, with the real curl:
// a refused port on 127.0.0.1 and a name that never resolves say the
// network is the cause; a local server answering 404 says the family does
// not exist. Nothing is left in the fonts folder either way.
#include <gtest/gtest.h>

#include <string>

#include "fake_curl.hpp"
#include "fonts/font_files.hpp"
#include "fonts/web_fonts.hpp"
#include "foundation/download.hpp"
#include "support/unreachable.hpp"

namespace ovrane::fonts {
namespace {

using test_support::ClosedPort;
using test_support::kUnresolvableHost;
using test_support::NotFoundServer;

TEST(WebFontsOffline, AServiceOutOfReachIsToldFromAMissingFamily) {
    testing::clear_fonts_dir();
    foundation::forget_reach();
    ClosedPort closed;
    NotFoundServer not_found;
    const std::string unreachable = "Couldn't reach Google Fonts for \"Caveat\": the network is unreachable.";
    struct Case {
        const char* name;
        std::string css_address;
        std::string message;
        foundation::Reach remembered;
    };
    const Case cases[] = {
        {"refused", closed.origin() + "/css2", unreachable, foundation::Reach::Unreachable},
        {"unresolvable", std::string("https://") + kUnresolvableHost + "/css2", unreachable,
         foundation::Reach::Unreachable},
        {"answered 404", not_found.origin() + "/css2", "Google Fonts has no font called \"Caveat\".",
         foundation::Reach::Reachable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = google_font_download_from("Caveat", c.css_address);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error(), c.message);
        EXPECT_EQ(foundation::remembered_reach(c.css_address), c.remembered);
        EXPECT_TRUE(testing::files_in(fonts_dir()).empty());
    }
    EXPECT_EQ(not_found.requests(), 1u);
}

}  // namespace
}  // namespace ovrane::fonts
