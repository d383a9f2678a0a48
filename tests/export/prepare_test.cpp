// Export preparation: card frames rendered into a copy of the project, ffmpeg
// found or fetched, and which projects need the vector engine.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "export/audio_support.hpp"
#include "export/export_fixtures.hpp"
#include "export/export_support.hpp"
#include "export/prepare.hpp"
#include "model/card_templates.hpp"
#include "web/browser.hpp"
#include "web/card_render.hpp"
#include "web/card_store.hpp"

namespace ovrane::exporting {
namespace {

using namespace ovrane::export_testing;
using audio_testing::FakeProgram;
using audio_testing::PathGuard;
using audio_testing::spit;

// Walks through a failing, a working and an absent ffmpeg. What counts as available is decided by
// running the program and looking at its exit status, not by finding a file of that name.
TEST(FfmpegPresence, StartsAndEndsWithStatusZero) {
    EXPECT_TRUE(ffmpeg_available());  // the system's ffmpeg
    {
        // The fake lives in its own block so that it is gone before the next one takes its place.
        FakeProgram broken("ffmpeg", "exit 1", true);
        EXPECT_FALSE(ffmpeg_available());
    }
    {
        FakeProgram fine("ffmpeg", "exit 0", true);
        EXPECT_TRUE(ffmpeg_available());
        // The check must start the program exactly once, and with -version alone, so that it stays
        // quick and touches no media.
        ASSERT_EQ(fine.runs().size(), 1u);
        EXPECT_EQ(fine.runs()[0], std::vector<std::string>{"-version"});
    }
    // The search path holds only an empty folder from here to the end of the test, so neither the
    // system's ffmpeg nor a fake can be found.
    PathGuard nothing(fresh_dir("empty-path").string());
    EXPECT_FALSE(ffmpeg_available());
    // On Linux ffmpeg is not downloaded: the user is told how to install it.
    auto fetched = download_ffmpeg();
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error(), std::string(kFfmpegInstallMessage));
    EXPECT_NE(fetched.error().find("sudo apt install ffmpeg"), std::string::npos);
}

// Needs an ffmpeg on the machine running the tests: success here means the function returned
// early, since the test above shows it fails on Linux without one.
TEST(FfmpegPresence, NothingToDoWhenFfmpegWorks) { EXPECT_TRUE(download_ffmpeg()); }

// The base may end in a slash or not; the joined address has a single slash at that point in both
// cases.
TEST(FfmpegDownload, Addresses) {
    EXPECT_EQ(ffmpeg_download_url("https://example.test", "ffprobe"),
              "https://example.test/redirect/latest/macos/amd64/release/ffprobe.zip");
    EXPECT_EQ(ffmpeg_download_url("file:///srv/ff/", "ffmpeg"), "file:///srv/ff/redirect/latest/macos/amd64/release/ffmpeg.zip");
    EXPECT_EQ(ffmpeg_dir().filename(), "ffmpeg");
}

// A download service in a folder, reached through file:// addresses, and a
// search path that holds the ffmpeg folder first and then only the tools the
// install runs (so the system's ffmpeg is out of sight).
class FfmpegDownloadService : public ::testing::Test {
protected:
    void SetUp() override {
        service_ = fresh_dir("ffmpeg-service");
        tools_ = fresh_dir("ffmpeg-tools");
        std::error_code ignored;
        // The install folder is not a fresh one per test, so programs left by an earlier test
        // would be found first on the search path and hide what is being tested.
        fs::remove_all(ffmpeg_dir(), ignored);
        // Links each tool from the first of the two folders that has it. A tool missing from both
        // is skipped without a word and only shows when the install tries to run it.
        for (const char* tool : {"curl", "unzip", "tar", "sh", "cat", "xz"})
            for (const char* dir : {"/usr/bin", "/bin"})
                if (fs::exists(fs::path(dir) / tool) && !fs::exists(tools_ / tool)) {
                    fs::create_symlink(fs::path(dir) / tool, tools_ / tool);
                    break;
                }
        path_.emplace(ffmpeg_dir().string() + ":" + tools_.string());
    }

