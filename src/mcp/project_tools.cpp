/*
 * Creates, opens, saves, describes and edits the project held in the session. save_project_file is
 * given just the session, so create_project and save_project put the new values there first and
 * restore the old ones when the write fails. set_scene passes its arguments to apply_scene, which
 * changes the session's project setting by setting, and then saves the result. In both
 * create_project and set_scene, an IgnoredArguments gathers what couldn't be used and adds it to
 * the answer, while an error ends the call.
 */
#include "mcp/project_tools.hpp"

#include <algorithm>
#include <filesystem>
#include <ranges>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "export/ffmpeg.hpp"
#include "export/file_guard.hpp"
#include "export/stills.hpp"
#include "mcp/agent_paths.hpp"
#include "mcp/description.hpp"
#include "mcp/ignored_arguments.hpp"
#include "mcp/item_arguments.hpp"
#include "model/guarded_project.hpp"
#include "model/new_element.hpp"
#include "model/timing.hpp"
#include "platform/guarded_file.hpp"
#include "render/hand_gallery.hpp"
#include "scene/picture_size.hpp"
#include "thorvg/engine.hpp"
#include "thorvg/install.hpp"

namespace ovrane::mcp {

using nlohmann::json;

namespace {

// Shared by create_project and apply_scene. It is formatted through fmt::runtime, so nothing
// checks at compile time that its single {} matches the one word passed.
constexpr std::string_view kUnknownShape = "Unknown shape '{}'. Use wide, tall or square.";

// A voice-over pause longer than this is tightened to kTightPause.
constexpr float kLongVoicePause = 0.8f;
constexpr float kTightPause = 0.6f;
// Where the pen tip sits on a hand photo when the agent doesn't say.
constexpr float kDefaultPhotoTip = 0.08f;

using Applied = std::expected<void, std::string>;

template <class E>
std::string word_options() {
    const auto words = std::views::iota(std::size_t{0}, model::variant_count<E>()) |
                       std::views::transform([](std::size_t i) { return model::agent_word(static_cast<E>(i)); });
    return fmt::format("{}", fmt::join(words, ", "));
}

// Every agent word of the setting as "a, b or c", for messages that say
// what is accepted.
template <class E>
std::string word_alternatives() {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < model::variant_count<E>(); ++i)
        words.emplace_back(model::agent_word(static_cast<E>(i)));
    return word_choices(words);
}

// One option row of the scene: the word, when given as a text, must be one
// of the setting's agent words.
template <class E>
Applied apply_word(const json& arguments, std::string_view key, std::optional<E> (*parse)(std::string_view), E& field,
                   IgnoredArguments& ignored) {
    // No word leaves the field as it is and counts as success; an unknown word is an error that
    // names the accepted ones, with the field untouched.
    const auto word = ignored.text(arguments, key);
    if (!word) return {};
    const auto value = parse(*word);
    if (!value) return std::unexpected(fmt::format("Unknown {} '{}'. Options: {}", key, *word, word_options<E>()));
    field = *value;
    return {};
}

void apply_flag(const json& arguments, std::string_view key, bool& field, IgnoredArguments& ignored) {
    if (const auto flag = ignored.flag(arguments, key)) field = *flag;
}

// A number outside the range is pulled to its nearer end instead of refused: a hand_size of 5
// becomes 3.0, a music_volume of -1 becomes 0.0.
void apply_clamped(const json& arguments, std::string_view key, float low, float high, float& field,
                   IgnoredArguments& ignored) {
    if (const auto number = ignored.number(arguments, key)) field = std::clamp(*number, low, high);
}

// Moves the items that have the board's ink colour to the ink of the new background; an item in
// another colour keeps it. The match is by colour alone, so an item given that same colour on
// purpose changes with the rest.
void apply_background(model::Project& project, model::Rgb background) {
    // Taken before the background changes, because the ink is worked out from the project's
    // current background.
    const model::Rgb old_ink = model::ink_color_for_background(project);
    project.background = background;
    const model::Rgb new_ink = model::ink_color_for_background(project);
    for (model::Element& element : project.elements)
        if (element.color == old_ink) element.color = new_ink;
}

// Picks a gallery hand by id and switches the look to it. The id is checked first, so an unknown
// one changes nothing.
Applied apply_hand_asset(const json& arguments, model::Project& project, IgnoredArguments& ignored) {
    const auto id = ignored.text(arguments, "hand_asset");
    if (!id) return {};
    const render::HandAsset* asset = render::find_hand_asset(*id);
    if (!asset) {
        const auto ids = render::HAND_GALLERY | std::views::transform(&render::HandAsset::id);
        return std::unexpected(fmt::format("Unknown hand '{}'. Options: {}", *id, fmt::join(ids, ", ")));
    }
    project.hand_asset = std::string(asset->id);
    project.hand_look = model::HandLook::Asset;
    // Hands drawn from SVG need the vector engine; a failed install only
    // means the hand is drawn plainly, so it doesn't fail the call.
    if (asset->png.empty() && !thorvg::thorvg_available()) (void)thorvg::thorvg_install();
    return {};
}

// Why the file can't be the project's music: not a regular file of a music
// file's size, or nothing in it ffmpeg can play as sound.
std::optional<std::string> music_file_refused(const std::string& path) {
    // The plain file check comes first, so ffmpeg is asked only about a file that passed it.
    if (auto reason = platform::unreadable_reason(path, platform::FileUse::Music))
        return fmt::format("Can't read the music file \"{}\": {}.", path, *reason);
    if (!exporting::holds_sound(path))
        return fmt::format("The music file \"{}\" holds no sound that can be played; give a WAV, MP3, M4A, OGG or "
                           "FLAC file.",
                           path);
    return std::nullopt;
}

// Puts a photo in place of the drawn hand, or takes it away. The new photo is built in a local and
// moved into the project after the file and picture checks, so a refused one leaves the former
// photo and look as they were.
Applied apply_hand_photo(const McpSession& session, const json& arguments, model::Project& project,
                         IgnoredArguments& ignored) {
    // The const operator[] below must not be used on a missing key, so this test has to come
    // first.
    if (!arguments.is_object() || !arguments.contains("hand_photo")) return {};
    const json& photo = arguments["hand_photo"];
    // null, or an object without a path, goes back to the drawn hand.
    if (!photo.is_null() && !photo.is_object()) {
        ignored.note("hand_photo", photo, "give {path, tip: [x, y], scale}, or null for the drawn hand");
        return {};
    }
    if (!photo.is_object() || !photo.contains("path")) {
        project.hand_photo.reset();
        return {};
    }
    IgnoredArguments inside;
    // Hands the inner notes over in its destructor, so every return from here on passes them on,
    // errors included. `notes` is declared after `inside` and so is destroyed first, while
    // `inside` still exists.
    struct Notes {
        IgnoredArguments& ignored;
        IgnoredArguments& inside;
        ~Notes() { ignored.add_inside("hand_photo", inside); }
    } notes{ignored, inside};
    const auto path = inside.text(photo, "path");
    if (!path) return {};
    model::HandPhoto hand{agent_input_path(session, *path), {kDefaultPhotoTip, kDefaultPhotoTip}, 1.0f};
    // A photo that can't be drawn would only be swapped for the drawn hand
    // in every export.
    if (auto reason = platform::unreadable_reason(hand.path, platform::FileUse::HandPhoto))
        return std::unexpected(fmt::format("Can't read the hand photo \"{}\": {}.", hand.path, *reason));
    if (auto size = scene::picture_pixel_size(hand.path); !size)
        return std::unexpected(fmt::format("The hand photo \"{}\" isn't a picture that can be read: {}.", hand.path,
                                           size.error()));
    // A tip of another form is noted and the default of 0.08 by 0.08 stays; on a picture 1000
    // pixels wide that is 80 pixels along the width.
    if (const auto it = photo.find("tip"); it != photo.end()) {
        if (it->is_array() && it->size() == 2)
            hand.tip = read_tip_pair((*it)[0], (*it)[1]);
        else
            inside.note("tip", *it, "give [x, y], the fractions of the picture where the pen tip is");
    }
    if (const auto scale = inside.number(photo, "scale")) hand.scale = *scale;
    project.hand_photo = std::move(hand);
    project.hand_look = model::HandLook::Photo;
    return {};
}

// Answers how many items it changed. An item needs a recorded voice and a pause above the limit:
// 1.2 s becomes 0.6 s, while 0.7 s and exactly 0.8 s stay.
std::size_t tighten_voice_pauses(model::Project& project) {
    std::size_t changed = 0;
    for (model::Element& element : project.elements) {
        if (element.narration && element.narration->audio && element.pause_secs > kLongVoicePause) {
            element.pause_secs = kTightPause;
            ++changed;
        }
    }
    return changed;
}

// The scene settings in their fixed order; the first invalid word stops the
// reading and the settings before it stay applied. Paths are taken from the
// session's folder.
std::expected<std::size_t, std::string> apply_scene(McpSession& session, const json& arguments,
                                                    IgnoredArguments& ignored) {
    model::Project& project = session.project;
    if (const auto title = ignored.text(arguments, "title")) project.title = *title;
    if (const auto color = ignored.color(arguments, "background", kGiveBackground)) apply_background(project, *color);
    if (const auto hand = ignored.text(arguments, "hand")) {
        const auto pen = model::parse_pen(*hand);
        if (!pen) return std::unexpected("hand must be " + word_alternatives<model::Pen>());
        project.hand = *pen;
    }
    if (const auto music = ignored.text(arguments, "music")) {
        // Stays empty for an empty text, which takes the music off the project.
        std::optional<std::string> path;
        if (!music->empty()) {
            path = agent_input_path(session, *music);
            // Music that isn't there, or isn't sound, would only be left out
            // of every export (or hold it up, for a pipe).
            if (auto refused = music_file_refused(*path)) return std::unexpected(std::move(*refused));
        }
        project.music = std::move(path);
        // The tempo belonged to the music that was there and says nothing about the new file.
        project.music_bpm.reset();
    }
    apply_clamped(arguments, "music_volume", 0.0f, 1.0f, project.music_volume, ignored);
    apply_flag(arguments, "zoom_out_at_end", project.zoom_out_at_end, ignored);
    if (const auto hold = ignored.number(arguments, "end_hold_secs")) project.end_hold_secs = std::max(*hold, 0.0f);
    apply_flag(arguments, "click_to_advance", project.click_to_advance, ignored);
    if (const auto word = ignored.text(arguments, "shape")) {
        const auto shape = model::parse_shape(*word);
        if (!shape) return std::unexpected(fmt::format(fmt::runtime(kUnknownShape), *word));
        // Assigns through the reference, so the session's whole project is replaced by the
        // reshaped one, which is made from the settings applied so far.
        project = exporting::project_for_shape(project, *shape);
    }
    if (auto applied = apply_word(arguments, "voice_pacing", model::parse_voice_pacing, project.voice_pacing, ignored); !applied)
        return std::unexpected(applied.error());
    // Comes before hand_look because a gallery hand sets the look to Asset: when a hand_look such
    // as "classic" is given too, the later word wins. hand_photo comes after both, and a photo it
    // accepts sets the look to Photo.
    if (auto applied = apply_hand_asset(arguments, project, ignored); !applied) return std::unexpected(applied.error());
    apply_clamped(arguments, "hand_size", 0.3f, 3.0f, project.hand_size, ignored);
    if (auto applied = apply_word(arguments, "camera_style", model::parse_camera_style, project.camera_style, ignored); !applied)
        return std::unexpected(applied.error());
    if (auto applied = apply_word(arguments, "motion", model::parse_motion, project.motion, ignored); !applied)
        return std::unexpected(applied.error());
    if (auto applied = apply_word(arguments, "caption_style", model::parse_caption_style, project.caption_style, ignored);
        !applied)
        return std::unexpected(applied.error());
    if (const auto sync = ignored.flag(arguments, "beat_sync")) {
        project.beat_sync = *sync;
        // Runs whenever the flag is given, on or off, and after the new value is stored, since it
        // gets only the project.
        model::snap_to_beats(project);
    }
    apply_flag(arguments, "punch_in", project.punch_in, ignored);
    if (auto applied = apply_word(arguments, "hand_look", model::parse_hand_look, project.hand_look, ignored); !applied)
        return std::unexpected(applied.error());
    if (auto applied = apply_word(arguments, "sleeve", model::parse_sleeve, project.sleeve, ignored); !applied)
        return std::unexpected(applied.error());
    if (auto applied = apply_word(arguments, "texture", model::parse_board_texture, project.texture, ignored); !applied)
        return std::unexpected(applied.error());
    apply_flag(arguments, "camera_drift", project.camera_drift, ignored);
    apply_flag(arguments, "captions", project.captions, ignored);
    apply_flag(arguments, "sfx", project.sfx, ignored);
    apply_clamped(arguments, "sfx_volume", 0.0f, 1.0f, project.sfx_volume, ignored);
    apply_flag(arguments, "left_handed", project.left_handed, ignored);
    apply_flag(arguments, "hand_shadow", project.hand_shadow, ignored);
    apply_flag(arguments, "vignette", project.vignette, ignored);
    if (auto applied = apply_hand_photo(session, arguments, project, ignored); !applied) return std::unexpected(applied.error());
    std::size_t tightened = 0;
    if (ignored.flag(arguments, "tighten_voice_pauses").value_or(false)) tightened = tighten_voice_pauses(project);
    return tightened;
}

}  // namespace

