/*
 * Gives recorded voices and composed music to the open project, and tells an agent which models
 * its computer can run and installs them. A tool handler reads its arguments, checks model and
 * voice names against the catalogue, has the engine make an audio file, points the project in the
 * session at that file, and then saves. The parts that record a narration or compose a track
 * change the session's project without saving, so their caller must save afterwards. Names are
 * checked before any folder is claimed, and the project is pointed at a file only once that file
 * is finished.
 */
#include "mcp/media_tools.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <unistd.h>

#include "ai/text.hpp"
#include "mcp/catalogue.hpp"
#include "mcp/description.hpp"
#include "mcp/ignored_arguments.hpp"
#include "mcp/item_arguments.hpp"
#include "mcp/option_lists.hpp"
#include "model/timing.hpp"
#include "platform/os_error.hpp"
#include "platform/temporaries.hpp"
#include "voice/catalogue.hpp"
#include "voice/device.hpp"
#include "voice/install.hpp"
#include "voice/media.hpp"
#include "voice/music.hpp"
#include "voice/music_file.hpp"
#include "voice/speech.hpp"

namespace ovrane::mcp {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The voice ends this long before the next item starts under wait pacing.
constexpr float kVoiceTail = 0.3f;

// For handlers whose answer is complete before the save: the answer goes out only when the save
// reports success, otherwise the save's error takes its place.
ToolOutcome saved_or(McpSession& session, json answer) {
    if (auto saved = save_project_file(session); !saved) return std::unexpected(saved.error());
    return answer;
}

// A session without a file yet gets a folder of its own for each clip or
// piece of music: named by item alone in one shared folder, the clips of
// two such projects would replace each other.
fs::path media_folder(const McpSession& session) {
    if (!session.path) return voice::claim_unsaved_media_dir();
    return voice::project_media_dir(fs::path(*session.path));
}

// Agent-given model and voice names reach file names and other programs'
// arguments only when the catalogue knows them.
std::expected<void, std::string> check_voice_choice(std::string_view model, std::string_view voice_name) {
    // Collected in the same pass that looks for the model, so that a refusal can list the valid
    // ids. Music models are left out of both the list and the match: a music model's id is refused
    // here as an unknown voice model.
    std::vector<std::string> ids;
    const voice::ModelInfo* row = nullptr;
    const auto catalogue = voice::model_catalogue();
    for (const voice::ModelInfo& info : catalogue) {
        if (!info.is_music) ids.push_back(info.id);
        if (info.id == model && !info.is_music) row = &info;
    }
    if (!row) return std::unexpected(fmt::format("Unknown voice model '{}'. Options: {}", model, fmt::join(ids, ", ")));
    // The computer's voice also speaks its own voice names, which it checks.
    if (model == "system" || voice_name.empty()) return {};
    // Reached only with a voice name that isn't empty and a model other than "system". The match
    // is exact, so a name in different case is refused with the list of options.
    const auto voices = voice::model_voices(model);
    if (std::ranges::find(voices, voice_name) == voices.end())
        return std::unexpected(
            fmt::format("Unknown voice '{}' for {}. Options: {}", voice_name, model, fmt::join(voices, ", ")));
    return {};
}

// The counterpart of check_voice_choice for music: only ids of music models pass, and the id of a
// voice model is refused as unknown.
std::expected<void, std::string> check_music_model(std::string_view model) {
    std::vector<std::string> ids;
    for (const voice::ModelInfo& info : voice::model_catalogue())
        if (info.is_music) ids.push_back(info.id);
    if (std::ranges::find(ids, model) == ids.end())
        return std::unexpected(fmt::format("Unknown music model '{}'. Options: {}", model, fmt::join(ids, ", ")));
    return {};
}

// A model that isn't there is installed with a tool, not in a window the
// agent can't open.
std::string model_failure(std::string_view model, std::string message) {
    // Asked after the failure and not before the attempt, so an installed model's own message gets
    // through unchanged and only a missing model turns it into advice to install.
    if (voice::is_model_installed(model)) return message;
    return fmt::format("The model {} isn't installed yet. Install it with install_model (id \"{}\"), then try again.",
                       model, model);
}

// The speech engines' own failures point at the editor's windows or say
// only that the voice failed; an agent is told what it can do instead.
std::string speech_failure(std::string_view model, std::string_view voice_name, std::string message) {
    // check_voice_choice lets any voice name through for "system", so a wrong one first shows up
    // as a failed recording. Looking the name up here turns that failure into a list of names that
    // work; when the name is known, the engine's message stands.
    if (model == "system") {
        const auto voices = voice::model_voices(model);
        if (std::ranges::find(voices, voice_name) == voices.end())
            return fmt::format("Unknown voice '{}' for system. Options: {}", voice_name, fmt::join(voices, ", "));
        return message;
    }
    return model_failure(model, std::move(message));
}

json device_json(const voice::DeviceReport& report) {
    // The report keeps its fields in order; agents get keys in byte order.
    const nlohmann::ordered_json ordered = voice::device_report_json(report);
    // Writing the text and parsing it again moves the report from the ordered type into plain
    // json, whose objects sort their keys.
    return json::parse(ordered.dump());
}

json check_device_row(const voice::ModelInfo& model, const voice::ModelRating& rating) {
    return json{
        {"commercial_use", model.commercial_use},
        {"fit", model_fit_word(rating.level)},
        {"id", model.id},
        {"installed", voice::is_model_installed(model.id)},
        {"license", model.licence},
        {"name", model.title},
        {"note", model.note},
        {"purpose", model.is_music ? "Music" : "Voice"},
        {"why", rating.reason},
    };
}

}  // namespace

