// Keys and characters that reach the window between two slow frames: the
// queue hands them to the frames so that a real text field, run headless,
// ends with what the person typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "gui/harness.hpp"
#include "gui/input_trickle.hpp"
#include "gui/key_latch.hpp"
#include "gui/text_fields.hpp"
#include "gui/widgets.hpp"

namespace {

using namespace ovrane;
using gui::QueuedChar;
using gui::QueuedInput;
using gui::QueuedKey;

// The editor's frame loop over the harness: the frame takes its share of
// the queue as the window's backend would hand it on (held-down table,
// character queue), with the latch around it.
struct TypedField {
    // Declared first and so built first: the constructor body calls ImGui::GetIO(), which needs an
    // ImGui context to exist already.
    gui::Harness harness;
    gui::KeyLatch latch;
    gui::InputQueue queue;
    std::string text = "Board";
    gui::AppCallbacks app;

    TypedField() {
        ImGuiIO& io = ImGui::GetIO();
        // KeyMap tells ImGui which slot of KeysDown stands for a named key. The text field finds
        // select-all, deletion and caret moves through these slots, so a key used by a case for
        // editing needs its entry here. S has none: Ctrl+S only matters for what it does to its
        // neighbours in the queue.
        io.KeyMap[ImGuiKey_A] = GLFW_KEY_A;
        io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
        io.KeyMap[ImGuiKey_LeftArrow] = GLFW_KEY_LEFT;
        io.KeyMap[ImGuiKey_RightArrow] = GLFW_KEY_RIGHT;
        io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
        io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
        // The callback keeps a pointer to this object, so a TypedField must stay where it was
        // built; a copy or a move would leave it editing the old one's text.
        app.update = [this](gui::Ui& ui) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 400));
            ImGui::Begin("panel");
            gui::text_area(ui, "##text", text, 3, "", 400.0f, false);
            ImGui::End();
        };
        harness.frame(app);
        harness.click("##text", app);  // the field is being edited, its cursor at the end
        for (int i = 0; i < 3; ++i) harness.frame(app);
    }

    void press(int key, int mods = 0) { queue.waiting.push_back(QueuedKey{key, 0, GLFW_PRESS, mods}); }
    void release(int key, int mods = 0) { queue.waiting.push_back(QueuedKey{key, 0, GLFW_RELEASE, mods}); }
    // A key that types `code`, as the window reports it: press, character,
    // release.
    void type(unsigned code, int key = GLFW_KEY_UNKNOWN) {
        press(key);
        queue.waiting.push_back(QueuedChar{code});
        release(key);
    }
    // Only a to z get a real key code: 'b' gives GLFW_KEY_A + 1, while a space or 'Ж' gives -1,
    // the value of GLFW_KEY_UNKNOWN. The character is queued either way, so the text does not
    // depend on the key.
    void type(const std::u32string& typed) {
        for (const char32_t c : typed) type(unsigned(c), c >= U'a' && c <= U'z' ? GLFW_KEY_A + int(c - U'a') : -1);
    }
    void tap(int key) {
        press(key);
        release(key);
    }
    // Ctrl's own press carries no modifier, but its release still does. No character is queued, so
    // a chord can change the text only as a shortcut.
    void chord(int key) {
        press(GLFW_KEY_LEFT_CONTROL);
        press(key, GLFW_MOD_CONTROL);
        release(key, GLFW_MOD_CONTROL);
        release(GLFW_KEY_LEFT_CONTROL, GLFW_MOD_CONTROL);
    }

    // One frame, with what the queue hands it.
    void frame() {
        ImGuiIO& io = ImGui::GetIO();
        // The queue decides how many of the waiting events this frame gets; what it holds back
        // stays in `waiting` for a later call.
        for (const QueuedInput& input : gui::take_frame_inputs(queue)) {
            if (const auto* k = std::get_if<QueuedKey>(&input)) {
                // A key of -1 would index in front of the KeysDown table.
                if (k->key < 0) continue;
                if (k->action == GLFW_PRESS) latch.press(k->key);
                if (k->action == GLFW_RELEASE) latch.release(k->key);
                // A press and release handed to one frame leave the slot false here; the latch,
                // told of both, puts the key down again in frame_begins. A repeat leaves the slot
                // as it was.
                if (k->action != GLFW_REPEAT) io.KeysDown[k->key] = k->action == GLFW_PRESS;
            } else {
                io.AddInputCharacter(std::get<QueuedChar>(input).code);
            }
        }
        latch.frame_begins(io.KeysDown, IM_ARRAYSIZE(io.KeysDown));
        // Modifiers are asked of the queue, after it has given out this frame's events, and are
        // not worked out from KeysDown. Ctrl and Shift must be set before the harness runs the
        // frame that uses them.
        const int mods = gui::frame_modifiers(queue);
        io.KeyCtrl = (mods & GLFW_MOD_CONTROL) != 0;
        harness.shift = (mods & GLFW_MOD_SHIFT) != 0;
        harness.frame(app);
        // Taken between the frame and frame_ends, so the queue learns the table as the frame saw
        // it, including taps the latch held down.
        std::copy(std::begin(io.KeysDown), std::end(io.KeysDown), queue.seen_down.begin());
        latch.frame_ends(io.KeysDown, IM_ARRAYSIZE(io.KeysDown));
    }
    // Frames until the queue is handed on, then one to settle.
    void frames_until_handed_on() {
        // The guard turns a queue that never empties into a failed comparison instead of a hang.
        for (int guard = 0; !queue.waiting.empty() && guard < 1000; ++guard) frame();
        frame();
    }
};