    // Publishes `program`.zip holding the given files (path inside the
    // archive, content; each made executable).
    void publish(const std::string& program, const std::vector<std::pair<std::string, std::string>>& files) {
        const fs::path staging = fresh_dir("staging-" + program);
        for (const auto& [name, content] : files) {
            spit(staging / name, content);
            // The mode set here is 0744, which zip stores in the archive. It differs on purpose
            // from the 0755 the install test expects, so that mode can't simply come from the
            // archive.
            fs::permissions(staging / name, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
        }
        const fs::path zip = service_ / "redirect/latest/macos/amd64/release" / (program + ".zip");
        fs::create_directories(zip.parent_path());
        // zip adds to an existing archive instead of replacing it, so old entries would stay, and
        // a file that is no archive would make it fail.
        fs::remove(zip);
        platform::Command pack;
        // The full path is needed because zip is not among the tools linked into the test's search
        // path.
        pack.program = "/usr/bin/zip";
        pack.args = {"-qr", zip.string(), "."};
        // Packing "." from inside the staging folder keeps the paths in the archive relative to
        // it.
        pack.working_dir = staging;
        auto packed = platform::run(pack);
        // A failed assertion here only leaves publish; the test that called it goes on.
        ASSERT_TRUE(packed && packed->success());
    }

    std::string service_url() const { return "file://" + service_.string(); }

    fs::path service_;
    fs::path tools_;
    // Optional so that the search path changes only in SetUp, once both folders are known. As a
    // member it stays in force for the whole test body.
    std::optional<PathGuard> path_;
};

TEST_F(FfmpegDownloadService, InstallsTheProgramsFoundInTheArchives) {
    // The program lies two folders deep here and at the top of the ffprobe archive, so the install
    // has to search the archive for it.
    publish("ffmpeg", {{"ffmpeg-7.1/bin/ffmpeg", "#!/bin/sh\nexit 0\n"}});
    publish("ffprobe", {{"ffprobe", "#!/bin/sh\necho probe\n"}});
    publish("ffplay", {{"readme.txt", "no player in this build"}});  // no ffplay: not an error
    // Shows that no other ffmpeg is in reach, so the success below can only come from the install.
    ASSERT_FALSE(ffmpeg_available());

    auto installed = download_ffmpeg_from(service_url());
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_TRUE(ffmpeg_available());
    for (const char* program : {"ffmpeg", "ffprobe"}) {
        struct stat st{};
        ASSERT_EQ(::stat((ffmpeg_dir() / program).c_str(), &st), 0) << program;
        EXPECT_EQ(st.st_mode & 0777, 0755u) << program;
    }
    EXPECT_FALSE(fs::exists(ffmpeg_dir() / "ffplay"));
    // The working folder for the downloads must not outlive the install.
    EXPECT_FALSE(fs::exists(ffmpeg_dir() / "download"));
}

// Goes through the install stage by stage: download, unpack, start, and finally the missing
// download tool. The steps share one service folder, so each builds on what the one before left.
TEST_F(FfmpegDownloadService, FailuresSayWhatWentWrong) {
    // Nothing published: curl fails.
    auto missing = download_ffmpeg_from(service_url());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "The ffmpeg download failed. Check the internet connection and try again.");

    // Not a zip.
    spit(service_ / "redirect/latest/macos/amd64/release/ffmpeg.zip", "not an archive");
    auto garbage = download_ffmpeg_from(service_url());
    ASSERT_FALSE(garbage);
    EXPECT_EQ(garbage.error(), "Couldn't unpack ffmpeg.");

    // Installed, but it does not start.
    publish("ffmpeg", {{"ffmpeg", "#!/bin/sh\nexit 3\n"}});
    // The other two archives must be good as well, or the install could stop at one of them before
    // it tries to start ffmpeg.
    publish("ffprobe", {{"ffprobe", "#!/bin/sh\n"}});
    publish("ffplay", {{"ffplay", "#!/bin/sh\n"}});
    auto broken = download_ffmpeg_from(service_url());
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), "ffmpeg was downloaded but won't start on this computer.");
    // A failed start does not undo the install: the unpacked programs stay in the folder.
    EXPECT_TRUE(fs::exists(ffmpeg_dir() / "ffplay"));

    // No curl at all.
    fs::remove(tools_ / "curl");
    // The ffmpeg left by the step above exits with 3, so it doesn't count as available and the
    // download is tried again. Error 2 is ENOENT, from starting a curl that isn't on the search
    // path.
    auto no_curl = download_ffmpeg_from(service_url());
    ASSERT_FALSE(no_curl);
    EXPECT_EQ(no_curl.error(), "curl isn't available: No such file or directory (os error 2)");
}