// Checks the path and the words first, then that nothing is at the path, and writes to the disk
// last, so a call refused by those checks makes neither folder nor file.
ToolOutcome create_project(McpSession& session, const json& arguments) {
    const auto given = get_path_argument(arguments);
    if (!given) return std::unexpected(given.error());
    std::filesystem::path path(*given);
    // A device, pipe or folder named as given is refused as it is, not taken
    // as the stem of a new name beside it (/dev/zero.strovel).
    if (auto not_a_file = platform::not_a_file_at(path))
        return std::unexpected(
            fmt::format("Can't create a project at {}: {}; choose a file name.", path.string(), *not_a_file));
    // An ending the agent gave is kept: "talk" becomes "talk.strovel", while "talk.v2" already
    // counts as having one.
    if (!path.has_extension()) path += ".strovel";

    model::Project project = model::default_project();
    IgnoredArguments ignored;
    project.title = ignored.text(arguments, "title").value_or("");
    if (const auto color = ignored.color(arguments, "background", kGiveBackground)) project.background = *color;
    if (const auto hand = ignored.text(arguments, "hand")) {
        // Here an unknown pen is noted and the default stays, while apply_scene refuses it; an
        // unknown shape fails in both.
        if (const auto pen = model::parse_pen(*hand))
            project.hand = *pen;
        else
            ignored.note("hand", *hand, "give " + word_alternatives<model::Pen>());
    }
    if (const auto word = ignored.text(arguments, "shape")) {
        const auto shape = model::parse_shape(*word);
        if (!shape) return std::unexpected(fmt::format(fmt::runtime(kUnknownShape), *word));
        project.shape = *shape;
    }

    // Whatever is at the path is someone's work: a project is opened, never
    // started again over itself, and any other file is left alone.
    if (std::error_code ec; std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        // A link counts as taken even when its target is gone, because symlink_status looks at the
        // link itself. Reading the file here only chooses between the two messages; the call fails
        // either way.
        if (model::read_project_file(path))
            return std::unexpected(fmt::format(
                "There is already a project at {}. Open it with open_project, or choose another name.", path.string()));
        return std::unexpected(
            fmt::format("{} already exists and isn't an Ovrane project; choose another name.", path.string()));
    }

    // A folder that can't be made shows up as the save's failure.
    std::error_code unmade;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), unmade);
    // The session takes the new project only once it is on disk.
    model::Project former_project = std::exchange(session.project, std::move(project));
    // Both the project and the path must be in the session before the save, which is given nothing
    // else; the former values are kept to put back if it fails.
    std::optional<std::string> former_path = std::exchange(session.path, path.string());
    if (auto saved = save_project_file(session); !saved) {
        session.project = std::move(former_project);
        session.path = std::move(former_path);
        return std::unexpected(saved.error());
    }
    json answer{{"created", *session.path}};
    ignored.add_to(answer);
    return answer;
}

