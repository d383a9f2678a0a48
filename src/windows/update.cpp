#include "windows/update.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>
#include <system_error>

#include <fmt/format.h>
#include <imgui.h>

#include "app/autosave.hpp"
#include "app/dropped_files.hpp"
#include "app/engine_tasks.hpp"
#include "app/file_watch.hpp"
#include "app/files.hpp"
#include "app/font_loading.hpp"
#include "app/history.hpp"
#include "app/preview.hpp"
#include "app/results.hpp"
#include "app/shape_cards.hpp"
#include "app/shortcuts.hpp"
#include "export/png_file.hpp"
#include "fonts/font_context.hpp"
#include "gui/fonts.hpp"
#include "gui/look.hpp"
#include "gui/widgets.hpp"
#include "model/timing.hpp"
#include "panels/board_view.hpp"
#include "panels/drawing_panel.hpp"
#include "panels/inspector.hpp"
#include "panels/scene_settings.hpp"
#include "windows/window_frame.hpp"
#include "panels/shot_strip.hpp"
#include "panels/top_bar.hpp"
#include "panels/watch.hpp"
#include "reframe/reframe.hpp"
#include "render/element_size.hpp"
#include "scene/prepare_textures.hpp"
#include "web/card_store.hpp"
#include "windows/connect_window.hpp"
#include "windows/director_window.hpp"
#include "windows/export_window.hpp"
#include "windows/fonts_window.hpp"
#include "windows/recovery_prompt.hpp"
#include "windows/templates_window.hpp"
#include "windows/unsaved_prompt.hpp"
#include "windows/voice_music_window.hpp"

namespace ovrane::windows {

namespace {

constexpr std::uint32_t SCREENSHOT_FRAME = 120;

const ImGuiWindowFlags PANEL_FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;

// The scroll bar of a panel taller than its window: thin, so the left
// panel's two columns of buttons and tiles keep their width beside it.
constexpr float PANEL_SCROLLBAR = 6.0f;

// Opens a fixed panel window at rect with its fill and inner margins; the
// caller ends it with ImGui::End(). A panel that `scrolls` shows a scroll bar
// while its content is taller than it.
void begin_panel(const char* id, ImVec2 min, ImVec2 size, ImVec2 margin, std::optional<ImU32> fill,
                 bool scrolls = false) {
    ImGui::SetNextWindowPos(min);
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, margin);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, PANEL_SCROLLBAR);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, fill.value_or(0));
    ImGuiWindowFlags flags = PANEL_FLAGS | (fill ? 0 : ImGuiWindowFlags_NoBackground);
    if (scrolls) flags &= ~ImGuiWindowFlags_NoScrollbar;
    ImGui::Begin(id, nullptr, flags);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(4);
}

// The toolkit's separator line along one edge of the panel.
void edge_line(ImVec2 a, ImVec2 b) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->PushClipRectFullScreen();
    list->AddLine(a, b, ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
    list->PopClipRect();
}

// Cards follow their rendered frames: height, frame count and rate from the
// baked record; the entrance and draw time only when those facts changed.
void sync_card_facts(model::Project& project) {
    for (model::Element& e : project.elements) {
        auto* web = std::get_if<model::WebKind>(&e.kind);
        if (!web) continue;
        const auto request = web::make_card_request(e.id, e.kind, e.color);
        if (!request) continue;
        const auto state = web::card_state(request->key);
        const auto* ready = state ? std::get_if<web::Ready>(&*state) : nullptr;
        if (!ready) continue;
        const web::Baked& baked = ready->baked;
        const bool changed = std::fabs(web->h - baked.h) > 0.5f || web->frames != float(baked.frames) ||
                             web->fps != baked.fps;
        if (!changed) continue;
        const bool had_frames = web->frames > 0.0f;
        web->h = baked.h;
        web->frames = float(baked.frames);
        web->fps = baked.fps;
        if (baked.frames > 0) {
            if (!had_frames && (e.reveal == model::Reveal::Draw || e.reveal == model::Reveal::Wipe ||
                                e.reveal == model::Reveal::Stages))
                e.reveal = model::Reveal::Instant;
            e.draw_secs = std::max(baked.secs, 0.5f);
        } else if (e.reveal == model::Reveal::Instant) {
            e.reveal = model::Reveal::Wipe;
        }
    }
}

