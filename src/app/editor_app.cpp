/*
 * Builds the editor's application object and loads project files into it. Startup fills the object
 * with the starter project, the result channels and the tools and fonts found on the machine, and
 * then lets a project named in the options replace the starter. Loading reads a file's stamp and
 * bytes together, parses them, and only on success replaces the document along with its history,
 * selection and file state. Small helpers turn the outcome into words for the status line.
 */
#include "app/editor_app.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "app/autosave.hpp"
#include "app/history.hpp"
#include "export/prepare.hpp"
#include "fonts/font_files.hpp"
#include "foundation/unicode.hpp"
#include "gui/look.hpp"
#include "mcp/description.hpp"
#include "model/guarded_project.hpp"
#include "model/new_element.hpp"
#include "model/project_file.hpp"
#include "platform/fs.hpp"
#include "snippets/templates.hpp"

namespace ovrane::app {

namespace {

// Returns a reference into p.elements, which the next call may invalidate when the vector grows. A
// caller therefore has to finish with one item before adding another, as starter_project does with
// its rocket.
model::Element& add_item(model::Project& p, model::Kind kind, model::Pair pos, float scale,
                         std::optional<model::Rgb> fill) {
    model::Element e = model::new_element(p, std::move(kind), pos);
    e.scale = scale;
    e.fill = fill;
    p.elements.push_back(std::move(e));
    return p.elements.back();
}

// The families downloaded earlier: every .ttf or .otf file of the fonts
// folder with a stem, by stem.
std::map<std::string, std::filesystem::path> scan_downloaded_fonts() {
    std::map<std::string, std::filesystem::path> found;
    std::error_code ec;
    // With the error code given, a fonts folder that can't be opened yields no entries instead of
    // an exception, and the map stays empty.
    for (const auto& entry : std::filesystem::directory_iterator(fonts::fonts_dir(), ec)) {
        const std::filesystem::path& path = entry.path();
        const std::string ext = path.extension().string();
        const std::string stem = path.stem().string();
        // Two files with one stem, such as Abel.ttf and Abel.otf, share a key, and the one visited
        // later stays; the order of a directory listing is unspecified.
        if ((ext == ".ttf" || ext == ".otf") && !stem.empty()) found[foundation::utf8_lossy(stem)] = path;
    }
    return found;
}

}  // namespace

model::Project starter_project() {
    model::Project p = model::default_project();
    p.title = "Big ideas";
    add_item(p, model::TextKind{"Big ideas,\nsimply drawn", 64.0f, "Clean"}, {-420.0f, -250.0f}, 1.0f, std::nullopt);
    add_item(p, model::DrawingKind{"Light bulb"}, {380.0f, -220.0f}, 1.3f, model::Rgb{255, 205, 64});
    add_item(p, model::DrawingKind{"Arrow"}, {0.0f, 80.0f}, 0.9f, model::Rgb{90, 160, 230}).reveal =
        model::Reveal::FromLeft;
    model::Element& rocket = add_item(p, model::DrawingKind{"Rocket"}, {480.0f, 250.0f}, 1.2f, model::Rgb{235, 92, 80});
    rocket.reveal = model::Reveal::Pop;
    rocket.emphasis = model::Emphasis::Float;
    rocket.rotation = 15.0f;
    model::Element& last =
        add_item(p, model::TextKind{"Start small. Launch fast.", 44.0f, "Clean"}, {-380.0f, 260.0f}, 1.0f, std::nullopt);
    last.reveal = model::Reveal::Typewriter;
    last.emphasis = model::Emphasis::Underline;
    return p;
}

namespace {

// Bytes that aren't valid UTF-8 are refused before parsing. That and a parse failure give the same
// empty result, so callers can't tell them apart.
std::optional<model::ProjectRead> project_from_bytes(const std::filesystem::path& path, const std::string& bytes,
                                                    const model::Project* known = nullptr) {
    if (!foundation::is_valid_utf8(bytes)) return std::nullopt;
    auto read = model::project_from_file_text(path, bytes, known);
    if (!read) return std::nullopt;
    return std::move(*read);
}

}  // namespace

// Has three outcomes: nothing when the file can't be read, a stamp alone when its bytes aren't a
// project, and a stamp with the project otherwise. Callers must test the project as well as the
// result itself.
std::optional<FileVersion> read_file_version(const std::filesystem::path& path, const model::Project* known) {
    auto read = platform::read_stamped_file(path, model::kMaxProjectFileBytes);
    if (!read || !*read) return std::nullopt;
    auto project = project_from_bytes(path, (*read)->bytes, known);
    if (!project) return FileVersion{.stamp = (*read)->stamp};
    return FileVersion{.stamp = (*read)->stamp,
                       .project = std::move(project->project),
                       .renumbered = std::move(project->renumbered)};
}

std::string listed(const std::vector<std::string>& parts) {
    constexpr std::size_t SHOWN = 3;
    std::string out;
    const std::size_t named = parts.size() > SHOWN ? SHOWN : parts.size();
    for (std::size_t i = 0; i < named; ++i) {
        // The word "and" joins the last two parts only when all of them are named. With three
        // parts the separators are ", " and " and "; with five they are both ", ", because " and 2
        // more" follows.
        if (i > 0) out += i + 1 == named && parts.size() <= SHOWN ? " and " : ", ";
        out += parts[i];
    }
    if (parts.size() > SHOWN) out += fmt::format(" and {} more", parts.size() - SHOWN);
    return out;
}

// Looks each item up by its new id, so the project passed has to be the one the renumbering was
// reported for. An id that isn't found in it is left out of the sentence.
std::string renumbered_words(const std::vector<model::Renumbered>& renumbered, const model::Project& project) {
    std::vector<std::string> items;
    for (const model::Renumbered& item : renumbered) {
        const auto at = std::ranges::find(project.elements, item.now, &model::Element::id);
        if (at == project.elements.end()) continue;
        // The index counts from zero and the words from one: an element at index 2 is called 3.
        items.push_back(fmt::format("{} ({})", at - project.elements.begin() + 1, mcp::item_words(*at)));
    }
    if (items.empty()) return {};
    if (items.size() == 1)
        return fmt::format("item {} had the id of an item before it and now has one of its own", items[0]);
    return fmt::format("items {} had the ids of items before them and now have ids of their own", listed(items));
}

// Reads without a stamp and drops the renumbering report, for callers that need the project alone.
// An unreadable file and one that isn't a project end in the same message.
std::expected<model::Project, std::string> read_project_file(const std::filesystem::path& path) {
    auto text = platform::read_regular_file(path, model::kMaxProjectFileBytes);
    if (text)
        if (auto project = project_from_bytes(path, *text)) return std::move(project->project);
    return std::unexpected(std::string(NOT_A_PROJECT));
}

std::filesystem::file_time_type file_time_of(const platform::FileStamp& stamp) {
    // The stamp counts nanoseconds, and the system clock's tick may be coarser, which is why the
    // conversion needs an explicit cast; it cuts off whatever is finer than a tick.
    const std::chrono::system_clock::time_point at(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(stamp.mtime_ns)));
    return std::chrono::file_clock::from_sys(at);
}

