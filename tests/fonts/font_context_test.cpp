// Painting contexts with a project's font families, the process-wide font
// registry, and the editor's two font threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fake_curl.hpp"
#include "fonts/font_context.hpp"
#include "fonts/font_files.hpp"
#include "fonts/font_tasks.hpp"
#include "fonts/sfnt.hpp"
#include "paint/context.hpp"
#include "platform/channel.hpp"
#include "support/child_time.hpp"

#include <sys/stat.h>

namespace ovrane::fonts {
namespace {

namespace fs = std::filesystem;
using testing::spit;

// HOME must be set, since a path can't be built from the null pointer getenv gives otherwise.
fs::path home() { return fs::path(std::getenv("HOME")); }

// Asks from a fresh thread, so a true answer shows that the registration isn't tied to the thread
// that built the context. The join comes before the return, so the answer is written before it is
// read.
bool registered_on_another_thread(const std::string& family) {
    bool answer = false;
    std::thread([&] { answer = is_font_registered(family); }).join();
    return answer;
}

// Narrow letters tell the faces apart: a proportional font sets i and l tightly, while a
// monospaced one gives them the full cell width. The tests compare these widths to learn which
// font was really used.
float text_width(paint::PaintContext& context, const paint::FontId& font) {
    return context.layout_no_wrap("iiiiiiii llll", font, paint::Color32::black())->size.x;
}

// Clears the folders on both sides of a test, because font files left on disk would be found by
// the next one. The process-wide registry is not emptied here, so the tests use family names of
// their own to keep earlier registrations from answering for them.
class FontContext : public ::testing::Test {
protected:
    void SetUp() override { testing::clear_fonts_dir(); }
    void TearDown() override {
        testing::clear_fonts_dir();
        std::error_code ec;
        fs::remove_all(home() / ".local/share/fonts", ec);
    }
};

TEST(SfntSignature, AcceptsOnlySfntFontsOfThirteenBytesOrMore) {
    struct Case {
        std::string bytes;
        bool font;
    };
    // Four signature bytes plus these nine make 13, the shortest length accepted. The fourth case
    // pads with eight instead, and its 12 bytes are refused despite a good signature.
    const std::string pad(9, '\0');
    // Signatures starting with a zero byte need an explicit length, or the string would be empty.
    // The lower-case "otto" row shows that case matters.
    const Case cases[] = {
        {std::string("\x00\x01\x00\x00", 4) + pad, true},
        {"OTTO" + pad, true},
        {"true" + pad, true},
        {std::string("\x00\x01\x00\x00", 4) + std::string(8, '\0'), false},  // 12 bytes
        {"wOF2" + pad, false},
        {"wOFF" + pad, false},
        {"ttcf" + pad, false},
        {"<!DOCTYPE html>", false},
        {"otto" + pad, false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_sfnt_font(c.bytes), c.font) << c.bytes.substr(0, 4);
    EXPECT_TRUE(is_sfnt_font(testing::slurp(testing::kSansFile)));
}

TEST_F(FontContext, DownloadedFamilyIsInstalledRegisteredAndUsedForText) {
    // Puts the file where a finished download would be, so the family is found without any
    // request. The check that follows must come before the context is built, since building it is
    // what registers the name.
    fs::copy_file(testing::kMonoFile, font_file_path("Fixture Mono"));
    EXPECT_FALSE(is_font_registered("Fixture Mono"));
    const std::vector<std::string> families = {"Fixture Mono"};
    auto context = new_font_context(families);
    ASSERT_TRUE(context);
    EXPECT_TRUE(context->has_font_family("Fixture Mono"));
    EXPECT_TRUE(is_font_registered("Fixture Mono"));
    EXPECT_TRUE(registered_on_another_thread("Fixture Mono"));

    // Text in the family is set in its own glyphs: monospaced, so narrow
    // letters are as wide as the built-in monospace family makes them.
    float named = text_width(*context, paint::FontId::named("Fixture Mono", 24.0f));
    float proportional = text_width(*context, paint::FontId::proportional(24.0f));
    float monospace = text_width(*context, paint::FontId::monospace(24.0f));
    // The margin of 1.3 makes sure the two built-in fonts really differ in width here; without it
    // the equality below could hold for the wrong font.
    EXPECT_GT(named, proportional * 1.3f);
    EXPECT_FLOAT_EQ(named, monospace);
    // A family this context does not have falls back to the proportional fonts.
    EXPECT_FLOAT_EQ(text_width(*context, paint::FontId::named("Not Installed", 24.0f)), proportional);
    // Characters the family lacks come from the default fonts.
    auto galley = context->layout_no_wrap("a\U0001F600", paint::FontId::named("Fixture Mono", 24.0f),
                                          paint::Color32::black());
    // Two glyphs are expected although the text is five bytes long in UTF-8, one for the letter
    // and four for the emoji.
    ASSERT_EQ(galley->rows.at(0).glyphs.size(), 2u);
    EXPECT_NE(galley->rows[0].glyphs[0].face, galley->rows[0].glyphs[1].face);
    // Glyph 0 is the font's missing-character box, so a nonzero index shows that the fallback face
    // really has the emoji.
    EXPECT_NE(galley->rows[0].glyphs[1].glyph_index, 0u);
}

TEST_F(FontContext, BuiltInNamesInstallNothing) {
    // A user font folder that a scan would find: it must not be needed.
    spit(home() / ".local/share/fonts/Clean.ttf", testing::slurp(testing::kMonoFile));
    const std::vector<std::string> families = {"Clean", "Typewriter", "Handwriting (pen)"};
    auto context = new_font_context(families);
    for (const std::string& family : families) {
        EXPECT_FALSE(context->has_font_family(family)) << family;
        EXPECT_FALSE(is_font_registered(family)) << family;
    }
    // The plain context is the yardstick: asking only for built-in names must leave the
    // proportional text exactly as wide as with no families at all.
    EXPECT_FLOAT_EQ(text_width(*context, paint::FontId::proportional(20.0f)),
                    text_width(*paint::PaintContext::create(), paint::FontId::proportional(20.0f)));
}

TEST_F(FontContext, InstalledFontIsUsedWhenNothingWasDownloaded) {
    // The underscore in the file name stands for the space in the family name asked for below. No
    // file is placed for the other family, DejaVuSansMono, which has to come from the fonts
    // already on the machine.
    spit(home() / ".local/share/fonts/Fixture_Installed.ttf", testing::slurp(testing::kMonoFile));
    const std::vector<std::string> families = {"Fixture Installed", "DejaVuSansMono"};
    auto context = new_font_context(families);
    EXPECT_TRUE(context->has_font_family("Fixture Installed"));
    EXPECT_TRUE(context->has_font_family("DejaVuSansMono"));
    EXPECT_TRUE(is_font_registered("Fixture Installed"));
    EXPECT_TRUE(is_font_registered("DejaVuSansMono"));
}

TEST_F(FontContext, FilesThatAreNoFontAreLeftOut) {
    // The accepted signature sits at offset 4 here, behind the wOF2 tag, so a check that looked
    // beyond the first four bytes would wrongly let it in.
    spit(font_file_path("Fixture Woff"), std::string("wOF2\x00\x01\x00\x00", 8) + std::string(500, 'x'));
    spit(font_file_path("Fixture Page"), "<!DOCTYPE html><html>Not found</html>");
    // Passes the signature test but is no font: the painting layer refuses it.
    spit(font_file_path("Fixture Broken"), std::string("\x00\x01\x00\x00", 4) + std::string(100, '\x7f'));
    // A pipe nobody writes where a font was expected: refused at once, not waited on.
    ASSERT_EQ(::mkfifo(font_file_path("Fixture Pipe").c_str(), 0600), 0);
    const std::vector<std::string> families = {"Fixture Woff", "Fixture Page", "Fixture Broken", "Fixture Pipe",
                                               "Fixture Nowhere"};
    // Five families that can't be loaded, the last having no file at all, must still give a usable
    // context.
    auto context = new_font_context(families);
    for (const std::string& family : families) {
        EXPECT_FALSE(context->has_font_family(family)) << family;
        EXPECT_FALSE(is_font_registered(family)) << family;
    }
}

TEST_F(FontContext, DownloadedFileWinsOverAnInstalledFontOfTheSameName) {
    // The two files hold different fonts under one family name, so the width shows which was
    // taken: equal to monospace means the downloaded one.
    spit(home() / ".local/share/fonts/Fixture_Twice.ttf", testing::slurp(testing::kSansFile));
    fs::copy_file(testing::kMonoFile, font_file_path("Fixture Twice"));
    // The name is listed twice on purpose, to show that a repeated family does no harm.
    const std::vector<std::string> families = {"Fixture Twice", "Fixture Twice"};
    auto context = new_font_context(families);
    EXPECT_FLOAT_EQ(text_width(*context, paint::FontId::named("Fixture Twice", 24.0f)),
                    text_width(*context, paint::FontId::monospace(24.0f)));
    // A read that yields no value counts as false, so a registry that can't be read fails the
    // test.
    bool counted = FONT_REGISTRY->read([](const FontNames& names) { return names.count("Fixture Twice") == 1; })
                       .value_or(false);
    EXPECT_TRUE(counted);
}

TEST_F(FontContext, RegistryIsSharedByContextsOnManyThreads) {
    fs::copy_file(testing::kMonoFile, font_file_path("Fixture Threads A"));
    fs::copy_file(testing::kSansFile, font_file_path("Fixture Threads B"));
    std::vector<std::thread> threads;
    std::atomic<int> built{0};
    // Odd numbers take family A and even ones B, so two threads register each name while others
    // read the registry.
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            // The loop counter is captured by value, because the loop goes on changing it while
            // the threads run.
            const std::vector<std::string> families = {i % 2 ? "Fixture Threads A" : "Fixture Threads B"};
            auto context = new_font_context(families);
            if (context->has_font_family(families[0])) ++built;
            // The answers are dropped since they depend on timing: A may not be registered yet.
            // Only the overlapping reads matter here.
            for (int n = 0; n < 200; ++n) (void)is_font_registered("Fixture Threads A");
        });
    }
    // All threads must end before the count is checked, and before the locals they refer to go
    // away.
    for (auto& t : threads) t.join();
    EXPECT_EQ(built.load(), 4);
    EXPECT_TRUE(is_font_registered("Fixture Threads A"));
    EXPECT_TRUE(is_font_registered("Fixture Threads B"));
}

