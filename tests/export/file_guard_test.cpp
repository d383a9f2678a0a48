// What an output may replace: a file of the kind being written, or anything
// when the caller asked; never a folder where a file goes, and nothing is
// read of a file but its first bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "export/file_guard.hpp"
#include "platform/guarded_file.hpp"
#include "support/test_files.hpp"

namespace ovrane::exporting {
namespace {

namespace fs = std::filesystem;

// Builds one file or folder per situation, then asks about each in a table. Pictures are real
// fixtures, so acceptance rests on genuine content, while notes.png and big.mp4 have the right
// name over the wrong bytes.
TEST(OutputReplacing, OnlyAFileOfTheKindWrittenIsReplacedUnlessAsked) {
    const fs::path dir = test_support::scratch_dir("output-replacing");
    const fs::path png = dir / "board.png";
    const fs::path gif = dir / "loop.gif";
    const fs::path mp4 = dir / "talk.mp4";
    const fs::path notes_png = dir / "notes.png";
    const fs::path empty = dir / "empty.mp4";
    const fs::path big = dir / "big.mp4";
    const fs::path folder = dir / "folder.png";
    const fs::path frames = dir / "frames";
    fs::copy_file(fs::path(OVRANE_FIXTURES) / "mcp" / "picture.png", png);
    fs::copy_file(fs::path(OVRANE_FIXTURES) / "mcp" / "picture.gif", gif);
    // An MP4 opens with its file-type box.
    test_support::spit(mp4, std::string("\0\0\0\x18" "ftypisom\0\0\x02\0isomiso2", 24));
    test_support::spit(notes_png, "my notes, not a picture\n");
    test_support::spit(empty, "");
    // 2 GB that were never written: the check must not read them.
    test_support::spit(big, "");
    // Growing the file by resizing leaves a hole that reads as zeros, so it has a size of
    // 2147483648 bytes but no MP4 header. The cast keeps the shift out of int, which it would
    // overflow.
    fs::resize_file(big, std::uintmax_t(2) << 30);
    fs::create_directory(folder);
    fs::create_directory(frames);
    // A pipe nobody writes among the frames is no picture, told without waiting.
    const fs::path piped_frames = dir / "piped-frames";
    fs::create_directory(piped_frames);
    // Opening a pipe for reading normally blocks until a writer appears, so a check that simply
    // opened each frame would hang the test here.
    ASSERT_EQ(::mkfifo((piped_frames / "frame_00001.png").c_str(), 0600), 0);

    struct Case {
        const char* what;
        fs::path output;
        OutputFormat format;
        // Lifts a refusal based on content, but not one based on a folder and a file being mixed
        // up: notes.png passes with true, while folder.png is still refused, and so is board.png
        // as a place for frames.
        bool replace_other;
        std::optional<std::string> says;  // a part of the refusal; nothing when allowed
    };
    // An empty file holds nothing to lose but also nothing that marks it as a video, so it is
    // refused, and the message must tell the caller how to go ahead.
    const std::string asked = "ask to replace it (overwrite: true)";
    const Case cases[] = {
        {"a picture over a picture", png, OutputFormat::Png, false, std::nullopt},
        {"a GIF over a GIF", gif, OutputFormat::Gif, false, std::nullopt},
        {"a video over a video", mp4, OutputFormat::Mp4, false, std::nullopt},
        {"a name not taken", dir / "new.png", OutputFormat::Png, false, std::nullopt},
        {"notes named like a picture", notes_png, OutputFormat::Png, false, "isn't a PNG picture; " },
        {"notes, asked to replace", notes_png, OutputFormat::Png, true, std::nullopt},
        {"a picture where a video goes", png, OutputFormat::Mp4, false, "isn't an MP4 video"},
        {"a video where a GIF goes", mp4, OutputFormat::Gif, false, "isn't a GIF"},
        {"an empty file", empty, OutputFormat::Mp4, false, asked},
        {"2 GB of nothing named like a video", big, OutputFormat::Mp4, false, big.string() + " already exists"},
        {"a folder where a picture goes", folder, OutputFormat::Png, false,
         "Can't write " + folder.string() + ": it is a folder"},
        {"even when asked", folder, OutputFormat::Png, true, "it is a folder"},
        {"a folder where frames go", frames, OutputFormat::PngFrames, false, std::nullopt},
        {"a pipe named like a frame", piped_frames, OutputFormat::PngFrames, false, "isn't a PNG picture"},
        {"a file where frames go", png, OutputFormat::PngFrames, true,
         "Can't write frames into " + png.string() + ": it isn't a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto refused = output_replace_refused(c.output, c.format, c.replace_other);
        if (!c.says) {
            EXPECT_FALSE(refused) << *refused;
            continue;
        }
        // Stops the whole test when no refusal came back, because the next line reads the message.
        ASSERT_TRUE(refused);
        EXPECT_NE(refused->find(*c.says), std::string::npos) << *refused;
    }
    // The table asked about this file twice, once refused and once allowed. Its text is unchanged
    // after both, so the check only answers and leaves the replacing to its caller.
    EXPECT_EQ(test_support::slurp(notes_png), "my notes, not a picture\n");
}

// The answer is a phrase that says what stands at the path, or nothing when there is no objection.
TEST(ReadingGuard, WhatAPathNamesInsteadOfAFile) {
    const fs::path dir = test_support::scratch_dir("not-a-file");
    const fs::path pipe = dir / "pipe";
    // No process opens the other end, so the pipe has to be recognised without a blocking open.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    test_support::spit(dir / "notes.txt", "notes");
    fs::create_symlink("/dev/zero", dir / "zero");
    EXPECT_EQ(platform::not_a_file_at("/dev/zero"), "it is a device, not a file");
    // The link is followed: what counts is the device it leads to, whose zeros would never end if
    // read.
    EXPECT_EQ(platform::not_a_file_at(dir / "zero"), "it is a device, not a file");
    EXPECT_EQ(platform::not_a_file_at(pipe), "it is a pipe, not a file");
    EXPECT_EQ(platform::not_a_file_at(dir), "it is a folder");
    EXPECT_EQ(platform::not_a_file_at(dir / "notes.txt"), std::nullopt);
    // A missing path gets the same empty answer as a regular file, so that answer doesn't prove
    // the file exists; opening it can still fail.
    EXPECT_EQ(platform::not_a_file_at(dir / "missing"), std::nullopt);
}

}  // namespace
}  // namespace ovrane::exporting
