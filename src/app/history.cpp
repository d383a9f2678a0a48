#include "app/history.hpp"

#include <cmath>

#include <fmt/format.h>

#include "foundation/unicode.hpp"
#include "model/new_element.hpp"
#include "model/placement.hpp"
#include "render/element_size.hpp"

namespace ovrane::app {

namespace {

void after_history_move(EditorApp& app) {
    app.undo_snapshot = model::clone_project(app.project);
    if (app.selection && *app.selection >= app.project.elements.size()) app.selection.reset();
    app.unsaved = true;
}

}  // namespace

void push_undo(EditorApp& app, model::Project version) {
    if (app.undo_stack.size() >= UNDO_LIMIT) app.undo_stack.erase(app.undo_stack.begin());
    app.undo_stack.push_back(std::move(version));
}

void commit_undo_step(EditorApp& app) {
    if (model::projects_equal(app.project, app.undo_snapshot)) return;
    push_undo(app, std::move(app.undo_snapshot));
    app.undo_snapshot = model::clone_project(app.project);
    app.redo_stack.clear();
    app.unsaved = true;
}

void undo(EditorApp& app) {
    commit_undo_step(app);
    if (app.undo_stack.empty()) return;
    app.redo_stack.push_back(std::move(app.project));
    app.project = std::move(app.undo_stack.back());
    app.undo_stack.pop_back();
    after_history_move(app);
}

void redo(EditorApp& app) {
    if (app.redo_stack.empty()) return;
    app.undo_stack.push_back(std::move(app.project));
    app.project = std::move(app.redo_stack.back());
    app.redo_stack.pop_back();
    after_history_move(app);
}

namespace {

// Moves the board view to a point that lies outside what it shows.
void show_on_board(EditorApp& app, model::Pair point) {
    if (!app.board_view) return;
    const render::BoardView& view = *app.board_view;
    const paint::Pos2 at = view.to_screen(point);
    if (!std::isfinite(at.x) || !std::isfinite(at.y) || view.rect.contains(at)) return;
    app.board_center = point;
}

}  // namespace

void insert_element(EditorApp& app, model::Kind kind, std::optional<model::Pair> position) {
    const bool placed = position.has_value();
    if (!position) {
        const float n = float(app.project.elements.size());
        position = model::Pair{app.board_center[0] + (std::fmod(37.0f * n, 160.0f) - 80.0f),
                               app.board_center[1] + (std::fmod(53.0f * n, 120.0f) - 60.0f)};
    }
    model::Element e = model::new_element(app.project, std::move(kind), *position);
    const std::size_t at = app.selection ? std::min(*app.selection + 1, app.project.elements.size())
                                         : app.project.elements.size();
    auto& items = app.project.elements;
    items.insert(items.begin() + std::ptrdiff_t(at), std::move(e));
    app.selection = at;
    if (placed) return;
    // A spot near the middle of the view is kept only when it covers nothing;
    // else the item goes where new items of the agent tools go, and the view
    // follows it there.
    const model::ElementSizeFn size = [gui = app.gui](const model::Element& item) {
        if (gui) return render::element_size(*gui, item);
        paint::PaintContext plain;
        return render::element_size(plain, item);
    };
    if (model::clear_of_all(items[at].pos, size(items[at]), model::placed_boxes(items, at, size))) return;
    model::place_automatically(items, at, size);
    show_on_board(app, items[at].pos);
}

void duplicate_selected(EditorApp& app) {
    if (!app.selection || *app.selection >= app.project.elements.size()) return;
    const std::size_t at = *app.selection;
    model::Element copy = model::clone_element(app.project.elements[at]);
    copy.id = app.project.next_id++;
    copy.pos = {copy.pos[0] + 60.0f, copy.pos[1] + 60.0f};
    copy.camera.reset();
    app.project.elements.insert(app.project.elements.begin() + std::ptrdiff_t(at + 1), std::move(copy));
    app.selection = at + 1;
}

std::string project_title(const EditorApp& app) {
    std::string name = "Untitled animation";
    if (app.project_path && app.project_path->has_filename()) {
        const std::string file = foundation::utf8_lossy(app.project_path->filename().string());
        const std::size_t dot = file.rfind('.');
        name = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
    }
    return fmt::format("{}{}", name, app.unsaved ? " •" : "");
}

}  // namespace ovrane::app