// A broken registry (a writer failed inside its lock) answers false and takes
// no names, and building a context still works. Run in a child process so the
// breakage stays there.
TEST(FontRegistryDeathTest, BrokenRegistryAnswersFalseAndTakesNoNames) {
    // In this style the child runs the test binary afresh instead of carrying on from a fork, so
    // threads and locks of the parent can't disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child can't report through the usual checks, so it gathers its findings in one flag and
    // hands them over as exit status 0 or 1. The empty pattern accepts whatever it prints.
    EXPECT_EXIT(
        {
            ::ovrane::test_support::limit_child_time();
            fs::copy_file(testing::kMonoFile, font_file_path("Fixture Before"));
            fs::copy_file(testing::kMonoFile, font_file_path("Fixture After"));
            const std::vector<std::string> before = {"Fixture Before"};
            (void)new_font_context(before);
            bool ok = is_font_registered("Fixture Before");
            try {
                // Throwing inside the callback is what breaks the registry; the exception is
                // caught so that the child can go on and look at the state left behind.
                FONT_REGISTRY->write([](FontNames&) { throw std::runtime_error("writer failed"); });
            } catch (const std::runtime_error&) {
            }
            ok = ok && FONT_REGISTRY->is_broken() && !is_font_registered("Fixture Before");
            const std::vector<std::string> after = {"Fixture After"};
            auto context = new_font_context(after);
            ok = ok && context->has_font_family("Fixture After") && !is_font_registered("Fixture After");
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- the editor's font threads, with a stand-in curl ----

TEST_F(FontContext, ListTaskWithFakeCurlSendsInstalledFontsThenCatalogueThenRepaints) {
    // Must exist before the task starts, as it changes PATH, where the task looks for curl.
    testing::FakeCurl curl;
    // The answer opens with a line that isn't JSON, which the task has to skip before parsing. The
    // category comes in lower case and is expected back as "Handwriting".
    curl.serve_catalogue(")]}'\n{\"familyMetadataList\": [{\"family\": \"Caveat\", \"category\": \"handwriting\"}]}");
    auto [results, inbox] = platform::Channel<FontResult>::unbounded();
    auto gui = paint::PaintContext::create();
    // Atomic because the repaint callback runs on the task's thread.
    std::atomic<int> repaints{0};
    gui->set_repaint_callback([&] { ++repaints; });

    // Moving the sender in leaves no other one open, so the channel closes when the task ends; the
    // disconnect expected below relies on that. After the join both messages are already waiting,
    // so the receives needn't block.
    std::thread(list_fonts_task, std::move(results), gui).join();
    auto first = inbox.try_receive();
    ASSERT_TRUE(first);
    ASSERT_TRUE(std::holds_alternative<FontsInstalled>(*first));
    const auto& installed = std::get<FontsInstalled>(*first).fonts;
    EXPECT_TRUE(std::any_of(installed.begin(), installed.end(),
                            [](const InstalledFont& f) { return f.name == "DejaVuSans"; }));
    auto second = inbox.try_receive();
    ASSERT_TRUE(second);
    ASSERT_TRUE(std::holds_alternative<FontCatalogue>(*second));
    EXPECT_EQ(std::get<FontCatalogue>(*second).fonts, (std::vector<WebFont>{{"Caveat", "Handwriting"}}));
    EXPECT_EQ(inbox.try_receive().error(), platform::ReceiveError::Disconnected);
    // Two messages were sent, yet only one repaint is asked for.
    EXPECT_EQ(repaints.load(), 1);
}

TEST_F(FontContext, DownloadTaskWithFakeCurlSendsTheFileOrTheMessage) {
    testing::FakeCurl curl;
    curl.serve_css("src: url(https://x.test/caveat.ttf)");
    curl.serve_font_file(testing::kSansFile);
    auto [results, inbox] = platform::Channel<FontResult>::unbounded();
    auto gui = paint::PaintContext::create();
    std::atomic<int> repaints{0};
    gui->set_repaint_callback([&] { ++repaints; });

    // The sender is copied this time, not moved, because two more downloads use it.
    std::thread(download_font_task, results, gui, std::string("Caveat")).join();
    auto got = inbox.try_receive();
    ASSERT_TRUE(got);
    ASSERT_TRUE(std::holds_alternative<FontDownload>(*got));
    const FontDownload& done = std::get<FontDownload>(*got);
    EXPECT_EQ(done.family, "Caveat");
    ASSERT_TRUE(done.file);
    EXPECT_EQ(*done.file, font_file_path("Caveat"));
    EXPECT_TRUE(fs::exists(*done.file));

    // Replaces the stylesheet by one without a link while the font is still served, so the failure
    // can only come from the missing link.
    curl.serve_css("nothing here");
    std::thread(download_font_task, results, gui, std::string("Nolink")).join();
    got = inbox.try_receive();
    ASSERT_TRUE(got);
    const FontDownload& failed = std::get<FontDownload>(*got);
    EXPECT_EQ(failed.family, "Nolink");
    ASSERT_FALSE(failed.file);
    EXPECT_EQ(failed.file.error(), "No download link in Google's answer.");
    // One repaint for each download, the failed one included, so that the editor gets to show the
    // message.
    EXPECT_EQ(repaints.load(), 2);

    // The editor may be gone by the time a download ends.
    { auto gone = std::move(inbox); }
    // With the receiver gone and no context to repaint, the task must simply finish; an exception
    // escaping the thread would end the whole test program.
    std::thread(download_font_task, std::move(results), nullptr, std::string("Caveat")).join();
}

}  // namespace
}  // namespace ovrane::fonts
