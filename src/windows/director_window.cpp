/*
 * Reviews the project afresh on each call of director_window, draws that review, and then applies
 * what the buttons asked for. The layout functions see the review as const and only note clicks in
 * DirectorRequests; apply_director_requests makes the changes after the ImGui window has ended.
 * The review therefore stays the same while it is drawn, and a change shows in the next one. Only
 * the last measurement of the music file is kept from frame to frame.
 */
#include "windows/director_window.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <variant>

#include <fmt/format.h>

#include "app/history.hpp"
#include "app/music_task.hpp"
#include "foundation/wrap.hpp"
#include "gui/fonts.hpp"
#include "gui/look.hpp"
#include "gui/widgets.hpp"
#include "model/camera.hpp"
#include "model/timing.hpp"
#include "reframe/reframe.hpp"
#include "voice/music_file.hpp"
#include "windows/window_frame.hpp"

namespace ovrane::windows {

namespace {

constexpr ImU32 TICK_GREEN = gui::rgb(40, 130, 80);
constexpr ImU32 NEUTRAL_GREY = gui::rgb(110, 110, 110);
constexpr ImU32 CARD_BORDER = gui::rgb(220, 220, 220);

// Green from 85, amber from 65, red below.
ImU32 score_colour(std::uint32_t score) {
    if (score > 84) return gui::READY_GREEN;
    if (score > 64) return gui::CAUTION_AMBER;
    return gui::WARNING_RED;
}

// Low leaves the switch for the neutral grey. With no default case, a compiler can warn when a new
// severity is not handled here.
ImU32 severity_colour(director::Severity severity) {
    switch (severity) {
        case director::Severity::High: return gui::WARNING_RED;
        case director::Severity::Medium: return gui::CAUTION_AMBER;
        case director::Severity::Low: break;
    }
    return NEUTRAL_GREY;
}

// Keeps the next widget on this row when `width` points still fit, else
// starts a new row: a row of buttons that wraps.
void same_line_if_room(float width) {
    // The right edge the next widget would get: the last item's edge, one gap and the width. With
    // 200, 8 and 90 that is 298, which stays on the row if the content ends at 300. It reads the
    // last item, so call it directly after the widget to continue from. The content region is
    // relative to the window, hence the window position added below.
    const float right = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + width;
    if (right <= ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x) ImGui::SameLine();
}

// Measures the label as ui_text returns it, plus the padding on both sides, so that the wrapping
// can be decided before the button is drawn.
float button_width(std::string_view label) {
    const std::string shown = gui::ui_text(label);
    return ImGui::CalcTextSize(shown.c_str()).x + ImGui::GetStyle().FramePadding.x * 2.0f;
}

void score_caption_ui(gui::Ui& ui, const director::ProductionReview& review) {
    // Grouped so that the SameLine in score_row_ui places both lines beside the big number.
    // Ungrouped, the second line would fall back to the left margin.
    ImGui::BeginGroup();
    gui::text(ui, "Production score", {.tone = gui::Tone::Strong});
    gui::text(ui, fmt::format("{:.0f} s long · {} things to improve", review.length_secs, review.issues.size()),
              {.tone = gui::Tone::Weak});
    ImGui::EndGroup();
}

void score_row_ui(gui::Ui& ui, const director::ProductionReview& review) {
    gui::sized_text(ui, fmt::format("{}", review.score), 34.0f, score_colour(review.score));
    ImGui::SameLine();
    score_caption_ui(ui, review);
}

void polish_presets_ui(gui::Ui& ui, DirectorRequests& requests) {
    if (gui::filled_button(ui, "✨ Make it cinematic", gui::ACCENT))
        requests.polish = director::CinematicPreset::Subtle;
    gui::hover_text(
        "Swoop camera, push-ins, realistic hand, texture, flowing voice with captions, reading-paced timing, "
        "varied entrances and a wide ending");
    ImGui::SameLine();
    if (gui::button(ui, "Bolder")) requests.polish = director::CinematicPreset::Bold;
    gui::hover_text("Same, plus pops and floating emphasis");
}

void finding_title_ui(gui::Ui& ui, const director::ReviewFinding& finding) {
    // Read before the Dummy moves the cursor. The Dummy reserves 10 by 14 points, and the dot
    // painted over it is centred at 5 and 7, the middle of that space.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(10.0f, 14.0f));
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(at.x + 5.0f, at.y + 7.0f), 4.5f,
                                                severity_colour(finding.severity));
    ImGui::SameLine();
    gui::text(ui, finding.message, {.tone = gui::Tone::Strong, .wrapped = true});
}

void finding_actions_ui(gui::Ui& ui, const director::ReviewFinding& finding, DirectorRequests& requests) {
    // Both actions need an item to work on, so a finding without one gets no buttons, not even for
    // a suggestion.
    if (!finding.item) return;
    const std::size_t item = *finding.item;
    // Tells whether a button already stands on this row. Without the check, same_line_if_room
    // would measure the text drawn above and could put the next button beside it.
    bool first = true;
    if (finding.suggestion) {
        if (gui::filled_button(ui, fmt::format("Use \"{}\"", *finding.suggestion), gui::ACCENT))
            requests.new_opening_line = std::pair{item, *finding.suggestion};
        first = false;
    }
    // Items are numbered from 1 on screen and from 0 in the project: index 0 reads "Show item 1",
    // while the request carries the index.
    const std::string show = fmt::format("Show item {}", item + 1);
    if (!first) same_line_if_room(button_width(show));
    if (gui::button(ui, show)) requests.go_to_item = item;
}

// The card's height is known only after its text has wrapped. The content is therefore laid out
// first, in a group, and the border is drawn around the measured result.
void finding_card_ui(gui::Ui& ui, const director::ReviewFinding& finding, DirectorRequests& requests) {
    const float margin = 6.0f;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    ImGui::SetCursorScreenPos(ImVec2(start.x + margin, start.y + margin));
    ImGui::BeginGroup();
    // The wrap position is a window-local x, like GetCursorPos. For a card starting at 8 and 300
    // wide, the cursor is at 14 and the text wraps at 14 + 300 - 12 = 302, one margin short of the
    // card's right edge at 308.
    ImGui::PushTextWrapPos(ImGui::GetCursorPos().x + width - 2.0f * margin);
    finding_title_ui(ui, finding);
    gui::text(ui, finding.fix, {.tone = gui::Tone::Weak, .wrapped = true});
    finding_actions_ui(ui, finding, requests);
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    // EndGroup makes the whole group the last item, so this is the bottom of all the content and
    // not just of the last button.
    const float bottom = ImGui::GetItemRectMax().y + margin;
    ImGui::GetWindowDrawList()->AddRect(start, ImVec2(start.x + width, bottom), CARD_BORDER, 6.0f, 0, 1.0f);
    // Continues from the border's lower edge, not the text's. The Dummy then claims the card's
    // full width and adds a small gap before the next card.
    ImGui::SetCursorScreenPos(ImVec2(start.x, bottom));
    ImGui::Dummy(ImVec2(width, 3.0f));
}

void review_list_ui(gui::Ui& ui, const director::ProductionReview& review, DirectorRequests& requests) {
    for (const std::string& strength : review.strengths) gui::label(ui, fmt::format("✔ {}", strength), TICK_GREEN);
    if (!review.strengths.empty()) ImGui::Dummy(ImVec2(0.0f, 6.0f));
    for (std::size_t i = 0; i < review.issues.size(); ++i) {
        // Two findings about the same item both have a button with the same label, such as "Show
        // item 3". The index keeps their ImGui ids apart.
        ImGui::PushID(int(i));
        finding_card_ui(ui, review.issues[i], requests);
        ImGui::PopID();
    }
    if (review.issues.empty()) gui::text(ui, "Nothing to fix. Export it!");
}

// The length in characters of the text's longest line.
std::size_t longest_line_chars(std::string_view text) {
    std::size_t longest = 0, current = 0;
    // Counts UTF-8 characters by skipping continuation bytes, which have the form 10xxxxxx. "é" is
    // C3 A9: A9 masked with C0 gives 80 and is skipped, so only C3 counts.
    for (unsigned char c : text) {
        if (c == '\n') {
            longest = std::max(longest, current);
            current = 0;
        } else if ((c & 0xC0) != 0x80) {
            ++current;
        }
    }
    // The last line has no newline to close it and is compared here: "ab\ncdef" gives 4, an empty
    // text 0.
    return std::max(longest, current);
}

// The music file's length for the review. The window is drawn every frame,
// so the file is measured again only when its path, size or time changes.
director::ReviewMedia review_media(const app::EditorApp& app) {
    struct Measured {
        std::filesystem::path file;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type time{};
        std::optional<float> secs;
    };
    static auto* last = new Measured{};  // the main thread's alone
    if (!app.project.music) return {};
    const std::filesystem::path file = voice::music_file_path(app.project_path, *app.project.music);
    std::error_code size_error, time_error;
    const std::uintmax_t size = std::filesystem::file_size(file, size_error);
    const auto time = std::filesystem::last_write_time(file, time_error);
    // The file is missing or cannot be queried: the review goes without a length. The kept
    // measurement stays, so a file that returns unchanged need not be measured again.
    if (size_error || time_error) return {};
    // The kept path starts out empty, so the first file is measured. An empty length is kept too,
    // and not tried again each frame.
    if (file != last->file || size != last->size || time != last->time)
        *last = Measured{file, size, time, voice::audio_file_secs(file)};
    return director::ReviewMedia{last->secs};
}

}  // namespace