// An empty optional means the file was not taken and the app is unchanged. An empty string means
// it opened with nothing to report, and any other text is a message about renumbered items for the
// status line.
std::optional<std::string> open_project_file(EditorApp& app, const std::filesystem::path& path) {
    auto version = read_file_version(path);
    if (!version || !version->project) return std::nullopt;
    app.project = std::move(*version->project);
    // The snapshot has to follow the new project, and both stacks are emptied, so that undo can't
    // lead back into the document that was replaced.
    app.undo_snapshot = model::clone_project(app.project);
    app.undo_stack.clear();
    app.redo_stack.clear();
    app.project_path = path;
    app.unsaved_media.reset();
    mark_saved(app);
    // The selection is an index into the old project's elements and would point at an unrelated
    // item, or past the end, in the new one.
    app.selection.reset();
    app.textures.pictures.clear();
    // The time and bytes of exactly the version shown, so that a change made
    // between the read and a later look is still seen as one.
    app.file_seen = version->stamp;
    app.file_mtime = file_time_of(version->stamp);
    app.file_ahead = false;
    app.waiting_save.reset();
    app.kept_change.reset();
    autosave_document_saved(app);
    // The words are looked up in app.project because version->project has been moved from by now;
    // the renumbering list is still intact.
    const std::string renumbered = renumbered_words(version->renumbered, app.project);
    if (renumbered.empty()) return std::string();
    return fmt::format("In {}, {}", foundation::utf8_lossy(path.filename().string()), renumbered);
}