// What a render fills in is not the user's edit: it goes into the document
// and the undo snapshot alike, so it never becomes an undo step of its own,
// never clears the redo stack and never marks the project unsaved.
void sync_card_items(app::EditorApp& app) {
    sync_card_facts(app.project);
    sync_card_facts(app.undo_snapshot);
    if (app.saved_version) sync_card_facts(*app.saved_version);
    // Compared with the document at the next save.
    if (app.kept_change) {
        sync_card_facts(app.kept_change->base);
        sync_card_facts(app.kept_change->theirs);
    }
}

// The screenshot run: asks for the picture at frame 120 (later while the
// cards of the shape shown are being laid out), saves it when it arrives and
// closes the window.
void screenshot_step(app::EditorApp& app, gui::Ui& ui) {
    if (!app.screenshot_path) return;
    ui.viewport.request_repaint();
    if (app.screenshot_requested) {
        if (!ui.input.screenshot) return;
        gui::ScreenshotPixels& shot = *ui.input.screenshot;
        for (std::size_t i = 3; i < shot.rgba.size(); i += 4) shot.rgba[i] = 255;
        const std::filesystem::path target(*app.screenshot_path);
        std::error_code ec;
        if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
        auto written = exporting::write_png_rgba(target, shot.rgba, shot.width, shot.height);
        if (!written) {
            // A screenshot run exists to leave the file: not writing it fails the run.
            fmt::print(stderr, "Error: couldn't save the screenshot {}: {}\n", target.string(), written.error());
            app.exit_status = 1;
        }
        app.quit_allowed = true;
        ui.viewport.close = true;
    } else if (app.frame_counter >= SCREENSHOT_FRAME && !app::shape_cards_pending(app)) {
        ui.viewport.screenshot = true;
        app.screenshot_requested = true;
    }
}

void close_step(app::EditorApp& app, gui::Ui& ui) {
    if (!ui.input.close_requested || app.quit_allowed) return;
    app::commit_undo_step(app);
    if (app.unsaved) {
        ui.viewport.cancel_close = true;
        app.pending_prompt = app::PendingAction::Quit;
    }
}

void watch_frame(app::EditorApp& app, gui::Ui& ui) {
    if (app.shape_override && *app.shape_override != app.project.shape &&
        (!app.watch_copy || app.watch_copy->shape != *app.shape_override)) {
        app.watch_copy = reframe::reframe_project(app::watch_copy_source(app, *app.shape_override),
                                                  *app.shape_override, reframe::element_measure(*app.gui));
    }
    const model::Project& project = panels::shown_project(app);
    // Cards laid out for the shape have looks of their own.
    if (&project != &app.project) scene::prepare_scene_textures(app.textures, app.gui, project);
    const float length = watch_length(project);
    float time = app.watch_time;
    bool playing = app.playing;
    if (playing) {
        const ClockStep step = advance_watch_clock(project, length, time, playing, ui.input.dt);
        if (step.stopped_at_item || step.reached_end) app::stop_preview(app);
        if (playing) ui.viewport.request_repaint();
    }
    panels::WatchState state;
    state.playing = playing;
    state.time = time;
    state.length = length;
    if (time < length && project.click_to_advance && !playing) {
        if (ui.input.pressed(gui::Key::Right) || ui.input.pressed(gui::Key::PageDown) ||
            ui.input.pressed(gui::Key::Enter)) {
            state.playing = true;
            state.seek = time;
        } else {
            state.waiting_for_click = true;
        }
    }
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float bar = 54.0f;
    begin_panel("##watch_bar", ImVec2(0, display.y - bar), ImVec2(display.x, bar), ImVec2(14.0f, 10.0f),
                gui::rgb(28, 28, 32));
    panels::watch_bar_frame(app, ui, state);
    ImGui::End();
    begin_panel("##watch_player", ImVec2(0, 0), ImVec2(display.x, display.y - bar), ImVec2(0, 0),
                gui::rgb(18, 18, 20));
    panels::watch_player_ui(app, ui, state);
    ImGui::End();

    if (state.seek) {
        if (*state.seek < 0.0f)
            app::stop_preview(app);
        else
            app::play_preview(app, *state.seek);
    }
    if (state.leave) {
        app::stop_preview(app);
        app.watching = false;
    } else {
        app.watch_time = state.time;
        app.playing = state.playing;
    }
}

