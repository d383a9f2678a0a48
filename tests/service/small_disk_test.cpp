// A project on a disk that fills up or turns read-only, through every door:
// a change the disk refused is not kept (and so never written later, nor
// twice when the agent tries again), tools that only read the project work
// on a disk they can't write, and a writer that ran out of room says so. The
// disks are small tmpfs mounts of the test's own; where no mount can be made
// the tests skip.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doors_support.hpp"
#include "support/small_disk.hpp"
#include "support/test_files.hpp"

namespace ovrane::test {
namespace {

namespace fs = std::filesystem;

// 8u << 20 is 8 * 1,048,576 = 8,388,608 bytes, the size MOUNT_OR_SKIP gives each disk.
constexpr std::size_t kDiskBytes = 8u << 20;

// A short video: one quick text and little hold.
const json kQuickText{{"text", "Kept"}, {"draw_secs", 0.3}, {"pause_secs", 0.1}, {"move_secs", 0.1}};
const json kShortScene{{"end_hold_secs", 0.1}, {"zoom_out_at_end", false}};

// The command line door is given the project path when it is made, so a test has to pass
// create_project that same path for all the doors to work on one file.
std::vector<Door> every_door(const fs::path& dir, const fs::path& project) {
    return {stdio_door(dir), http_door(), command_line_door(dir, project)};
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: it has to
// be the test body that returns. It declares both why_not_mounted and the named disk in the
// caller's scope, so use it once per scope, at the top level of a test.
#define MOUNT_OR_SKIP(disk, at)                                                         \
    std::string why_not_mounted;                                                        \
    auto disk = test_support::SmallDisk::mount_on(at, kDiskBytes, why_not_mounted);     \
    if (!disk) GTEST_SKIP() << "no small disk to fill here: " << why_not_mounted;

// The doors take turns on one disk, so each pass has to leave it with room for the next door's
// create_project.
TEST(FullTmpfsDisk, AChangeTheDiskRefusedIsNotKeptAndNeverWrittenLaterOnEveryDoor) {
    const fs::path dir = test_support::scratch_dir("full-disk-change");
    MOUNT_OR_SKIP(disk, dir / "disk");
    const fs::path project = disk->path() / "talk.strovel";
    for (const Door& door : every_door(dir, project)) {
        SCOPED_TRACE(door.name);
        // Clears what the door before left; on the first pass there is no file, and fs::remove
        // then just returns false.
        fs::remove(project);
        const ToolAnswer created = door.call("create_project", {{"path", project.string()}});
        ASSERT_FALSE(created.failed) << created.text;
        ASSERT_FALSE(door.call("add_text", kQuickText).failed);
        // Taken once "Kept" is saved and before the disk fills, so the refused save can be
        // compared with it byte for byte.
        const std::string before = test_support::slurp(project);

        ASSERT_TRUE(disk->fill());
        const ToolAnswer refused = door.call("add_text", {{"text", "Refused"}});
        EXPECT_TRUE(refused.failed);
        EXPECT_EQ(refused.text, "Couldn't save the project to " + project.string() + ": No space left on device (os error 28)");
        EXPECT_EQ(test_support::slurp(project), before);
        // An unchanged file is not enough: a door could still hold the refused text in memory, so
        // the door itself is asked what the project contains.
        const ToolAnswer described = door.call("get_project", json::object());
        EXPECT_FALSE(described.failed) << described.text;
        EXPECT_NE(described.text.find("Kept"), std::string::npos) << described.text;
        EXPECT_EQ(described.text.find("Refused"), std::string::npos) << described.text;

        // Room again: the next change is written, and only it.
        disk->free_up();
        // The text differs from the refused one, so a "Refused" in the saved file could only be
        // left over from the earlier call.
        const ToolAnswer after = door.call("add_text", {{"text", "After"}});
        EXPECT_FALSE(after.failed) << after.text;
        const std::string saved = test_support::slurp(project);
        EXPECT_NE(saved.find("\"After\""), std::string::npos);
        EXPECT_NE(saved.find("\"Kept\""), std::string::npos);
        EXPECT_EQ(saved.find("Refused"), std::string::npos) << saved;
        // Neither the filler nor a partly written file from the failed save may remain beside the
        // project.
        EXPECT_EQ(test_support::files_in(disk->path()), std::vector<fs::path>{project});
    }
}

TEST(ReadOnlyTmpfsDisk, StillsAndVideosOfAProjectThatCantBeWrittenAreMadeOnEveryDoor) {
    const fs::path dir = test_support::scratch_dir("read-only-disk");
    MOUNT_OR_SKIP(disk, dir / "disk");
    const fs::path project = disk->path() / "talk.strovel";
    // Beside the mount point and not under it, so stills and videos have a writable place while
    // the project's disk is read-only.
    const fs::path out = dir / "out";
    fs::create_directories(out);
    int door_number = 0;
    for (const Door& door : every_door(dir, project)) {
        SCOPED_TRACE(door.name);
        const std::string n = std::to_string(++door_number);
        // The pass before ended with the disk read-only, where fs::remove would throw on the
        // existing project.
        ASSERT_TRUE(disk->set_read_only(false));
        fs::remove(project);
        ASSERT_FALSE(door.call("create_project", {{"path", project.string()}}).failed);
        ASSERT_FALSE(door.call("set_scene", kShortScene).failed);
        ASSERT_FALSE(door.call("add_text", kQuickText).failed);
        const std::string before = test_support::slurp(project);
        ASSERT_TRUE(disk->set_read_only(true));

        // Numbered by door (still-1.png, then still-2.png), so a file one door made can't pass the
        // check for the next.
        const fs::path still = out / ("still-" + n + ".png");
        const fs::path video = out / ("video-" + n + ".mp4");
        const ToolAnswer rendered = door.call("render_frame", {{"out", still.string()}, {"time", 0.5}});
        EXPECT_FALSE(rendered.failed) << rendered.text;
        EXPECT_TRUE(fs::is_regular_file(still));
        const ToolAnswer exported = door.call("export_video", {{"out", video.string()}, {"quality", 360}});
        EXPECT_FALSE(exported.failed) << exported.text;
        // fs::file_size throws on a missing file; counting that as 0 fails this check and lets the
        // rest of the pass run.
        EXPECT_GT(fs::exists(video) ? fs::file_size(video) : 0, 0u);
        // The disk does refuse what would change the project.
        const ToolAnswer refused = door.call("add_text", {{"text", "Refused"}});
        EXPECT_TRUE(refused.failed);
        EXPECT_NE(refused.text.find("Read-only file system"), std::string::npos) << refused.text;
        EXPECT_EQ(test_support::slurp(project), before);
    }
    // The last pass leaves the disk read-only too, and no further pass turns it back.
    ASSERT_TRUE(disk->set_read_only(false));
}

TEST(FullTmpfsDisk, ANarrationAndAnMp4ExportThatRunOutOfRoomSayTheDiskIsFull) {
    const fs::path dir = test_support::scratch_dir("full-disk-writers");
    MOUNT_OR_SKIP(disk, dir / "disk");
    const fs::path project = disk->path() / "talk.strovel";
    const Door door = command_line_door(dir, project);
    ASSERT_FALSE(door.call("create_project", {{"path", project.string()}}).failed);
    ASSERT_FALSE(door.call("set_scene", kShortScene).failed);
    ASSERT_FALSE(door.call("add_text", kQuickText).failed);
    const std::string before = test_support::slurp(project);
    ASSERT_TRUE(disk->fill());

    const ToolAnswer narrated =
        door.call("add_narration", {{"index", 0}, {"text", "Hello there, this is a test."}, {"model", "system"}});
    EXPECT_TRUE(narrated.failed);
    // The test doesn't choose the narration's file name, so only the message's start and end are
    // compared; the video's path is its own, so that message is matched whole.
    EXPECT_TRUE(narrated.text.starts_with("Couldn't write " + disk->path().string())) << narrated.text;
    EXPECT_TRUE(narrated.text.ends_with(": the disk is full.")) << narrated.text;

    const fs::path video = disk->path() / "talk.mp4";
    const ToolAnswer exported = door.call("export_video", {{"out", video.string()}, {"quality", 360}});
    EXPECT_TRUE(exported.failed);
    EXPECT_EQ(exported.text, "Couldn't write " + video.string() + ": the disk is full.");

    EXPECT_EQ(test_support::slurp(project), before);
    disk->free_up();
    // Checked after free_up, so the filler doesn't count: no partial narration and no partial
    // talk.mp4 may stay behind.
    EXPECT_EQ(test_support::files_in(disk->path()), std::vector<fs::path>{project});
}

}  // namespace
}  // namespace ovrane::test
