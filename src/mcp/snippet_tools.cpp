/*
 * Lists the ready-made snippets and templates and builds them into the session's project. Both
 * building tools check the name they are given, remember the item count as `first`, let the
 * snippets code add its items, and pass the tail from `first` on to apply_built_shots, which gives
 * it voices and saves. The template tool then compares lengths for the music and reviews the
 * result. Since `first` is what tells new items from old, nothing may insert or remove items
 * before it in between. Arguments that couldn't be used are gathered on the way and merged into
 * the finished answer.
 */
#include "mcp/snippet_tools.hpp"

#include <algorithm>
#include <string_view>
#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "director/media_findings.hpp"
#include "mcp/card_tools.hpp"
#include "mcp/description.hpp"
#include "mcp/director_tools.hpp"
#include "mcp/item_arguments.hpp"
#include "mcp/media_tools.hpp"
#include "mcp/music_fit.hpp"
#include "mcp/option_lists.hpp"
#include "model/options.hpp"
#include "model/timing.hpp"
#include "platform/stop_request.hpp"
#include "snippets/add_shot.hpp"
#include "snippets/snippet_table.hpp"
#include "snippets/templates.hpp"
#include "voice/catalogue.hpp"
#include "web/browser.hpp"
#include "web/card_size.hpp"

