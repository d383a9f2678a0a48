// Media paths resolved against the project file's folder, stored back
// relative to it, and the media files a project uses that can't be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "model/media_paths.hpp"
#include "model/unreadable_media.hpp"
#include "support/test_files.hpp"

namespace ovrane::model {
namespace {

namespace fs = std::filesystem;
using test_support::scratch_dir;
using test_support::spit;

// Works in `dir` for the lifetime of the guard, as a user who runs the
// program from another folder does.
class WorkingFolder {
public:
    explicit WorkingFolder(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~WorkingFolder() { fs::current_path(old_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    fs::path old_;
};

// A project naming media of every kind: a picture, a vector picture, a
// narration clip, music and a hand photo.
Project project_naming(const std::string& picture, const std::string& vector, const std::string& clip,
                       const std::string& music, const std::string& hand) {
    Project p = default_project();
    Element image;
    image.kind = ImageKind{picture, 100.0f, 50.0f};
    image.narration = Narration{"Hello.", "system", "", clip, 1.5f, 0.0f};
    Element svg;
    svg.kind = VectorKind{vector, 100.0f, 100.0f, 0.0f, 0.0f};
    p.elements = {image, svg};
    p.music = music;
    p.hand_photo = HandPhoto{hand, {0.1f, 0.1f}, 1.0f};
    p.hand_look = HandLook::Photo;
    return p;
}

std::vector<std::string> media_paths(Project project) {
    std::vector<std::string> paths;
    for_each_media_path(project, [&](std::string& path) { paths.push_back(path); });
    return paths;
}

TEST(MediaPaths, RelativePathsResolveAgainstTheProjectsFolderWhereverTheProgramRuns) {
    const fs::path home = scratch_dir("media-paths");
    const fs::path folder = home / "proj";
    spit(folder / "mini media" / "narration-1.wav", "clip");
    // An older file's path, relative to the folder its writer ran in.
    spit(home / "proj" / "old media" / "clip.wav", "old clip");
    spit(home / "only-here.wav", "beside the working folder");
    spit(folder / "both.wav", "the project's");
    spit(home / "both.wav", "the working folder's");
    WorkingFolder working(home);

    struct Case {
        std::string stored;
        fs::path opened;
    };
    const Case cases[] = {
        {"mini media/narration-1.wav", folder / "mini media" / "narration-1.wav"},
        {"./mini media/../mini media/narration-1.wav", folder / "mini media" / "narration-1.wav"},
        {"proj/old media/clip.wav", home / "proj" / "old media" / "clip.wav"},
        {"only-here.wav", home / "only-here.wav"},
        // The project's folder wins when both have the file.
        {"both.wav", folder / "both.wav"},
        // A file found nowhere is named where the project would have it.
        {"gone.wav", folder / "gone.wav"},
        {"../shared/gone.png", home / "shared" / "gone.png"},
        {"/elsewhere/absolute.wav", "/elsewhere/absolute.wav"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(resolve_media_path(c.stored, folder), c.opened.string());
    }
    // A project file named relative to the working folder has an absolute folder.
    EXPECT_EQ(project_folder("proj/mini.strovel"), folder);
    EXPECT_EQ(project_folder("mini.strovel"), home);
}

TEST(MediaPaths, SavedPathsAreRelativeInsideTheProjectsFolderAndAbsoluteOutside) {
    const fs::path home = scratch_dir("media-paths-stored");
    const fs::path folder = home / "proj";
    fs::create_directories(folder);
    WorkingFolder working(home);
    struct Case {
        std::string held;
        std::string stored;
    };
    const Case cases[] = {
        {(folder / "mini media" / "narration-1.wav").string(), "mini media/narration-1.wav"},
        {(folder / "logo.png").string(), "logo.png"},
        // A folder whose name only starts like the project's is outside it.
        {(home / "project" / "logo.png").string(), (home / "project" / "logo.png").string()},
        {(home / "music.wav").string(), (home / "music.wav").string()},
        {"/elsewhere/absolute.wav", "/elsewhere/absolute.wav"},
        // A path held relative is one the program opens from the working folder.
        {"proj/art/leaf.svg", "art/leaf.svg"},
        {"bed.wav", (home / "bed.wav").string()},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        EXPECT_EQ(stored_media_path(c.held, folder), c.stored);
    }
}

TEST(MediaPaths, EveryKindOfMediaIsResolvedOnReadingAndStoredOnSaving) {
    const fs::path home = scratch_dir("media-paths-project");
    const fs::path file = home / "talks" / "tea.strovel";
    const Project stored = project_naming("cup.png", "art/leaf.svg", "tea media/narration-1.wav", "calm.wav",
                                          "hands/mine.png");
    Project held = clone_project(stored);
    resolve_media_paths(held, file);
    const fs::path folder = home / "talks";
    EXPECT_EQ(media_paths(held),
              (std::vector<std::string>{(folder / "cup.png").string(), (folder / "tea media/narration-1.wav").string(),
                                        (folder / "art/leaf.svg").string(), (folder / "calm.wav").string(),
                                        (folder / "hands/mine.png").string()}));
    // Saved in place, the file reads as it did; the copy leaves the held
    // project as it was.
    EXPECT_EQ(with_stored_media_paths(held, file), stored);
    EXPECT_EQ(held.music, (folder / "calm.wav").string());
    // Saved into another folder, every path still names the same file.
    const Project moved = with_stored_media_paths(held, home / "archive" / "tea.strovel");
    EXPECT_EQ(media_paths(moved), media_paths(held));
    // ... and into a parent folder, the files inside it stay relative.
    const Project above = with_stored_media_paths(held, home / "all.strovel");
    EXPECT_EQ(above.music, "talks/calm.wav");
}

TEST(UnreadableMedia, NamesEveryFileThatCantBeReadInPlayOrder) {
    const fs::path dir = scratch_dir("unreadable-media");
    spit(dir / "cup.png", "picture");
    spit(dir / "clip.wav", "clip");
    spit(dir / "calm.wav", "music");
    fs::create_directories(dir / "folder.svg");
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    const auto at = [&](const char* name) { return (dir / name).string(); };

    Project readable = project_naming(at("cup.png"), at("cup.png"), at("clip.wav"), at("calm.wav"), at("cup.png"));
    EXPECT_EQ(unreadable_media(readable), std::vector<UnreadableMedia>{});
    // A file larger than its kind may be is left out as well; each kind is
    // held to its own limit.
    // ("picture" is 7 bytes, "clip" 4, "music" 5.)
    EXPECT_EQ(unreadable_media(readable, MediaLimits{.picture = 6}),
              (std::vector<UnreadableMedia>{{MediaUse::Picture, 0, at("cup.png")}}));
    EXPECT_EQ(unreadable_media(readable, MediaLimits{.vector_picture = 6, .narration = 3, .music = 5}),
              (std::vector<UnreadableMedia>{{MediaUse::Narration, 0, at("clip.wav")},
                                            {MediaUse::Picture, 1, at("cup.png")}}));
    EXPECT_EQ(unreadable_media(readable, MediaLimits{.music = 4, .hand_photo = 6}),
              (std::vector<UnreadableMedia>{{MediaUse::Music, std::nullopt, at("calm.wav")},
                                            {MediaUse::HandPhoto, std::nullopt, at("cup.png")}}));
    EXPECT_EQ(unreadable_media(readable, MediaLimits{.picture = 7, .vector_picture = 7, .narration = 4, .music = 5,
                                                     .hand_photo = 7}),
              std::vector<UnreadableMedia>{});

    Project broken = project_naming(at("pipe.png"), at("folder.svg"), at("gone.wav"), at("gone-music.wav"),
                                    at("gone-hand.png"));
    const std::vector<UnreadableMedia> want{
        {MediaUse::Picture, 0, at("pipe.png")},
        {MediaUse::Narration, 0, at("gone.wav")},
        {MediaUse::Picture, 1, at("folder.svg")},
        {MediaUse::Music, std::nullopt, at("gone-music.wav")},
        {MediaUse::HandPhoto, std::nullopt, at("gone-hand.png")},
    };
    EXPECT_EQ(unreadable_media(broken), want);

    // What is never used loses nothing: a clip that isn't scheduled, a hand
    // photo under another hand look or with no hand drawn.
    broken.elements[0].narration->secs = 0.0f;
    broken.hand_look = HandLook::Classic;
    EXPECT_EQ(unreadable_media(broken).size(), 3u);
    broken.hand_look = HandLook::Photo;
    broken.hand = Pen::None;
    EXPECT_EQ(unreadable_media(broken).size(), 3u);
}

TEST(UnreadableMedia, NotesNameTheFileAndWhatIsLost) {
    struct Case {
        UnreadableMedia media;
        const char* note;
        bool seen;
    };
    const Case cases[] = {
        {{MediaUse::Narration, 1, "/t/tea media/narration-2.wav"},
         "The narration clip \"/t/tea media/narration-2.wav\" can't be read, so its voice is left out.", false},
        {{MediaUse::Picture, 0, "/t/cup.png"},
         "The picture \"/t/cup.png\" can't be read, so an empty placeholder box stands in for it.", true},
        {{MediaUse::Music, std::nullopt, "/t/calm.wav"},
         "The music file \"/t/calm.wav\" can't be read, so the video has no music.", false},
        {{MediaUse::HandPhoto, std::nullopt, "/t/hand.png"},
         "The hand photo \"/t/hand.png\" can't be read, so a drawn hand stands in for it.", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unreadable_media_note(c.media), c.note);
        EXPECT_EQ(seen_in_pictures(c.media.use), c.seen) << c.note;
    }
}

}  // namespace
}  // namespace ovrane::model
