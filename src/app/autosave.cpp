#include "app/autosave.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "foundation/data_dir.hpp"
#include "foundation/unicode.hpp"
#include "foundation/version.hpp"
#include "model/autosave.hpp"
#include "model/project_file.hpp"
#include "platform/fs.hpp"
#include "platform/temporaries.hpp"

namespace ovrane::app {

namespace fs = std::filesystem;

namespace {

// The name the kernel keeps for a process (its program's file name, cut to
// 15 bytes), or nothing when there is no such process.
std::optional<std::string> process_name(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/comm");
    std::string name;
    if (!in || !std::getline(in, name)) return std::nullopt;
    return name;
}

// This process as the writer of its autosave records.
model::AutosaveWriter this_writer() {
    static const model::AutosaveWriter writer{std::uint32_t(::getpid()),
                                              platform::process_start_ticks(::getpid()).value_or(0)};
    return writer;
}

// True when the file is named by the id of a running Ovrane process: the
// program itself, or whatever program this editor runs inside. Such a file
// is that editor's live work, whatever its age.
bool kept_by_running_editor(const fs::path& file) {
    const std::string stem = file.stem().string();
    std::uint64_t pid = 0;
    const auto [end, ec] = std::from_chars(stem.data(), stem.data() + stem.size(), pid);
    if (ec != std::errc() || end != stem.data() + stem.size() || pid == 0) return false;
    const auto name = process_name(stem);
    if (!name) return false;
    static const std::optional<std::string> own = process_name("self");
    return *name == foundation::kCommandName || (own && *name == *own);
}

// True while the editor that wrote the record runs: a process of its id that
// started when it did. Without a start time, any running Ovrane process of
// that id counts.
bool writer_running(const model::AutosaveWriter& writer) {
    if (writer.pid == 0) return false;
    const std::string pid = std::to_string(writer.pid);
    const auto started = platform::process_start_ticks(static_cast<pid_t>(writer.pid));
    if (!started) return false;
    if (writer.started != 0) return *started == writer.started;
    return kept_by_running_editor(fs::path(pid + ".strovel"));
}

// Too young to offer: written in the past, at most 90 whole seconds ago. A
// time that cannot be read, or lies in the future, does not count.
bool written_recently(const fs::path& file) {
    const auto mtime = platform::file_mtime(file);
    if (!mtime) return false;
    const auto now = std::chrono::system_clock::now();
    if (*mtime > now) return false;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now - *mtime).count();
    return std::uint64_t(secs) <= AUTOSAVE_QUIET_SECS;
}

// Whether a leftover record may still be a live editor's work. A record that
// names its writer is that editor's until the editor ends, however fresh;
// one of an older version (no writer) is judged by its file: named by a
// running Ovrane process, or written in the last 90 seconds.
bool may_be_live(const fs::path& file, const model::Autosave& record) {
    if (record.writer) return writer_running(*record.writer);
    return written_recently(file) || kept_by_running_editor(file);
}

// Deletes a file of an earlier editor, unless a running editor has taken
// its name since it was offered. Failures are ignored.
void remove_left_file(const fs::path& file) {
    if (kept_by_running_editor(file)) return;
    std::error_code ec;
    fs::remove(file, ec);
}

// The version of the recovered work's file, when the file was last changed
// no later than the work was kept: the file watch then stays quiet until the
// file changes again. A file changed after that (another program saved it
// while the editor was down) gives nothing, so the watch says it changed on
// disk and a save does not write over it unseen. For work kept by an editor
// that did not record the version its work was made to.
std::optional<platform::FileStamp> file_stamp_before(const std::optional<fs::path>& path, std::uint64_t saved_at) {
    if (!path) return std::nullopt;
    auto version = read_file_version(*path);
    if (!version) return std::nullopt;
    const auto changed = std::chrono::file_clock::to_sys(file_time_of(version->stamp));
    const auto kept = std::chrono::system_clock::time_point(std::chrono::seconds(saved_at + 1));
    if (changed >= kept) return std::nullopt;
    return version->stamp;
}

// The version of the recovered work's file when it still holds the version
// the work was made to: the file watch stays quiet until the file changes.
// Another version gives nothing, so the watch tells of it and the save
// carries the work over onto it.
std::optional<platform::FileStamp> file_stamp_at_base(const std::optional<fs::path>& path,
                                                      const model::Project& base) {
    if (!path) return std::nullopt;
    auto version = read_file_version(*path);
    if (!version || !version->project || !model::projects_equal(*version->project, base)) return std::nullopt;
    return version->stamp;
}

// True when the record's file holds exactly the work it kept: the editor
// ended between writing its file and removing its autosave, and there is
// nothing to recover.
bool saved_already(const model::Autosave& record) {
    if (!record.original) return false;
    const auto version = read_file_version(fs::path(*record.original));
    return version && version->project && model::projects_equal(*version->project, record.project);
}

// Writes `project` as this editor's autosave, kept for the file at
// `original` (none while untitled) and made to the file's version `base`,
// through a temporary sibling renamed over it. False when the record cannot
// be made (a path that is not UTF-8) or written.
bool write_own_autosave(const std::optional<fs::path>& original, const model::Project& project,
                        const model::Project* base) {
    model::Autosave record;
    if (original) {
        std::string path = original->string();
        if (!foundation::is_valid_utf8(path)) return false;
        record.original = std::move(path);
        if (base) record.base = model::clone_project(*base);
    }
    record.saved_at = unix_now();
    record.version = std::string(foundation::kVersion);
    record.project = model::clone_project(project);
    record.writer = this_writer();
    return platform::write_file_atomic(autosave_path(), model::write_autosave_compact(record)).has_value();
}

bool write_own_autosave(const EditorApp& app) {
    return write_own_autosave(app.project_path, app.project, app.saved_version ? &*app.saved_version : nullptr);
}

}  // namespace

