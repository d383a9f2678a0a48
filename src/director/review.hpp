#pragma once
// The production review: reads a project the way a video editor would and
// answers a score from 0 to 100, the video's length, what works and what to
// fix. Plain computation on the project in memory; it never changes it.
#include "model/project.hpp"
#include "model/unreadable_media.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrane::director {

enum class Severity : std::uint8_t { High, Medium, Low };

// "high", "medium", "low".
std::string_view severity_word(Severity severity);
// The points a finding of this severity takes off the score: 25, 9, 4.
std::uint32_t severity_weight(Severity severity);

struct ReviewFinding {
    Severity severity = Severity::Low;
    std::optional<std::size_t> item;        // 0-based play-order index; none for the whole video
    std::string message;                    // names items by number: their index for agents, from 1 in the editor
    std::string fix;
    std::optional<std::string> suggestion;  // a replacement opening line
    bool operator==(const ReviewFinding&) const = default;
};

struct ProductionReview {
    std::uint32_t score = 0;
    float length_secs = 0.0f;  // the video's length (video_length)
    std::vector<std::string> strengths;
    std::vector<ReviewFinding> issues;
    bool operator==(const ProductionReview&) const = default;
};

// What the review is told about the project's files, measured by the caller
// (the review itself reads nothing but the project).
struct ReviewMedia {
    std::optional<float> music_secs;  // the music file's length, when it could be measured
    // Files above these are left out of the video, as unreadable ones are.
    model::MediaLimits limits{};
    bool operator==(const ReviewMedia&) const = default;
};

// Who reads the review's fixes: an agent, which changes the project through
// tools and fields and counts items from 0, or a person in the editor, who
// changes it through the editor's panels and counts items from 1.
enum class ReviewReader : std::uint8_t { Agent, Editor };

ProductionReview review_project(const model::Project& project, const ReviewMedia& media = {},
                                ReviewReader reader = ReviewReader::Agent);

// Appends one finding to the list.
void push_review_finding(std::vector<ReviewFinding>& issues, Severity severity, std::optional<std::size_t> item,
                         std::string message, std::string_view fix,
                         std::optional<std::string> suggestion = std::nullopt);

// The words a person reads for an entrance ("Draw by hand", "Fade in").
std::string_view reveal_label(model::Reveal reveal);

}  // namespace ovrane::director
