#include "mcp/director_tools.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "director/media_findings.hpp"
#include "director/preset.hpp"
#include "mcp/description.hpp"
#include "mcp/ignored_arguments.hpp"
#include "mcp/item_arguments.hpp"
#include "mcp/media_tools.hpp"
#include "mcp/music_fit.hpp"
#include "model/timing.hpp"
#include "reframe/text_fit.hpp"
#include "voice/music.hpp"
#include "voice/music_file.hpp"

namespace ovrane::mcp {

namespace {

using nlohmann::json;

// Music sits lower under a voice than on its own.
constexpr float kMusicUnderVoice = 0.35f;
constexpr float kMusicAlone = 0.6f;

}  // namespace

json finding_json(const director::ReviewFinding& finding) {
    json entry{
        {"fix", finding.fix},
        {"item", finding.item ? json(*finding.item) : json(nullptr)},
        {"message", finding.message},
        {"severity", director::severity_word(finding.severity)},
    };
    if (finding.suggestion) entry["suggestion"] = *finding.suggestion;
    return entry;
}

json findings_json(const std::vector<director::ReviewFinding>& findings) {
    json list = json::array();
    for (const director::ReviewFinding& finding : findings) list.push_back(finding_json(finding));
    return list;
}

json review_json(const director::ProductionReview& review) {
    return json{
        {"issues", findings_json(review.issues)},
        {"length_secs", float_json(review.length_secs)},
        {"score", review.score},
        {"strengths", review.strengths},
    };
}

ToolOutcome review_production(McpSession& session, const json&) {
    return review_json(director::review_project_and_media(session.project, session_review_media(session)));
}

ToolOutcome auto_direct(McpSession& session, const json& arguments) {
    IgnoredArguments ignored;
    const bool bold = ignored.word(arguments, "style", {"subtle", "bold"}) == "bold";
    model::Project& project = session.project;
    const float length_before = model::video_length(project);
    std::vector<std::string> changes = director::apply_cinematic_preset(
        project, bold ? director::CinematicPreset::Bold : director::CinematicPreset::Subtle);
    // Texts too long to read in the shape (the board an agent built before
    // fitting, or captions turned on) are wrapped where they stand.
    const model::ElementSizeFn measure = item_measurer();
    for (std::size_t i = 0; i < project.elements.size(); ++i) reframe::fit_text_to_shape(project, i, measure, true);

    if (!project.music) {
        const bool voiced = !model::schedule_narration(project.elements).empty();
        const std::string mood = voiced ? "Calm" : bold ? "Upbeat" : "Corporate";
        // As long as the video will be once its items are on the music's beat.
        const float length = voice::music_secs_for(project, voice::composer_tempo("composer", mood));
        // Music is a finishing touch: when the composer fails, the pass still counts.
        if (compose_project_music(session, "composer", mood, "", length)) {
            project.music_volume = voiced ? kMusicUnderVoice : kMusicAlone;
            changes.push_back(fmt::format("Added {} background music from the built-in composer.", mood));
        }
    }
    // Music composed before this pass is made again to the new length before
    // the review listens to it.
    if (model::video_length(project) != length_before) fit_music_to_video(session);
    if (auto saved = save_project_file(session); !saved) return std::unexpected(saved.error());

    const director::ProductionReview review = director::review_project_and_media(project, session_review_media(session));
    json answer{
        {"changes", changes},
        {"remaining_issues", findings_json(review.issues)},
        {"score", review.score},
    };
    ignored.add_to(answer);
    return answer;
}

}  // namespace ovrane::mcp
