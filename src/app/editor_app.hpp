#pragma once
// The editor's one application object: the project with its history, the
// file it came from, background work and its result channels, the watch
// state, the status line and the small state of the panels and windows.
// It lives on the main thread; workers talk back only through channels.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/board_drag.hpp"
#include "app/records.hpp"
#include "fonts/font_tasks.hpp"
#include "gui/frame.hpp"
#include "model/item_ids.hpp"
#include "model/options.hpp"
#include "model/project.hpp"
#include "platform/channel.hpp"
#include "platform/process.hpp"
#include "platform/shared_file.hpp"
#include "render/board_view.hpp"
#include "scene/scene_textures.hpp"

namespace ovrane::app {

// What the command line hands to the editor.
struct StartOptions {
    std::optional<std::string> screenshot_path{};
    std::optional<std::string> project_path{};
    std::optional<std::string> shape_word{};
    std::optional<float> preview_at{};
    std::optional<std::uint32_t> quality{};
};

enum class ExportFormat : std::uint8_t { Mp4 = 0, Gif = 1, PngFrames = 2 };
enum class ServiceState : std::uint8_t { Unknown, Running, Stopped };

// The fonts window's data and on-demand font loading.
struct FontState {
    platform::Sender<fonts::FontResult> tx;
    platform::Receiver<fonts::FontResult> rx;
    std::vector<std::pair<std::string, std::string>> catalogue;
    std::vector<std::pair<std::string, std::string>> installed;
    std::string catalogue_status = "not loaded";
    bool catalogue_requested = false;
    std::set<std::string> downloading;
    std::map<std::string, std::filesystem::path> downloaded;
    std::map<std::string, std::string> errors;
    // The family whose download or loading failed last.
    std::optional<std::string> last_failed;
    // Families installed into the painting context since the last frame,
    // not yet entered into the process-wide registry.
    std::vector<std::string> pending_names;
};

// The audio preview's mix, made on a worker thread: the request it answers
// and the mixed file (none when the project has no sound).
struct PreviewMix {
    std::uint64_t generation = 0;
    float time = 0.0f;
    std::optional<std::filesystem::path> path;
};

struct WindowFlags {
    bool export_video = false;
    bool fonts = false;
    bool voice_music = false;
    bool connect = false;
    bool director = false;
    bool templates = false;
    bool picture_dialog = false;
};

// The board's painting kept between frames (everything but the selection's
// grips, which follow the pointer): what it was painted from, and its
// primitives, shown again while all of that stays the same.
struct KeptBoard {
    model::Project project;
    render::BoardView view;
    std::optional<std::size_t> selection;
    float pixels_per_point = 1.0f;
    paint::TextVersion text;
    std::size_t font_names = 0;
    std::uint64_t textures = 0;
    std::vector<paint::ClippedPrimitive> primitives;
    bool painted = false;
};

struct EditorApp {
    // Document and history.
    model::Project project;
    model::Project undo_snapshot;
    std::vector<model::Project> undo_stack;
    std::vector<model::Project> redo_stack;
    std::optional<std::size_t> selection;
    std::optional<std::filesystem::path> project_path;
    // The media folder of its own of a document that has no file yet,
    // claimed when its first clip or music is made; none until then and
    // once another document replaces it.
    std::optional<std::filesystem::path> unsaved_media;
    bool unsaved = false;
    // The document as its file holds it (or as it started, before any file):
    // undoing back to it clears the unsaved mark. None when that is not known
    // (recovered work).
    std::optional<model::Project> saved_version;
    std::optional<std::filesystem::file_time_type> file_mtime;
    // The version of the file the document was last read from or written
    // to, or that the user was last told about: a save that finds anything
    // else there does not write over it unseen.
    std::optional<platform::FileStamp> file_seen;
    double last_file_check = 0.0;
    // The file holds a version the document has not taken in, kept out by
    // unsaved edits the user was told about: once the document is clean
    // again (the edits undone), the file watch takes it over.
    bool file_ahead = false;
    // A save waiting for another program to finish writing its file.
    std::optional<WaitingSave> waiting_save;
    // The other program's version the last merging save carried the unsaved
    // edits over onto, until the document is replaced: a later save that
    // takes that program's changes out of the file again says so.
    std::optional<KeptChange> kept_change;

    // Background work.
    platform::Sender<DialogResult> dialog_tx;
    platform::Receiver<DialogResult> dialog_rx;
    platform::Sender<TaskResult> task_tx;
    platform::Receiver<TaskResult> task_rx;
    std::vector<TaskEntry> tasks;
    std::optional<ExportRun> export_run;
    std::uint32_t export_quality = 1080;
    ExportFormat export_format = ExportFormat::Mp4;
    bool ffmpeg_found = false;
    bool ffplay_found = false;
    std::optional<task::DeviceReport> device;
    std::string music_mood = "Upbeat";
    std::string music_model = "composer";
    std::string music_prompt;
    FontState font_state;

