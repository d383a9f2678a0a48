/*
 * Draws the window where voice and music models are listed, rated, installed and repaired. Each
 * frame has two halves: the contents read a const application and note clicked buttons in a
 * VoiceMusicRequests, and once the window has ended, those requests start the tasks. The contents
 * show a summary of the computer when a device report exists, then a scrolling list of framed
 * model rows, whose badge, state and button come from that same report and from the listed tasks.
 * Labels that repeat from row to row carry the model's id after "##", which keeps them apart
 * without being shown.
 */
#include "windows/voice_music_window.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/ai_tasks.hpp"
#include "app/tasks.hpp"
#include "gui/fonts.hpp"
#include "gui/look.hpp"
#include "gui/widgets.hpp"
#include "voice/catalogue.hpp"
#include "voice/offline_voice.hpp"
#include "windows/window_frame.hpp"
#include "windows/window_widgets.hpp"

namespace ovrane::windows {

using namespace kit;

namespace {

constexpr ImU32 PANEL_GREY = gui::rgb(240, 242, 246);
constexpr ImU32 ROW_BORDER = gui::rgb(215, 215, 215);
constexpr ImU32 TAG_GREY = gui::DIM_TEXT;
constexpr ImU32 LICENCE_GREY = gui::rgb(90, 90, 90);

// Read from the style at each call, unlike the fixed colours above, so it follows a change of
// theme and needs a live ImGui context.
ImU32 plain() { return ImGui::GetColorU32(ImGuiCol_Text); }

// These two ids need no installation: they lead the other models of equal standing in the lists
// and show as ready whatever the device report says.
bool is_built_in(const std::string& id) { return id == "system" || id == "composer"; }

// Goes by the key's prefix. model_action_ui looks for "install:" plus one model's id, this for any
// of them, so both depend on install tasks keeping that form of key.
bool install_task_running(const app::EditorApp& app) {
    return std::any_of(app.tasks.begin(), app.tasks.end(),
                       [](const app::TaskEntry& t) { return t.key.starts_with("install:"); });
}

void old_python_notice_ui(gui::Ui& ui, float gb, VoiceMusicRequests& requests) {
    text(ui, fmt::format("The old Python voice setup ({:.1f} GB) isn't needed any more.", gb), plain(),
         gui::small_font());
    ImGui::SameLine();
    if (gui::button(ui, "Remove it")) requests.cleanup = true;
    hover_text("Frees the disk space. Your voice-overs and projects aren't touched.");
}

void device_buttons_ui(gui::Ui& ui, VoiceMusicRequests& requests) {
    if (gui::button(ui, "Test again")) requests.test_again = true;
    ImGui::SameLine();
    if (gui::button(ui, "🔧 Repair AI setup")) requests.repair = true;
    hover_text("Rebuilds the private Python environment and reinstalls your models. Use this if a model reports a "
               "missing module.");
}

void device_summary_ui(gui::Ui& ui, const voice::DeviceReport& d, VoiceMusicRequests& requests, float width) {
    ImGui::Dummy(ImVec2(width, 0.0f));
    text(ui, "This computer", plain());
    const std::string disk = d.free_disk_gb ? fmt::format(" · {:.0f} GB free disk", *d.free_disk_gb) : "";
    // An empty processor name gives way to the operating system's. The disk part brings its own
    // separator, so it vanishes whole when the free space is unknown.
    text(ui, fmt::format("{} · {} cores · {:.0f} GB memory{}", d.cpu.empty() ? d.os : d.cpu, d.cores, d.ram_gb, disk),
         plain());
    text(ui,
         d.gpu ? fmt::format("Graphics: {} ({:.0f} GB)", *d.gpu, d.gpu_gb)
               : std::string("Graphics: no separate graphics card found, so AI runs on the processor"),
         plain());
    text(ui,
         fmt::format("Python: {} · Computer voice: {}", d.python.value_or("not installed"),
                     d.system_voice.value_or("not found")),
         plain());
    text(ui, "Kokoro and Kitten need no Python. Bigger models run in their own Python 3.12, set up automatically.",
         weak_color(), gui::small_font());
    if (d.unused_python_gb) old_python_notice_ui(ui, *d.unused_python_gb, requests);
    device_buttons_ui(ui, requests);
}

// Right-aligns the badge on the title's line, so it must be called straight after the title's last
// item. With the right edge at 500 and a label 80 wide it starts at 420; if the title's line
// already reaches 450, it starts there instead of covering the title.
void rating_badge_ui(gui::Ui& ui, const std::optional<voice::ModelRating>& rating, float right_edge) {
    if (!rating) return;
    const voice::LevelLook look = voice::level_look(rating->level);
    const std::string shown = gui::ui_text(look.label);
    const float w = ImGui::CalcTextSize(shown.c_str()).x;
    ImGui::SameLine();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(std::max(at.x, right_edge - w), at.y));
    text(ui, look.label, gui::rgb(look.rgb[0], look.rgb[1], look.rgb[2]));
}

void model_title_row_ui(gui::Ui& ui, const voice::ModelInfo& m, const std::optional<voice::ModelRating>& rating,
                        float right_edge) {
    text(ui, m.title, plain());
    if (m.asked_for) {
        ImGui::SameLine();
        text(ui, "asked for##" + m.id, TAG_GREY, gui::small_font());
    }
    rating_badge_ui(ui, rating, right_edge);
}

// Places the next item on the same line when it fits before `right_edge`
// (screen x).
void flow(float item_width, float right_edge, bool first) {
    // The first piece keeps its own line; joining it would attach it to whatever was drawn before
    // the row.
    if (first) return;
    // With the last item ending at 300, a spacing of 8 and the edge at 460, an item 150 wide
    // reaches 458 and joins the line. One 160 wide would reach 468 and stays on the next line,
    // where ImGui puts it by default.
    const float after = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x;
    if (after + item_width <= right_edge) ImGui::SameLine();
}

// Text on as many lines as it takes, wrapped before `right_edge` (screen x).
void wrapped_text(gui::Ui& ui, std::string_view words, float right_edge) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // ImGui takes the wrap position relative to the window and its scrolled contents, so the
    // screen edge is converted: 700 in a window at 100, scrolled by 20, becomes 620.
    ImGui::PushTextWrapPos(right_edge - window->Pos.x + window->Scroll.x);
    ImGui::TextUnformatted(gui::ui_text(words).c_str());
    ImGui::PopTextWrapPos();
    ui.record_widget(std::string(words));
}

