#pragma once
// Files dropped on the window: pictures become items where they were
// dropped, music files set the music, projects are opened.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"
#include "model/element.hpp"
#include "render/board_view.hpp"

namespace ovrane::app {

// Frame step 17: every file dropped in this frame, in the order given.
void dropped_files_step(EditorApp& app, gui::Ui& ui);

// The board point under `pointer` (points) when the pointer is over the
// board's rectangle; none off the board, on an empty board or where the view
// gives no finite point.
std::optional<model::Pair> drop_point(const render::BoardView& view, std::array<float, 2> pointer);

// The lower-cased text after the last dot of the file name; empty for a name
// without one, a name whose only dot leads it, "." and "..".
std::string dropped_extension(std::string_view path);

}  // namespace ovrane::app
