#pragma once
// Fonts loaded on demand: the font threads' results and the fonts the
// project's text items name.
#include <memory>
#include <string>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"
#include "paint/context.hpp"

namespace ovrane::app {

// Frame steps 3 and 4: applies what the font threads sent, then makes the
// font of every text item usable.
void font_results_step(EditorApp& app, gui::Ui& ui);

// Makes `family` usable in `ctx`: nothing for a built-in, registered, pending,
// downloading or failed family; else installs its file (downloaded or on
// this computer) or starts its download. At most one thing per call.
void ensure_font_loaded(FontState& fonts, const std::shared_ptr<paint::PaintContext>& ctx, const std::string& family);

// The message kept for a family whose file is no usable font.
inline constexpr const char* UNUSABLE_FONT = "This font file can't be used.";

}  // namespace ovrane::app
