/*
 * Opens the window, runs the paint loop and tears everything down again. Keyboard events first
 * land in g_queued; before a frame, its share is passed to ImGui's backend, which chains to
 * on_key, and that fills g_gathered and g_key_latch. The loop moves g_gathered into ui.input, runs
 * the application's frame, draws the result and then carries out what the application asked of the
 * window. These globals belong to the thread running the loop; worker threads reach it through
 * wake_window alone, which uses an atomic flag and a mutex.
 */
#include "gui/native_frame.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>

#include "gui/gl_renderer.hpp"
#include "gui/input_trickle.hpp"
#include "gui/key_latch.hpp"
#include "gui/leak_reports.hpp"

namespace ovrane::gui {

namespace {

// Set while the window system is up: worker threads may outlive the window,
// and glfwPostEmptyEvent after glfwTerminate is not allowed.
std::mutex g_wake_mutex;
// Read and written only with g_wake_mutex held.
bool g_window_alive = false;
std::atomic<bool> g_repaint_now{false};

// The flag is stored before the event is posted, so the loop finds it set when it wakes. An empty
// event brings no input of its own: without the flag the loop would go back to waiting and paint
// nothing.
void wake_window() {
    g_repaint_now.store(true);
    std::lock_guard lock(g_wake_mutex);
    if (g_window_alive) glfwPostEmptyEvent();
}

std::string g_last_error;
void on_glfw_error(int, const char* description) { g_last_error = description ? description : "unknown error"; }

// What the callbacks gather between frames.
struct Gathered {
    FrameInput input;
    // Makes the loop paint a frame even when the event left nothing in `input`, as a mouse move or
    // a resize does.
    bool had_input = false;
    double cursor_x = 0.0;
    double cursor_y = 0.0;
};
Gathered g_gathered;
KeyLatch g_key_latch;
InputQueue g_queued;

// ImGui's backend works its modifiers out of the held-down table, where a
// modifier pressed (or tapped) after a key in the same frame would count for
// that key too; the frame reads its keys under the modifiers the queue's
// events left instead.
void modifiers_from_queue() {
    ImGuiIO& io = ImGui::GetIO();
    const int mods = frame_modifiers(g_queued);
    io.KeyCtrl = (mods & GLFW_MOD_CONTROL) != 0;
    io.KeyShift = (mods & GLFW_MOD_SHIFT) != 0;
    io.KeyAlt = (mods & GLFW_MOD_ALT) != 0;
    io.KeySuper = (mods & GLFW_MOD_SUPER) != 0;
}

Key key_of(int key) {
    switch (key) {
        case GLFW_KEY_ESCAPE: return Key::Escape;
        case GLFW_KEY_SPACE: return Key::Space;
        case GLFW_KEY_ENTER:
        case GLFW_KEY_KP_ENTER: return Key::Enter;
        case GLFW_KEY_RIGHT: return Key::Right;
        case GLFW_KEY_LEFT: return Key::Left;
        case GLFW_KEY_PAGE_DOWN: return Key::PageDown;
        case GLFW_KEY_DELETE: return Key::Delete;
        case GLFW_KEY_BACKSPACE: return Key::Backspace;
        case GLFW_KEY_Z: return Key::Z;
        case GLFW_KEY_Y: return Key::Y;
        case GLFW_KEY_S: return Key::S;
        case GLFW_KEY_D: return Key::D;
        default: return Key::Other;
    }
}

// Runs when a queued event is handed on, not when the key is struck, so the latch and the
// application's key list hold just the keys of the coming frame. Repeats reach the application but
// not the latch, which tracks presses and releases.
void on_key(GLFWwindow*, int key, int, int action, int mods) {
    g_gathered.had_input = true;
    if (action == GLFW_PRESS) g_key_latch.press(key);
    if (action == GLFW_RELEASE) g_key_latch.release(key);
    if (action == GLFW_PRESS || action == GLFW_REPEAT)
        g_gathered.input.keys.push_back(
            {key_of(key), (mods & GLFW_MOD_CONTROL) != 0, (mods & GLFW_MOD_SHIFT) != 0});
}
void on_cursor(GLFWwindow*, double x, double y) {
    g_gathered.had_input = true;
    g_gathered.cursor_x = x;
    g_gathered.cursor_y = y;
}
// Every file of one drop gets the same position: the last one on_cursor stored, in window
// coordinates.
void on_drop(GLFWwindow*, int count, const char** paths) {
    g_gathered.had_input = true;
    for (int i = 0; i < count; ++i)
        g_gathered.input.dropped.push_back(
            {paths[i], std::array<float, 2>{float(g_gathered.cursor_x), float(g_gathered.cursor_y)}});
}
// GLFW has already set the window's should-close flag when this runs; the loop clears it again if
// the application cancels the close.
void on_close(GLFWwindow*) {
    g_gathered.had_input = true;
    g_gathered.input.close_requested = true;
}
void on_any(GLFWwindow*, int, int) { g_gathered.had_input = true; }

// In front of ImGui's own callbacks, which chain to ours (on_key among them)
// when the queue hands an event on.
void queue_key(GLFWwindow*, int key, int scancode, int action, int mods) {
    g_gathered.had_input = true;
    g_queued.waiting.push_back(QueuedKey{key, scancode, action, mods});
}
void queue_char(GLFWwindow*, unsigned code) {
    g_gathered.had_input = true;
    g_queued.waiting.push_back(QueuedChar{code});
}

// Hands the next frame its share of the queued keyboard events.
void hand_on_queued_input(GLFWwindow* window) {
    // The share can be empty. Backspace tapped twice between frames: the first frame gets one
    // press and release, the second gets nothing and sees the key up, the third gets the second
    // tap. The backend's callbacks are called directly because the window's own ones now point at
    // the queue.
    for (const QueuedInput& input : take_frame_inputs(g_queued)) {
        if (const auto* k = std::get_if<QueuedKey>(&input))
            ImGui_ImplGlfw_KeyCallback(window, k->key, k->scancode, k->action, k->mods);
        else
            ImGui_ImplGlfw_CharCallback(window, std::get<QueuedChar>(input).code);
    }
}

// Answers an ImGui cursor, not a GLFW one; the backend turns it into the window's cursor.
int glfw_cursor(Cursor cursor) {
    switch (cursor) {
        case Cursor::PointingHand: return ImGuiMouseCursor_Hand;
        case Cursor::Grab:
        case Cursor::Grabbing:
        case Cursor::ResizeAll:
        // ImGui 1.86 has no crosshair: the move arrows stand in for it.
        case Cursor::Crosshair: return ImGuiMouseCursor_ResizeAll;
        case Cursor::Alias: return ImGuiMouseCursor_Hand;
        case Cursor::ResizeNwSe: return ImGuiMouseCursor_ResizeNWSE;
        case Cursor::Text: return ImGuiMouseCursor_TextInput;
        case Cursor::Default: break;
    }
    return ImGuiMouseCursor_Arrow;
}

ScreenshotPixels read_back_buffer(int width, int height);

}  // namespace

}  // namespace ovrane::gui

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

