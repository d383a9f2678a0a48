// Reading the run-mode options: values, last-one-wins, options that act at
// once, and the priority of the modes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cli/options.hpp"

namespace {

using namespace ovrane::cli;
using Args = std::vector<std::string>;

// Checks how the command line becomes either a set of options or an action that ends the reading
// at once, and which mode the options then select. Most tests are tables of arguments and expected
// fields, read through this helper, which expects an ordinary set of options. If an action comes
// back instead, it records a failure and returns default options, so the remaining cases still
// run.
Options options_of(const Args& args) {
    OptionsOutcome outcome = read_options(args);
    EXPECT_TRUE(std::holds_alternative<Options>(outcome)) << "an option ended the reading";
    return std::holds_alternative<Options>(outcome) ? std::get<Options>(outcome) : Options{};
}

TEST(Options, QualityKeepsOnlyDecimalNumbersAndTheLastOccurrence) {
    struct Case {
        Args args;
        std::optional<std::uint32_t> quality;
    };
    // The whole text must be a number, so "4K" is not read as 4. One leading plus is allowed, a
    // minus is not. 4294967295 is the largest value that fits in 32 bits; one more gives no
    // quality and does not wrap round to 0.
    const std::vector<Case> cases = {
        {{"p", "--export", "o.mp4", "--quality", "4K"}, std::nullopt},
        {{"--quality", "+720"}, 720u},
        {{"--quality", "720", "--quality"}, std::nullopt},  // a value option given last clears it
        {{"--quality", "720", "--quality", "2160"}, 2160u},
        {{"--quality", ""}, std::nullopt},
        {{"--quality", "-5"}, std::nullopt},
        {{"--quality", "+"}, std::nullopt},
        {{"--quality", "++5"}, std::nullopt},
        {{"--quality", "1 080"}, std::nullopt},
        {{"--quality", "4294967295"}, 4294967295u},
        {{"--quality", "4294967296"}, std::nullopt},
        {{"--quality", "99999999999999999999"}, std::nullopt},
        {{"--quality", "0"}, 0u},
    };
    for (const Case& c : cases) {
        Options options = options_of(c.args);
        EXPECT_EQ(options.quality, c.quality) << testing::PrintToString(c.args);
    }
}

TEST(Options, PreviewTimeReadsTheStandardFloatSyntax) {
    struct Case {
        std::string text;
        std::optional<float> seconds;
    };
    // Numbers outside the range of a float are still readable: 1e39 is above its largest value,
    // about 3.4e38, and becomes infinity, while 1e-50 becomes 0. Blanks, a decimal comma,
    // hexadecimal and an exponent without digits leave no time.
    const std::vector<Case> cases = {
        {"1.5", 1.5f},   {"-3", -3.0f},    {"+2", 2.0f},          {".5", 0.5f},       {"5.", 5.0f},
        {"1e2", 100.0f}, {"2.5E-1", 0.25f}, {"1e+1", 10.0f},      {"1e39", INFINITY}, {"1e-50", 0.0f},
        {"", std::nullopt}, {"abc", std::nullopt}, {"e5", std::nullopt}, {".", std::nullopt}, {"1e", std::nullopt},
        {"0x10", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"1,5", std::nullopt},
        {"--", std::nullopt}, {"+-1", std::nullopt}, {"nan(1)", std::nullopt}, {"infinit", std::nullopt},
    };
    for (const Case& c : cases) {
        Options options = options_of({"--preview-at", c.text});
        EXPECT_EQ(options.preview_at, c.seconds) << "'" << c.text << "'";
    }
    // The words for infinity are read in any mix of cases, and the sign is kept.
    for (std::string word : {"inf", "INF", "-Infinity", "+iNfInItY"}) {
        auto seconds = options_of({"--preview-at", word}).preview_at;
        ASSERT_TRUE(seconds) << word;
        EXPECT_TRUE(std::isinf(*seconds)) << word;
        EXPECT_EQ(std::signbit(*seconds), word.starts_with('-')) << word;
    }
    // NaN equals nothing, itself included, so these words can't stand in the table above and are
    // tested with isnan.
    for (std::string word : {"nan", "NaN", "-NAN"}) {
        auto seconds = options_of({"--preview-at", word}).preview_at;
        ASSERT_TRUE(seconds) << word;
        EXPECT_TRUE(std::isnan(*seconds)) << word;
    }
    // An unreadable value after a good one leaves no time at all.
    EXPECT_EQ(options_of({"--preview-at", "2", "--preview-at", "soon"}).preview_at, std::nullopt);
}

TEST(Options, ValueOptionsTakeTheNextArgumentWhateverItIs) {
    // Read in pairs: --export takes "--still", --shape takes "-h" and --job takes "--mcp". The
    // swallowed words don't act as options, so no still is asked for and the server mode stays
    // off.
    Options options = options_of({"talk.strovel", "--export", "--still", "--shape", "-h", "--job", "--mcp"});
    EXPECT_EQ(options.export_target, "--still");
    EXPECT_EQ(options.still_target, std::nullopt);
    EXPECT_EQ(options.shape_word, "-h");
    EXPECT_EQ(options.job_id, "--mcp");
    EXPECT_FALSE(options.mcp);
    EXPECT_EQ(options.project_path, "talk.strovel");

    // --shape and --shapes fill the same field, so the later one wins whichever spelling it has.
    Options shapes = options_of({"--shape", "wide", "--shapes", "tall", "--screenshot", "a.png", "--screenshot", "b.png"});
    EXPECT_EQ(shapes.shape_word, "tall");
    EXPECT_EQ(shapes.screenshot_target, "b.png");

    // Given last, a value option clears what an earlier occurrence set.
    Options cleared = options_of({"--export", "a.mp4", "--still", "a.png", "--job", "j1", "--export"});
    EXPECT_EQ(cleared.export_target, std::nullopt);
    EXPECT_EQ(cleared.still_target, "a.png");
    EXPECT_EQ(cleared.job_id, "j1");
}

TEST(Options, ProjectPathIsTheLastPlainArgumentAndUnknownDoubleDashesAreIgnored) {
    struct Case {
        Args args;
        std::optional<std::string> project;
    };
    // Only a word that starts with two dashes is skipped as unknown; "-x", "-" and even an empty
    // argument count as paths. An empty path is not the same as none.
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{"a.strovel", "b.strovel"}, "b.strovel"},
        {{"-x"}, "-x"},
        {{"-"}, "-"},
        {{""}, ""},
        {{"--foo"}, std::nullopt},
        {{"a.strovel", "--foo", "--"}, "a.strovel"},
        {{"a.strovel", "-v"}, "-v"},
    };
    for (const Case& c : cases) EXPECT_EQ(options_of(c.args).project_path, c.project) << testing::PrintToString(c.args);
    // Compared whole with the defaults, so an unknown option may leave no trace in any field.
    EXPECT_EQ(options_of({"--foo"}), Options{});
}