void director_window_ui(gui::Ui& ui, const director::ProductionReview& review, DirectorRequests& requests) {
    score_row_ui(ui, review);
    polish_presets_ui(ui, requests);
    ImGui::Dummy(ImVec2(0.0f, 3.0f));
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0.0f, 3.0f));
    // The findings scroll in a child area of their own, which takes the remaining room, while the
    // score and the presets stay in view.
    ImGui::BeginChild("##review");
    review_list_ui(ui, review, requests);
    ImGui::EndChild();
}

// The item numbers come from the review made before drawing. They are checked against the project
// again here, because a polish in the same call runs first.
void apply_director_requests(app::EditorApp& app, gui::Ui& ui, const DirectorRequests& requests) {
    if (requests.polish) {
        // Must be taken before the preset changes the project. It is compared exactly further
        // down, so even a tiny difference counts as a new length.
        const float length_before = model::video_length(app.project);
        const auto changes = director::apply_cinematic_preset(app.project, *requests.polish);
        if (!app.project.music || app.project.music->empty()) {
            app.music_model = "composer";
            // Looks at the narration after the preset has run, so what the preset did to the voice
            // already counts. Any scheduled narration selects the calmer mood.
            app.music_mood = model::schedule_narration(app.project.elements).empty() ? "Corporate" : "Calm";
            app::start_make_music(app);
        } else if (model::video_length(app.project) != length_before) {
            // Music the composer made ends with the video: made again in its
            // own mood at the new length, it restarts nowhere.
            const auto file = voice::music_file_path(app.project_path, *app.project.music);
            // When no mood comes back, the existing music is kept as it is, although the video's
            // length has changed.
            if (auto mood = voice::composed_music_mood(file, app.project.music_bpm)) {
                app.music_model = "composer";
                app.music_mood = std::move(*mood);
                app::start_make_music(app);
            }
        }
        app::set_status(app, ui, fmt::format("Cinematic polish applied ({} changes)", changes.size()));
    }
    if (requests.new_opening_line) {
        const auto& [item, line] = *requests.new_opening_line;
        // The commits on both sides make the new line an undo step of its own: this one closes off
        // earlier edits, the later one records the replacement.
        app::commit_undo_step(app);
        if (item < app.project.elements.size()) {
            // Only text items are rewritten. The new line is wrapped to the longest line of the
            // text it replaces: old lines of 12 and 18 characters give a limit of 18, which keeps
            // the block about as wide as before.
            if (auto* text = std::get_if<model::TextKind>(&app.project.elements[item].kind))
                text->text = foundation::rewrap_text(line, longest_line_chars(text->text));
        }
        app::commit_undo_step(app);
        app::set_status(app, ui, "New opening line in place. Undo brings the old one back.");
    }
    if (requests.go_to_item && *requests.go_to_item < app.project.elements.size()) {
        const std::size_t item = *requests.go_to_item;
        // Only the selection and the board's view change here, not the project, so no undo step is
        // made.
        app.selection = item;
        const model::Camera view =
            model::camera_for_element(app.project, item, reframe::element_measure(*app.gui));
        app.board_center = view.center;
        app.board_zoom = view.zoom;
    }
}

void director_window(app::EditorApp& app, gui::Ui& ui) {
    const director::ProductionReview review =
        director::review_project(app.project, review_media(app), director::ReviewReader::Editor);
    DirectorRequests requests;
    if (begin_editor_window("🎬 Director", app.windows.director, WindowPlace::BesideInspector, ImVec2(440.0f, 520.0f)))
        director_window_ui(ui, review, requests);
    ImGui::End();
    apply_director_requests(app, ui, requests);
}

}  // namespace ovrane::windows
