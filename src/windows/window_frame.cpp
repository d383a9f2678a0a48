/*
 * Places the editor's windows and lets Escape close the focused one. begin_editor_window notes the
 * id of each window it begins; close_window_on_escape, which has to run earlier in the frame,
 * checks the focused window against those ids and leaves its choice in closing_window, which the
 * matching begin call turns into a cleared open flag.
 */
#include "windows/window_frame.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "gui/fonts.hpp"

namespace ovrane::windows {

namespace {

constexpr float WINDOW_MARGIN = 8.0f;
constexpr float BESIDE_INSPECTOR_TOP = 60.0f;

// The toolkit's ids of the windows begun here, and the one Escape closes in
// this frame.
std::vector<ImGuiID>& editor_window_ids() {
    static std::vector<ImGuiID> ids;
    return ids;
}
ImGuiID closing_window = 0;

}  // namespace

void close_window_on_escape(gui::FrameInput& input) {
    // Reset on each call, so a request whose window was not drawn cannot close it later.
    closing_window = 0;
    if (!input.pressed(gui::Key::Escape) || ImGui::GetIO().WantTextInput) return;
    const ImGuiWindow* focused = GImGui->NavWindow;
    if (!focused || !focused->RootWindow) return;
    // The root's id, since the focus may be in a child region of the window.
    const ImGuiID id = focused->RootWindow->ID;
    if (std::ranges::find(editor_window_ids(), id) == editor_window_ids().end()) return;
    closing_window = id;
    std::erase_if(input.keys, [](const gui::KeyPress& k) { return k.key == gui::Key::Escape; });
}

bool begin_editor_window(std::string_view title, bool& open, WindowPlace place, ImVec2 default_size) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
    if (place == WindowPlace::Centre) {
        ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        flags |= ImGuiWindowFlags_NoCollapse;
    } else {
        ImGui::SetNextWindowPos(ImVec2(display.x - 290.0f, BESIDE_INSPECTOR_TOP), ImGuiCond_Always,
                                ImVec2(1.0f, 0.0f));
    }
    ImGui::SetNextWindowSize(default_size, ImGuiCond_FirstUseEver);
    // However small the editor's window, the whole window stays on screen:
    // its title bar to close it, its bottom to reach the last rows.
    const float top = place == WindowPlace::Centre ? WINDOW_MARGIN : BESIDE_INSPECTOR_TOP;
    // On a 1280 by 720 screen the limit is 1264 by 704 when centred, and 652 high beside the
    // inspector.
    ImGui::SetNextWindowSizeConstraints(
        ImVec2(0.0f, 0.0f),
        ImVec2(std::max(1.0f, display.x - 2.0f * WINDOW_MARGIN), std::max(1.0f, display.y - top - WINDOW_MARGIN)));
    const std::string shown = gui::ui_text(title);
    const bool contents = ImGui::Begin(shown.c_str(), &open, flags);
    const ImGuiID id = ImGui::GetCurrentWindow()->ID;
    if (std::ranges::find(editor_window_ids(), id) == editor_window_ids().end()) editor_window_ids().push_back(id);
    // The contents may still be drawn this once; the caller acts on the cleared flag after End.
    if (id == closing_window) {
        open = false;
        closing_window = 0;
    }
    return contents;
}

}  // namespace ovrane::windows
