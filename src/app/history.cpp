#include "app/history.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "foundation/unicode.hpp"
#include "model/item_ids.hpp"
#include "model/new_element.hpp"
#include "model/placement.hpp"
#include "reframe/text_fit.hpp"
#include "render/element_size.hpp"

namespace ovrane::app {

namespace {

// Unsaved while the document differs from what its file holds, so stepping
// back to the saved version clears the mark again.
void note_unsaved(EditorApp& app) {
    app.unsaved = !app.saved_version || !model::projects_equal(app.project, *app.saved_version);
}

void after_history_move(EditorApp& app) {
    app.undo_snapshot = model::clone_project(app.project);
    if (app.selection && *app.selection >= app.project.elements.size()) app.selection.reset();
    note_unsaved(app);
    // "Saved …, keeping another program's changes to it" is no longer what the
    // window shows once it steps away from what that save wrote.
    if (app.unsaved && app.kept_change && app.status == app.kept_change->said) app.status.reset();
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
    note_unsaved(app);
}

void mark_saved(EditorApp& app) {
    app.saved_version = model::clone_project(app.project);
    app.unsaved = false;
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

// The shift along one axis, in screen points, that brings [lo, hi] inside
// [from, to]; an extent longer than the room is centred in it.
float shift_into(float lo, float hi, float from, float to) {
    if (hi - lo > to - from) return (from + to - lo - hi) * 0.5f;
    if (lo < from) return from - lo;
    if (hi > to) return to - hi;
    return 0.0f;
}

// Moves the board view the least that shows the new item whole, clear of the
// zoom bar over the view's bottom-right corner. A view that shows it so
// already stays as it is.
void show_on_board(EditorApp& app, model::Pair centre, model::Pair size) {
    if (!app.board_view) return;
    const render::BoardView& view = *app.board_view;
    const float s = view.pixel_scale();
    const paint::Pos2 at = view.to_screen(centre);
    if (!(s > 0.0f) || !std::isfinite(s) || !std::isfinite(at.x) || !std::isfinite(at.y)) return;
    const float half_w = std::max(0.0f, size[0]) * s * 0.5f, half_h = std::max(0.0f, size[1]) * s * 0.5f;
    const paint::Rect box = paint::Rect::from_min_max({at.x - half_w, at.y - half_h}, {at.x + half_w, at.y + half_h});
    const paint::Rect bar = paint::Rect::from_min_max(
        {view.rect.max.x - ZOOM_BAR_INSET - ZOOM_BAR_SIZE[0], view.rect.max.y - ZOOM_BAR_INSET - ZOOM_BAR_SIZE[1]},
        {view.rect.max.x - ZOOM_BAR_INSET, view.rect.max.y - ZOOM_BAR_INSET});
    const bool inside = box.min.x >= view.rect.min.x && box.min.y >= view.rect.min.y &&
                        box.max.x <= view.rect.max.x && box.max.y <= view.rect.max.y;
    const bool under_bar =
        box.max.x > bar.min.x && box.min.x < bar.max.x && box.max.y > bar.min.y && box.min.y < bar.max.y;
    if (inside && !under_bar) return;
    // Inside the view and above the bar's top edge, a little in from the edges.
    constexpr float MARGIN = 12.0f;
    const float dx = shift_into(box.min.x, box.max.x, view.rect.min.x + MARGIN, view.rect.max.x - MARGIN);
    const float dy = shift_into(box.min.y, box.max.y, view.rect.min.y + MARGIN, bar.min.y - MARGIN);
    app.board_center = {app.board_center[0] - dx / s, app.board_center[1] - dy / s};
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
    const model::ElementSizeFn size = [gui = app.gui](const model::Element& item) {
        if (gui) return render::element_size(*gui, item);
        paint::PaintContext plain;
        return render::element_size(plain, item);
    };
    reframe::fit_text_to_shape(app.project, at, size, placed);
    if (placed) return;
    // A spot near the middle of the view is kept only when it covers nothing;
    // else the item goes where new items of the agent tools go. Either way the
    // view follows it until it shows whole.
    if (!model::clear_of_all(items[at].pos, size(items[at]), model::placed_boxes(items, at, size)))
        model::place_automatically(items, at, size);
    show_on_board(app, items[at].pos, size(items[at]));
}

void duplicate_selected(EditorApp& app) {
    if (!app.selection || *app.selection >= app.project.elements.size()) return;
    const std::size_t at = *app.selection;
    model::Element copy = model::clone_element(app.project.elements[at]);
    copy.id = model::new_item_id(app.project);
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
