#pragma once
// The editor's autosave and the recovery of work an earlier editor left.
#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::app {

void autosave_step(EditorApp& app, gui::Ui& ui);
// The document became saved (a save, an open, a new document): this
// editor's autosave is out of date and goes.
void autosave_document_saved(EditorApp& app);

}  // namespace ovrane::app
