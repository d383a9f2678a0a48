/*
 * Handles each file dropped in a frame by sorting it by kind: pictures are imported at the board
 * point under the pointer, a music file becomes the project's music, and a project is opened.
 * Opening goes through the undo history first, so a document with unsaved work leads to a prompt
 * and the path waits in the app object until that is answered.
 */
#include "app/dropped_files.hpp"

#include "app/files.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "app/history.hpp"
#include "app/import.hpp"
#include "foundation/unicode.hpp"
#include "thorvg/vector_picture.hpp"

namespace ovrane::app {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 5> PICTURE_EXTENSIONS{"png", "jpg", "jpeg", "gif", "webp"};
constexpr std::array<std::string_view, 6> MUSIC_EXTENSIONS{"mp3", "wav", "ogg", "m4a", "flac", "aac"};
constexpr std::array<std::string_view, 3> PROJECT_EXTENSIONS{"json", "vellin", "strovel"};

bool one_of(std::string_view word, auto const& list) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

void open_dropped_project(EditorApp& app, gui::Ui& ui, const fs::path& path) {
    // Edits of this frame count as unsaved work too.
    commit_undo_step(app);
    if (app.unsaved) {
        // The unsaved-changes prompt asks first and then opens the file.
        app.pending_open_path = path;
        app.pending_prompt = PendingAction::OpenDropped;
        return;
    }
    open_project_document(app, ui, path);
}

}  // namespace

std::optional<model::Pair> drop_point(const render::BoardView& view, std::array<float, 2> pointer) {
    const paint::Rect& r = view.rect;
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (!(r.width() > 0.0f) || !(r.height() > 0.0f)) return std::nullopt;
    if (!std::isfinite(pointer[0]) || !std::isfinite(pointer[1])) return std::nullopt;
    if (pointer[0] < r.min.x || pointer[0] > r.max.x || pointer[1] < r.min.y || pointer[1] > r.max.y)
        return std::nullopt;
    const float s = view.pixel_scale();
    if (!std::isfinite(s) || !(s > 0.0f)) return std::nullopt;
    const paint::Pos2 c = r.center();
    // The rectangle's middle shows view.center, so the pointer's offset from it is scaled back to
    // board units. With the middle at (400, 300), a scale of 2 and a view center of (10, 20), a
    // pointer at (500, 300) gives (60, 20).
    const model::Pair point{view.center.x + (pointer[0] - c.x) / s, view.center.y + (pointer[1] - c.y) / s};
    if (!std::isfinite(point[0]) || !std::isfinite(point[1])) return std::nullopt;
    return point;
}

std::string dropped_extension(std::string_view path) {
    // Cutting at the last slash first keeps a dot in a folder name from counting: "a.b/song" has
    // no extension.
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name == "..") return {};
    return foundation::to_lower_full(name.substr(dot + 1));
}

void dropped_files_step(EditorApp& app, gui::Ui& ui) {
    for (const gui::DroppedFile& drop : ui.input.dropped) {
        if (drop.path.empty()) continue;
        const fs::path path(drop.path);
        std::optional<model::Pair> position;
        if (app.board_view && drop.pos) position = drop_point(*app.board_view, *drop.pos);
        const std::string ext = dropped_extension(drop.path);
        // The vector check looks at the path itself and runs before the music and project lists,
        // so a file it accepts is imported as a picture whatever its extension.
        if (one_of(ext, PICTURE_EXTENSIONS) || thorvg::is_vector_picture(path)) {
            import_picture_file(app, ui, path, position);
        } else if (one_of(ext, MUSIC_EXTENSIONS)) {
            app.project.music = foundation::utf8_lossy(drop.path);
            // The tempo belonged to the music being replaced, so it must not outlive it.
            app.project.music_bpm = std::nullopt;
            set_status(app, ui, "Music added");
        } else if (one_of(ext, PROJECT_EXTENSIONS)) {
            open_dropped_project(app, ui, path);
        } else {
            set_status(app, ui, "Drop a picture, a music file or an Ovrane project.");
        }
    }
}

}  // namespace ovrane::app