namespace ovrane::mcp {

namespace {

using nlohmann::json;

// Sent along with the template list, because the list itself can't show the order of calls: the
// shape before building, the checks after it.
constexpr std::string_view kTemplateTip =
    "Set the shape first (create_project or set_scene shape:'tall' for TikTok, Reels and Shorts). After building, "
    "run review_production, then render_frame to look and export_video.";

// `count` is the end of the range, not its length: first 3 and count 5 give [3, 4]. When both are
// equal the answer is an empty array rather than null.
json indices_from(std::size_t first, std::size_t count) {
    json indices = json::array();
    for (std::size_t i = first; i < count; ++i) indices.push_back(i);
    return indices;
}

bool is_card(const model::Element& item) { return std::holds_alternative<model::WebKind>(item.kind); }

}  // namespace

ToolOutcome list_snippets(McpSession&, const json&) {
    json list = json::array();
    for (const snippets::SnippetDef& snippet : snippets::SNIPPETS) list.push_back(snippet_list_entry(snippet));
    return json{{"snippets", std::move(list)}};
}

ToolOutcome list_templates(McpSession&, const json&) {
    json list = json::array();
    for (const snippets::TemplateDef& video_template : snippets::TEMPLATES)
        list.push_back(template_list_entry(video_template));
    return json{{"templates", std::move(list)}, {"tip", kTemplateTip}};
}

std::expected<std::vector<std::string>, std::string> apply_built_shots(McpSession& session, std::size_t first,
                                                                       bool record_voice) {
    auto& items = session.project.elements;
    const std::string model_id = voice::default_voice_model();
    const std::vector<std::string> voices = voice::model_voices(model_id);
    // The first listed voice is the default. The name stays empty when the model lists none, as
    // front() on an empty vector is undefined.
    const std::string voice_name = voices.empty() ? std::string() : voices.front();
    for (std::size_t i = first; i < items.size(); ++i) {
        // A line that already names a model keeps it and its voice. This runs with or without
        // recording, so scripts that are only saved still carry a voice.
        if (items[i].narration && items[i].narration->model.empty()) {
            items[i].narration->model = model_id;
            items[i].narration->voice = voice_name;
        }
    }

    std::vector<std::string> notes;
    if (record_voice) {
        for (std::size_t i = first; i < items.size(); ++i) {
            // Items without a script have nothing to record, and those that already have audio
            // keep it.
            if (!items[i].narration || items[i].narration->audio) continue;
            // A copy, because the recording is handed the whole session: a reference into the
            // narration could change or dangle while it is in use.
            const std::string line = items[i].narration->text;
            auto recorded = record_item_narration(session, i, line, model_id, voice_name);
            // Stopped midway, the call ends without saving what it built.
            if (!recorded && platform::stop_requested()) return std::unexpected(recorded.error());
            // Any other failure costs this item alone its voice-over, and the loop goes on with
            // the next. The number in the note is the item's index in the whole project.
            if (!recorded)
                notes.push_back(fmt::format("Voice-over for item {} skipped: {}", i, recorded.error()));
        }
    } else {
        notes.push_back(
            "Each beat has a voice-over script. Call again with voice:true, or add_narration per item, to record it.");
    }

    // The search starts at `first`, so a card that was in the project before raises no note. The
    // browser is looked for only once a card is found, and one note covers however many there are.
    const auto card = std::find_if(items.begin() + static_cast<std::ptrdiff_t>(first), items.end(), is_card);
    if (card != items.end() && !web::find_browser())
        notes.push_back(
            "Some beats are cards: the card engine is fetched the first time you render or export (about 110 MB, "
            "once), or call install_card_engine now.");

    // Saving comes after the voices and recordings so that one save covers them all. If it fails,
    // its error is answered in place of the notes.
    if (auto saved = save_project_file(session); !saved) return std::unexpected(saved.error());
    return notes;
}

ToolOutcome add_snippet(McpSession& session, const json& arguments) {
    const auto id = get_string_argument(arguments, "snippet");
    if (!id) return std::unexpected(std::string("snippet is required. Call list_snippets to see them."));
    const snippets::SnippetDef* snippet = snippets::find_snippet(*id);
    if (!snippet)
        return std::unexpected(
            fmt::format("No snippet called '{}'. Options: {}", *id, fmt::join(snippet_words(), ", ")));

    // Collects what can't be used, so that it is reported beside the result instead of failing the
    // call. Without a usable `voice` nothing is recorded.
    IgnoredArguments ignored;
    const bool record_voice = ignored.flag(arguments, "voice").value_or(false);
    note_fields_not_object(arguments, ignored);
    const snippets::FieldMap fields = fields_from_arguments(arguments, snippet->fields);
    // Has to be read before the build. With 4 items in the project and a snippet that adds one,
    // `first` is 4 and the answer's items are [4].
    const std::size_t first = session.project.elements.size();
    auto built = snippets::add_snippet_shot(session.project, *id, fields, item_measurer(), web::rendered_card_sizer());
    if (!built) return std::unexpected(built.error());

    json notes = json::array();
    // Fields that build nothing leave the project and its file as they were.
    if (std::holds_alternative<snippets::AddedShot>(*built)) {
        auto applied = apply_built_shots(session, first, record_voice);
        if (!applied) return std::unexpected(applied.error());
        notes = *applied;
    }
    // The indices come from the item count as it is now, so a build that added nothing answers an
    // empty list without a case of its own.
    json answer{{"items", indices_from(first, session.project.elements.size())},
                {"notes", std::move(notes)},
                {"total_secs", float_json(model::video_length(session.project))}};
    ignored.add_to(answer);
    return answer;
}

ToolOutcome create_from_template(McpSession& session, const json& arguments) {
    const auto id = get_string_argument(arguments, "template");
    if (!id) return std::unexpected(std::string("template is required. Call list_templates to see them."));
    const snippets::TemplateDef* video_template = snippets::find_template(*id);
    if (!video_template) {
        std::vector<std::string_view> ids;
        for (const snippets::TemplateDef& row : snippets::TEMPLATES) ids.push_back(row.id);
        return std::unexpected(fmt::format("No template called '{}'. Options: {}", *id, fmt::join(ids, ", ")));
    }

    IgnoredArguments ignored;
    const bool record_voice = ignored.flag(arguments, "voice").value_or(false);
    note_fields_not_object(arguments, ignored);
    const snippets::FieldMap fields = fields_from_arguments(arguments, video_template->fields);
    const std::size_t first = session.project.elements.size();
    // A copy of the whole project, as the item count alone couldn't bring back a changed title or
    // look. It also holds the earlier length that decides below whether the music is fitted again.
    const model::Project before = session.project;
    auto beats = snippets::build_from_template(session.project, *id, fields, item_measurer(),
                                                 web::rendered_card_sizer());
    if (!beats) return std::unexpected(beats.error());

    json notes = json::array();
    if (session.project.elements.size() == first) {
        // Fields that build nothing leave the project and its file as they were,
        // title and look included.
        session.project = before;
    } else {
        auto applied = apply_built_shots(session, first, record_voice);
        if (!applied) return std::unexpected(applied.error());
        notes = *applied;
    }

    // The review listens to the music as the finished tool leaves it.
    if (model::video_length(session.project) != model::video_length(before)) fit_music_to_video(session);
    // Runs even when nothing was built, and then reviews the project as it was restored.
    const director::ProductionReview review =
        director::review_project_and_media(session.project, session_review_media(session));
    json answer{{"beats", *beats},
                {"items", indices_from(first, session.project.elements.size())},
                {"total_secs", float_json(model::video_length(session.project))},
                {"shape", model::agent_word(session.project.shape)},
                {"score", review.score},
                {"issues", findings_json(review.issues)},
                {"notes", std::move(notes)}};
    ignored.add_to(answer);
    return answer;
}

}  // namespace ovrane::mcp