fs::path autosave_dir() {
    fs::path dir = foundation::app_data_dir() / "autosave";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

fs::path autosave_path() { return autosave_dir() / fmt::format("{}.strovel", ::getpid()); }

std::uint64_t unix_now() {
    const auto secs =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return secs > 0 ? std::uint64_t(secs) : 0;
}

std::optional<RecoveredAutosave> next_recoverable_autosave(fs::directory_iterator& listing, const fs::path& own_path) {
    std::error_code ec;
    for (; listing != fs::directory_iterator(); listing.increment(ec)) {
        if (ec) break;
        const fs::path file = listing->path();
        if (file.extension() != ".strovel" || file.stem().empty()) continue;
        if (file == own_path) continue;
        auto text = platform::read_regular_file(file, model::kMaxProjectFileBytes);
        if (!text || !foundation::is_valid_utf8(*text)) continue;
        auto record = model::parse_autosave_json(*text);
        if (!record) continue;
        if (may_be_live(file, *record)) continue;
        if (saved_already(*record)) {
            remove_left_file(file);
            continue;
        }
        RecoveredAutosave found{file, std::move(*record)};
        listing.increment(ec);
        if (ec) listing = fs::directory_iterator();
        return found;
    }
    listing = fs::directory_iterator();
    return std::nullopt;
}

std::vector<RecoveredAutosave> recoverable_autosaves() {
    std::vector<RecoveredAutosave> found;
    std::error_code ec;
    fs::directory_iterator listing(autosave_dir(), ec);
    if (ec) return found;
    const fs::path own = autosave_path();
    while (auto entry = next_recoverable_autosave(listing, own)) found.push_back(std::move(*entry));
    std::stable_sort(found.begin(), found.end(), [](const RecoveredAutosave& a, const RecoveredAutosave& b) {
        return a.record.saved_at > b.record.saved_at;
    });
    return found;
}

void autosave_step(EditorApp& app, gui::Ui& ui) {
    if (!app.autosave_enabled || !app.unsaved) return;
    const double now = ui.input.time;
    if (!(now - app.last_autosave > AUTOSAVE_INTERVAL_SECS)) return;
    // Set before writing: a failed write is tried again a minute later, not
    // in every frame.
    app.last_autosave = now;
    (void)write_own_autosave(app);
}

void autosave_before_write(const EditorApp& app, const fs::path& path, const model::Project* replaced) {
    if (!app.autosave_enabled) return;
    std::error_code ec;
    if (!fs::exists(autosave_path(), ec)) return;
    (void)write_own_autosave(path, app.project, replaced);
}

void autosave_document_saved(EditorApp& app) {
    if (!app.autosave_enabled) return;
    std::error_code ec;
    fs::remove(autosave_path(), ec);
}

void recover_autosave(EditorApp& app, gui::Ui& ui) {
    if (app.recovered.empty()) return;
    RecoveredAutosave entry = std::move(app.recovered.front());
    app.recovered.erase(app.recovered.begin());
    app.project = std::move(entry.record.project);
    app.undo_snapshot = model::clone_project(app.project);
    app.undo_stack.clear();
    app.redo_stack.clear();
    app.project_path = entry.record.original ? std::optional(fs::path(*entry.record.original)) : std::nullopt;
    app.unsaved_media.reset();
    // The work is unsaved edits to the version it was made to, when that is
    // known: a save carries them over onto the file as it is by then.
    app.saved_version = std::move(entry.record.base);
    app.file_seen = app.saved_version ? file_stamp_at_base(app.project_path, *app.saved_version)
                                      : file_stamp_before(app.project_path, entry.record.saved_at);
    app.file_mtime = app.file_seen ? std::optional(file_time_of(*app.file_seen)) : std::nullopt;
    app.file_ahead = false;
    app.waiting_save.reset();
    app.kept_change.reset();
    app.unsaved = true;
    app.selection.reset();
    app.textures.pictures.clear();
    // The work moves into this editor's own autosave before the old file
    // goes, so a crash right after recovering loses nothing. When it cannot
    // be written, the old file stays and is offered again.
    bool kept = true;
    if (app.autosave_enabled) {
        app.last_autosave = ui.input.time;
        kept = write_own_autosave(app);
    }
    if (kept) remove_left_file(entry.file);
    set_status(app, ui, "Recovered. Save to keep it.");
}

void discard_autosave(EditorApp& app) {
    if (app.recovered.empty()) return;
    const fs::path file = std::move(app.recovered.front().file);
    app.recovered.erase(app.recovered.begin());
    remove_left_file(file);
}

std::string recovered_name(const RecoveredAutosave& entry) {
    if (entry.record.original) {
        const fs::path path(*entry.record.original);
        if (path.has_filename()) return foundation::utf8_lossy(path.stem().string());
    }
    return "an untitled animation";
}

std::string autosave_age_text(std::uint64_t saved_at, std::uint64_t now) {
    const std::uint64_t secs = now > saved_at ? now - saved_at : 0;
    const auto ago = [](std::uint64_t count, std::string_view unit) {
        return fmt::format("{} {}{} ago", count, unit, count == 1 ? "" : "s");
    };
    if (secs < 90) return "a minute ago";
    if (secs < 3600) return ago(secs / 60, "minute");
    if (secs < 86400) return ago(secs / 3600, "hour");
    return ago(secs / 86400, "day");
}

}  // namespace ovrane::app
