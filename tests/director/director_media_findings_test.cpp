// The review's findings about media files that can't be read: checked on
// real files, put first, and taken off the score.
#include "director/media_findings.hpp"
#include "director/director_builders.hpp"
#include "support/test_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace ovrane::director;
using namespace ovrane::director::testing;
namespace fs = std::filesystem;

namespace {

TEST(DirectorMediaFindings, EachUnreadableFileIsAHighFindingBeforeTheOthers) {
    const fs::path dir = ovrane::test_support::scratch_dir("review-media");
    // Of the four media paths set below, only this file exists. Its content is not audio, yet it
    // must give no finding, so the check asks whether a file can be read, not whether it decodes.
    ovrane::test_support::spit(dir / "line.wav", "a clip");
    Project p = board({voiced(drawing(), 1.5f), picture(), voiced(drawing(), 1.5f)});
    p.elements[0].narration->audio = (dir / "line.wav").string();
    std::get<ImageKind>(p.elements[1].kind).path = (dir / "cup.png").string();
    p.elements[2].narration->audio = (dir / "gone.wav").string();
    p.music = (dir / "calm.wav").string();

    // Both reviews run on the same project, so whatever differs between them comes from the media
    // check alone.
    const ProductionReview plain = review_project(p);
    const ProductionReview checked = review_project_and_media(p);
    // Fatal on a mismatch, because the `begin() + 3` ranges below would run past the end of a
    // shorter list.
    ASSERT_EQ(checked.issues.size(), plain.issues.size() + 3);
    // Findings follow item order, 1 then 2, and the music comes last with no item number, since it
    // belongs to none.
    const std::vector<ReviewFinding> want{
        {Severity::High, 1,
         "The picture \"" + (dir / "cup.png").string() +
             "\" can't be read, so an empty placeholder box stands in for it.",
         "Put the picture file back, or add the picture again with add_image and remove this item.", std::nullopt},
        {Severity::High, 2,
         "The narration clip \"" + (dir / "gone.wav").string() + "\" can't be read, so its voice is left out.",
         "Record the line again with add_narration, or remove it with remove_narration.", std::nullopt},
        {Severity::High, std::nullopt,
         "The music file \"" + (dir / "calm.wav").string() + "\" can't be read, so the video has no music.",
         "Put the music file back, make new music with make_music, or remove it with set_scene music ''.",
         std::nullopt},
    };
    EXPECT_EQ(std::vector<ReviewFinding>(checked.issues.begin(), checked.issues.begin() + 3), want);
    EXPECT_EQ(std::vector<ReviewFinding>(checked.issues.begin() + 3, checked.issues.end()), plain.issues);
    // The score is left out here because missing media lowers it; the next test covers that.
    EXPECT_EQ(checked.strengths, plain.strengths);
    EXPECT_EQ(checked.length_secs, plain.length_secs);
}

TEST(DirectorMediaFindings, EachFindingTakesItsWeightOffTheScoreDownToZero) {
    const ovrane::model::UnreadableMedia gone{ovrane::model::MediaUse::Music, std::nullopt, "/gone.wav"};
    struct Case {
        std::uint32_t score;
        std::size_t missing;
        std::uint32_t after;
    };
    // Each finding takes 25 off: 96 with two missing gives 96 - 50 = 46. With 30 the result stops
    // at 0; the score is unsigned, so a plain subtraction would wrap to a huge number.
    const Case cases[] = {{100, 0, 100}, {100, 1, 75}, {96, 2, 46}, {50, 2, 0}, {30, 2, 0}, {0, 1, 0}};
    for (const Case& c : cases) {
        ProductionReview review;
        review.score = c.score;
        const std::vector<ovrane::model::UnreadableMedia> unreadable(c.missing, gone);
        add_unreadable_media_findings(review, unreadable);
        EXPECT_EQ(review.score, c.after) << c.score << " with " << c.missing;
        // Identical entries are not merged, and findings are still added once the score has
        // reached zero.
        EXPECT_EQ(review.issues.size(), c.missing);
    }
}

}  // namespace