void model_facts_ui(gui::Ui& ui, const voice::ModelInfo& m, const std::optional<voice::ModelRating>& rating,
                    float right_edge) {
    // The small face goes on before anything is measured, so that the widths deciding the flow are
    // the widths drawn.
    ImGui::PushFont(gui::small_font());
    struct Piece {
        std::string label;
        ImU32 color;
    };
    // A licence without commercial use is shown in red. The rating's reason and the note join it
    // only when there are any, so the row has one to three pieces.
    std::vector<Piece> pieces{{fmt::format("License: {}##{}", m.licence, m.id),
                               m.commercial_use ? LICENCE_GREY : gui::WARNING_RED}};
    if (rating) pieces.push_back({rating->reason + "##" + m.id, weak_color()});
    // The note is set in the small face as well (there is no italic face).
    if (!m.note.empty()) pieces.push_back({m.note + "##" + m.id, weak_color()});
    bool first = true;
    const float row_start = ImGui::GetCursorScreenPos().x;
    for (const Piece& p : pieces) {
        // Only the part before "##" is measured, as the id behind it takes no room on screen.
        const std::string words = p.label.substr(0, p.label.find("##"));
        const float width = ImGui::CalcTextSize(gui::ui_text(words).c_str()).x;
        flow(width, right_edge, first);
        first = false;
        // A note longer than the row (the hardware it wants, at the smallest
        // window) takes lines of its own rather than being cut.
        if (width > right_edge - row_start) {
            ImGui::PushStyleColor(ImGuiCol_Text, p.color);
            wrapped_text(ui, words, right_edge);
            ImGui::PopStyleColor();
            continue;
        }
        text(ui, p.label, p.color);
    }
    ImGui::PopFont();
}

// Kokoro and Kitten are quoted in MB, with 40 more while the runtime binary is missing: 132 + 40 =
// 172 for kokoro, 132 once it is there. The error_code keeps a failed lookup from throwing; it
// then counts as missing. Other models quote disk_gb in whole GB.
std::string install_hover(const voice::ModelInfo& m) {
    if (m.id == "kokoro" || m.id == "kitten") {
        std::error_code ec;
        const int runtime = std::filesystem::exists(voice::tts_runtime_binary(), ec) ? 0 : 40;
        return fmt::format("About {} MB download into Ovrane's own folder. No Python needed.",
                           (m.id == "kokoro" ? 132 : 38) + runtime);
    }
    return fmt::format("About {:.0f} GB download into Ovrane's own folder", m.disk_gb);
}

// The first matching state wins, so the order matters: a built-in model is ready even without a
// device report, and an installed one keeps its tick even while an install task for it is listed.
void model_action_ui(gui::Ui& ui, const app::EditorApp& app, const voice::ModelInfo& m,
                     const std::optional<voice::ModelRating>& rating, bool installed,
                     std::optional<std::string>& install_request) {
    if (is_built_in(m.id)) {
        text(ui, "✔ Ready, nothing to install##" + m.id, gui::READY_GREEN);
    } else if (installed) {
        text(ui, "✔ Installed##" + m.id, gui::READY_GREEN);
    } else if (app::task_listed(app, "install:" + m.id)) {
        spinner(ui);
        ImGui::SameLine();
        text(ui, "Installing… this can take a while##" + m.id, plain());
    } else if (!m.installable) {
        text(ui, "Set up by hand##" + m.id, weak_color());
    } else {
        // Level 2 changes only the button's wording; the model can still be installed.
        const std::string word = rating && rating->level == 2 ? "Install anyway" : "⬇ Install";
        if (gui::button(ui, word + "##" + m.id)) install_request = m.id;
        hover_text(install_hover(m));
    }
    if (!m.homepage.empty()) {
        ImGui::SameLine();
        hyperlink(ui, "About this model##" + m.id, m.homepage);
    }
}

