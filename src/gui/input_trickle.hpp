#pragma once
// ImGui 1.86 reads a frame's keyboard as a held-down table and a queue of
// typed characters, and a text field works through them in its own order:
// every character first, then the keys, and no character at all while Ctrl
// is down. Between two slow frames a person (or a tool typing for one) can
// do more than one frame can hold: a character typed just before a Ctrl+S
// would be dropped, a Ctrl+A whose Ctrl is let go before its A would arrive
// as a plain A, a Backspace typed after a letter would delete the letter,
// and a Ctrl pressed for a Ctrl+S right after a Backspace would turn the
// Backspace into Ctrl+Backspace (the frame has one modifier state for all
// its keys).
// The window's keyboard events are queued, in order, and each frame takes
// from the front only as many as it reads the way they happened; the rest
// wait for the frames right after.
#include <array>
#include <variant>
#include <vector>

namespace ovrane::gui {

// A key as the window reports it (GLFW's key, scancode, action, modifiers).
struct QueuedKey {
    int key = -1;
    int scancode = 0;
    int action = 0;
    int mods = 0;
};
// A typed character.
struct QueuedChar {
    unsigned code = 0;
};
using QueuedInput = std::variant<QueuedKey, QueuedChar>;

// The window's keyboard events not yet handed to a frame, oldest first, and
// the held-down table as the last frame saw it (the caller sets it after
// each frame).
struct InputQueue {
    std::vector<QueuedInput> waiting{};
    std::array<bool, 512> seen_down{};
    bool handed_nothing = false;
    // The modifier keys (left and right Shift, Ctrl, Alt, Super) down as the
    // events handed on so far said, in their order.
    std::array<bool, 8> modifiers_down{};
};

// The modifiers (GLFW_MOD_* bits) the next frame reads its keys under: the
// state the queue's own modifier events handed on so far left, never the
// frame's held-down table, where a modifier tapped or pressed after a key in
// the same frame would count as down for that key too.
int frame_modifiers(const InputQueue& queue);

// Takes the next frame's share off the front of the queue. A frame holds
// typed characters, or one key that acts (a Ctrl or Super chord, a key that
// types nothing), never both; a modifier held for a chord is let go only in
// the frame after the chord's key, and a modifier pressed or let go after a
// key whose reading it changes waits for the next frame: it changes only the
// keys after it. A key pressed again waits for a frame that sees it up (that
// frame is handed nothing), or its second press would read as a key held
// down; the frame after one handed nothing always gets something.
std::vector<QueuedInput> take_frame_inputs(InputQueue& queue);

}  // namespace ovrane::gui