TEST(VectorEngineNeed, GalleryHandsVectorItemsAndVectorHandPhotos) {
    model::Project plain = model::default_project();
    // Sets the hand look explicitly so that the answer for the baseline doesn't depend on the
    // default one. Each later case copies this project and changes what it tests.
    plain.hand_look = model::HandLook::Classic;
    EXPECT_FALSE(project_needs_vector_engine(plain));

    model::Project gallery = plain;
    gallery.hand_look = model::HandLook::Asset;
    EXPECT_TRUE(project_needs_vector_engine(gallery));

    model::Project vector = plain;
    model::Element e;
    e.kind = model::VectorKind{"/pictures/logo.svg", 100, 100, 0, 0};
    vector.elements.push_back(e);
    EXPECT_TRUE(project_needs_vector_engine(vector));

    model::Project photo = plain;
    photo.hand_look = model::HandLook::Photo;
    photo.hand_photo = model::HandPhoto{"/pictures/hand.png", {0.1f, 0.1f}, 1.0f};
    EXPECT_FALSE(project_needs_vector_engine(photo));
    // Only the extension changes, from .png to .SVG, and the answer flips, so the extension is
    // compared without regard to case.
    photo.hand_photo->path = "/pictures/hand.SVG";
    EXPECT_TRUE(project_needs_vector_engine(photo));
}

TEST(RenderProjectCards, AProjectWithoutCardsIsCopiedWithoutLookingForABrowser) {
    // Clears the record of earlier searches; otherwise one made by another test would already read
    // as searched at the end.
    web::FOUND_BROWSER.reset();
    model::Project p = model::default_project();
    model::Element e;
    e.id = 1;
    e.kind = model::DrawingKind{"Star"};
    p.elements.push_back(e);
    auto copy = render_project_cards(p);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(model::projects_equal(*copy, p));
    // The flag is read under the store's own access, and false proves that copying a project
    // without cards never started a search.
    const auto searched = web::FOUND_BROWSER.get().with([](const web::FoundBrowser& f) { return f.searched; });
    EXPECT_EQ(searched, std::optional<bool>(false));
}

TEST(RenderProjectCards, ACardThatCannotBeDrawnEndsWithTheEnginesCause) {
    const fs::path browser = fresh_dir("broken-browser") / "chromium";
    // Stands in for a browser that starts, complains on its error output and exits with status 1.
    spit(browser, "#!/bin/sh\necho 'no display here' >&2\nexit 1\n");
    fs::permissions(browser, fs::perms::owner_all);
    ::setenv("OVRANE_BROWSER", browser.c_str(), 1);
    web::FOUND_BROWSER.reset();
    // Starts from an empty store so that a card result kept from an earlier test can't be used
    // instead of a new attempt.
    web::CARD_STORE.with([](web::CardStore& store) { store = web::CardStore{}; });
    model::Card card;
    card.template_key = "html";
    card.fields["html"] = "<p>never drawn</p>";
    auto copy = render_project_cards(card_project(card));
    ::unsetenv("OVRANE_BROWSER");
    // The clean-up comes before the first assertion, so a failing check can't leave the broken
    // browser remembered for later tests.
    web::close_card_engine();
    web::FOUND_BROWSER.reset();
    ASSERT_FALSE(copy);
    // rfind with position 0 can only match at the very start, so this is a prefix test. The size
    // check after it makes sure a cause follows the prefix.
    EXPECT_EQ(copy.error().rfind("A card couldn't be drawn: ", 0), 0u) << copy.error();
    EXPECT_GT(copy.error().size(), std::string("A card couldn't be drawn: ").size());
}

}  // namespace
}  // namespace ovrane::exporting