void editing_screen(app::EditorApp& app, gui::Ui& ui) {
    const ImVec2 d = ImGui::GetIO().DisplaySize;
    const float top = 46.0f, bottom = 150.0f, left = 222.0f, right = 272.0f;
    const float middle = std::max(0.0f, d.y - top - bottom);

    begin_panel("##top_bar", ImVec2(0, 0), ImVec2(d.x, top), ImVec2(10.0f, 6.0f), gui::rgb(255, 255, 255));
    edge_line(ImVec2(0, top - 0.5f), ImVec2(d.x, top - 0.5f));
    panels::top_bar_ui(app, ui);
    ImGui::End();

    // The first frame shows the window's panels at once; the board and the
    // strip, whose work grows with the project (camera views, text layout,
    // every item painted), fill in on the frame right after it.
    const bool fill_board = app.board_filled || app.frame_counter > 1;
    if (!fill_board) ui.viewport.request_repaint();

    begin_panel("##shot_strip", ImVec2(0, d.y - bottom), ImVec2(d.x, bottom), ImVec2(10.0f, 8.0f),
                gui::rgb(236, 237, 241));
    edge_line(ImVec2(0, d.y - bottom + 0.5f), ImVec2(d.x, d.y - bottom + 0.5f));
    if (fill_board) panels::shot_strip_ui(app, ui);
    ImGui::End();

    begin_panel("##left_panel", ImVec2(0, top), ImVec2(left, middle), ImVec2(10.0f, 10.0f), gui::rgb(246, 246, 248),
                true);
    edge_line(ImVec2(left - 0.5f, top), ImVec2(left - 0.5f, top + middle));
    panels::drawing_panel_ui(app, ui);
    ImGui::End();

    begin_panel("##right_panel", ImVec2(d.x - right, top), ImVec2(right, middle), ImVec2(12.0f, 12.0f),
                gui::rgb(246, 246, 248));
    edge_line(ImVec2(d.x - right + 0.5f, top), ImVec2(d.x - right + 0.5f, top + middle));
    ImGui::BeginChild("##right_scroll");
    const bool inspecting = app.selection && *app.selection < app.project.elements.size();
    ImGui::PushID(inspecting ? "inspector" : "scene_settings");
    if (inspecting)
        panels::inspector_panel(app, ui, *app.selection);
    else
        panels::scene_settings_ui(app, ui);
    ImGui::PopID();
    ImGui::EndChild();
    ImGui::End();

    const float board_width = std::max(0.0f, d.x - left - right);
    const model::Rgb paper = app.project.background;
    begin_panel("##board", ImVec2(left, top), ImVec2(board_width, middle), ImVec2(0, 0),
                fill_board ? std::nullopt : std::optional(gui::rgb(paper.r, paper.g, paper.b)));
    if (fill_board) {
        app.board_view =
            panels::board_view(app, ui, paint::Rect::from_min_size({left, top}, {board_width, middle}));
        app.board_filled = true;
    }
    ImGui::End();
}

// The typing keys meant for a field that went with its item reach nothing
// else, until a click or Escape shows the user is doing something new.
void keys_of_a_gone_field(app::EditorApp& app, gui::FrameInput& input) {
    if (!app.typing_without_field) return;
    const ImGuiIO& io = ImGui::GetIO();
    const bool clicked = std::any_of(std::begin(io.MouseClicked), std::end(io.MouseClicked), [](bool b) { return b; });
    if (clicked || input.pressed(gui::Key::Escape)) {
        app.typing_without_field = false;
        return;
    }
    std::erase_if(input.keys, [](const gui::KeyPress& k) {
        return !k.ctrl && (k.key == gui::Key::Space || k.key == gui::Key::Backspace || k.key == gui::Key::Delete);
    });
}

}  // namespace

bool board_filled(const app::EditorApp& app) { return app.board_filled; }

float watch_length(const model::Project& project) {
    float length = 0.0f;
    for (const model::Element& e : project.elements) length += e.draw_secs + e.pause_secs + e.move_secs;
    if (project.zoom_out_at_end && !project.elements.empty()) length += 1.5f;
    length += project.end_hold_secs;
    const auto slots = model::schedule_narration(project.elements);
    if (!slots.empty()) length = std::max(length, slots.back().start + slots.back().duration + 0.8f);
    return length;
}

ClockStep advance_watch_clock(const model::Project& project, float length, float& time, bool& playing, float dt) {
    ClockStep step;
    const float old_time = time;
    time += std::clamp(std::isfinite(dt) ? dt : 0.0f, 0.0f, 0.1f);
    if (project.click_to_advance) {
        float start = 0.0f;
        for (const model::Element& e : project.elements) {
            const float stop = start + e.move_secs + e.draw_secs;
            if (stop > old_time + 0.0001f && stop <= time) {
                time = stop;
                playing = false;
                step.stopped_at_item = true;
                break;
            }
            start += e.move_secs + e.draw_secs + e.pause_secs;
        }
    }
    if (time >= length) {
        time = length;
        playing = false;
        step.reached_end = true;
    }
    return step;
}

