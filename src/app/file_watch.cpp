#include "app/file_watch.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "app/field_words.hpp"
#include "app/history.hpp"
#include "foundation/unicode.hpp"
#include "gui/text_fields.hpp"
#include "mcp/description.hpp"
#include "model/project_file.hpp"
#include "model/project_merge.hpp"

namespace ovrane::app {

namespace {

// After the document was replaced by another version of its file: the
// selection stays with its item, wherever that now stands, and goes with it
// when it was removed. A field being edited keeps the keyboard while its item
// stays, changed or not: the field takes the item's new text before it draws
// (it never writes its old text back), and what is typed next lands in it.
// Only a field whose item is gone lets go.
void keep_selection_on_its_item(EditorApp& app, const model::Project& before) {
    if (!app.selection) return;
    const std::size_t at = *app.selection;
    app.selection.reset();
    const auto let_go = [&] {
        // Keys typed for the field now have none to go to.
        if (ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput) app.typing_without_field = true;
        gui::end_text_editing();
    };
    if (at >= before.elements.size()) return let_go();
    const model::Element& item = before.elements[at];
    const auto& now = app.project.elements;
    const auto found = std::ranges::find(now, item.id, &model::Element::id);
    if (found == now.end()) return let_go();
    app.selection = std::size_t(found - now.begin());
}

// What the other program's version holds at a field both changed, as the
// file stores it: a text in quotation marks (its first 200 characters), any
// other value as written. Nothing when the field can't be found.
std::optional<std::string> their_value(const model::Project& theirs, const model::Overwritten& field) {
    const nlohmann::json stored = nlohmann::json::parse(model::write_project_compact(theirs), nullptr, false);
    if (stored.is_discarded()) return std::nullopt;
    const nlohmann::json* at = &stored;
    if (field.item) {
        const auto items = stored.find("elements");
        if (items == stored.end() || !items->is_array()) return std::nullopt;
        at = nullptr;
        for (const nlohmann::json& item : *items)
            if (item.is_object() && item.value("id", std::uint64_t{0}) == *field.item) at = &item;
        if (!at) return std::nullopt;
    }
    std::string_view path = field.field;
    while (!path.empty()) {
        const std::size_t dot = std::min(path.find('.'), path.size());
        const std::string key(path.substr(0, dot));
        path.remove_prefix(std::min(dot + 1, path.size()));
        // A tagged choice ({"Text": {...}}) is stored under its tag, which
        // the field's path leaves out.
        if (at->is_object() && !at->contains(key) && at->size() == 1 && at->begin()->is_object())
            at = &*at->begin();
        if (!at->is_object() || !at->contains(key)) return std::nullopt;
        at = &(*at)[key];
    }
    if (!at->is_string()) return at->dump();
    constexpr std::size_t SHOWN = 200;
    const std::string& text = at->get_ref<const std::string&>();
    std::size_t end = 0;
    for (std::size_t characters = 0; end < text.size() && characters < SHOWN; ++characters)
        (void)foundation::decode_utf8(text, end);
    return fmt::format("\"{}{}\"", text.substr(0, end), end < text.size() ? "…" : "");
}

// What the status says when unsaved edits keep `theirs` out and a save will
// carry them over onto it: what the save does to the other program's work.
// A save applies the other program's removal of an item the user changed
// (typing into its field, say) as a removal, so the user hears it now, while
// the item still shows, with the way back. Where both changed one field the
// save writes the user's value over theirs: the user is told so, and shown
// what theirs was, before it goes.
std::string kept_out_words(const EditorApp& app, const model::Project& theirs) {
    const model::CarryReport report = model::carry_change_over(*app.saved_version, app.project, theirs).report;
    const auto& now = app.project.elements;
    std::vector<std::string> removed;
    for (const model::RemovedWhileChanged& gone : report.removed_while_changed) {
        if (gone.changed_by != model::Writer::Mine) continue;
        const auto at = std::ranges::find(now, gone.item.id, &model::Element::id);
        if (at != now.end())
            removed.push_back(fmt::format("{} ({})", at - now.begin() + 1, mcp::item_words(*at)));
    }
    std::vector<std::string> replaced;
    for (const model::Overwritten& field : report.overwritten) {
        std::string named;
        if (!field.item) {
            named = fmt::format("its setting {}", setting_words(field.field));
        } else {
            const auto at = std::ranges::find(now, *field.item, &model::Element::id);
            if (at == now.end()) continue;
            named = fmt::format("its {} of item {}", item_field_words(field.field), at - now.begin() + 1);
        }
        if (const auto value = their_value(theirs, field)) named += fmt::format(" (theirs: {})", *value);
        replaced.push_back(std::move(named));
    }
    const std::string fields = listed(replaced);
    if (removed.empty()) {
        if (replaced.empty()) return SAVE_KEEPS_BOTH;
        return fmt::format(fmt::runtime(SAVE_REPLACES_THEIRS), fmt::arg("fields", fields));
    }
    const bool one = removed.size() == 1;
    std::string said = fmt::format(fmt::runtime(REMOVED_WHILE_YOURS),
                                   fmt::arg("items", (one ? "item " : "items ") + listed(removed)),
                                   fmt::arg("it", one ? "it" : "them"));
    if (!replaced.empty()) said += " " + fmt::format(fmt::runtime(SAVE_ALSO_REPLACES), fmt::arg("fields", fields));
    return said;
}

}  // namespace

bool take_in_file_version(EditorApp& app, gui::Ui& ui, FileVersion theirs) {
    // Known from now on, so each change of the file is taken over (or warned
    // about) once.
    app.file_seen = theirs.stamp;
    if (theirs.project && model::projects_equal(*theirs.project, app.project)) {
        app.file_ahead = false;
        return true;
    }
    if (app.unsaved) {
        app.file_ahead = theirs.project.has_value();
        set_status(app, ui,
                   theirs.project && app.saved_version ? kept_out_words(app, *theirs.project) : CHANGED_ON_DISK);
        return false;
    }
    app.file_ahead = false;
    if (!theirs.project) return false;
    // Our version goes on the undo stack, so one undo brings it back; the
    // redo stack stays as it was.
    push_undo(app, std::move(app.project));
    app.project = std::move(*theirs.project);
    app.undo_snapshot = model::clone_project(app.project);
    mark_saved(app);
    app.kept_change.reset();
    keep_selection_on_its_item(app, app.undo_stack.back());
    const std::string renumbered = renumbered_words(theirs.renumbered, app.project);
    set_status(app, ui, renumbered.empty() ? std::string(UPDATED_FROM_FILE)
                                           : std::string(UPDATED_FROM_FILE) + "; " + renumbered);
    return true;
}

void file_watch_step(EditorApp& app, gui::Ui& ui) {
    const double now = ui.input.time;
    if (now - app.last_file_check < FILE_CHECK_INTERVAL_SECS) return;
    app.last_file_check = now;
    if (!app.project_path) return;
    std::error_code ec;
    const auto mtime = std::filesystem::last_write_time(*app.project_path, ec);
    if (ec) return;
    // Two saves within one tick of the file system's clock leave the same
    // time; a new length still tells them apart.
    const auto size = std::filesystem::file_size(*app.project_path, ec);
    const bool same_size = ec || !app.file_seen || app.file_seen->size == size;
    // A version kept out by edits since undone is taken over now, as it would
    // have been had there been no edits.
    const bool clean_again = app.file_ahead && !app.unsaved;
    if (app.file_mtime == mtime && same_size && !clean_again) return;
    app.file_mtime = mtime;
    auto theirs = read_file_version(*app.project_path, app.saved_version ? &*app.saved_version : nullptr);
    if (!theirs) return;
    // Touched, or saved again unchanged: nothing to take over or warn about.
    if (!clean_again && app.file_seen && platform::same_content(theirs->stamp, *app.file_seen)) {
        app.file_seen = theirs->stamp;
        return;
    }
    take_in_file_version(app, ui, std::move(*theirs));
}

}  // namespace ovrane::app
