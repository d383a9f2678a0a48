// Outputs written beside their target and renamed over it, and the files an
// output must never be.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "export/export_support.hpp"
#include "export/output_file.hpp"
#include "platform/output_open.hpp"
#include "platform/temporaries.hpp"
#include "support/child_time.hpp"

namespace ovrane::exporting {
namespace {

using namespace ovrane::export_testing;

// The temporary stream is closed at the end of the statement, so the text can be read back on the
// next line. A failed open or write goes unreported here and only shows in the checks that follow.
void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A file that can't be opened reads as an empty string, the same as an empty file.
std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(StagedFile, TheTargetChangesOnlyOnCommit) {
    const fs::path dir = fresh_dir("staged");
    // The folder "deep" is not made here, so create has to make it before the temporary file can
    // go inside.
    const fs::path target = dir / "deep" / "clip.gif";
    {
        auto staged = StagedFile::create(target);
        ASSERT_TRUE(staged) << staged.error();
        // A rename can't cross file systems, so the temporary has to share the target's folder. It
        // keeps the extension for writers that choose their format from the file name.
        EXPECT_EQ(staged->path().parent_path(), target.parent_path());
        EXPECT_EQ(staged->path().extension(), ".gif");
        write_text(staged->path(), "first");
        ASSERT_TRUE(staged->commit());
    }
    EXPECT_EQ(text_of(target), "first");
    {
        // This second output is written but never committed, so leaving the block must discard it
        // and keep "first" in the target.
        auto staged = StagedFile::create(target);
        ASSERT_TRUE(staged);
        write_text(staged->path(), "half of the sec");
        // Dropped without a commit: a failure or a cancel.
    }
    EXPECT_EQ(text_of(target), "first");
    // A count of one means only the target is there: neither the committed nor the dropped output
    // left its temporary behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);

    write_text(dir / "file", "in the way");
    // A plain file stands where the parent folder should be, so making the folder fails with
    // ENOTDIR, which is error 20 on Linux.
    auto blocked = StagedFile::create(dir / "file" / "clip.gif");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "Couldn't create the folder: Not a directory (os error 20)");
}

TEST(StagedFile, AnOutputClearsWhatKilledExportsLeftInItsFolder) {
    const fs::path dir = fresh_dir("staged-leftover");
    write_text(dir / "clip.mp4", "a finished video");
    // An export that made its temporary file and died without removing it:
    // _exit runs no destructor, as a kill runs none.
    const pid_t dead = ::fork();
    // The child reports only through its exit status, 0 when the temporary was made. The staged
    // object is still in scope at _exit, so its destructor never gets to remove the file.
    if (dead == 0) {
        test_support::limit_child_time();
        auto staged = StagedFile::create(dir / "clip.mp4");
        ::_exit(staged ? 0 : 1);
    }
    const std::optional<int> status = test_support::wait_for_child(dead);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    // The two entries are the finished video and the dead child's temporary. Without this check
    // the clearing below could pass with nothing to clear.
    ASSERT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "nothing was left behind";

    // An export of this running process into the same folder, under way.
    auto running = StagedFile::create(dir / "other.gif");
    ASSERT_TRUE(running) << running.error();
    {
        // Unlike create, plan hands back the object directly, with no error to check. Its path is
        // still written and committed like any other.
        auto staged = StagedFile::plan(dir / "still.png");
        write_text(staged.path(), "a picture");
        ASSERT_TRUE(staged.commit());
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    // The dead child's temporary must be gone while the one of the running export stays, because
    // its process is alive. The comparison also relies on that temporary's name sorting between
    // "clip.mp4" and "still.png".
    EXPECT_EQ(names, (std::vector<std::string>{"clip.mp4", running->path().filename().string(), "still.png"}))
        << "left by " << dead;
    EXPECT_EQ(text_of(dir / "clip.mp4"), "a finished video");
}

TEST(StagedFile, LinksStayLinksAndDevicesAreNeverWrittenNorReplaced) {
    const fs::path dir = fresh_dir("staged-special");
    write_text(dir / "real.gif", "old");
    fs::create_symlink(dir / "real.gif", dir / "link.gif");
    {
        // Renaming over link.gif itself would turn the link into a plain file. The commit has to
        // replace the file it points to, so the link survives and real.gif gets the new text.
        auto staged = StagedFile::create(dir / "link.gif");
        ASSERT_TRUE(staged);
        write_text(staged->path(), "new");
        ASSERT_TRUE(staged->commit());
    }
    EXPECT_TRUE(fs::is_symlink(dir / "link.gif"));
    EXPECT_EQ(text_of(dir / "real.gif"), "new");

    // Renaming a finished file over a device node would replace the node for the whole system, so
    // create has to refuse before anything is written.
    for (const char* device : {"/dev/null", "/dev/full"}) {
        {
            auto staged = StagedFile::create(device);
            ASSERT_FALSE(staged) << device;
            EXPECT_EQ(staged.error(),
                      fmt::format("Can't write {}: it is a device, not a file; choose a file name for the output.",
                                  device));
        }
        {
            // Planned as it stands, it is refused by whoever opens it.
            StagedFile planned = StagedFile::plan(device);
            // The planned path is the device itself, not a temporary beside it in /dev, which
            // leaves the refusal to open_output.
            EXPECT_EQ(planned.path(), fs::path(device));
            EXPECT_EQ(platform::open_output(planned.path()).error(), "it is a device, not a file");
        }
        EXPECT_TRUE(fs::is_character_file(device)) << device;
    }
}

TEST(OutputFile, FrameFilesOfOurNaming) {
    // Five digits are the minimum, not a fixed width: the number after 99999 simply grows to six.
    for (const char* name : {"frame_00001.png", "frame_99999.png", "frame_100000.png"})
        EXPECT_TRUE(is_frame_file_name(name)) << name;
    // The match covers the whole name and respects case: four digits, a letter among the digits,
    // an upper-case extension or text before or after are all turned down.
    for (const char* name : {"frame_0001.png", "frame_00001.PNG", "frame_0000a.png", "frame_00001.png.bak",
                             "my_frame_00001.png", "frame_.png"})
        EXPECT_FALSE(is_frame_file_name(name)) << name;
}

// What a folder may hold for frames to go into it: nothing, or frame files
// (and the work in progress of this program's exports); anything else is
// named, the first three in order.
TEST(OutputFile, FramesGoOnlyWhereNothingButFramesIs) {
    const fs::path dir = fresh_dir("frame-folders");
    EXPECT_EQ(frame_folder_refused(dir / "not-yet"), std::nullopt);
    EXPECT_EQ(frame_folder_refused(dir), std::nullopt);
    write_text(dir / "frame_00001.png", "old");
    write_text(dir / "frame_123456.png", "old");
    // A directory with the name of a staged temporary counts as an export's work in progress, so
    // it does not make the folder refused.
    fs::create_directory(platform::staged_temporary(dir / "frames"));
    EXPECT_EQ(frame_folder_refused(dir), std::nullopt);
    write_text(dir / "notes.txt", "mine");
    EXPECT_EQ(frame_folder_refused(dir), "Can't write frames into " + dir.string() +
                                             ": it holds other files (notes.txt); choose a new or empty folder.");
    // A directory doesn't pass as a frame file even when its name fits the pattern.
    fs::create_directory(dir / "frame_00002.png");
    write_text(dir / "Frame_00003.png", "mine");
    write_text(dir / "frame_1.png", "mine");
    // Names are sorted by bytes, so the capital F comes first and 00002 precedes 1. notes.txt is
    // the fourth stray entry and is cut to the ellipsis.
    EXPECT_EQ(frame_folder_refused(dir), "Can't write frames into " + dir.string() +
                                             ": it holds other files (Frame_00003.png, frame_00002.png, frame_1.png, "
                                             "\u2026); choose a new or empty folder.");
    // A file where the folder goes is for the writer to refuse.
    EXPECT_EQ(frame_folder_refused(dir / "notes.txt"), std::nullopt);
}

// Builds a project that uses a picture, a frame file and a narration, then offers each output path
// and checks whether it would overwrite one of them.
TEST(OutputFile, NeverOneOfTheFilesTheProjectUses) {
    const fs::path dir = fresh_dir("overwrites");
    write_text(dir / "talk.strovel", "{}");
    write_text(dir / "photo.png", "picture");
    write_text(dir / "voice.wav", "voice");
    fs::create_directories(dir / "frames");
    write_text(dir / "frames" / "frame_00003.png", "a frame used as a picture");
    // The hard link gives the voice file a second name, so comparing paths as text would miss it;
    // both names have to be recognised as the same file.
    fs::create_hard_link(dir / "voice.wav", dir / "voice-link.mp4");

    model::Project project;
    model::Element image;
    image.kind = model::ImageKind{(dir / "photo.png").string(), 100.0f, 100.0f};
    model::Element framed;
    framed.kind = model::ImageKind{(dir / "frames" / "frame_00003.png").string(), 100.0f, 100.0f};
    model::Element spoken;
    spoken.kind = model::DrawingKind{"Star"};
    spoken.narration = model::Narration{};
    spoken.narration->audio = (dir / "voice.wav").string();
    project.elements = {image, framed, spoken};
    project.music = (dir / "gone.wav").string();  // missing media never clash

    const std::optional<fs::path> project_file = dir / "talk.strovel";
    struct Case {
        fs::path output;
        bool refused;
    };
    // The frames folder is refused because the project uses a frame file inside it. The folder dir
    // passes although photo.png lies directly in it, and gone.wav passes because no such file
    // exists to be lost.
    const std::vector<Case> cases = {
        {dir / "talk.strovel", true},   {dir / "." / "photo.png", true}, {dir / "voice-link.mp4", true},
        {dir / "frames", true},         {dir / "new.mp4", false},        {dir / "gone.wav", false},
        {dir, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.string());
        const auto refusal = output_overwrites_input(c.output, project, project_file);
        EXPECT_EQ(refusal.has_value(), c.refused) << refusal.value_or("");
        if (refusal) {
            // The message must open with the path as the caller gave it, "/./" included.
            EXPECT_TRUE(refusal->starts_with(c.output.string() + " is ")) << *refusal;
        }
    }
    // A project that was never saved has no file of its own, so the same path is no longer an
    // input.
    EXPECT_EQ(output_overwrites_input(dir / "talk.strovel", project, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace ovrane::exporting
