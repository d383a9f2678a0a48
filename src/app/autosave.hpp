#pragma once
// The editor's autosave and the recovery of work an earlier editor left.
//
// While there are unsaved changes, each editor process keeps a copy of its
// document in a file of its own (named by its process id) in the autosave
// folder, rewritten at most once a minute. A later editor offers the files
// it finds there as soon as the editor that wrote them no longer runs.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::app {

// Seconds of GUI time between two autosaves of one editor.
inline constexpr double AUTOSAVE_INTERVAL_SECS = 60.0;
// A record of an older version, which does not name its writer, written this
// recently (whole seconds) may belong to a live editor.
inline constexpr std::uint64_t AUTOSAVE_QUIET_SECS = 90;

// The autosave folder inside the data folder, created on every call
// (creation errors are ignored).
std::filesystem::path autosave_dir();
// This process's autosave file.
std::filesystem::path autosave_path();

// The next entry of a listing of the autosave folder that may be offered:
// a "strovel" file with a name that is not this process's own, that reads as
// an autosave record, and whose writer no longer runs (for a record that does
// not name its writer: not written in the last 90 seconds and not named by a
// running Ovrane process). A record whose file holds exactly its work was
// saved: it is removed, not offered. Nothing once the listing is exhausted.
std::optional<RecoveredAutosave> next_recoverable_autosave(std::filesystem::directory_iterator& listing,
                                                           const std::filesystem::path& own_path);
// Every offerable autosave of the folder, newest "saved_at" first (equal
// times keep the folder's order). An unreadable folder gives none.
std::vector<RecoveredAutosave> recoverable_autosaves();

// Frame step: writes the autosave when there are unsaved changes and the
// interval has passed.
void autosave_step(EditorApp& app, gui::Ui& ui);
// A save is about to write the document to `path` over the file's version
// `replaced` (none when the file holds no project): when this editor has an
// autosave, it becomes the document as written, made to that version. A
// crash before the write then offers the work to carry over; one after it
// finds the file holding the work and offers nothing.
void autosave_before_write(const EditorApp& app, const std::filesystem::path& path, const model::Project* replaced);
// The document became saved (a save, an open, a new document): this
// editor's autosave is out of date and goes.
void autosave_document_saved(EditorApp& app);

// The recovery notice's choices, on the first offered entry.
void recover_autosave(EditorApp& app, gui::Ui& ui);
void discard_autosave(EditorApp& app);

// What the recovery notice says of an entry: the original file's name
// without its extension, or "an untitled animation".
std::string recovered_name(const RecoveredAutosave& entry);
// "a minute ago", "{} minutes ago", "{} hours ago" or "{} days ago" (with
// "1 minute ago", "1 hour ago", "1 day ago" for one) for a record written at
// `saved_at`, seen at `now` (unix seconds).
std::string autosave_age_text(std::uint64_t saved_at, std::uint64_t now);
// The clock in whole unix seconds (0 before 1970).
std::uint64_t unix_now();

}  // namespace ovrane::app