// Reads the file before touching the session, so a failed read leaves the former project open. The
// summary comes last because it describes the session's new contents.
ToolOutcome open_project(McpSession& session, const json& arguments) {
    const auto path = get_path_argument(arguments);
    if (!path) return std::unexpected(path.error());
    auto loaded = model::read_project_file(*path);
    if (!loaded) return std::unexpected(loaded.error());
    session.project = std::move(loaded->project);
    session.renumbered = std::move(loaded->renumbered);
    session.path = *path;
    return summarize_project(session);
}

// Saves in place when no path is given or the path names the session's own file. Any other path
// must first pass project_save_refused, and after a successful save the session belongs to the new
// file.
ToolOutcome save_project(McpSession& session, const json& arguments) {
    if (const auto path = get_string_argument(arguments, "path"); path && !names_session_file(session, *path)) {
        const bool replace_other = get_flag_argument(arguments, "overwrite").value_or(false);
        if (auto refused = exporting::project_save_refused(*path, session.project, replace_other))
            return std::unexpected(std::move(*refused));
        // The session moves to the new file only once the project is there.
        std::optional<std::string> former = std::exchange(session.path, *path);
        if (auto saved = save_project_file(session); !saved) {
            session.path = std::move(former);
            return std::unexpected(saved.error());
        }
        return json{{"saved", *session.path}};
    }
    if (auto saved = save_project_file(session); !saved) return std::unexpected(saved.error());
    return json{{"saved", session.path.value_or("")}};
}

ToolOutcome get_project(McpSession& session, const json&) { return summarize_project(session); }

// Applies, saves, then answers the summary. An error from apply_scene returns before the save, so
// the settings applied up to then are in the session but not written by this call.
ToolOutcome set_scene(McpSession& session, const json& arguments) {
    IgnoredArguments ignored;
    const auto tightened = apply_scene(session, arguments, ignored);
    if (!tightened) return std::unexpected(tightened.error());
    if (auto saved = save_project_file(session); !saved) return std::unexpected(saved.error());
    json description = summarize_project(session);
    description["tightened_voice_pauses"] = *tightened;
    ignored.add_to(description);
    return description;
}

}  // namespace ovrane::mcp