TEST(Options, HelpVersionAndIconsActWhenMetAndDropEverythingElse) {
    EXPECT_EQ(read_options(Args{"-h"}), OptionsOutcome(ShowHelp{}));
    // The first such option met decides: --help before -V gives the help, and in the next case -V
    // before --help gives the version. The export target read earlier is dropped.
    EXPECT_EQ(read_options(Args{"p", "--export", "o.mp4", "--help", "-V"}), OptionsOutcome(ShowHelp{}));
    EXPECT_EQ(read_options(Args{"--still", "x.png", "-V", "--help"}), OptionsOutcome(ShowVersion{}));
    EXPECT_EQ(read_options(Args{"--version"}), OptionsOutcome(ShowVersion{}));
    // --write-icons takes the next word as its folder even when it looks like an option; given
    // last, it falls back to "icons".
    EXPECT_EQ(read_options(Args{"--write-icons", "--version"}), OptionsOutcome(WriteIcons{"--version"}));
    EXPECT_EQ(read_options(Args{"p", "--write-icons"}), OptionsOutcome(WriteIcons{"icons"}));
    // As the value of another option, -h is only a value.
    EXPECT_TRUE(std::holds_alternative<Options>(read_options(Args{"--export", "-h"})));
}

TEST(Options, ModesFollowTheirPriority) {
    struct Case {
        Args args;
        Mode mode;
    };
    // The order of the arguments doesn't matter: the server beats a still, and a still beats an
    // export. An --export without a value sets no target, so the editor opens, and --screenshot
    // alone doesn't leave the editor either.
    const std::vector<Case> cases = {
        {{"p", "--export", "o.mp4", "--still", "o.png", "--mcp"}, Mode::Mcp},
        {{"p", "--mcp"}, Mode::Mcp},
        {{"--still", "out.png", "--export", "out.mp4"}, Mode::Still},
        {{"--export", "out.mp4", "p"}, Mode::Export},
        {{"p", "--export"}, Mode::Editor},
        {{"p", "--screenshot", "s.png"}, Mode::Editor},
        {{}, Mode::Editor},
    };
    for (const Case& c : cases) EXPECT_EQ(select_mode(options_of(c.args)), c.mode) << testing::PrintToString(c.args);
    // Choosing the server doesn't discard the project path.
    Options mcp = options_of({"talk.strovel", "--mcp"});
    EXPECT_EQ(mcp.project_path, "talk.strovel");
}

}  // namespace
