/*
 * Offers the first entry of `app.recovered` in a modal notice, which also names the latest crash
 * report in the logs folder if there is one. recovery_prompt() passes the entry's name, item count
 * and age to the notice, which only reports the button clicked. The recovery or the discard runs
 * after the notice has ended, so the list is not touched while its entry is being drawn.
 */
#include "windows/recovery_prompt.hpp"

#include <system_error>
#include <tuple>

#include <fmt/format.h>

#include "app/autosave.hpp"
#include "cli/crash.hpp"
#include "foundation/data_dir.hpp"
#include "foundation/unicode.hpp"
#include "gui/fonts.hpp"
#include "gui/look.hpp"
#include "gui/widgets.hpp"
#include "windows/prompt_frame.hpp"

namespace ovrane::windows {

namespace {

enum class RecoveryChoice { None, Recover, Discard };

// The notice for one entry; `last` when no other entry follows it (the
// notice stays open between entries, so the next one shows at once).
RecoveryChoice recovery_notice_ui(gui::Ui& ui, const std::string& name, std::size_t items, const std::string& age,
                                  bool last) {
    RecoveryChoice choice = RecoveryChoice::None;
    if (!begin_prompt("##recovery_notice", 380.0f)) return choice;
    prompt_heading(ui, "Recover your work?");
    gui::label(ui,
               fmt::format("Ovrane closed unexpectedly. Unsaved changes to {} ({} items) were kept from {}.", name,
                           items, age),
               ImGui::GetColorU32(ImGuiCol_Text));
    if (const auto report = newest_crash_report(foundation::logs_dir())) {
        if (ImFont* small = gui::small_font()) ImGui::PushFont(small);
        gui::label(ui, fmt::format("A crash report was saved to {}", foundation::utf8_lossy(report->string())),
                   ImGui::GetColorU32(ImGuiCol_TextDisabled));
        // Pops under the same condition as the push, since ImGui needs the two paired.
        if (gui::small_font()) ImGui::PopFont();
    }
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    if (gui::filled_button(ui, "Recover", gui::ACCENT)) choice = RecoveryChoice::Recover;
    ImGui::SameLine();
    if (gui::button(ui, "Discard")) choice = RecoveryChoice::Discard;
    // With two entries left a click leaves the popup open; with one left it closes it.
    end_prompt(last && choice != RecoveryChoice::None);
    return choice;
}

}  // namespace

std::optional<std::filesystem::path> newest_crash_report(const std::filesystem::path& logs) {
    std::error_code ec;
    std::filesystem::directory_iterator listing(logs, ec);
    // A folder that is missing or can't be read counts as holding no report, without an exception.
    if (ec) return std::nullopt;
    std::optional<cli::CrashFileEntry> newest;
    for (; listing != std::filesystem::directory_iterator(); listing.increment(ec)) {
        if (ec) break;
        if (!cli::is_crash_report_name(foundation::utf8_lossy(listing->path().filename().string()))) continue;
        auto entry = cli::crash_file_entry(*listing);
        if (!entry) continue;
        // Seconds are compared first, then nanoseconds: (100, 900) beats (100, 200) and loses to
        // (101, 0). With >= an equal pair replaces the one found before it.
        if (!newest || std::tie(entry->secs, entry->nanos) >= std::tie(newest->secs, newest->nanos))
            newest = std::move(entry);
    }
    if (!newest) return std::nullopt;
    return newest->path;
}

void recovery_prompt(app::EditorApp& app, gui::Ui& ui) {
    if (app.recovered.empty()) return;
    // A reference into the list: it is used up before the calls below, which may change the list.
    const app::RecoveredAutosave& entry = app.recovered.front();
    const RecoveryChoice choice =
        recovery_notice_ui(ui, app::recovered_name(entry), entry.record.project.elements.size(),
                           app::autosave_age_text(entry.record.saved_at, app::unix_now()), app.recovered.size() == 1);
    if (choice == RecoveryChoice::Recover) app::recover_autosave(app, ui);
    if (choice == RecoveryChoice::Discard) app::discard_autosave(app);
}

}  // namespace ovrane::windows