namespace {

// The project's words show in tiles, labels and fields: the interface's
// font carries their characters.
template <typename Visit>
void for_each_word(const model::Project& project, Visit&& visit) {
    visit(std::string_view(project.title));
    for (const model::Element& e : project.elements) {
        if (e.narration) visit(std::string_view(e.narration->text));
        if (const auto* text = std::get_if<model::TextKind>(&e.kind)) visit(std::string_view(text->text));
        if (const auto* drawing = std::get_if<model::DrawingKind>(&e.kind)) visit(std::string_view(drawing->name));
        if (const auto* web = std::get_if<model::WebKind>(&e.kind))
            for (const auto& [key, value] : web->card.fields) visit(std::string_view(value));
    }
}

// Noting a character is a lookup in a set: a project of many East Asian
// words is looked through again only when its words change.
void want_project_glyphs(const model::Project& project, std::uint64_t& noted_for) {
    std::uint64_t fingerprint = 1469598103934665603ull;
    for_each_word(project, [&](std::string_view words) {
        fingerprint = (fingerprint ^ std::hash<std::string_view>{}(words)) * 1099511628211ull;
    });
    if (fingerprint == noted_for) return;
    for_each_word(project, [](std::string_view words) { gui::want_glyphs(words); });
    noted_for = fingerprint;
}

}  // namespace

void update(app::EditorApp& app, gui::Ui& ui) {
    ++app.frame_counter;
    want_project_glyphs(app.project, app.glyphs_noted_for);
    // Fonts installed into the painting context since the last frame.
    if (!app.font_state.pending_names.empty()) {
        std::vector<std::string> names = std::move(app.font_state.pending_names);
        app.font_state.pending_names.clear();
        fonts::FONT_REGISTRY->write([&](fonts::FontNames& set) { set.insert(names.begin(), names.end()); });
        ui.viewport.request_repaint();
    }
    app::font_results_step(app, ui);
    scene::prepare_scene_textures(app.textures, app.gui, app.project);
    sync_card_items(app);
    app::drain_background_results(app, ui);
    app::thorvg_request_step(app, ui);
    ui.viewport.request_repaint_after(0.9);
    app::waiting_save_step(app, ui);
    if (!app.watching) app::file_watch_step(app, ui);
    windows::export_step(app, ui);
    screenshot_step(app, ui);
    close_step(app, ui);
    gui::close_popup_on_escape(ui.input);
    keys_of_a_gone_field(app, ui.input);
    close_window_on_escape(ui.input);
    // A save from a field being edited leaves the field the keyboard: the save
    // records what was typed as one undo step, the field shows the text the
    // save leaves, and the next key edits that text.
    const app::ShortcutRequests shortcuts = app::read_shortcuts(ui.input, ImGui::GetIO().WantTextInput);
    app::apply_shortcuts(app, ui, shortcuts);
    const bool previewing = app::poll_preview(app);
    app::shape_cards_step(app, ui);

    if (app.watching) {
        watch_frame(app, ui);
        if (previewing) ui.viewport.request_repaint_after(0.5);
        return;
    }

    editing_screen(app, ui);
    app::dropped_files_step(app, ui);
    if (app.windows.export_video) export_window(app, ui);
    if (app.windows.fonts) fonts_window(app, ui);
    if (app.windows.voice_music) voice_music_window(app, ui);
    if (app.windows.connect) connect_window(app, ui);
    if (app.windows.director) director_window(app, ui);
    if (app.windows.templates) templates_window(app, ui);
    if (app.pending_prompt) unsaved_prompt(app, ui);
    if (!app.recovered.empty()) recovery_prompt(app, ui);
    app::autosave_step(app, ui);
    if (app.autosave_enabled) ui.viewport.request_repaint_after(30.0);
    if (!app.tasks.empty()) ui.viewport.request_repaint_after(0.25);
    if (previewing) ui.viewport.request_repaint_after(0.5);

    const ImGuiIO& io = ImGui::GetIO();
    const bool button_held = std::any_of(std::begin(io.MouseDown), std::end(io.MouseDown), [](bool b) { return b; });
    if (!button_held && !io.WantTextInput) {
        app::commit_undo_step(app);
    } else if (!model::projects_equal(app.project, app.undo_snapshot)) {
        app.unsaved = true;
    }
    const std::string title = fmt::format("{} · {}", app::project_title(app), "Ovrane");
    if (title != ui.viewport.title) ui.viewport.set_title = title;
}

}  // namespace ovrane::windows