void model_row_ui(gui::Ui& ui, const app::EditorApp& app, const voice::ModelInfo& m,
                  const std::optional<voice::ModelRating>& rating, bool installed,
                  std::optional<std::string>& install_request, float width) {
    ImGui::Dummy(ImVec2(width, 0.0f));
    // The inner right edge in screen coordinates, handed down so that the badge, the wrapped
    // description and the flowing facts all end at the same place.
    const float right_edge = ImGui::GetCursorScreenPos().x + width;
    model_title_row_ui(ui, m, rating, right_edge);
    // Whole at every window size: a description cut short says too little.
    wrapped_text(ui, m.description, right_edge);
    model_facts_ui(ui, m, rating, right_edge);
    model_action_ui(ui, app, m, rating, installed, install_request);
}

void model_lists_ui(gui::Ui& ui, const app::EditorApp& app, std::optional<std::string>& install_request) {
    std::vector<voice::ModelInfo> models = voice::model_catalogue();
    // Ranks by two flags, with false before true: models asked for come first, and in each half
    // the built-in ones lead. A built-in that was not asked for is (true, false) and so follows a
    // download that was, at (false, true). The stable sort keeps the catalogue's order among
    // equals.
    std::stable_sort(models.begin(), models.end(), [](const voice::ModelInfo& a, const voice::ModelInfo& b) {
        const auto rank = [](const voice::ModelInfo& m) { return std::pair(!m.asked_for, !is_built_in(m.id)); };
        return rank(a) < rank(b);
    });
    for (const bool music : {false, true}) {
        sized_text(ui, music ? "Music" : "Voices", 15.0f, plain());
        for (const voice::ModelInfo& m : models) {
            if (m.is_music != music) continue;
            std::optional<voice::ModelRating> rating;
            bool installed = false;
            // Without a report there is no rating and hence no badge. A model missing from the
            // report's map counts as not installed.
            if (app.device) {
                rating = voice::rate_model(app.device->report, m);
                const auto flag = app.device->installed.find(m.id);
                installed = flag != app.device->installed.end() && flag->second;
            }
            ImGui::PushID(m.id.c_str());
            framed(std::nullopt, ROW_BORDER, 8.0f, 8.0f,
                   [&](float width) { model_row_ui(ui, app, m, rating, installed, install_request, width); });
            ImGui::PopID();
            ImGui::Dummy(ImVec2(0.0f, 4.0f));
        }
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
    }
    // The log is drawn only while some install task is listed, below both lists.
    if (!install_task_running(app)) return;
    text(ui, "Install log", plain());
    ImGui::PushFont(gui::small_font());
    // Installers may print the same line twice; the counter turns them into "x##log0" and
    // "x##log1", which stay distinct.
    std::size_t n = 0;
    for (const std::string& line : app::install_log_tail(8)) text(ui, fmt::format("{}##log{}", line, n++), plain());
    ImGui::PopFont();
}

}  // namespace

void voice_music_window_ui(const app::EditorApp& app, gui::Ui& ui, VoiceMusicRequests& requests) {
    text(ui, "Voice-overs and music are made here on your computer. Nothing is uploaded.", plain());
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    // "Test again" drops the old report, so the spinner is back until a new one arrives.
    if (!app.device) {
        spinner(ui);
        ImGui::SameLine();
        text(ui, "Testing this computer…", plain());
    } else {
        framed(PANEL_GREY, std::nullopt, 10.0f, 8.0f,
               [&](float width) { device_summary_ui(ui, app.device->report, requests, width); });
    }
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    // A child region without a size takes the room that is left and scrolls by itself, so the
    // summary above stays in view. EndChild is due whatever BeginChild answers.
    ImGui::BeginChild("##models");
    model_lists_ui(ui, app, requests.install);
    ImGui::EndChild();
}

void voice_music_window(app::EditorApp& app, gui::Ui& ui) {
    VoiceMusicRequests requests;
    bool open = true;
    if (begin_editor_window("Voice & music on this computer", open, WindowPlace::Centre, ImVec2(560.0f, 620.0f)))
        voice_music_window_ui(app, ui, requests);
    // ImGui wants an End for each Begin, even when the contents were skipped.
    ImGui::End();
    // The close button and Escape both arrive here as a cleared open flag.
    if (!open) app.windows.voice_music = false;

    // Carried out only now because the contents read app.device in several places; a reset halfway
    // through would take the report from under them.
    if (requests.repair) app::start_ai_repair(app);
    if (requests.cleanup) app::start_ai_cleanup(app);
    if (requests.test_again) {
        app.device.reset();
        app::start_device_check(app);
    }
    if (requests.install) app::start_voice_install(app, *requests.install);
}

}  // namespace ovrane::windows
