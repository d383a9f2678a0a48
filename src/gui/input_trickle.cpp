#include "gui/input_trickle.hpp"

#include <algorithm>
#include <cstddef>
#include <span>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace ovrane::gui {

namespace {

bool is_modifier(int key) { return key >= GLFW_KEY_LEFT_SHIFT && key <= GLFW_KEY_RIGHT_SUPER; }

bool is_shift(int key) { return key == GLFW_KEY_LEFT_SHIFT || key == GLFW_KEY_RIGHT_SHIFT; }

bool is_chord_modifier(int key) {
    return key == GLFW_KEY_LEFT_CONTROL || key == GLFW_KEY_RIGHT_CONTROL || key == GLFW_KEY_LEFT_SUPER ||
           key == GLFW_KEY_RIGHT_SUPER;
}

// Keys whose press is the character it types (and keys the window has no
// name for, which only type).
bool types_only(int key) {
    return key == GLFW_KEY_UNKNOWN || (key >= GLFW_KEY_SPACE && key <= GLFW_KEY_GRAVE_ACCENT) ||
           key == GLFW_KEY_WORLD_1 || key == GLFW_KEY_WORLD_2 ||
           (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_EQUAL && key != GLFW_KEY_KP_ENTER);
}

// A press a text field acts on by itself rather than through the character
// it types.
bool acts(const QueuedKey& k) {
    if (is_modifier(k.key)) return false;
    return (k.mods & (GLFW_MOD_CONTROL | GLFW_MOD_SUPER)) != 0 || !types_only(k.key);
}

// How many events from the front of `queue` the next frame takes; with an
// empty `seen_down`, at least one when there are any.
std::size_t inputs_for_next_frame(std::span<const QueuedInput> queue, std::span<const bool> seen_down) {
    bool took_text = false, took_action = false, took_chord_key = false;
    std::size_t taken = 0;
    for (const QueuedInput& input : queue) {
        if (std::holds_alternative<QueuedChar>(input)) {
            // Characters are dropped while Ctrl is down and read before any
            // key: they wait for a frame of their own.
            if (took_action || took_chord_key) break;
            took_text = true;
        } else {
            const auto& k = std::get<QueuedKey>(input);
            if (is_modifier(k.key) && k.action != GLFW_REPEAT) {
                // The frame reads all its keys under one modifier state: a
                // modifier changed after an acting key (or, but for Shift,
                // after typed characters) would change how they read.
                if (took_action || (took_text && !is_shift(k.key))) break;
            }
            if (k.action == GLFW_PRESS) {
                const bool was_down = k.key >= 0 && std::size_t(k.key) < seen_down.size() && seen_down[k.key];
                if (was_down) return taken;
                if (is_chord_modifier(k.key)) {
                    if (took_text) break;
                    took_chord_key = true;
                } else if (acts(k)) {
                    // One such key a frame: the field reads its keys in an
                    // order of its own, and a key tapped twice is one press.
                    if (took_text || took_action) break;
                    took_action = true;
                }
            }
        }
        ++taken;
    }
    return queue.empty() ? 0 : std::max<std::size_t>(taken, 1);
}

}  // namespace

std::vector<QueuedInput> take_frame_inputs(InputQueue& queue) {
    const std::size_t count = inputs_for_next_frame(
        queue.waiting, queue.handed_nothing ? std::span<const bool>() : std::span<const bool>(queue.seen_down));
    queue.handed_nothing = count == 0;
    const auto end = queue.waiting.begin() + std::ptrdiff_t(count);
    std::vector<QueuedInput> taken(queue.waiting.begin(), end);
    queue.waiting.erase(queue.waiting.begin(), end);
    for (const QueuedInput& input : taken)
        if (const auto* k = std::get_if<QueuedKey>(&input); k && is_modifier(k->key) && k->action != GLFW_REPEAT)
            queue.modifiers_down[std::size_t(k->key - GLFW_KEY_LEFT_SHIFT)] = k->action == GLFW_PRESS;
    return taken;
}

int frame_modifiers(const InputQueue& queue) {
    const auto down = [&](int left, int right) {
        return queue.modifiers_down[std::size_t(left - GLFW_KEY_LEFT_SHIFT)] ||
               queue.modifiers_down[std::size_t(right - GLFW_KEY_LEFT_SHIFT)];
    };
    int mods = 0;
    if (down(GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT)) mods |= GLFW_MOD_SHIFT;
    if (down(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL)) mods |= GLFW_MOD_CONTROL;
    if (down(GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT)) mods |= GLFW_MOD_ALT;
    if (down(GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER)) mods |= GLFW_MOD_SUPER;
    return mods;
}

}  // namespace ovrane::gui