    // Files and recovery.
    bool autosave_enabled = false;
    double last_autosave = 0.0;
    std::vector<RecoveredAutosave> recovered;
    std::optional<platform::Child> preview_child;
    // The preview mix requests: the newest one wins, older answers are dropped.
    std::uint64_t preview_generation = 0;
    platform::Sender<PreviewMix> preview_tx;
    platform::Receiver<PreviewMix> preview_rx;
    std::optional<std::pair<std::filesystem::path, std::optional<model::Pair>>> queued_vector;

    // Watching and the board.
    bool watching = false;
    bool playing = false;
    float watch_time = 0.0f;
    std::optional<model::VideoShape> shape_override;
    std::optional<model::Project> watch_copy;
    // The cards of the shape watched, laid out in the background.
    std::optional<ShapeCards> shape_cards;
    scene::SceneTextures textures;
    model::Pair board_center{0.0f, 0.0f};
    float board_zoom = 1.0f;
    bool board_fitted = false;
    BoardDrag board_drag{};
    // The board's view of the latest editing frame (drops are placed with it).
    std::optional<render::BoardView> board_view;
    KeptBoard kept_board;

    // Status, screenshot, prompts and windows.
    std::optional<std::string> status;
    double status_time = 0.0;
    std::optional<std::string> screenshot_path;
    std::uint32_t frame_counter = 0;
    // Whether the board and the shot strip have been drawn with the project:
    // the first frame shows the window without them, so it appears at once
    // however many items the project holds, and the next one fills them in.
    bool board_filled = false;
    // A fingerprint of the project's words whose characters the interface's
    // font was last asked to carry.
    std::uint64_t glyphs_noted_for = 0;
    bool screenshot_requested = false;
    bool quit_allowed = false;
    // The process exit status the run ends with (a screenshot that could not
    // be saved fails the run).
    int exit_status = 0;
    std::optional<PendingAction> pending_prompt;
    // The project file PendingAction::OpenDropped opens.
    std::optional<std::filesystem::path> pending_open_path;
    WindowFlags windows;
    std::string template_id = "explain";
    std::map<std::string, std::string> template_fields;
    std::string drawing_category = "All";
    std::string drawing_search;
    // The Fonts window's search text (kept while the window is closed).
    std::string font_search;
    std::optional<model::VideoShape> template_shape;
    std::vector<model::VideoShape> export_shapes_chosen;
    std::optional<std::size_t> strip_drag;
    bool text_focus_request = false;
    // The field being typed into went with its item (another program removed
    // it): until the user clicks or presses Escape, the keys that typed into
    // it (space, backspace, delete) do nothing rather than start playback or
    // remove something else.
    bool typing_without_field = false;
    ServiceState service_state = ServiceState::Unknown;
    double service_probed_at = 0.0;
    // The service probe running on its own thread: whether a service answers.
    std::optional<platform::Receiver<bool>> service_probe;

    // The painting context of the window (textures, text measuring); worker
    // threads hold copies to ask for repaints.
    std::shared_ptr<paint::PaintContext> gui;
};

// The starter project "Big ideas" with its five items.
model::Project starter_project();

// Builds the application object for the window; never fails (a project that
// cannot be read leaves the starter project and a status line saying so).
std::unique_ptr<EditorApp> new_app(const StartOptions& options, gui::Ui& ui);

// Replaces the status line, stamped with the frame's input time.
void set_status(EditorApp& app, const gui::Ui& ui, std::string message);
// A status line stays until the next one replaces it. For its first
// seconds it is fresh (it was just said).
inline constexpr double STATUS_SECS = 5.0;
bool status_fresh(const EditorApp& app, double now);

inline constexpr const char* NOT_A_PROJECT = "That file isn't an Ovrane project.";

// The project a file holds, or NOT_A_PROJECT.
std::expected<model::Project, std::string> read_project_file(const std::filesystem::path& path);

// One version of a project file as read: its stamp, and its project when the
// bytes are one.
struct FileVersion {
    platform::FileStamp stamp{};
    std::optional<model::Project> project{};
    // Items the reader gave new ids because an item before them had theirs.
    std::vector<model::Renumbered> renumbered{};
};

// "a", "a and b", "a, b and c"; past three the rest are counted: "a, b, c
// and 2 more".
std::string listed(const std::vector<std::string>& parts);

// What a status says of items given ids of their own, each named by its
// place as the editor numbers items and by what it shows ("item 3 (text
// "Third") had the id of an item before it and now has one of its own");
// empty when there are none.
std::string renumbered_words(const std::vector<model::Renumbered>& renumbered, const model::Project& project);

// The file's version as it is now; nothing when there is no file at the path
// or it can't be read. With `known` (the version the editor last read or
// wrote), items whose ids the file repeats keep the ids they had in it.
std::optional<FileVersion> read_file_version(const std::filesystem::path& path,
                                             const model::Project* known = nullptr);

// The modification time a stamp holds, as the file system's clock gives it.
std::filesystem::file_time_type file_time_of(const platform::FileStamp& stamp);

}  // namespace ovrane::app