// Answers the pause an item needs for its voice to finish with the tail to spare; a pause that is
// already long enough comes back unchanged. Drawing 2 s, pausing 1 s and speaking 4 s gives 4.3 >
// 3, so the pause becomes 2.3 s. The lower bound matters when the clip ends about when the drawing
// does: drawing 2.1 s, pausing 0.1 s and speaking 2 s would need only 0.2 s, and gets 0.3 s.
float pause_for_voice(float draw_secs, float pause_secs, float clip_secs) {
    if (clip_secs + kVoiceTail > draw_secs + pause_secs) return std::max(clip_secs + kVoiceTail - draw_secs, kVoiceTail);
    return pause_secs;
}

// Reduces a mood to characters that are plain in a file name: lowercase ASCII letters, digits,
// hyphens and underscores. Everything else is dropped and not replaced, so "Lo-Fi Beat!" becomes
// "lo-fibeat"; a mood with nothing left becomes "music".
std::string mood_file_word(std::string_view mood) {
    std::string word;
    for (char c : mood) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which the bytes of non-ASCII UTF-8 text can be where char is signed.
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '-' || lower == '_')
            word += lower;
    }
    return word.empty() ? std::string("music") : word;
}

fs::path private_base_path(const fs::path& folder, std::string_view stem) {
    // Voices end as WAV, and the clip's side files swap only that extension.
    return platform::staged_temporary(folder / (std::string(stem) + ".wav"));
}

// A rename swaps the finished file in as one step and replaces a file already at the target, so a
// reader finds the old clip or the new one, not half of one.
std::expected<void, std::string> move_into_place(const fs::path& made, const fs::path& target) {
    std::error_code ec;
    fs::rename(made, target, ec);
    if (ec) {
        fs::remove(made, ec);
        return std::unexpected(fmt::format("Couldn't save {}: {}", ai::path_text(target), ec.message()));
    }
    return {};
}

// Speaks the text, stores the clip in the project's media folder and replaces the item's
// narration, answering the clip's length in seconds. The item is touched only after the clip is in
// place, so every earlier return leaves it as it was. Saving is left to the caller.
std::expected<float, std::string> record_item_narration(McpSession& session, std::size_t index, std::string_view text,
                                                        std::string_view model, std::string_view voice_name) {
    auto& items = session.project.elements;
    if (index >= items.size()) return std::unexpected(fmt::format("No item at index {}.", index));
    if (auto known = check_voice_choice(model, voice_name); !known) return std::unexpected(known.error());
    // Refused in the voice's own words before anything is made for it, and
    // before a model that isn't installed is offered for it.
    if (auto refused = voice::unspeakable_reason(text)) return std::unexpected(std::move(*refused));
    std::error_code probe_error;
    // Must be asked before media_folder runs, since the clean-up below may only remove a folder
    // that wasn't there earlier. A session without a file counts as not having had one, because
    // its folder is claimed for this call.
    const bool folder_existed =
        session.path && fs::exists(voice::project_media_path(fs::path(*session.path)), probe_error);
    const fs::path folder = media_folder(session);
    // A narration that fails or is stopped leaves no folder it made for its clip.
    auto fail = [&](std::string error) -> std::expected<float, std::string> {
        std::error_code ignored;
        // Only an empty folder goes: if anything else has been put there meanwhile, or the folder
        // can't be read, it stays.
        if (!folder_existed && fs::is_empty(folder, ignored) && !ignored) fs::remove(folder, ignored);
        return std::unexpected(std::move(error));
    };
    const std::string stem = fmt::format("narration-{}", items[index].id);
    // What a narration killed half-way left in the folder goes first.
    platform::remove_stale_temporaries(folder);
    // Spoken under a name of this call's own and renamed into place, so two
    // sessions narrating one project never write into one file.
    auto clip = voice::speak_clip(model, voice_name, text, private_base_path(folder, stem));
    if (!clip) return fail(speech_failure(model, voice_name, clip.error()));
    // The extension comes from the clip the engine made, while the stem comes from the item's id,
    // so narrating an item again in the same folder and format replaces its earlier clip.
    const fs::path target = folder / (stem + clip->path.extension().string());
    if (auto moved = move_into_place(clip->path, target); !moved) return fail(moved.error());

    model::Element& item = items[index];
    // Read before the narration is replaced, so a new recording keeps the item's offset.
    // add_narration relies on this to pass on the offset it was given.
    const float offset = item.narration ? item.narration->offset : 0.0f;
    item.narration = model::Narration{std::string(text), std::string(model), std::string(voice_name),
                                      ai::path_text(target), clip->secs, offset};
    // Only wait pacing ties an item's length to its voice. The pause is lengthened where needed
    // and never shortened, so a shorter clip recorded later keeps the longer pause.
    if (session.project.voice_pacing == model::VoicePacing::Wait)
        item.pause_secs = pause_for_voice(item.draw_secs, item.pause_secs, clip->secs);
    return clip->secs;
}