TEST(InputTrickle, WhatIsTypedBetweenTwoFramesReachesTheFieldInOrder) {
    struct Case {
        const char* what;
        // Plain function pointers, so the lambdas of the table capture nothing and reach the field
        // through their argument alone.
        void (*between_frames)(TypedField&);
        // Some events reach the window before the first frame of the case.
        void (*before)(TypedField&);
        std::string text;
    };
    const std::vector<Case> cases = {
        {"letters typed just before Ctrl+S are kept",
         [](TypedField& f) { f.type(U"ab"); f.chord(GLFW_KEY_S); }, nullptr, "Boardab"},
        {"Ctrl+A then typing replaces the text",
         [](TypedField& f) { f.chord(GLFW_KEY_A); f.type(U"Жизнь"); }, nullptr, "Жизнь"},
        {"typing, Ctrl+A, typing: the second typing replaces all",
         [](TypedField& f) { f.type(U"xy"); f.chord(GLFW_KEY_A); f.type(U"q"); }, nullptr, "q"},
        {"a Ctrl let go before its A is still Ctrl+A",
         [](TypedField& f) {
             // Ctrl went down in an earlier frame, through `before`. The A press must still be
             // seen with Ctrl although Ctrl's release is already waiting; otherwise nothing is
             // selected and the result is "Boardz".
             f.press(GLFW_KEY_A, GLFW_MOD_CONTROL);
             f.release(GLFW_KEY_LEFT_CONTROL, GLFW_MOD_CONTROL);
             f.release(GLFW_KEY_A);
             f.type(U"z");
         },
         [](TypedField& f) { f.press(GLFW_KEY_LEFT_CONTROL); }, "z"},
        {"Backspace then a letter deletes before it types",
         [](TypedField& f) { f.press(GLFW_KEY_BACKSPACE); f.release(GLFW_KEY_BACKSPACE); f.type(U"c"); }, nullptr,
         "Boarc"},
        {"two Backspaces delete two characters",
         [](TypedField& f) {
             // Two taps within one frame look like a single press to the latch, so the queue has
             // to spread them over frames: "Board", "Boar", "Boa".
             for (int i = 0; i < 2; ++i) {
                 f.press(GLFW_KEY_BACKSPACE);
                 f.release(GLFW_KEY_BACKSPACE);
             }
         },
         nullptr, "Boa"},
        {"Backspace then Ctrl+S deletes one character, not the word",
         [](TypedField& f) {
             // If the Backspace frame also saw Ctrl, ImGui would delete the whole word and leave
             // "Board ".
             f.type(U" word");
             f.tap(GLFW_KEY_BACKSPACE);
             f.chord(GLFW_KEY_S);
         },
         nullptr, "Board wor"},
        {"a Ctrl tapped before a Backspace leaves it a plain Backspace",
         [](TypedField& f) {
             // The same danger from the other side: the latched Ctrl tap must be over before
             // Backspace is seen.
             f.type(U" word");
             f.tap(GLFW_KEY_LEFT_CONTROL);
             f.tap(GLFW_KEY_BACKSPACE);
         },
         nullptr, "Board wor"},
        {"a Shift pressed after Left selects nothing",
         [](TypedField& f) {
             // Left puts the caret before the "d". Were Shift seen in that same frame, the "d"
             // would be selected and the Y would replace it, giving "BoarY".
             f.tap(GLFW_KEY_LEFT);
             f.press(GLFW_KEY_LEFT_SHIFT);
             f.press(GLFW_KEY_Y, GLFW_MOD_SHIFT);
             // Queued by hand because type() sends its key events without a modifier.
             f.queue.waiting.push_back(QueuedChar{'Y'});
             f.release(GLFW_KEY_Y, GLFW_MOD_SHIFT);
             f.release(GLFW_KEY_LEFT_SHIFT, GLFW_MOD_SHIFT);
         },
         nullptr, "BoarYd"},
        {"a letter, Left, a letter: the second goes before the first",
         [](TypedField& f) { f.type(U"x"); f.press(GLFW_KEY_LEFT); f.release(GLFW_KEY_LEFT); f.type(U"y"); }, nullptr,
         "Boardyx"},
    };
    for (const Case& c : cases) {
        // A fresh field for each case, so the text starts again from "Board".
        TypedField field;
        if (c.before) {
            c.before(field);
            field.frame();
        }
        c.between_frames(field);
        field.frames_until_handed_on();
        EXPECT_EQ(field.text, c.text) << c.what;
    }
}

TEST(InputTrickle, PlainTypingGoesInOneFrame) {
    TypedField field;
    field.type(U"hello world");
    // Eleven characters make 33 events, and a single frame must take them all, even the double "l"
    // whose key goes down twice.
    field.frame();
    EXPECT_TRUE(field.queue.waiting.empty()) << "typing alone is never held back";
    field.frame();
    EXPECT_EQ(field.text, "Boardhello world");
}

}  // namespace