namespace ovrane::gui {

namespace {

// OpenGL returns the bottom row first, so the rows are copied in reverse: with a height of 3, row
// 0 of the picture comes from row 2 of the buffer. Needs the GL context current and must run
// before the buffers are swapped, after which the back buffer's contents are undefined.
ScreenshotPixels read_back_buffer(int width, int height) {
    ScreenshotPixels shot;
    shot.width = std::uint32_t(std::max(width, 0));
    shot.height = std::uint32_t(std::max(height, 0));
    std::vector<std::uint8_t> bottom_up(std::size_t(shot.width) * shot.height * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    shot.rgba.resize(bottom_up.size());
    const std::size_t row = std::size_t(shot.width) * 4;
    for (std::uint32_t y = 0; y < shot.height; ++y)
        std::copy_n(bottom_up.data() + (shot.height - 1 - y) * row, row, shot.rgba.data() + y * row);
    return shot;
}

}  // namespace

// Example with the default options: a work area of 1366 x 728 at 0, 0 and edges of 1 left, right
// and bottom and 30 on top leave room for 1364 x 697. The content becomes 1360 x 697, its frame
// 1362 x 728, placed at 2, 0. The minimum is applied last, so it wins over the room available.
WindowPlace window_place(const NativeOptions& options, const ScreenArea& work_area, const FrameEdges& edges) {
    const int room_w = work_area.width - edges.left - edges.right;
    const int room_h = work_area.height - edges.top - edges.bottom;
    WindowPlace place;
    place.width = std::max(options.min_width, std::min(options.width, room_w));
    place.height = std::max(options.min_height, std::min(options.height, room_h));
    // Centred when it fits; a window larger than the area starts at its corner.
    const int frame_w = place.width + edges.left + edges.right;
    const int frame_h = place.height + edges.top + edges.bottom;
    place.x = work_area.x + std::max(0, (work_area.width - frame_w) / 2);
    place.y = work_area.y + std::max(0, (work_area.height - frame_h) / 2);
    return place;
}

std::expected<void, std::string> run_native_frame(const NativeOptions& options, const AppCreator& create) {
    glfwSetErrorCallback(on_glfw_error);
    if (!glfwInit()) return std::unexpected("couldn't open a window: " + g_last_error);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_id.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_id.c_str());
    if (!options.focus_on_open) {
        glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
        glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    }
    // Hidden until it is sized to the monitor's work area: a window larger
    // than the screen would open with its edges and buttons out of reach.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
    if (!window) {
        // Copied first, since an error during glfwTerminate would overwrite g_last_error through
        // the callback.
        const std::string why = g_last_error;
        glfwTerminate();
        return std::unexpected("couldn't open a window: " + why);
    }
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        ScreenArea area;
        glfwGetMonitorWorkarea(monitor, &area.x, &area.y, &area.width, &area.height);
        FrameEdges edges;
        glfwGetWindowFrameSize(window, &edges.left, &edges.top, &edges.right, &edges.bottom);
        if (area.width > 0 && area.height > 0) {
            const WindowPlace place = window_place(options, area, edges);
            glfwSetWindowSize(window, place.width, place.height);
            // GLFW positions the content area, while `place` holds the frame's corner, so the left
            // and top edges are added.
            glfwSetWindowPos(window, place.x + edges.left, place.y + edges.top);
        }
    }
    glfwShowWindow(window);
    glfwSetWindowSizeLimits(window, options.min_width, options.min_height, GLFW_DONT_CARE, GLFW_DONT_CARE);
    // GLFW copies the pixels before returning and doesn't write to them, which is what makes the
    // const_cast acceptable.
    if (options.icon.size > 0) {
        GLFWimage image{int(options.icon.size), int(options.icon.size),
                        const_cast<unsigned char*>(options.icon.rgba.data())};
        glfwSetWindowIcon(window, 1, &image);
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    GlRenderer renderer;
    if (!renderer.init()) {
        glfwDestroyWindow(window);
        glfwTerminate();
        return std::unexpected(std::string("couldn't set up OpenGL 3.3 drawing"));
    }
    // Has to follow glfwMakeContextCurrent: the driver must already be loaded to be found.
    keep_gl_driver_for_leak_reports();
    // The window shows the panels' light grey while the application starts
    // (it reads the project and bakes its fonts) rather than black.
    glClearColor(246.0f / 255.0f, 246.0f / 255.0f, 248.0f / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glfwSwapBuffers(window);
    // Our callbacks first: ImGui's backend chains to them.
    glfwSetKeyCallback(window, on_key);
    glfwSetCursorPosCallback(window, on_cursor);
    glfwSetDropCallback(window, on_drop);
    glfwSetWindowCloseCallback(window, on_close);
    glfwSetMouseButtonCallback(window, [](GLFWwindow*, int, int, int) { g_gathered.had_input = true; });
    glfwSetScrollCallback(window, [](GLFWwindow*, double, double) { g_gathered.had_input = true; });
    glfwSetCharCallback(window, [](GLFWwindow*, unsigned) { g_gathered.had_input = true; });
    glfwSetWindowSizeCallback(window, on_any);

    create_imgui_context();
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    // These replace the callbacks the backend has just installed. Set before the backend's start,
    // they would be the ones it chains to, and each event handed on would land in the queue again.
    glfwSetKeyCallback(window, queue_key);
    glfwSetCharCallback(window, queue_char);

    Ui ui;
    ui.paint = paint::PaintContext::create();
    ui.viewport.title = options.title;
    {
        std::lock_guard lock(g_wake_mutex);
        g_window_alive = true;
    }
    // Set before the application is created, so that workers started by `create` can already wake
    // the window.
    ui.paint->set_repaint_callback(wake_window);
    AppCallbacks app = create(ui);
    FrameTextures textures;

    const double start = glfwGetTime();
    double last_frame = start;
    double next_repaint = start;  // the first frame at once
    int extra_frames = 0;
    std::optional<ScreenshotPixels> pending_shot;
    while (true) {
        const double now = glfwGetTime();
        const bool due =
            extra_frames > 0 || g_repaint_now.load() || now >= next_repaint || pending_shot || !g_queued.waiting.empty();
        // When nothing is due, next_repaint lies ahead and the timeout is positive. A wake that
        // arrives between the check and the wait isn't lost: its posted event ends the wait at
        // once.
        if (due)
            glfwPollEvents();
        else
            glfwWaitEventsTimeout(std::min(next_repaint - now, 3600.0));
        if (!g_queued.waiting.empty()) {
            g_gathered.had_input = true;
            hand_on_queued_input(window);
        }
        const double t = glfwGetTime();
        const bool input = g_gathered.had_input;
        // Woken without anything to paint: wait again.
        if (!(input || extra_frames > 0 || g_repaint_now.load() || t >= next_repaint || pending_shot)) continue;
        // Cleared before the frame runs, so a repaint asked for during the frame leads to another
        // one.
        g_repaint_now.store(false);
        g_gathered.had_input = false;
        // Input is followed by two more frames: the count goes 2, 1, 0 and then the loop may
        // sleep.
        extra_frames = input ? 2 : std::max(0, extra_frames - 1);

        ui.input = std::move(g_gathered.input);
        // Moving leaves plain flags as they were; without this reset one close request would be
        // repeated in each later frame.
        g_gathered.input = {};
        ui.input.time = t - start;
        // After a long sleep the application still sees a step of at most one second.
        ui.input.dt = float(std::min(t - last_frame, 1.0));
        ui.input.screenshot = std::move(pending_shot);
        // A moved-from optional still counts as filled, which would keep the loop painting without
        // a pause.
        pending_shot.reset();
        last_frame = t;

        int fb_w = 0, fb_h = 0, win_w = 0, win_h = 0;
        glfwGetFramebufferSize(window, &fb_w, &fb_h);
        glfwGetWindowSize(window, &win_w, &win_h);
        // A framebuffer 2720 wide for a window 1360 wide gives 2; a window of zero width falls
        // back to 1.
        ui.pixels_per_point = win_w > 0 ? float(fb_w) / float(win_w) : 1.0f;
        ImGui_ImplGlfw_NewFrame();
        ImGuiIO& io = ImGui::GetIO();
        // A key tapped within this frame's share is already up again in the table; this puts it
        // back down until frame_ends.
        g_key_latch.frame_begins(io.KeysDown, IM_ARRAYSIZE(io.KeysDown));
        modifiers_from_queue();
        const std::vector<paint::ClippedPrimitive> primitives = run_frame(ui, textures, app);
        static_assert(IM_ARRAYSIZE(io.KeysDown) == std::tuple_size_v<decltype(g_queued.seen_down)>);
        // Copied before frame_ends lifts the tapped keys: the queue must know that this frame saw
        // them down, or a second tap would be handed to the very next frame and read as a held
        // key.
        std::copy(std::begin(io.KeysDown), std::end(io.KeysDown), g_queued.seen_down.begin());
        g_key_latch.frame_ends(io.KeysDown, IM_ARRAYSIZE(io.KeysDown));
        ImGui::SetMouseCursor(glfw_cursor(ui.viewport.cursor));

        // glClear obeys the scissor test, so leaving it on could clear just part of the window.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        renderer.draw(primitives, textures, fb_w, fb_h, float(win_w), float(win_h));
        textures.release(ui.painted.textures);
        // The shot goes into the next frame's input, and while it is pending the loop doesn't
        // wait.
        if (ui.viewport.screenshot) pending_shot = read_back_buffer(fb_w, fb_h);
        glfwSwapBuffers(window);

        const Viewport& v = ui.viewport;
        if (v.set_title) {
            glfwSetWindowTitle(window, v.set_title->c_str());
            ui.viewport.title = *v.set_title;
        }
        if (v.clipboard) glfwSetClipboardString(window, v.clipboard->c_str());
        if (ui.input.close_requested && v.cancel_close) glfwSetWindowShouldClose(window, GLFW_FALSE);
        // Comes after the cancel, so the application's own close wins if both are set in one
        // frame.
        if (v.close) glfwSetWindowShouldClose(window, GLFW_TRUE);
        if (glfwWindowShouldClose(window)) break;
        // Counted from the end of this frame; without a request the loop sleeps for up to an hour.
        next_repaint = glfwGetTime() + v.repaint_after.value_or(3600.0);
    }

    // Called while the window, the GL context and the ImGui context still exist.
    if (app.on_exit) app.on_exit();
    ui.paint->set_repaint_callback({});
    {
        // Taking the lock waits for any wake in progress; later ones find the flag off and post
        // nothing, so glfwTerminate can follow.
        std::lock_guard lock(g_wake_mutex);
        g_window_alive = false;
    }
    // Needs the GL context, so it comes before the window is destroyed.
    renderer.destroy();
    g_queued = {};
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return {};
}

}  // namespace ovrane::gui