// After a merge, deletes clips that belonged to items this session had changed but which were
// removed all the same. A clip goes only if the item didn't already have it in the earlier project
// and no merged item uses it.
void remove_dropped_clips(const model::Project& before, const model::CarryReport& report,
                          const model::Project& merged) {
    // A missing path and an empty one both count as no clip, so neither reaches the comparisons or
    // the removal below.
    auto clip_of = [](const model::Element& item) -> std::optional<std::string> {
        if (item.narration && item.narration->audio && !item.narration->audio->empty()) return item.narration->audio;
        return std::nullopt;
    };
    for (const model::RemovedWhileChanged& removed : report.removed_while_changed) {
        if (removed.changed_by != model::Writer::Mine) continue;
        const std::optional<std::string> clip = clip_of(removed.item);
        if (!clip) continue;
        // Compares paths, not contents: a clip that the item with this id already named before is
        // left alone, and only one that came with this session's own change is considered further.
        const auto was = std::ranges::find(before.elements, removed.item.id, &model::Element::id);
        if (was != before.elements.end() && clip_of(*was) == clip) continue;
        // Clips can be shared, because another item may name the same file; deleting it would
        // silence that item.
        if (std::ranges::any_of(merged.elements, [&](const model::Element& item) { return clip_of(item) == clip; }))
            continue;
        std::error_code ignored;
        fs::remove(*clip, ignored);
    }
}

// Probes the computer once and rates every model in the catalogue, voices and music alike, against
// that one report.
ToolOutcome check_device(McpSession&, const json&) {
    const voice::DeviceReport report = voice::probe_device();
    json models = json::array();
    for (const voice::ModelInfo& model : voice::model_catalogue())
        models.push_back(check_device_row(model, voice::rate_model(report, model)));
    return json{{"device", device_json(report)}, {"models", std::move(models)}};
}

ToolOutcome install_model(McpSession&, const json& arguments) {
    const auto id = get_string_argument(arguments, "id");
    if (!id) return std::unexpected(std::string("id is required"));
    std::vector<std::string> ids;
    for (const voice::ModelInfo& info : voice::model_catalogue()) ids.push_back(info.id);
    // The id must match a catalogue entry before it reaches the installer, and the refusal lists
    // voice and music models together.
    if (std::ranges::find(ids, *id) == ids.end())
        return std::unexpected(fmt::format("Unknown model '{}'. Options: {}", *id, fmt::join(ids, ", ")));
    if (auto installed = voice::install_ai_model(*id); !installed) return std::unexpected(installed.error());
    // Readiness is looked up again after the install instead of being taken from its success.
    return json{{"installed", *id}, {"ready", voice::is_model_installed(*id)}};
}

