/*
 * Turns unreadable media files into high findings at the head of a review and lowers its score to
 * match. The project is reviewed first, then its files are checked and their findings merged into
 * that same review. Merging the same files twice would list them and charge for them twice.
 */
#include "director/media_findings.hpp"

#include <string_view>
#include <vector>

namespace ovrane::director {

namespace {

std::string_view fix_for(model::MediaUse use) {
    switch (use) {
    case model::MediaUse::Narration:
        return "Record the line again with add_narration, or remove it with remove_narration.";
    case model::MediaUse::Picture:
        return "Put the picture file back, or add the picture again with add_image and remove this item.";
    case model::MediaUse::Music:
        return "Put the music file back, make new music with make_music, or remove it with set_scene music ''.";
    case model::MediaUse::HandPhoto:
        return "Put the hand photo back, or give set_scene a hand_photo whose file exists (null removes it).";
    }
    // Reached only by a value outside the four uses, as the switch has no default.
    return {};
}

}  // namespace

void add_unreadable_media_findings(ProductionReview& review, std::span<const model::UnreadableMedia> unreadable) {
    if (unreadable.empty()) return;
    std::vector<ReviewFinding> findings;
    std::uint32_t lost = 0;
    for (const model::UnreadableMedia& media : unreadable) {
        push_review_finding(findings, Severity::High, media.item, model::unreadable_media_note(media),
                            fix_for(media.use));
        lost += severity_weight(Severity::High);
    }
    // The earlier issues follow the new ones in their own order.
    findings.insert(findings.end(), review.issues.begin(), review.issues.end());
    review.issues = std::move(findings);
    // Compared before subtracting, because the unsigned loss would wrap below zero: a score of 20
    // with 30 lost becomes 0.
    review.score = review.score > lost ? review.score - lost : 0;
}

ProductionReview review_project_and_media(const model::Project& project, const ReviewMedia& media) {
    ProductionReview review = review_project(project, media);
    add_unreadable_media_findings(review, model::unreadable_media(project, media.limits));
    return review;
}

}  // namespace ovrane::director
