// Repairing PATH at start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/search_path.hpp"

namespace {

using namespace ovrane::cli;

// Checks how PATH is repaired from a list of candidate folders. The repair compares each candidate
// with the entries already there: a missing first candidate goes in front, later missing ones go
// at the end, and existing entries keep their order and spelling. Some tests share this list,
// built for the home /Users/a; those that need another home or made-up folders pass their own.
const std::vector<std::string> kCandidates = search_path_candidates("/D/Ovrane/ffmpeg", std::filesystem::path("/Users/a"));

TEST(SearchPath, CandidatesComeInOrderAndHomeOnesOnlyWithAHome) {
    EXPECT_EQ(kCandidates, (std::vector<std::string>{"/D/Ovrane/ffmpeg", "/Users/a/.local/bin", "/Users/a/.cargo/bin",
                                                      "/opt/homebrew/bin", "/usr/local/bin", "/opt/local/bin"}));
    // Without a home the two home folders are left out, rather than built from an empty path, and
    // the rest keep their order.
    EXPECT_EQ(search_path_candidates("/D/ffmpeg", std::nullopt),
              (std::vector<std::string>{"/D/ffmpeg", "/opt/homebrew/bin", "/usr/local/bin", "/opt/local/bin"}));
}

TEST(SearchPath, RepairAddsWhatIsMissingAndLeavesWhatIsThere) {
    struct Case {
        std::optional<std::string> path;
        std::string repaired;
    };
    // In the /usr/bin:/usr/local/bin/ case one of the six candidates is present. The ffmpeg folder
    // goes in front, and the other four follow the old entries in candidate order.
    const std::vector<Case> cases = {
        // Unset: its one empty entry stays, right after the ffmpeg folder.
        {std::nullopt,
         "/D/Ovrane/ffmpeg::/Users/a/.local/bin:/Users/a/.cargo/bin:/opt/homebrew/bin:/usr/local/bin:/opt/local/bin"},
        {"", "/D/Ovrane/ffmpeg::/Users/a/.local/bin:/Users/a/.cargo/bin:/opt/homebrew/bin:/usr/local/bin:/opt/local/bin"},
        // A trailing slash still names the same folder, which keeps its place.
        {"/usr/bin:/usr/local/bin/",
         "/D/Ovrane/ffmpeg:/usr/bin:/usr/local/bin/:/Users/a/.local/bin:/Users/a/.cargo/bin:/opt/homebrew/bin:/opt/"
         "local/bin"},
        // Our ffmpeg folder in the middle is not moved to the front.
        {"/bin:/D//Ovrane/ffmpeg/:/opt/local/bin:/Users/a/.cargo/bin",
         "/bin:/D//Ovrane/ffmpeg/:/opt/local/bin:/Users/a/.cargo/bin:/Users/a/.local/bin:/opt/homebrew/bin:/usr/local/"
         "bin"},
        // Everything present: nothing changes, empty entries included.
        {"/usr/local/bin::/opt/local/bin:/D/Ovrane/ffmpeg:/opt/homebrew/bin:/Users/a/.local/bin/.:/Users/a/.cargo/bin",
         "/usr/local/bin::/opt/local/bin:/D/Ovrane/ffmpeg:/opt/homebrew/bin:/Users/a/.local/bin/.:/Users/a/.cargo/bin"},
    };
    for (const Case& c : cases) EXPECT_EQ(repaired_search_path(c.path, kCandidates), c.repaired) << c.path.value_or("(unset)");
}

// Traced: /bin becomes /x:/bin, then /x:/bin:/y, and /y/ adds nothing.
TEST(SearchPath, CandidatesAddedCountForTheOnesAfterThem) {
    // Two candidates naming the same folder: the second sees the first.
    EXPECT_EQ(repaired_search_path("/bin", {"/x", "/y", "/y/"}), "/x:/bin:/y");
}

// A colon separates PATH entries, so /home/odd:name/.local/bin would read back as two folders. The
// answer is no value at all, not a path with only the good candidates added.
TEST(SearchPath, AColonInsideAnEntryDropsTheWholeRepair) {
    auto candidates = search_path_candidates("/D/Ovrane/ffmpeg", std::filesystem::path("/home/odd:name"));
    EXPECT_EQ(repaired_search_path("/usr/bin", candidates), std::nullopt);
}

// Repeated slashes, a trailing slash and an inner "." make no difference. A ".." is not resolved,
// and a leading "." counts as a component.
TEST(SearchPath, EntriesCompareComponentByComponent) {
    EXPECT_TRUE(same_path_entry("/usr/local/bin", "/usr/local/bin/"));
    EXPECT_TRUE(same_path_entry("/usr//local/bin", "/usr/local/bin"));
    EXPECT_TRUE(same_path_entry("/usr/./local/bin", "/usr/local/bin"));
    EXPECT_FALSE(same_path_entry("/usr/local/bin", "usr/local/bin"));
    EXPECT_FALSE(same_path_entry("/usr/local/bin", "/usr/local/bin2"));
    EXPECT_FALSE(same_path_entry("/usr/local/../bin", "/usr/bin"));
    EXPECT_FALSE(same_path_entry("", "/"));
    EXPECT_TRUE(same_path_entry("./bin", "./bin/"));
    EXPECT_FALSE(same_path_entry("./bin", "bin"));
}

}  // namespace
