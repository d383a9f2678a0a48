#include "gui/key_latch.hpp"

#include <algorithm>

namespace ovrane::gui {

namespace {
bool holds(const std::vector<int>& keys, int key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); }
}  // namespace

void KeyLatch::press(int key) {
    // Down again after a tap: it is held now, not let go after the frame.
    std::erase(let_go_after_frame, key);
    if (!holds(pressed_since_frame, key)) pressed_since_frame.push_back(key);
}

void KeyLatch::release(int key) {
    if (holds(pressed_since_frame, key) && !holds(let_go_after_frame, key)) let_go_after_frame.push_back(key);
}

void KeyLatch::frame_begins(bool* down, int count) {
    for (const int key : let_go_after_frame)
        if (key >= 0 && key < count) down[key] = true;
    pressed_since_frame.clear();
}

void KeyLatch::frame_ends(bool* down, int count) {
    for (const int key : let_go_after_frame)
        if (key >= 0 && key < count) down[key] = false;
    let_go_after_frame.clear();
}

}  // namespace ovrane::gui
