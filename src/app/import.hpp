#pragma once
// Bringing outside pictures onto the board: raster pictures as Image items,
// SVG and Lottie files as Vector items (queued until the vector engine is
// there when it is missing).
#include <filesystem>
#include <optional>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"
#include "model/element.hpp"

namespace ovrane::app {

// The larger side of a new picture item and of a new vector item, in board units.
inline constexpr float PICTURE_ITEM_SIDE = 520.0f;
inline constexpr float VECTOR_ITEM_SIDE = 560.0f;

// Adds the picture as an item at `position` (a board point), or staggered
// around the board view's centre without one; SVG and Lottie files go on to
// import_vector_file. A file that can't be decoded adds nothing and says so.
void import_picture_file(EditorApp& app, gui::Ui& ui, const std::filesystem::path& path,
                         std::optional<model::Pair> position);

// Adds the SVG or Lottie file as a Vector item. Without the vector engine the
// file waits in `queued_vector` (replacing one queued before) while the
// engine is fetched.
void import_vector_file(EditorApp& app, gui::Ui& ui, const std::filesystem::path& path,
                        std::optional<model::Pair> position);

// The frame rate a vector item plays at: frames over duration when both are
// above 0, else 30.
float vector_frame_rate(float frames, float duration);

}  // namespace ovrane::app