void set_status(EditorApp& app, const gui::Ui& ui, std::string message) {
    app.status = std::move(message);
    app.status_time = ui.input.time;
}

// The limit itself is no longer fresh: a status set at 12.0 is fresh at 16.9 but not at 17.0.
bool status_fresh(const EditorApp& app, double now) { return app.status && now - app.status_time < STATUS_SECS; }

std::unique_ptr<EditorApp> new_app(const StartOptions& options, gui::Ui& ui) {
    gui::apply_light_look();
    auto app = std::make_unique<EditorApp>();
    app->gui = ui.paint;
    {
        auto [tx, rx] = platform::Channel<DialogResult>::unbounded();
        app->dialog_tx = std::move(tx);
        app->dialog_rx = std::move(rx);
    }
    {
        auto [tx, rx] = platform::Channel<TaskResult>::unbounded();
        app->task_tx = std::move(tx);
        app->task_rx = std::move(rx);
    }
    {
        auto [tx, rx] = platform::Channel<PreviewMix>::unbounded();
        app->preview_tx = std::move(tx);
        app->preview_rx = std::move(rx);
    }
    // The starter comes first so that there is a complete document even when the project named in
    // the options can't be opened.
    app->project = starter_project();
    app->ffmpeg_found = exporting::ffmpeg_available();
    app->undo_snapshot = model::clone_project(app->project);
    mark_saved(*app);
    app->ffplay_found = exporting::ffplay_available();
    {
        auto [tx, rx] = platform::Channel<fonts::FontResult>::unbounded();
        app->font_state.tx = std::move(tx);
        app->font_state.rx = std::move(rx);
    }
    app->font_state.downloaded = scan_downloaded_fonts();
    app->template_fields = snippets::template_example_fields(app->template_id).value_or(snippets::FieldMap{});
    // Depends on ffmpeg_found, which has to be set before this; without ffmpeg the choice starts
    // at GIF.
    app->export_format = app->ffmpeg_found ? ExportFormat::Mp4 : ExportFormat::Gif;
    if (options.quality) app->export_quality = *options.quality;
    app->screenshot_path = options.screenshot_path;
    // A non-finite preview time counts as absent.
    std::optional<float> preview_at;
    if (options.preview_at && std::isfinite(*options.preview_at)) preview_at = *options.preview_at;
    // Runs made for a screenshot or a fixed preview time neither autosave nor look for recoverable
    // work. A NaN preview time was dropped above, so it doesn't turn autosave off.
    app->autosave_enabled = !options.screenshot_path && !preview_at;
    if (app->autosave_enabled) app->recovered = recoverable_autosaves();
    if (options.project_path) {
        const auto opened = open_project_file(*app, *options.project_path);
        if (!opened)
            set_status(*app, ui, NOT_A_PROJECT);
        else if (!opened->empty())
            set_status(*app, ui, *opened);
    }
    // Index 1 is the second item, hence the size check. This has to come after the project is
    // opened, since opening clears the selection.
    if (options.screenshot_path && app->project.elements.size() > 1) app->selection = 1;
    if (preview_at) {
        app->watching = true;
        app->playing = false;
        app->watch_time = *preview_at;
        // The shape word has an effect only together with a usable preview time; without the word
        // there is no override.
        app->shape_override = options.shape_word ? model::parse_shape(*options.shape_word) : std::nullopt;
    }
    return app;
}

}  // namespace ovrane::app
