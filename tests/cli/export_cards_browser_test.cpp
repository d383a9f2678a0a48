// The card engine's browser during an export run as the real program: it is
// closed once the cards are drawn, and it never outlives the program, even
// one killed outright.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/data_dir.hpp"
#include "web/card_store.hpp"
#include "running_support.hpp"

namespace {

using namespace ovrane;
using namespace ovrane::test;
namespace fs = std::filesystem;

std::string fixture(const std::string& name) { return (fs::path(OVRANE_FIXTURES) / "cli" / name).string(); }

// The card engine's browsers of this test's data folder.
std::vector<ProcessSeen> browsers() { return running_processes_mentioning((foundation::app_data_dir() / "web").string()); }

TEST(ExportCardsBrowser, TheBrowserGoesOnceTheCardsAreDrawnAndWhenTheProgramIsKilled) {
    TempFolder dir;
    {
        auto run = start_ovrane({fixture("card_talk.strovel"), "--export", "clip.mp4", "--quality", "360"}, dir.path);
        ASSERT_TRUE(run);
        ASSERT_TRUE(run->wait_for_err("Rendering frame ")) << run->err;
        EXPECT_TRUE(eventually([] { return browsers().empty(); })) << "the browser stayed through the painting";
        ::kill(run->child.id(), SIGKILL);
        (void)run->finish();
    }
    {
        // Killed while the browser draws the card (the card cache is emptied
        // first, so it has to be drawn again).
        std::error_code ignored;
        fs::remove_all(web::card_cache_dir(), ignored);
        auto run = start_ovrane({fixture("card_talk.strovel"), "--export", "clip.mp4", "--quality", "360"}, dir.path);
        ASSERT_TRUE(run);
        ASSERT_TRUE(eventually([] { return !browsers().empty(); }, std::chrono::seconds(60)))
            << "no browser was seen drawing the card";
        ::kill(run->child.id(), SIGKILL);
        EXPECT_EQ(run->finish(), platform::ExitStatus{platform::Signaled{SIGKILL}});
        EXPECT_TRUE(eventually([] { return browsers().empty(); })) << "the browser outlived the program";
    }
    EXPECT_FALSE(fs::exists(dir.path / "clip.mp4"));
}

}  // namespace