ToolOutcome add_narration(McpSession& session, const json& arguments) {
    auto& items = session.project.elements;
    const auto index = get_whole_argument(arguments, "index");
    if (!index) return std::unexpected(whole_argument_missing(arguments, "index"));
    const auto text = get_string_argument(arguments, "text");
    if (!text) return std::unexpected(std::string("text is required"));
    IgnoredArguments ignored;
    // The model is settled before the voice, because the default voice depends on which model
    // speaks.
    const std::string model = ignored.text(arguments, "model").value_or(voice::default_voice_model());
    const std::string voice_name = ignored.text(arguments, "voice").value_or(model_default_voice(model));

    // Written onto the item before recording, since record_item_narration carries over the offset
    // it finds there. An item without a narration gets an empty one to hold it. The range check in
    // this condition is needed because the index is refused only further down.
    if (const auto offset = ignored.number(arguments, "offset"); offset && *index < items.size()) {
        model::Element& item = items[*index];
        if (!item.narration) item.narration = model::Narration{};
        item.narration->offset = *offset;
    }
    if (*index >= items.size()) return std::unexpected(fmt::format("No item at index {}.", *index));
    const auto at = static_cast<std::size_t>(*index);
    json item = item_kind_json(items[at].kind);
    auto secs = record_item_narration(session, at, *text, model, voice_name);
    if (!secs) return std::unexpected(secs.error());
    if (auto saved = save_project_file(session); !saved) return std::unexpected(saved.error());

    // Both stay null when the schedule has no slot for this item. The schedule is worked out after
    // recording, because the new clip's length, and under wait pacing the longer pause, can move
    // the times.
    json plays_from = nullptr;
    json plays_until = nullptr;
    for (const model::NarrationSlot& slot : model::schedule_narration(items)) {
        if (slot.element_index != at) continue;
        plays_from = float_json(slot.start);
        plays_until = float_json(slot.start + slot.duration);
    }
    json answer{
        {"animation_secs", float_json(model::timeline_duration(session.project))},
        {"index", at},
        {"item", std::move(item)},
        {"model", model},
        {"plays_from", plays_from},
        {"plays_until", plays_until},
        {"secs", float_json(*secs)},
        {"total_secs", float_json(model::video_length(session.project))},
        {"voice", voice_name},
    };
    ignored.add_to(answer);
    return answer;
}

ToolOutcome remove_narration(McpSession& session, const json& arguments) {
    auto index = get_index_argument(arguments, session.project.elements.size());
    if (!index) return std::unexpected(index.error());
    json answer{{"index", *index}, {"item", item_kind_json(session.project.elements[*index].kind)}};
    // Clears only the item's narration, its offset included. The clip's file and a pause that was
    // lengthened for the voice stay as they are. The video's length is therefore read after this
    // line.
    session.project.elements[*index].narration.reset();
    if (auto saved = save_project_file(session); !saved) return std::unexpected(saved.error());
    answer["total_secs"] = float_json(model::video_length(session.project));
    return answer;
}

ToolOutcome make_music(McpSession& session, const json& arguments) {
    IgnoredArguments ignored;
    std::string mood = "Upbeat";
    if (const auto given = ignored.text(arguments, "mood")) {
        // A mood outside the list doesn't stop the call: the default mood is used and the answer
        // notes it. An unknown model, by contrast, is an error further down.
        const auto moods = music_mood_list().get<std::vector<std::string>>();
        if (std::ranges::find(moods, *given) != moods.end())
            mood = *given;
        else
            ignored.note("mood", *given, "give " + word_choices(moods));
    }
    const std::string model = ignored.text(arguments, "model").value_or("composer");
    const auto seconds = ignored.number(arguments, "seconds");
    // Written as a negated comparison so that a NaN, which compares false with everything, is
    // refused along with zero and negative lengths.
    if (seconds && !(*seconds > 0.0f)) return std::unexpected(std::string("seconds must be above 0"));
    if (auto known = check_music_model(model); !known) return std::unexpected(known.error());
    // Without a length the music lasts as long as the video will once its
    // items are on the new music's beat.
    const float length = seconds.value_or(voice::music_secs_for(session.project, voice::composer_tempo(model, mood)));
    const std::string prompt = ignored.text(arguments, "prompt").value_or("");

    auto composed = compose_project_music(session, model, mood, prompt, length);
    if (!composed) return std::unexpected(model_failure(model, composed.error()));
    // Read back from the project after composing, since that step stores the new track's tempo
    // there. Without a tempo the answer gives null and the items count as not on the beat,
    // whatever the project's beat setting says.
    const auto tempo = session.project.music_bpm;
    json answer{
        {"music", *composed},
        {"model", model},
        {"beats_per_minute", tempo ? float_json(*tempo) : json(nullptr)},
        {"on_the_beat", tempo.has_value() && session.project.beat_sync},
    };
    ignored.add_to(answer);
    return saved_or(session, answer);
}

// Composes a track into the session's media folder and makes it the project's music together with
// its tempo, answering the file's path. A failed composition returns before the project is
// touched; after a success the caller still has to save.
std::expected<std::string, std::string> compose_project_music(McpSession& session, std::string_view model,
                                                              std::string_view mood, std::string_view prompt,
                                                              float length) {
    // A long-running service makes many tracks of one mood, which other
    // projects may use: the process id is only where the numbers start.
    auto made = voice::compose_new_music(model, mood, prompt, length, media_folder(session), mood_file_word(mood),
                                         static_cast<std::uint64_t>(::getpid()));
    if (!made) return std::unexpected(made.error());
    model::set_music(session.project, ai::path_text(*made), voice::composer_tempo(model, mood));
    return ai::path_text(*made);
}

}  // namespace ovrane::mcp
