// Finishing the items a snippet or template added: default voices, the
// watch copy and the one undo step.
#include <gtest/gtest.h>

#include "app/added_shots.hpp"
#include "app/history.hpp"
#include "editor_harness.hpp"
#include "voice/catalogue.hpp"

namespace {

using namespace ovrane;

TEST(PrepareAddedShots, AddedNarrationsGetTheDefaultVoiceAsOneUndoStep) {
    test::EditorUnderTest editor;
    app::EditorApp& a = *editor.app;
    auto& items = a.project.elements;
    ASSERT_EQ(items.size(), 5u);
    const auto narration = [](std::string text, std::string model_id, std::string voice_name) {
        model::Narration n;
        n.text = std::move(text);
        n.model = std::move(model_id);
        n.voice = std::move(voice_name);
        return n;
    };
    items[1].narration = narration("Before the new shot.", "", "");
    items[3].narration = narration("Added, no model.", "", "");
    items[4].narration = narration("Added, own model.", "system", "Samantha");
    a.watch_copy = model::clone_project(a.project);
    const std::size_t depth = a.undo_stack.size();

    app::prepare_added_shots(a, 3);

    const std::string model = voice::default_voice_model();
    const auto voices = voice::model_voices(model);
    EXPECT_EQ(items[3].narration->model, model);
    EXPECT_EQ(items[3].narration->voice, voices.empty() ? std::string() : voices.front());
    EXPECT_EQ(items[4].narration->model, "system");
    EXPECT_EQ(items[4].narration->voice, "Samantha");
    EXPECT_EQ(items[1].narration->model, "");  // not one of the added items
    EXPECT_FALSE(a.watch_copy);
    EXPECT_EQ(a.undo_stack.size(), depth + 1);
    EXPECT_TRUE(model::projects_equal(a.undo_snapshot, a.project));

    // An index past the end touches nothing and records nothing new.
    app::prepare_added_shots(a, 99);
    EXPECT_EQ(a.undo_stack.size(), depth + 1);
}

}  // namespace
