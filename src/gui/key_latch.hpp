#pragma once
// ImGui 1.86 reads keys as a held-down table, sampled once a frame: a key
// pressed and let go between two frames (a quick tap while a frame takes
// long, or a tool typing keys) would never be seen down, so a Backspace or a
// Ctrl+A in a text field would be lost. The latch keeps such a key down for
// the one frame after its tap and lets it go afterwards.
#include <vector>

namespace ovrane::gui {

struct KeyLatch {
    std::vector<int> pressed_since_frame;  // keys pressed since the last frame began
    std::vector<int> let_go_after_frame;   // tapped keys to release once a frame has seen them

    // From the window's key events, in order.
    void press(int key);
    void release(int key);

    // Around one frame: `down` is the frame's held-down table of `count` keys.
    void frame_begins(bool* down, int count);
    void frame_ends(bool* down, int count);
};

}  // namespace ovrane::gui
