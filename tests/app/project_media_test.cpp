// The clips and music of a project that has no file yet: each such project
// writes into a folder of its own, so the next new animation (whose items
// are numbered from 1 again) never replaces them, and the first save (or a
// save under another name) copies what the project uses into its own media
// folder. Projects saved earlier that point into the shared folder keep
// playing. Voice-overs are made by the computer's own voice (espeak-ng).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "app/files.hpp"
#include "app/music_task.hpp"
#include "editor_harness.hpp"
#include "model/new_element.hpp"
#include "model/project_file.hpp"
#include "panels/inspector.hpp"
#include "support/test_files.hpp"
#include "voice/media.hpp"
#include "voice/speech.hpp"

namespace {

using namespace ovrane;
namespace fs = std::filesystem;

// What one voice-over left: the clip the project names, its bytes and its
// length.
struct Clip {
    fs::path path;
    std::string bytes;
    float secs = 0.0f;
};

bool inside(const fs::path& file, const fs::path& folder) {
    const fs::path relative = file.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

class ProjectMedia : public ::testing::Test {
protected:
    const fs::path shared = voice::project_media_path(std::nullopt);
    const fs::path dir = test_support::scratch_dir("own-media");
    test::WakingEditor editor;
    app::EditorApp& a = *editor.app;

    // A new animation, empty, with three items added as the left panel adds
    // them: numbered from 1 again.
    void new_animation() {
        app::run_pending_action(a, editor.harness.ui, app::PendingAction::NewProject);
        ASSERT_TRUE(a.project.elements.empty());
        for (const char* words : {"One", "Two", "Three"})
            a.project.elements.push_back(
                model::new_element(a.project, model::TextKind{words, 60.0f, "Clean"}, {0.0f, 0.0f}));
        editor.frame();
    }

    // Gives item 3 the words and makes its voice-over, as its button does.
    Clip voice_over_item_3(const std::string& words) {
        model::Element& item = a.project.elements.at(2);
        item.narration = model::Narration{words, "system", "", std::nullopt, 0.0f, 0.0f};
        editor.frame();
        panels::make_voice_over(a, 2);
        EXPECT_TRUE(editor.frames_until([&] { return a.tasks.empty(); }));
        const model::Element& spoken = a.project.elements.at(2);
        EXPECT_TRUE(spoken.narration && spoken.narration->audio) << a.status.value_or("");
        if (!spoken.narration || !spoken.narration->audio) return {};
        const fs::path path(*spoken.narration->audio);
        return {path, test_support::slurp(path), spoken.narration->secs};
    }

    void save_as(const fs::path& file) {
        app::save_project_to(a, editor.harness.ui, file, app::PendingAction::Nothing);
        EXPECT_EQ(a.status, "Saved " + file.filename().string());
    }

    // The clip of item 3 as the saved file names it, with its length.
    std::pair<fs::path, float> saved_clip(const fs::path& file) {
        const auto read = app::read_project_file(file);
        EXPECT_TRUE(read);
        if (!read || !read->elements.at(2).narration || !read->elements.at(2).narration->audio) return {};
        return {*read->elements.at(2).narration->audio, read->elements.at(2).narration->secs};
    }
};

TEST_F(ProjectMedia, TwoUnsavedAnimationsKeepTheirOwnClipsAndASaveTakesThemAlong) {
    const Clip first = voice_over_item_3("The first animation says these rather longer words about trees and their leaves.");
    ASSERT_GT(first.bytes.size(), 1000u);
    EXPECT_TRUE(inside(first.path, shared)) << first.path;
    EXPECT_NE(first.path.parent_path(), shared) << "a folder of this animation's own";
    EXPECT_EQ(first.path.filename(), fmt::format("narration-{}.wav", a.project.elements[2].id));

    // A new animation numbers its items from 1 again: its item 3 has the
    // same id, and its clip goes elsewhere.
    const std::uint64_t id = a.project.elements[2].id;
    new_animation();
    ASSERT_EQ(a.project.elements.at(2).id, id);
    const Clip second = voice_over_item_3("Short words.");
    EXPECT_NE(second.path, first.path);
    EXPECT_NE(second.path.parent_path(), first.path.parent_path());
    EXPECT_EQ(test_support::slurp(first.path), first.bytes) << "the first animation's clip as it was";
    EXPECT_LT(second.secs, first.secs);

    // Save As: the project's narration lives in its own media folder, with
    // the bytes and length it was made with.
    const fs::path leaves = dir / "leaves.strovel";
    save_as(leaves);
    const auto [kept, secs] = saved_clip(leaves);
    EXPECT_EQ(fs::path(kept).parent_path(), dir / "leaves media");
    EXPECT_EQ(test_support::slurp(kept), second.bytes);
    EXPECT_FLOAT_EQ(secs, second.secs);
    EXPECT_EQ(fs::path(*a.project.elements[2].narration->audio), dir / "leaves media" / second.path.filename());
    EXPECT_FALSE(a.unsaved) << "pointing at the copies is no edit";
    editor.frame();
    EXPECT_FALSE(a.unsaved);
    EXPECT_EQ(a.undo_snapshot.elements[2].narration->audio, a.project.elements[2].narration->audio);

    // Saved under another name: that file gets its own copy too, and the
    // first file keeps its own.
    const fs::path copy = dir / "leaves copy.strovel";
    save_as(copy);
    EXPECT_EQ(fs::path(saved_clip(copy).first).parent_path(), dir / "leaves copy media");
    EXPECT_EQ(fs::path(saved_clip(leaves).first).parent_path(), dir / "leaves media");
}

// The path the report takes: a voice-over on item 3, saved as trees; a new
// animation's voice-over on its item 3 leaves trees speaking its own words.
// Music made before the first save goes along the same way.
TEST_F(ProjectMedia, TheNextAnimationLeavesASavedProjectsVoiceAndMusicAlone) {
    const Clip trees_words = voice_over_item_3("Trees breathe in the air we breathe out, all day and all night long.");
    app::start_make_music(a);
    ASSERT_TRUE(editor.frames_until([&] { return a.tasks.empty(); }));
    ASSERT_TRUE(a.project.music) << a.status.value_or("");
    const fs::path made_music(*a.project.music);
    EXPECT_TRUE(inside(made_music, shared) && made_music.parent_path() != shared) << made_music;

    const fs::path trees = dir / "trees.strovel";
    save_as(trees);
    const auto read = app::read_project_file(trees);
    ASSERT_TRUE(read && read->music);
    EXPECT_EQ(fs::path(*read->music), dir / "trees media" / made_music.filename());
    EXPECT_EQ(test_support::slurp(*read->music), test_support::slurp(made_music));

    new_animation();
    EXPECT_EQ(a.status, std::nullopt) << "no word left of the other project's save";
    const Clip other = voice_over_item_3("Hi.");
    ASSERT_FALSE(other.bytes.empty());
    const auto [clip, secs] = saved_clip(trees);
    EXPECT_EQ(test_support::slurp(clip), trees_words.bytes);
    EXPECT_FLOAT_EQ(secs, trees_words.secs);
    EXPECT_NE(fs::path(clip), other.path);
}

// A project saved before clips had folders of their own names a clip right
// in the shared folder: it opens and plays from there, a new animation's
// voice-over no longer lands on it, and a save under another name copies it.
TEST_F(ProjectMedia, AnOldProjectPointingIntoTheSharedFolderKeepsPlaying) {
    fs::create_directories(shared);
    model::Project old = app::starter_project();
    const auto spoken = voice::speak_clip("system", "", "An old project's own words.", shared / "narration-3");
    ASSERT_TRUE(spoken) << spoken.error();
    const std::string old_bytes = test_support::slurp(spoken->path);
    old.elements.at(2).narration =
        model::Narration{"An old project's own words.", "system", "", spoken->path.string(), spoken->secs, 0.0f};
    ASSERT_EQ(old.elements.at(2).id, 3u);
    const fs::path old_file = dir / "old.strovel";
    test_support::spit(old_file, model::write_project_pretty(old));

    const Clip fresh = voice_over_item_3("Something else entirely, said by a new animation.");
    EXPECT_NE(fresh.path, spoken->path);
    EXPECT_EQ(test_support::slurp(spoken->path), old_bytes) << "the old project's clip as it was";

    ASSERT_TRUE(app::open_project_document(a, editor.harness.ui, old_file));
    const model::Narration& opened = *a.project.elements.at(2).narration;
    EXPECT_EQ(fs::path(*opened.audio), spoken->path);
    EXPECT_EQ(test_support::slurp(*opened.audio), old_bytes);
    EXPECT_FLOAT_EQ(opened.secs, spoken->secs);

    const fs::path renamed = dir / "renamed.strovel";
    save_as(renamed);
    EXPECT_EQ(fs::path(saved_clip(renamed).first), dir / "renamed media" / "narration-3.wav");
    EXPECT_EQ(test_support::slurp(saved_clip(renamed).first), old_bytes);
    EXPECT_EQ(fs::path(saved_clip(old_file).first), spoken->path) << "the old file was not rewritten";
}

}  // namespace
