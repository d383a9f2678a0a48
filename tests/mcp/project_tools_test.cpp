// Starting, opening, saving and describing projects, and the scene settings
// with their words, clamps, order and messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mcp/description.hpp"
#include "mcp/mcp_tools_support.hpp"
#include "mcp/project_tools.hpp"
#include "model/new_element.hpp"
#include "thorvg/engine.hpp"

namespace ovrane::mcp::testing {
namespace {

using ProjectTools = SessionTest;

// The arguments are a copy, so the caller's object is untouched, and a path already in them is
// replaced.
json with_path(json arguments, const fs::path& path) {
    arguments["path"] = path.string();
    return arguments;
}

// The project is passed by non-const reference because new_element takes it that way. The colour
// is set afterwards, so a test can choose between the default ink and any other whatever
// new_element picked.
model::Element ink_item(model::Project& project, model::Rgb color) {
    model::Element e = model::new_element(project, model::DrawingKind{"Star"}, {0.0f, 0.0f});
    e.color = color;
    return e;
}

// A name without an extension gets .strovel, while notes.json keeps its own. The folders nested
// and deeper are not made beforehand here, so creating the project has to make them too.
TEST_F(ProjectTools, CreateAddsTheExtensionOnlyWhenThereIsNone) {
    const fs::path talk = dir / "nested" / "deeper" / "talk";
    const json answer = ok(create_project(session, with_path(args(R"({"title": "Tea"})"), talk)));
    EXPECT_EQ(answer, (json{{"created", talk.string() + ".strovel"}}));
    EXPECT_EQ(session.path, talk.string() + ".strovel");
    // Loading from disk shows that the title reached the file and not just the session.
    auto loaded = load_project_file(talk.string() + ".strovel");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(loaded->title, "Tea");

    const fs::path notes = dir / "notes.json";
    EXPECT_EQ(ok(create_project(session, with_path(json::object(), notes))), (json{{"created", notes.string()}}));
    EXPECT_TRUE(fs::exists(notes));
}

// Shape words are trimmed and their case ignored, so " Tall " is Tall, but pen words must match
// exactly: "Pencil" is not pencil and becomes the marker. Creating is more lenient than set_scene
// here, which refuses an unknown pen with an error.
TEST_F(ProjectTools, CreateTrimsShapeWordsAndTakesUnknownPensAsTheMarker) {
    ok(create_project(session,
                      with_path(args(R"({"shape": " Tall ", "hand": "Pencil", "background": "blackboard"})"), file)));
    EXPECT_EQ(session.project.shape, model::VideoShape::Tall);
    EXPECT_EQ(session.project.hand, model::Pen::Marker);
    EXPECT_EQ(session.project.background, (model::Rgb{32, 34, 38}));
    expect_file_holds_session();
    ok(create_project(session, with_path(args(R"({"hand": "chalk", "background": "#nothex"})"), dir / "chalk")));
    EXPECT_EQ(session.project.hand, model::Pen::Chalk);
    // An unreadable colour gives the new project a white board; the dark one of the project
    // created just before is not carried over.
    EXPECT_EQ(session.project.background, (model::Rgb{255, 255, 255}));
}

// Creating refuses both an existing project and any other existing file, each with its own
// message, because the way out differs: a project can be opened, another file calls for another
// name.
TEST_F(ProjectTools, CreateNeverReplacesWhatIsThere) {
    ok(create_project(session, with_path(args(R"({"title": "Twelve items"})"), file)));
    // The added item makes the saved file differ from a newly created project, so a replacement
    // would show in the byte comparison below.
    session.project.elements.push_back(ink_item(session.project, {0, 0, 0}));
    ok(save_project(session, json::object()));
    const std::string project_before = file_bytes();
    const fs::path notes = dir / "notes.txt";
    test_support::spit(notes, "notes");

    McpSession other = new_mcp_session(std::nullopt);
    EXPECT_EQ(failure(create_project(other, with_path(json::object(), file))),
              "There is already a project at " + file.string() +
                  ". Open it with open_project, or choose another name.");
    EXPECT_EQ(failure(create_project(other, with_path(json::object(), notes))),
              notes.string() + " already exists and isn't an Ovrane project; choose another name.");
    EXPECT_EQ(file_bytes(), project_before);
    EXPECT_EQ(test_support::slurp(notes), "notes");
    // A refused create must not leave the session pointing at the file it was refused, or its next
    // save would go there.
    EXPECT_FALSE(other.path.has_value());
}

// The session's path may change only after a save has succeeded. Both the refusal and the failed
// write below leave it at `file`, so later edits do not go to a place that was never written.
TEST_F(ProjectTools, SaveReplacesAnotherFileOnlyWhenAskedAndAFailedSaveMovesNothing) {
    ok(save_project(session, json::object()));
    const fs::path notes = dir / "notes.txt";
    test_support::spit(notes, "notes");
    EXPECT_EQ(failure(save_project(session, {{"path", notes.string()}})),
              notes.string() +
                  " already exists and isn't an Ovrane project; saving would replace it. Choose another name, or ask "
                  "to replace it (overwrite: true).");
    EXPECT_EQ(test_support::slurp(notes), "notes");
    EXPECT_EQ(session.path, file.string());

    // The folder "gone" is never made, and saving does not make it, unlike create_project with its
    // nested folders.
    const std::string gone = (dir / "gone" / "talk.strovel").string();
    const std::string message = failure(save_project(session, {{"path", gone}}));
    EXPECT_EQ(message, "Couldn't save the project to " + gone + ": No such file or directory (os error 2)");
    EXPECT_EQ(session.path, file.string());
    // Later edits still reach the session's own file.
    ok(set_scene(session, args(R"({"title": "After"})")));
    expect_file_holds_session();

    // With overwrite the same path is accepted, and the session moves there even though the file
    // ends in .txt. Loading it back shows the text was replaced by a project holding the latest
    // title.
    EXPECT_EQ(ok(save_project(session, {{"path", notes.string()}, {"overwrite", true}})),
              (json{{"saved", notes.string()}}));
    EXPECT_EQ(session.path, notes.string());
    auto replaced = load_project_file(notes.string());
    ASSERT_TRUE(replaced) << replaced.error();
    EXPECT_EQ(replaced->title, "After");
}

// The shape has to be checked before the session or the disk is touched: a bad word leaves the old
// title and path, and no file appears under the new name.
TEST_F(ProjectTools, CreateWithAnUnknownShapeChangesNothing) {
    session.project.title = "Former";
    const std::string before = file_bytes();
    EXPECT_EQ(failure(create_project(session, with_path(args(R"({"shape": "oval"})"), dir / "new"))),
              "Unknown shape 'oval'. Use wide, tall or square.");
    EXPECT_EQ(session.project.title, "Former");
    EXPECT_EQ(session.path, file.string());
    EXPECT_FALSE(fs::exists(dir / "new.strovel"));
    EXPECT_EQ(file_bytes(), before);
}

TEST_F(ProjectTools, PathIsRequiredAsAText) {
    // Arguments that are no object at all are treated like an object without a path, and a number
    // is not turned into text.
    for (const char* arguments : {R"({})", R"([])", R"(null)", R"({"path": 3})"}) {
        EXPECT_EQ(failure(create_project(session, args(arguments))), "path is required") << arguments;
        EXPECT_EQ(failure(open_project(session, args(arguments))), "path is required") << arguments;
    }
}

// Opening must load the new file completely before it replaces the session's project. A missing
// file and a file that is no project are tried in turn; neither may disturb what was open.
TEST_F(ProjectTools, OpenFailureKeepsTheFormerProject) {
    session.project.title = "Former";
    const std::string missing = (dir / "missing.strovel").string();
    const std::string message = failure(open_project(session, {{"path", missing}}));
    // rfind with start position 0 can match only at the very beginning, so it tests for a prefix.
    // The rest of the message is the reader's own text and is not fixed here.
    EXPECT_EQ(message.rfind("Can't read " + missing + ": ", 0), 0u) << message;
    EXPECT_EQ(ok(get_project(session, json::object()))["title"], "Former");
    EXPECT_EQ(session.path, file.string());

    // An empty object is valid JSON, so this reaches the check that the contents are a project,
    // past the reading and the parsing.
    test_support::spit(dir / "empty.strovel", "{}");
    const std::string bad = failure(open_project(session, {{"path", (dir / "empty.strovel").string()}}));
    EXPECT_EQ(bad.rfind("Not an Ovrane project: ", 0), 0u) << bad;
}

TEST_F(ProjectTools, OpenTakesThePathAsGivenAndAnswersTheDescription) {
    const fs::path other = dir / "other.strovel";
    fs::copy_file(mcp_fixture("described.strovel"), other);
    const json answer = ok(open_project(session, {{"path", other.string()}}));
    EXPECT_EQ(session.path, other.string());
    // The session is summarized after the call, so the answer has to describe the project just
    // opened and not the former one.
    EXPECT_EQ(answer, summarize_project(session));
    EXPECT_EQ(answer["title"], "Tea, explained");
    // Opening another project does not save the former one, so its file was never made.
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ProjectTools, SaveWithoutAPathInventsOneInDocumentsAndKeepsIt) {
    McpSession fresh = new_mcp_session(std::nullopt);
    const json first = ok(save_project(fresh, json::object()));
    const std::string saved = first["saved"];
    // HOME must be set for this test, as fs::path can't be built from the null pointer getenv
    // returns otherwise. The folder is expected to be made by the save itself.
    const fs::path folder = fs::path(std::getenv("HOME")) / "Documents" / "Ovrane";
    EXPECT_EQ(fs::path(saved).parent_path(), folder);
    EXPECT_EQ(fs::path(saved).filename().string().rfind("agent-", 0), 0u);
    EXPECT_EQ(fs::path(saved).extension(), ".strovel");
    // The second save answers the same path, so the name is invented once and then kept by the
    // session instead of each save leaving a new file.
    EXPECT_EQ(ok(save_project(fresh, json::object()))["saved"], saved);
    EXPECT_EQ(ok(get_project(fresh, json::object()))["path"], saved);
}

// Saving under a new path works as "save as": the session follows the file, and later edits are
// saved there.
TEST_F(ProjectTools, SaveToANewPathMovesTheSession) {
    const fs::path elsewhere = dir / "elsewhere.strovel";
    EXPECT_EQ(ok(save_project(session, {{"path", elsewhere.string()}})), (json{{"saved", elsewhere.string()}}));
    EXPECT_TRUE(fs::exists(elsewhere));
    EXPECT_EQ(session.path, elsewhere.string());
}

// A medium is held absolute in memory and written relative to the project's own folder when it
// lies within it. Saved as archive/talk.strovel, the relative form "talk media/song.wav" would
// point into archive, where there is no song, so the full path is written instead.
TEST_F(ProjectTools, MediaStayFoundWhereverTheProjectIsSaved) {
    const fs::path song = dir / "talk media" / "song.wav";
    write_quiet_wav(song);
    ok(set_scene(session, {{"music", "talk media/song.wav"}}));
    EXPECT_NE(file_bytes().find("\"music\": \"talk media/song.wav\""), std::string::npos) << file_bytes();

    // Saved into another folder, the file names the same song, absolutely.
    const fs::path elsewhere = dir / "archive" / "talk.strovel";
    fs::create_directories(elsewhere.parent_path());
    ok(save_project(session, {{"path", elsewhere.string()}}));
    EXPECT_NE(test_support::slurp(elsewhere).find("\"music\": \"" + song.string() + "\""), std::string::npos);
    // Both files load to the same absolute path, though one stores it relative and the other
    // absolute.
    for (const fs::path& saved : {file, elsewhere}) {
        auto loaded = load_project_file(saved.string());
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_EQ(loaded->music, song.string()) << saved;
    }
}

TEST_F(ProjectTools, SceneClampsAndIgnoresValuesOfAnotherType) {
    // An old tune and its tempo are set directly, so that their removal can be seen: the tempo
    // describes the tune and must go with it.
    session.project.music = "old.wav";
    session.project.music_bpm = 120.0f;
    // Numbers out of range are pulled to the nearest limit: volume 3 becomes 1, hand size 0.1
    // becomes 0.3, a hold of -2 becomes 0. The text "true" and the number 1 are not booleans, so
    // those two settings stay as they were, with no error.
    const json answer = ok(set_scene(session, args(R"({"music": "", "music_volume": 3, "hand_size": 0.1,
        "end_hold_secs": -2, "sfx_volume": -1, "zoom_out_at_end": "true", "captions": true, "vignette": 1})")));
    EXPECT_FALSE(session.project.music.has_value());
    EXPECT_FALSE(session.project.music_bpm.has_value());
    EXPECT_EQ(session.project.music_volume, 1.0f);
    EXPECT_EQ(session.project.hand_size, 0.3f);
    EXPECT_EQ(session.project.end_hold_secs, 0.0f);
    EXPECT_EQ(session.project.sfx_volume, 0.0f);
    EXPECT_TRUE(session.project.zoom_out_at_end);
    EXPECT_TRUE(session.project.captions);
    EXPECT_TRUE(session.project.vignette);
    EXPECT_EQ(answer["tightened_voice_pauses"], 0);
    expect_file_holds_session();

    // A relative music path is the project's folder's file, held absolute.
    write_quiet_wav(dir / "song.wav");
    // The upper limit of the hand size is 3, so 9 comes down to it. A hold of 3 seconds is within
    // its range and is kept.
    ok(set_scene(session, args(R"({"music": "song.wav", "hand_size": 9, "end_hold_secs": 3})")));
    EXPECT_EQ(session.project.music, (dir / "song.wav").string());
    EXPECT_EQ(session.project.hand_size, 3.0f);
    EXPECT_EQ(session.project.end_hold_secs, 3.0f);
}

// Even a call that changes nothing saves, which the file's absence beforehand makes visible.
TEST_F(ProjectTools, SceneWithoutArgumentsSavesAndDescribes) {
    ASSERT_FALSE(fs::exists(file));
    json answer = ok(set_scene(session, json::object()));
    EXPECT_EQ(answer["tightened_voice_pauses"], 0);
    // The count of tightened pauses is added to the description by set_scene alone, so it is taken
    // out before the two are compared.
    answer.erase("tightened_voice_pauses");
    EXPECT_EQ(answer, summarize_project(session));
    expect_file_holds_session();
}

TEST_F(ProjectTools, SceneWordsSetEverySetting) {
    ok(set_scene(session, args(R"({"hand": "brush_pen", "voice_pacing": "wait", "camera_style": "cut",
        "motion": "bouncy", "caption_style": "karaoke", "sleeve": "hoodie", "texture": "chalk",
        "hand_look": "cartoon", "click_to_advance": true, "camera_drift": false, "sfx": true,
        "left_handed": true, "hand_shadow": false, "punch_in": false, "title": "Scene"})")));
    // A reference, so the values read here are the session's own after the call.
    const model::Project& p = session.project;
    EXPECT_EQ(p.hand, model::Pen::BrushPen);
    EXPECT_EQ(p.voice_pacing, model::VoicePacing::Wait);
    EXPECT_EQ(p.camera_style, model::CameraStyle::Cut);
    EXPECT_EQ(p.motion, model::Motion::Bouncy);
    EXPECT_EQ(p.caption_style, model::CaptionStyle::Karaoke);
    EXPECT_EQ(p.sleeve, model::Sleeve::Hoodie);
    EXPECT_EQ(p.texture, model::BoardTexture::Chalk);
    EXPECT_EQ(p.hand_look, model::HandLook::Cartoon);
    EXPECT_TRUE(p.click_to_advance);
    EXPECT_FALSE(p.camera_drift);
    EXPECT_TRUE(p.sfx);
    EXPECT_TRUE(p.left_handed);
    EXPECT_FALSE(p.hand_shadow);
    EXPECT_FALSE(p.punch_in);
    EXPECT_EQ(p.title, "Scene");
    expect_file_holds_session();
}

// The pointers refer to string literals, which live as long as the program, so the rows need no
// storage of their own.
struct SceneError {
    const char* arguments;
    const char* message;
};

// Each case holds a single bad word, since set_scene stops at the first one. "Twemoji" and
// "Classic" are refused although twemoji and classic are options: these words are matched with
// their case, unlike shapes. The pen's message has its own form.
TEST_F(ProjectTools, SceneErrorsNameTheWordAndTheOptions) {
    const std::vector<SceneError> cases = {
        {R"({"hand": "crayon"})", "hand must be marker, pencil, chalk, brush_pen or none"},
        {R"({"shape": "oval"})", "Unknown shape 'oval'. Use wide, tall or square."},
        {R"({"voice_pacing": "fast"})", "Unknown voice_pacing 'fast'. Options: flow, wait"},
        {R"({"hand_asset": "Twemoji"})",
         "Unknown hand 'Twemoji'. Options: photo-marker, soft3d-light, soft3d-medium-light, soft3d-medium, "
         "soft3d-medium-dark, soft3d-dark, soft3d-yellow, flat-yellow, twemoji, openmoji"},
        {R"({"camera_style": "zoom"})", "Unknown camera_style 'zoom'. Options: swoop, smooth, cut"},
        {R"({"motion": "fast"})", "Unknown motion 'fast'. Options: calm, lively, bouncy"},
        {R"({"caption_style": "big"})", "Unknown caption_style 'big'. Options: auto, karaoke, pop, keywords"},
        {R"({"hand_look": "Classic"})", "Unknown hand_look 'Classic'. Options: classic, gallery, shaded, cartoon, custom"},
        {R"({"sleeve": "tshirt"})", "Unknown sleeve 'tshirt'. Options: blue_shirt, white_shirt, suit, hoodie, bare_arm"},
        {R"({"texture": "wood"})", "Unknown texture 'wood'. Options: paper, clean, chalk"},
    };
    // Saved first, so there are real bytes to compare. Each refusal below must leave them as they
    // are.
    ok(save_project(session, json::object()));
    const std::string before = file_bytes();
    for (const SceneError& c : cases) {
        EXPECT_EQ(failure(set_scene(session, args(c.arguments))), c.message) << c.arguments;
        EXPECT_EQ(file_bytes(), before) << c.arguments;
    }
    // Music that isn't there would be missing from every export; a folder
    // is no music either.
    fs::create_directories(dir / "tunes");
    // The messages name the full path, resolved from the project's folder, though the argument is
    // a bare name. The folder has a reason of its own in words, not a system error with a number.
    const std::pair<const char*, const char*> unreadable[] = {{"gone.wav", "No such file or directory (os error 2)"},
                                                              {"tunes", "it is a folder"}};
    for (const auto& [music, reason] : unreadable) {
        EXPECT_EQ(failure(set_scene(session, {{"music", music}})),
                  "Can't read the music file \"" + (dir / music).string() + "\": " + reason + ".");
        EXPECT_EQ(file_bytes(), before) << music;
        EXPECT_FALSE(session.project.music.has_value());
    }
}

// Settings are applied one after another straight to the session, with no rollback. Title and
// shape come before the bad motion and stay; the sleeve comes after it and is never reached.
TEST_F(ProjectTools, SceneStopsAtTheFirstBadWordKeepingEarlierRowsInMemoryOnly) {
    model::Element e = model::new_element(session.project, model::TextKind{"A line of text", 56.0f, "Clean"},
                                          {600.0f, 0.0f});
    session.project.elements.push_back(e);
    ok(save_project(session, json::object()));
    const std::string before = file_bytes();
    EXPECT_EQ(failure(set_scene(session, args(R"({"title": "New", "shape": "tall", "motion": "fast", "sleeve": "suit"})"))),
              "Unknown motion 'fast'. Options: calm, lively, bouncy");
    EXPECT_EQ(session.project.title, "New");
    EXPECT_EQ(session.project.shape, model::VideoShape::Tall);
    // Rows after the failing one are not read.
    EXPECT_EQ(session.project.sleeve, model::Sleeve::BlueShirt);
    // The failed call returns without saving, so memory and file now differ. The empty call below
    // brings them together again, which means that changes from a refused call do reach the file
    // later.
    EXPECT_EQ(file_bytes(), before);
    // The next successful save writes what stayed in memory.
    ok(set_scene(session, json::object()));
    expect_file_holds_session();
}

// Ink that still has the default colour follows the board so that it stays readable: {34, 34, 40}
// on a light one, {245, 245, 240} on a dark one. The red item was coloured on purpose and keeps
// its colour.
TEST_F(ProjectTools, NewBackgroundRepaintsOnlyDefaultInk) {
    model::Project& p = session.project;
    // The second item is the only one not in the default ink, and it stands between two that are,
    // so a repaint has to pass over it and go on.
    p.elements = {ink_item(p, {34, 34, 40}), ink_item(p, {200, 10, 10}), ink_item(p, {34, 34, 40})};
    ok(set_scene(session, args(R"({"background": "Blackboard"})")));
    EXPECT_EQ(p.background, (model::Rgb{32, 34, 38}));
    EXPECT_EQ(p.elements[0].color, (model::Rgb{245, 245, 240}));
    EXPECT_EQ(p.elements[1].color, (model::Rgb{200, 10, 10}));
    EXPECT_EQ(p.elements[2].color, (model::Rgb{245, 245, 240}));
    // An unreadable colour is ignored.
    ok(set_scene(session, args(R"({"background": "purple"})")));
    // Here an unreadable colour keeps the current board, whereas create_project falls back to
    // white.
    EXPECT_EQ(p.background, (model::Rgb{32, 34, 38}));
    ok(set_scene(session, args(R"({"background": [255, 255, 255]})")));
    // Going back to white turns the light default ink dark again, so the light shade must count as
    // default ink too. The board is given as three numbers this time.
    EXPECT_EQ(p.elements[0].color, (model::Rgb{34, 34, 40}));
}

// Three settings can each decide the hand's look, and they are applied in the order hand_asset,
// hand_look, hand_photo. An asset alone sets the look to Asset; with "shaded" beside it the look
// becomes Realistic; a photo beats the "classic" given with it. Reordering these rows would change
// which one wins.
TEST_F(ProjectTools, HandRowsRunInOrderSoLaterOnesWin) {
    fs::copy_file(mcp_fixture("picture.png"), dir / "me.png");
    ok(set_scene(session, args(R"({"hand_asset": "photo-marker"})")));
    EXPECT_EQ(session.project.hand_asset, "photo-marker");
    EXPECT_EQ(session.project.hand_look, model::HandLook::Asset);
    ok(set_scene(session, args(R"({"hand_asset": "photo-marker", "hand_look": "shaded"})")));
    EXPECT_EQ(session.project.hand_look, model::HandLook::Realistic);
    ok(set_scene(session, args(R"({"hand_look": "classic", "hand_photo": {"path": "me.png"}})")));
    EXPECT_EQ(session.project.hand_look, model::HandLook::Photo);
}

TEST_F(ProjectTools, DrawnGalleryHandsLoadTheVectorEngine) {
    // Held in a local variable until the test ends, so it is still there when the engine's
    // availability is checked after the call.
    const auto engine = own_vector_engine();
    ok(set_scene(session, args(R"({"hand_asset": "twemoji"})")));
    EXPECT_EQ(session.project.hand_asset, "twemoji");
    EXPECT_EQ(session.project.hand_look, model::HandLook::Asset);
    // Choosing this drawn hand is enough to make the engine available; nothing is rendered here.
    EXPECT_TRUE(thorvg::thorvg_available());
}

TEST_F(ProjectTools, HandPhotoReadsTipAndScaleOrIsRemoved) {
    // The photo is named from the project's folder.
    const std::string me = (dir / "me.png").string();
    fs::copy_file(mcp_fixture("picture.png"), me);
    ok(set_scene(session, args(R"({"hand_photo": {"path": "me.png"}})")));
    ASSERT_TRUE(session.project.hand_photo.has_value());
    // A photo given by path alone has its tip at 0.08 both ways and a scale of 1.
    EXPECT_EQ(*session.project.hand_photo, (model::HandPhoto{me, {0.08f, 0.08f}, 1.0f}));
    EXPECT_EQ(session.project.hand_look, model::HandLook::Photo);

    ok(set_scene(session, args(R"({"hand_photo": {"path": "me.png", "tip": [0.25, "x"], "scale": 2}})")));
    // Each coordinate is read on its own: 0.25 is taken, while "x" is no number and falls back to
    // 0.08.
    EXPECT_EQ(*session.project.hand_photo, (model::HandPhoto{me, {0.25f, 0.08f}, 2.0f}));
    ok(set_scene(session, args(R"({"hand_photo": {"path": "me.png", "tip": [0.25, 0.5, 0.75]}})")));
    // With three entries the tip is no pair, so all of it is dropped for the default, including
    // the 0.25 that was accepted above.
    EXPECT_EQ(session.project.hand_photo->tip, (model::Pair{0.08f, 0.08f}));

    ok(set_scene(session, args(R"({"hand_photo": null})")));
    EXPECT_FALSE(session.project.hand_photo.has_value());
    // Removing the photo leaves the look alone.
    EXPECT_EQ(session.project.hand_look, model::HandLook::Photo);
    ok(set_scene(session, args(R"({"hand_photo": {"path": "me.png"}})")));
    // A photo without a path counts as no photo and removes the one there. The call before sets it
    // again, so that this removal can be told from the one by null.
    ok(set_scene(session, args(R"({"hand_photo": {"tip": [0.1, 0.1]}})")));
    EXPECT_FALSE(session.project.hand_photo.has_value());
    expect_file_holds_session();
}

// A pause is shortened only if it is long and follows a voice clip that has been made. Of the five
// items, 1.2 and 3.0 seconds drop to 0.6; 0.8 is short enough to stay; 1.5 has words but no clip;
// 2.0 has no narration. The count is therefore 2.
TEST_F(ProjectTools, TighteningShortensOnlyLongPausesAfterMadeVoiceClips) {
    model::Project& p = session.project;
    // Without audio the item has its words but no clip yet. No file a.wav is made in this test, so
    // an item counts as voiced by the clip it names.
    auto voiced = [&](float pause, bool has_audio) {
        model::Element e = ink_item(p, {34, 34, 40});
        e.pause_secs = pause;
        e.narration = model::Narration{"Line", "system", "Alex", std::nullopt, 2.0f, 0.0f};
        if (has_audio) e.narration->audio = "a.wav";
        return e;
    };
    p.elements = {voiced(1.2f, true), voiced(0.8f, true), voiced(1.5f, false), ink_item(p, {34, 34, 40}), voiced(3.0f, true)};
    p.elements[3].pause_secs = 2.0f;
    const json answer = ok(set_scene(session, args(R"({"tighten_voice_pauses": true})")));
    EXPECT_EQ(answer["tightened_voice_pauses"], 2);
    EXPECT_EQ(p.elements[0].pause_secs, 0.6f);
    EXPECT_EQ(p.elements[1].pause_secs, 0.8f);
    EXPECT_EQ(p.elements[2].pause_secs, 1.5f);
    EXPECT_EQ(p.elements[3].pause_secs, 2.0f);
    EXPECT_EQ(p.elements[4].pause_secs, 0.6f);
    EXPECT_EQ(ok(set_scene(session, args(R"({"tighten_voice_pauses": false})")))["tightened_voice_pauses"], 0);
}

// The shape word is accepted with a capital and answered in lower case. A text item stands away
// from the middle, so the change of shape is made on a project that has something in it.
TEST_F(ProjectTools, ShapeReframesTheProject) {
    ok(create_project(session, with_path(json::object(), file)));
    model::Element e = model::new_element(session.project, model::TextKind{"Reframe me", 56.0f, "Clean"}, {600.0f, 0.0f});
    session.project.elements.push_back(e);
    ok(set_scene(session, args(R"({"shape": "Square"})")));
    EXPECT_EQ(session.project.shape, model::VideoShape::Square);
    EXPECT_EQ(ok(get_project(session, json::object()))["shape"], "square");
    expect_file_holds_session();
}

TEST_F(ProjectTools, SaveFailureIsTheSystemTextAndTheChangeStaysInMemory) {
    // The path is set directly to a folder that doesn't exist, because save_project would refuse
    // to move the session there. The change is made before the save is tried, so the title stays
    // in memory when writing fails and a later save can still store it.
    session.path = (dir / "gone" / "talk.strovel").string();
    const std::string message = failure(set_scene(session, args(R"({"title": "Kept"})")));
    // Only the system's error number is looked for: 2 is "No such file or directory".
    EXPECT_NE(message.find("(os error 2)"), std::string::npos) << message;
    EXPECT_EQ(session.project.title, "Kept");
}

}  // namespace
}  // namespace ovrane::mcp::testing
