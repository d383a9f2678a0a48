// The frame encoder: PNG folders, GIFs and MP4s written from frames sent over
// the channel, read back with libpng, giflib and ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "export/audio_support.hpp"
#include "export/encoder.hpp"
#include "export/export_support.hpp"
#include "export/neuquant.hpp"
#include "export/png_file.hpp"
#include "export/png_frames.hpp"

namespace ovrane::exporting {
namespace {

using namespace ovrane::export_testing;
using audio_testing::FakeProgram;

// A frame of one colour with a bright square at `x`, so frames can differ.
RgbaFrame frame_with_square(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t side = 8,
                            std::uint8_t shade = 240) {
    // The cast comes before the multiplication so that the byte count is worked out in
    // std::size_t, not in 32 bits.
    RgbaFrame f{std::vector<std::uint8_t>(std::size_t(w) * h * 4), w, h};
    for (std::uint32_t py = 0; py < h; ++py)
        for (std::uint32_t px = 0; px < w; ++px) {
            std::uint8_t* p = f.pixels.data() + (std::size_t(py) * w + px) * 4;
            // The square's top row is 4 whatever `x` is, so the default side of 8 covers rows 4 to
            // 11. What falls outside the frame is cut off by the loops: in an 8 by 8 frame just
            // rows 4 to 7 show it.
            const bool in_square = px >= x && px < x + side && py >= 4 && py < 4 + side;
            p[0] = in_square ? 220 : shade;
            p[1] = in_square ? 30 : shade;
            p[2] = in_square ? 40 : shade;
            p[3] = 255;
        }
    return f;
}

// Runs the encoder on its own thread, as an export does, and sends it the
// messages; the last message may be left out (the channel then just closes).
std::expected<ExportOutcome, std::string> encode(std::vector<EncoderMessage> messages, const EncoderParams& params) {
    // The channel holds six messages and a sender waits while it is full, so the encoder has to
    // run beside this function; a longer list sent before it starts would block for good.
    auto [tx, rx] = platform::Channel<EncoderMessage>::bounded(6);
    // The receiver is moved in and `params` copied, so the encoder's thread borrows nothing from
    // this one. The lambda is mutable because it moves the receiver on.
    auto result = std::async(std::launch::async, [rx = std::move(rx), params]() mutable {
        return run_encoder(std::move(rx), params);
    });
    // A send that fails ends the loop without failing the test: the encoder may have stopped early
    // with an error, and its result is what the tests look at.
    for (auto& m : messages)
        if (!tx.send(std::move(m))) break;
    // Letting go of the sender closes the channel, and this has to happen before the wait for the
    // result. A list without Finish or Cancel would otherwise leave the encoder waiting for a
    // message while this thread waits for the encoder.
    tx = {};
    return result.get();
}

// Sets just the fields that the simple exports need. Tests that want the frame size beforehand,
// the channel for spent frames or the last step set those on the returned value.
EncoderParams params_for(const fs::path& output, OutputKind kind, float fps = 25.0f, float length = 1.0f) {
    EncoderParams p;
    p.output = output.string();
    p.kind = kind;
    p.fps = fps;
    p.length = length;
    return p;
}

TEST(OutputKind, ByExtension) {
    struct Case {
        const char* path;
        OutputKind kind;
    };
    // Case does not matter, and every extension here other than gif makes an MP4. A leading dot is
    // part of the name and starts no extension, so "/v/.mp4" is a folder of frames; so are a lone
    // trailing dot, a trailing slash and a bare "gif".
    const Case cases[] = {
        {"/v/talk.GIF", OutputKind::Gif},   {"/v/talk.gif", OutputKind::Gif},      {"/v/clip.MP4", OutputKind::Mp4},
        {"/v/talk.mov", OutputKind::Mp4},   {"/v/clip.webm", OutputKind::Mp4},     {"/v/frames", OutputKind::PngFrames},
        {"/v/frames.", OutputKind::PngFrames}, {"/v/.mp4", OutputKind::PngFrames}, {"/v/.gif", OutputKind::PngFrames},
        {"/v/a.b.gif", OutputKind::Gif},    {"/v/x.gif/", OutputKind::PngFrames},  {"/v/..", OutputKind::PngFrames},
        {"gif", OutputKind::PngFrames},     {"", OutputKind::PngFrames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(output_kind(c.path), c.kind);
    }
}

TEST(EncoderNumbers, FrameNamesDelaysAndDecimals) {
    EXPECT_EQ(png_frame_name(1), "frame_00001.png");
    EXPECT_EQ(png_frame_name(99999), "frame_99999.png");
    // Five digits is the least width, not the most: a number past 99999 grows a digit instead of
    // being cut, so no two frames share a name.
    EXPECT_EQ(png_frame_name(100000), "frame_100000.png");
    // GIF delays are whole hundredths of a second: 100 / 12.5 = 8.
    EXPECT_EQ(gif_frame_delay(12.5f), 8);
    EXPECT_EQ(gif_frame_delay(25.0f), 4);
    EXPECT_EQ(gif_frame_delay(40.0f), 3);  // 2.5 rounds away from zero
    // 100 / 0.001 would be 100000, more than the 16 bits a GIF has for a delay, so the result
    // stays at the largest value.
    EXPECT_EQ(gif_frame_delay(0.001f), 65535);
    EXPECT_EQ(fps_text(25.0f), "25");
    EXPECT_EQ(fps_text(12.5f), "12.5");
    // As a float 12.345 lies slightly above its decimal value (about 12.3450003), so it rounds up
    // to 12.35 and is not a tie.
    EXPECT_EQ(two_decimals(12.345f), "12.35");
    EXPECT_EQ(two_decimals(1.0f), "1.00");
}

TEST(GifPalette, SamplesFramesAndPixels) {
    // Builds the expected indices by stepping from frame 0. 48 frames with step 2 give 0 to 46,
    // which is 24 samples, and 100 with step 4 give 0 to 96, which is 25, so long recordings cost
    // the palette about as much as 30 frames do.
    auto expect_frames = [](std::size_t count, std::size_t step) {
        std::vector<std::size_t> want;
        for (std::size_t i = 0; i < count; i += step) want.push_back(i);
        EXPECT_EQ(gif_palette_frames(count), want) << count;
    };
    expect_frames(30, 1);
    expect_frames(48, 2);
    EXPECT_EQ(gif_palette_frames(48).size(), 24u);
    expect_frames(100, 4);
    EXPECT_EQ(gif_palette_frames(100).back(), 96u);
    EXPECT_TRUE(gif_palette_frames(0).empty());

    // Each byte's value follows from its position, so an expected sample tells which pixel it came
    // from.
    std::vector<std::uint8_t> five(5 * 4), eight(8 * 4);
    for (std::size_t i = 0; i < eight.size(); ++i) eight[i] = static_cast<std::uint8_t>(i);
    for (std::size_t i = 0; i < five.size(); ++i) five[i] = static_cast<std::uint8_t>(100 + i);
    std::vector<std::uint8_t> samples;
    append_palette_samples(five, samples);
    // Five pixels yield just the first one, and its fourth byte, 103, comes back as 255: samples
    // are opaque whatever the picture's alpha says.
    EXPECT_EQ(samples, (std::vector<std::uint8_t>{100, 101, 102, 255}));
    samples.clear();
    append_palette_samples(eight, samples);
    // Byte 28 starts pixel 28 / 4 = 7, so the second sample lies seven pixels after the first; its
    // alpha of 31 is replaced by 255 too.
    EXPECT_EQ(samples, (std::vector<std::uint8_t>{0, 1, 2, 255, 28, 29, 30, 255}));
    samples.clear();
    append_palette_samples(std::vector<std::uint8_t>{1, 2, 3}, samples);  // less than a pixel
    EXPECT_TRUE(samples.empty());
}

TEST(GifFrameMerger, StillStretchesBecomeLongFrames) {
    GifFrameMerger merger;
    // The merger adds this delay for each frame of a run, in hundredths of a second. push() hands
    // back a run once a later frame has ended it, so the last run is still inside and comes out of
    // finish().
    merger.delay = 8;
    std::vector<std::uint16_t> delays;
    for (int i = 0; i < 10000; ++i)
        if (auto done = merger.push(std::vector<std::uint8_t>{1, 2, 3})) delays.push_back(done->second);
    if (auto done = merger.finish()) delays.push_back(done->second);
    ASSERT_EQ(delays.size(), 2u);
    // One frame more would make 8192 * 8 = 65536, which no longer fits in 16 bits. The run is
    // split before that, and the remaining 1809 frames make the second delay of 14472.
    EXPECT_EQ(delays[0], 65528);  // 8191 frames
    EXPECT_EQ(delays[1], (10000 - 8191) * 8);

    // A different frame ends the run, and a change of length is a change.
    GifFrameMerger runs;
    runs.delay = 8;
    std::vector<std::pair<std::vector<std::uint8_t>, std::uint16_t>> out;
    // The runs are {1} twice, {2} once and {2, 0} three times, hence the delays 16, 8 and 24. {2}
    // and {2, 0} agree in their first byte, so a comparison over the shorter length would wrongly
    // join them.
    for (auto frame : {std::vector<std::uint8_t>{1}, {1}, {2}, {2, 0}, {2, 0}, {2, 0}})
        if (auto done = runs.push(frame)) out.push_back(*done);
    if (auto done = runs.finish()) out.push_back(*done);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], (std::pair<std::vector<std::uint8_t>, std::uint16_t>{{1}, 16}));
    EXPECT_EQ(out[1], (std::pair<std::vector<std::uint8_t>, std::uint16_t>{{2}, 8}));
    EXPECT_EQ(out[2], (std::pair<std::vector<std::uint8_t>, std::uint16_t>{{2, 0}, 24}));
}

TEST(NeuQuant, LearnsTheColoursOfAPicture) {
    // Four flat colours and a grey ramp: the flat colours come back almost
    // exactly and every pixel finds a close entry.
    const std::uint8_t flat[4][3] = {{255, 255, 255}, {20, 20, 30}, {220, 40, 40}, {40, 90, 220}};
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 40000; ++i) {
        // Every fifth pixel is grey. As 5 and 256 have no common factor, the greys run through all
        // 256 levels every 1280 pixels, so each level is in the picture at least 31 times, against
        // 8000 pixels for each flat colour.
        if (i % 5 == 4) {
            const auto g = static_cast<std::uint8_t>(i % 256);
            pixels.insert(pixels.end(), {g, g, g, 255});
        } else {
            const auto& c = flat[i % 5 % 4];
            pixels.insert(pixels.end(), {c[0], c[1], c[2], 255});
        }
    }
    const NeuQuant quant(10, 256, pixels);
    EXPECT_EQ(quant.size(), 256);
    const auto palette = quant.color_map_rgb();
    ASSERT_EQ(palette.size(), 256u * 3);
    // The error is the sum of the differences over red, green and blue, so the limit of 3 below
    // allows one step per channel, and the limit of 24 for the greys allows eight per channel.
    auto error_of = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        const std::size_t i = quant.index_of(r, g, b, 255);
        return std::abs(palette[i * 3] - r) + std::abs(palette[i * 3 + 1] - g) + std::abs(palette[i * 3 + 2] - b);
    };
    for (const auto& c : flat) EXPECT_LE(error_of(c[0], c[1], c[2]), 3) << int(c[0]) << "," << int(c[1]);
    int worst = 0;
    for (int g = 0; g < 256; ++g) worst = std::max(worst, error_of(std::uint8_t(g), std::uint8_t(g), std::uint8_t(g)));
    EXPECT_LE(worst, 24);
    // The look-up is the nearest entry by the palette's own measure.
    const std::uint8_t probe[4] = {200, 100, 50, 255};
    const auto rgba = quant.color_map_rgba();
    // Starts above any possible distance, which is at most 4 * 255 = 1020.
    int best = 1 << 30;
    for (std::size_t i = 0; i < 256; ++i) {
        int d = 0;
        for (int c = 0; c < 4; ++c) d += std::abs(int(rgba[i * 4 + c]) - probe[c]);
        best = std::min(best, d);
    }
    // The distances are compared, not the indices: two entries can be equally near, and either is
    // a right answer.
    const std::size_t got = quant.index_of(std::span<const std::uint8_t, 4>(probe, 4));
    int got_d = 0;
    for (int c = 0; c < 4; ++c) got_d += std::abs(int(rgba[got * 4 + c]) - probe[c]);
    EXPECT_EQ(got_d, best);
}

TEST(PngFramesEncoder, WritesNumberedFramesAndNoneOnCancel) {
    // Two levels of folders below the fresh one are still to be made, so the encoder has to create
    // the parents as well as the output folder.
    const fs::path dir = fresh_dir("png-out") / "deep" / "frames";
    std::vector<EncoderMessage> messages;
    for (std::uint32_t i = 0; i < 3; ++i) messages.push_back(frame_with_square(32, 18, i * 8));
    messages.push_back(Finish{});
    auto result = encode(std::move(messages), params_for(dir, OutputKind::PngFrames));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, ExportOutcome(Saved{dir.string()}));
    for (std::uint32_t i = 0; i < 3; ++i) {
        // Files are numbered from 1 while the loop counts from 0. Comparing all pixels, with the
        // square at 0, 8 and 16, shows a mixed-up order as well as damaged colours.
        const PngRead png = read_png(dir / png_frame_name(i + 1));
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, 32u);
        EXPECT_EQ(png.height, 18u);
        EXPECT_EQ(png.pixels, frame_with_square(32, 18, i * 8).pixels);
    }
    EXPECT_FALSE(fs::exists(dir / png_frame_name(4)));

    // Cancelling leaves the folder as it was (frames are put in place only
    // once all are written); a finished export of no frames is an empty
    // folder.
    const fs::path cancelled = fresh_dir("png-cancel") / "frames";
    auto stopped = encode({frame_with_square(8, 8, 0), Cancel{}}, params_for(cancelled, OutputKind::PngFrames));
    ASSERT_TRUE(stopped);
    EXPECT_EQ(*stopped, ExportOutcome(Cancelled{}));
    // is_empty throws for a path that does not exist, so this also requires the cancelled export
    // to have made the folder.
    EXPECT_TRUE(fs::is_empty(cancelled));
    const fs::path empty = fresh_dir("png-empty") / "frames";
    auto nothing = encode({Finish{}}, params_for(empty, OutputKind::PngFrames));
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(fs::is_directory(empty));
    EXPECT_TRUE(fs::is_empty(empty));
}

TEST(PngFramesEncoder, FailuresCarryTheirCause) {
    // A frame shorter than its size says.
    RgbaFrame short_frame = frame_with_square(16, 16, 0);
    // One row short: 960 bytes where 16 * 16 * 4 = 1024 are due.
    short_frame.pixels.resize(16 * 15 * 4);
    auto bad = encode({short_frame, Finish{}}, params_for(fresh_dir("png-bad") / "f", OutputKind::PngFrames));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "Bad frame size");
    // The true size is 2^30 * 2^30 * 4 = 2^62 bytes, which becomes 0 if it is multiplied in 32
    // bits. A size check done that way could take these 16 bytes for enough.
    RgbaFrame overflowing{std::vector<std::uint8_t>(16), 0x40000000u, 0x40000000u};
    auto huge = encode({overflowing, Finish{}}, params_for(fresh_dir("png-huge") / "f", OutputKind::PngFrames));
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error(), "Bad frame size");

    // The folder cannot be made: a file stands in its way.
    const fs::path blocked = fresh_dir("png-blocked");
    audio_testing::spit(blocked / "file", "x");
    auto no_folder = encode({Finish{}}, params_for(blocked / "file" / "frames", OutputKind::PngFrames));
    ASSERT_FALSE(no_folder);
    // rfind with position 0 can match only at the start, so this tests the prefix. The number
    // checked next, 20, is Linux's ENOTDIR.
    EXPECT_EQ(no_folder.error().rfind("Couldn't create the folder: ", 0), 0u) << no_folder.error();
    EXPECT_NE(no_folder.error().find("os error 20"), std::string::npos) << no_folder.error();

    // A folder that holds a frame's name is no frame of an earlier export:
    // the frames would not all go in place, so none is written.
    const fs::path dir = fresh_dir("png-unwritable");
    // The folder takes the name of the second frame, not the first, so an encoder that put frames
    // in place one by one would leave frame 1 behind.
    fs::create_directories(dir / "frame_00002.png");
    auto failed = encode({frame_with_square(8, 8, 0), frame_with_square(8, 8, 0), Finish{}},
                         params_for(dir, OutputKind::PngFrames));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Can't write frames into " + dir.string() +
                                  ": it holds other files (frame_00002.png); choose a new or empty folder.");
    // The full listing catches a first frame or a temporary file that stayed behind, which a look
    // at the blocked name would miss.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, (std::vector<std::string>{"frame_00002.png"}));
}

// A stop that comes after the last frame, while the output is being
// finished (ffmpeg closing the video, the GIF's palette, the frames'
// compression): the last step before the output goes in place sees it, and
// what was at the output before is all there is. The same export not
// stopped puts its output in place.
TEST(Encoders, AStopWhileFinishingLeavesTheOutputAsItWas) {
    struct Case {
        const char* name;
        OutputKind kind;
    };
    for (const Case& c : {Case{"clip.mp4", OutputKind::Mp4}, Case{"clip.gif", OutputKind::Gif},
                          Case{"frames", OutputKind::PngFrames}}) {
        SCOPED_TRACE(c.name);
        const fs::path dir = fresh_dir(std::string("finish-stop-") + c.name);
        const fs::path output = dir / c.name;
        // For a folder of frames the earlier export is its first frame; for the other kinds it is
        // the output file itself. Either way `old_file` is a name that the new export has to
        // replace.
        const fs::path old_file = c.kind == OutputKind::PngFrames ? output / png_frame_name(1) : output;
        fs::create_directories(old_file.parent_path());
        audio_testing::spit(old_file, "an earlier export");
        // Walks the whole tree, so a temporary file is found both beside the output and inside it.
        // The order of a directory walk is unspecified, hence the sort before two listings are
        // compared.
        auto folder_listing = [&] {
            std::vector<std::string> names;
            for (const auto& entry : fs::recursive_directory_iterator(dir))
                names.push_back(fs::relative(entry.path(), dir).string());
            std::sort(names.begin(), names.end());
            return names;
        };
        const auto before = folder_listing();
        // Builds a new list at each call, because encode() uses up the one it gets. Four frames at
        // 4 frames per second fill the length of 1 second.
        auto frames = [] {
            std::vector<EncoderMessage> messages;
            for (std::uint32_t i = 0; i < 4; ++i) messages.push_back(frame_with_square(32, 16, i * 4));
            messages.push_back(Finish{});
            return messages;
        };

        // The callback may run on a thread of the encoder, so the count is atomic. Both it and the
        // callback outlive the export, since encode() waits for the result.
        std::atomic<int> asked{0};
        EncoderParams stopped = params_for(output, c.kind, 4.0f, 1.0f);
        stopped.last_step = [&] {
            asked.fetch_add(1);
            return false;
        };
        auto result = encode(frames(), stopped);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(*result, ExportOutcome(Cancelled{}));
        // The last step is asked exactly once, even for the folder of frames, where several files
        // go in place: one answer covers the whole output.
        EXPECT_EQ(asked.load(), 1);
        EXPECT_EQ(audio_testing::slurp(old_file), "an earlier export");
        EXPECT_EQ(folder_listing(), before);

        EncoderParams going_on = params_for(output, c.kind, 4.0f, 1.0f);
        going_on.last_step = [] { return true; };
        auto saved = encode(frames(), going_on);
        ASSERT_TRUE(saved) << saved.error();
        EXPECT_EQ(*saved, ExportOutcome(Saved{output.string()}));
        // For the PNG case this shows the other side of the rule about foreign files: a plain file
        // with a frame's name counts as an earlier export and is replaced.
        EXPECT_NE(audio_testing::slurp(old_file), "an earlier export");
    }
}

TEST(PngFramesEncoder, ManyFramesEachUnderItsNumberAsOneWriterMakesIt) {
    // More frames than processors, each different, so a frame written under
    // another's number shows.
    const fs::path dir = fresh_dir("png-many") / "frames";
    const fs::path alone = fresh_dir("png-many-alone");
    // Unbounded, because nothing is taken out until the export is over; with a bounded channel the
    // writers could end up waiting for room while this thread waits for them.
    auto [spent_tx, spent_rx] = platform::Channel<std::vector<std::uint8_t>>::unbounded();
    EncoderParams params = params_for(dir, OutputKind::PngFrames);
    params.spent_frames = spent_tx;
    std::vector<EncoderMessage> messages;
    constexpr std::uint32_t kFrames = 40;
    // Both the square's place and the shade (100 to 139) change with the number, and the last
    // square, at columns 39 to 44, still fits the width of 48.
    for (std::uint32_t i = 0; i < kFrames; ++i) messages.push_back(frame_with_square(48, 24, i, 6, std::uint8_t(100 + i)));
    messages.push_back(Finish{});
    auto result = encode(std::move(messages), params);
    ASSERT_TRUE(result) << result.error();
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        const RgbaFrame frame = frame_with_square(48, 24, i, 6, std::uint8_t(100 + i));
        EXPECT_EQ(read_png(dir / png_frame_name(i + 1)).pixels, frame.pixels) << i;
        // The reference file is written by a single plain call. Comparing the files' bytes and not
        // just their pixels requires the compression to come out the same whichever thread did it.
        ASSERT_TRUE(write_png_rgba(alone / "one.png", frame.pixels, frame.width, frame.height));
        EXPECT_EQ(audio_testing::slurp(dir / png_frame_name(i + 1)), audio_testing::slurp(alone / "one.png")) << i;
    }
    EXPECT_FALSE(fs::exists(dir / png_frame_name(kFrames + 1)));
    // Every frame's pixels came back for painting again.
    std::size_t returned = 0;
    while (spent_rx.try_receive()) ++returned;
    EXPECT_EQ(returned, kFrames);
}

// Everything a FIFO's writer sends, read until it closes; the read end is
// open already, so the writer's open does not wait.
// A file size limit stands in for a full disk while it lasts: writes past it
// fail (the signal that would end the process is ignored meanwhile), in this
// process and in the programs it starts.
struct FileSizeLimit {
    struct rlimit old {};
    void (*previous)(int) = SIG_DFL;
    explicit FileSizeLimit(rlim_t bytes) {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        struct rlimit low = old;
        // Only the soft limit is lowered. The hard limit stays, so an ordinary user may raise the
        // soft one again in the destructor.
        low.rlim_cur = bytes;
        // The signal is ignored before the limit drops, or a write in between could end the
        // process. An ignored signal stays ignored in a program started later, so ffmpeg too gets
        // a failed write with an error it can report.
        previous = std::signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
    }
    // Undoes the two steps in reverse order: the limit goes up while the signal is still ignored.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
    }
    // A copy would put the old limit and signal handler back a second time, perhaps in the middle
    // of another limit's life.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};

TEST(PngFrameWriters, WriteTheNextFrameWhileOneIsStillBeingWritten) {
    // A written frame's pixels go back through a channel kept full, so a
    // writer that has written a frame waits there. Written one after another,
    // the second frame would never come while the first writer waits.
    const fs::path dir = fresh_dir("png-side-by-side");
    // The squares differ in place, so the two files differ and each can be recognised under its
    // number.
    const RgbaFrame one = frame_with_square(32, 16, 0), two = frame_with_square(32, 16, 9);
    const fs::path alone = fresh_dir("png-side-by-side-alone");
    ASSERT_TRUE(write_png_rgba(alone / "1.png", one.pixels, one.width, one.height));
    ASSERT_TRUE(write_png_rgba(alone / "2.png", two.pixels, two.width, two.height));
    const std::string first = audio_testing::slurp(alone / "1.png"), second = audio_testing::slurp(alone / "2.png");
    auto [spent, returned] = platform::Channel<std::vector<std::uint8_t>>::bounded(1);
    // Fills the single place in the channel, so the first writer to hand back its pixels has to
    // wait until this test receives something.
    ASSERT_TRUE(spent.send({}));
    bool both_written = false;
    {
        PngFrameWriters writers(dir, 2, spent);
        EXPECT_EQ(writers.threads(), 2u);
        EXPECT_TRUE(writers.write(1, one));
        EXPECT_TRUE(writers.write(2, two));
        // The limit only keeps a writer that never comes from hanging the run.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Both files have to be complete while nothing has been received yet. The loop compares
        // whole contents because a file may be seen while it is still partly written.
        while (!both_written && std::chrono::steady_clock::now() < end) {
            both_written = audio_testing::slurp(dir / png_frame_name(1)) == first &&
                           audio_testing::slurp(dir / png_frame_name(2)) == second;
            if (!both_written) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Room for both writers: the one queued, then each frame's pixels.
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(returned.receive());
        auto finished = writers.finish();
        EXPECT_TRUE(finished) << finished.error();
    }
    // The result is kept in a flag and checked down here so that a failure does not leave the
    // block early, with the channel full and both writers stuck in it.
    EXPECT_TRUE(both_written);
}

TEST(PngFrameWriters, TheEarliestFrameThatCannotBeWrittenIsTheFailure) {
    // Frame 4 is a folder's name and frame 7 lies in a folder that does not
    // exist: whichever writer fails first, frame 4's cause is the one told,
    // and the frames before it are written.
    for (int round = 0; round < 5; ++round) {
        // The order in which three threads reach frames 4 and 7 changes from run to run, so
        // several rounds give a wrong choice more chances to show.
        SCOPED_TRACE(round);
        const fs::path dir = fresh_dir("png-earliest");
        fs::create_directories(dir / png_frame_name(4));
        // A link whose target lies in a folder that was not made: the name exists, but writing
        // through it fails, with another cause than frame 4 has.
        fs::create_symlink(dir / "missing" / "x.png", dir / png_frame_name(7));
        PngFrameWriters writers(dir, 3, {});
        // write() may refuse a frame as soon as a failure is known, and how many were accepted by
        // then depends on timing. Leaving the loop is therefore no failure; finish() tells the
        // cause.
        for (std::uint32_t n = 1; n <= 12; ++n)
            if (!writers.write(n, frame_with_square(16, 16, n))) break;
        auto finished = writers.finish();
        ASSERT_FALSE(finished);
        EXPECT_EQ(finished.error(), "it is a folder");
        for (std::uint32_t n = 1; n <= 3; ++n)
            EXPECT_EQ(read_png(dir / png_frame_name(n)).pixels, frame_with_square(16, 16, n).pixels) << n;
        // Once it failed, nothing more is taken.
        EXPECT_FALSE(writers.write(13, frame_with_square(16, 16, 13)));
    }
}

TEST(GifEncoder, AStillBoardIsOneLongFrame) {
    // Two seconds of an unchanging board at 12.5 frames per second.
    const fs::path path = fresh_dir("gif-still") / "still.gif";
    std::vector<EncoderMessage> messages;
    for (int i = 0; i < 25; ++i) messages.push_back(frame_with_square(40, 24, 10));
    messages.push_back(Finish{});
    auto result = encode(std::move(messages), params_for(path, OutputKind::Gif, 12.5f, 2.0f));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, ExportOutcome(Saved{path.string()}));
    const GifRead gif = read_gif(path);
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.version, "GIF89a");
    EXPECT_EQ(gif.width, 40);
    EXPECT_EQ(gif.height, 24);
    EXPECT_EQ(gif.colors, 256);
    EXPECT_TRUE(gif.loops_forever);
    ASSERT_EQ(gif.frames.size(), 1u);
    // The 25 frames of 8 hundredths each add up to 200, the full two seconds, so merging does not
    // shorten the animation.
    EXPECT_EQ(gif.frames[0].delay, 200);
    EXPECT_EQ(gif.frames[0].disposal, DISPOSE_DO_NOT);
}

TEST(GifEncoder, MovingFramesKeepTheirOrderColoursAndDelays) {
    const fs::path path = fresh_dir("gif-moving") / "moving.GIF";
    // Still, still, moved, moved, moved, back: three GIF frames.
    const std::uint32_t xs[] = {0, 0, 64, 64, 64, 8};
    std::vector<EncoderMessage> messages;
    // Six frames at 12.5 per second last 0.48 seconds. The merged delays below, 16, 24 and 8, add
    // up to the same 48 hundredths.
    for (std::uint32_t x : xs) messages.push_back(frame_with_square(160, 90, x, 40));
    messages.push_back(Finish{});
    auto result = encode(std::move(messages), params_for(path, OutputKind::Gif, 12.5f, 0.48f));
    ASSERT_TRUE(result) << result.error();
    const GifRead gif = read_gif(path);
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ(gif.frames.size(), 3u);
    EXPECT_EQ(gif.frames[0].delay, 16);
    EXPECT_EQ(gif.frames[1].delay, 24);
    EXPECT_EQ(gif.frames[2].delay, 8);
    const std::uint32_t square_at[] = {0, 64, 8};
    for (std::size_t f = 0; f < 3; ++f) {
        const GifFrameRead& frame = gif.frames[f];
        EXPECT_EQ(frame.width, 160);
        EXPECT_EQ(frame.height, 90);
        // A frame stores one palette index per pixel, row by row, and the palette has three bytes
        // per entry, so colours are read in two steps.
        auto colour = [&](int x, int y) {
            const std::size_t i = frame.indices[std::size_t(y) * 160 + x];
            return std::array<int, 3>{gif.palette[i * 3], gif.palette[i * 3 + 1], gif.palette[i * 3 + 2]};
        };
        // The square is 40 wide and covers rows 4 to 43, so 20 columns in at row 20 is well inside
        // it, while 50 columns in at row 60 is both beside and below it.
        const auto red = colour(int(square_at[f]) + 20, 20);
        const auto paper = colour(int(square_at[f]) + 50, 60);
        // A learned palette comes close to a colour but need not hit it exactly, so a few steps of
        // difference are accepted.
        EXPECT_NEAR(red[0], 220, 6);
        EXPECT_NEAR(red[1], 30, 6);
        EXPECT_NEAR(paper[0], 240, 6);
        EXPECT_NEAR(paper[2], 240, 6);
    }
}

TEST(GifEncoder, CancelledOrEmptyWritesNoFile) {
    const fs::path dir = fresh_dir("gif-cancel");
    struct Case {
        const char* name;
        std::vector<EncoderMessage> messages;
    };
    Case cases[] = {
        {"cancel", {}},
        {"closed channel", {}},
    };
    // The lists are filled after the table is built. The second has neither Finish nor Cancel: the
    // channel closes after one frame, and this has to count as a stop, not as a finished export of
    // one frame.
    cases[0].messages.push_back(frame_with_square(8, 8, 0));
    cases[0].messages.push_back(Cancel{});
    cases[1].messages.push_back(frame_with_square(8, 8, 0));
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / (std::string(c.name) + ".gif");
        auto result = encode(std::move(c.messages), params_for(path, OutputKind::Gif, 12.5f));
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, ExportOutcome(Cancelled{}));
        EXPECT_FALSE(fs::exists(path));
    }
    auto empty = encode({Finish{}}, params_for(dir / "empty.gif", OutputKind::Gif, 12.5f));
    // Unlike a folder of frames, which may be empty, a GIF without a frame is an error.
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "No frames were recorded.");
    EXPECT_FALSE(fs::exists(dir / "empty.gif"));
}

TEST(GifEncoder, FileFailuresAreReportedWithTheirCause) {
    const fs::path dir = fresh_dir("gif-fail");
    // A plain file stands where the output's parent folder would have to be.
    std::ofstream(dir / "file") << "in the way";
    auto blocked = encode({frame_with_square(8, 8, 0), Finish{}}, params_for(dir / "file" / "a.gif", OutputKind::Gif, 12.5f));
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "Couldn't create the folder: Not a directory (os error 20)");

    // A disk that is full: the writes fail (at the latest when the trailer is
    // flushed), and the GIF is not reported as saved.
    std::expected<ExportOutcome, std::string> full;
    {
        // 600 bytes cannot hold even the colour table, which takes 256 * 3 = 768, so the export
        // has to fail whatever the frames compress to. The limit ends with the block, before the
        // results are checked.
        const FileSizeLimit limit(600);
        full = encode({frame_with_square(64, 64, 0), frame_with_square(64, 64, 30), Finish{}},
                      params_for(dir / "full.gif", OutputKind::Gif, 12.5f));
    }
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), "Couldn't write the file: File too large (os error 27)");
    // No partial GIF may be left under the output's name after the failed writes.
    EXPECT_FALSE(fs::exists(dir / "full.gif"));

    // A device takes no GIF: refused before any frame, and left as it is.
    auto device = encode({frame_with_square(64, 64, 0), Finish{}}, params_for("/dev/full", OutputKind::Gif, 12.5f));
    ASSERT_FALSE(device);
    EXPECT_EQ(device.error(), "Can't write /dev/full: it is a device, not a file; choose a file name for the output.");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(Mp4Encoder, ArgumentsWithAndWithoutASoundtrack) {
    // The MP4 format is named outright, as ffmpeg would otherwise go by the extension, here webm.
    // Frames come from standard input as raw RGBA, so their size and rate have to be given before
    // that input.
    EXPECT_EQ(mp4_ffmpeg_args(1920, 1080, 25.0f, 4.0f, std::nullopt, "/v/clip.webm"),
              (std::vector<std::string>{"-y", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "rgba", "-s",
                                        "1920x1080", "-r", "25", "-i", "-", "-vf",
                                        "scale=out_color_matrix=bt709:out_range=tv", "-pix_fmt", "yuv420p",
                                        "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709",
                                        "-color_range", "tv", "-c:v", "libx264",
                                        "-preset", "medium", "-crf", "18", "-tune", "animation", "-t", "4.00",
                                        "-movflags", "+faststart", "-f", "mp4", "file:/v/clip.webm"}));
    // The fade lasts 1.5 seconds and ends with the video: 12.345 - 1.5 = 10.845, printed as 10.85.
    // The question mark in "1:a?" lets a file without sound pass, and "file:" keeps "-x.mp4" from
    // being read as an option.
    const auto with_mix = mp4_ffmpeg_args(640, 360, 25.0f, 12.345f, std::string("/d/mix/mix-1.wav"), "-x.mp4");
    EXPECT_EQ(with_mix, (std::vector<std::string>{"-y", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "rgba",
                                                  "-s", "640x360", "-r", "25", "-i", "-", "-i",
                                                  "file:/d/mix/mix-1.wav", "-vf",
                                                  "scale=out_color_matrix=bt709:out_range=tv", "-pix_fmt", "yuv420p",
                                                  "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace",
                                                  "bt709", "-color_range", "tv", "-c:v", "libx264",
                                                  "-preset", "medium", "-crf", "18", "-tune", "animation", "-map",
                                                  "0:v", "-map", "1:a?", "-c:a", "aac", "-b:a", "192k", "-af",
                                                  "afade=t=out:st=10.85:d=1.5", "-t", "12.35", "-movflags",
                                                  "+faststart", "-f", "mp4", "file:-x.mp4"}));
    // A video of 1 second is shorter than the fade, and 1 - 1.5 would start it at -0.5; the start
    // is held at 0.
    const auto short_video = mp4_ffmpeg_args(8, 8, 25.0f, 1.0f, std::string("/m.wav"), "/o.mp4");
    EXPECT_NE(std::find(short_video.begin(), short_video.end(), "afade=t=out:st=0.00:d=1.5"), short_video.end());
}

TEST(Mp4Encoder, TheCauseIsTheMeaningfulLineWithThePathsTheUserKnows) {
    // Each pair holds the path ffmpeg was given and the one to show instead. For the video they
    // differ, because ffmpeg writes to a temporary name; the mix is shown under its own.
    const std::vector<ShownPath> paths{{"/v/clip.4242-0.part.mp4", "/v/clip.mp4"}, {"/m/mix.wav", "/m/mix.wav"}};
    struct Case {
        std::string output;
        std::string cause;
    };
    // The cause is the last line that says something: blank lines, "Last message repeated" and
    // "Conversion failed!" are passed over. A bracketed prefix with an address, the "file:" before
    // a path and a carriage return are taken off.
    const std::vector<Case> cases = {
        {"", ""},
        {"\n  \n", ""},
        {"[out#0/mp4 @ 0x55d0c2a4] Error muxing a packet\n    Last message repeated 51 times\n",
         "Error muxing a packet"},
        {"av_interleaved_write_frame(): File too large\n    Last message repeated 51 times\nError writing trailer of "
         "file:/v/clip.4242-0.part.mp4: File too large\nConversion failed!\n",
         "Error writing trailer of /v/clip.mp4: File too large"},
        {"file:/m/mix.wav: No such file or directory\r\n", "/m/mix.wav: No such file or directory"},
        {"Unknown encoder 'libx264'", "Unknown encoder 'libx264'"},
    };
    for (const Case& c : cases) EXPECT_EQ(ffmpeg_error_cause(c.output, paths), c.cause) << c.output;
    // Used when ffmpeg ended without saying why: a signal is told by its name without SIG, an
    // ordinary exit by its status.
    EXPECT_EQ(exit_status_cause(platform::Signaled{SIGKILL}), "It was stopped by signal KILL.");
    EXPECT_EQ(exit_status_cause(platform::Exited{3}), "It ended with status 3.");
}

TEST(Mp4Encoder, LastLineOfErrorOutput) {
    EXPECT_EQ(last_line(""), "");
    EXPECT_EQ(last_line("one\ntwo\n"), "two");
    EXPECT_EQ(last_line("one\r\ntwo\r\n"), "two");
    EXPECT_EQ(last_line("only"), "only");
    // One line end at the close of the text is dropped, not all of them, so the last line here is
    // the empty one between the two.
    EXPECT_EQ(last_line("a\n\n"), "");
}

TEST(Mp4Encoder, EncodesEveryFrameIntoAnMp4WhateverTheName) {
    const fs::path path = fresh_dir("mp4-real") / "clip.webm";
    std::vector<EncoderMessage> messages;
    // Ten frames at 25 per second make exactly the 0.4 seconds asked for, so the length limit
    // given to ffmpeg cuts none off and the count of 10 below holds.
    for (std::uint32_t i = 0; i < 10; ++i) messages.push_back(frame_with_square(64, 36, i * 4));
    messages.push_back(Finish{});
    auto result = encode(std::move(messages), params_for(path, OutputKind::Mp4, 25.0f, 0.4f));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, ExportOutcome(Saved{path.string()}));
    const VideoInfo info = probe_video(path);
    // The container is MP4 although the file is called clip.webm.
    EXPECT_NE(info.format.find("mp4"), std::string::npos) << info.format;
    EXPECT_EQ(info.codec, "h264");
    EXPECT_EQ(info.pix_fmt, "yuv420p");
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 36);
    EXPECT_EQ(info.frame_rate, "25/1");
    EXPECT_EQ(info.frames, 10);
    // No ffmpeg may remain as a child of this process, which would also show one that has ended
    // but was not waited for.
    EXPECT_TRUE(ffmpeg_children().empty());

    auto empty = encode({Finish{}}, params_for(fresh_dir("mp4-empty") / "e.mp4", OutputKind::Mp4));
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "No frames were recorded.");
}

// With the frame size known beforehand ffmpeg starts before the first frame;
// a size the frames then do not have, a stop or an empty export all end as
// they would have without the head start.
TEST(Mp4Encoder, FfmpegStartedAheadOfTheFramesEndsLikeOneStartedWithThem) {
    // The first size is the frames' own; the second is wrong on purpose. The video has to come out
    // at 64 by 36 with all five frames in both cases, so an ffmpeg started for the wrong size must
    // not lose the first frame.
    for (const auto& [early_w, early_h] : {std::pair{64u, 36u}, std::pair{32u, 18u}}) {
        const fs::path path = fresh_dir("mp4-ahead") / "clip.mp4";
        EncoderParams params = params_for(path, OutputKind::Mp4, 25.0f, 0.2f);
        params.width = early_w;
        params.height = early_h;
        std::vector<EncoderMessage> messages;
        for (std::uint32_t i = 0; i < 5; ++i) messages.push_back(frame_with_square(64, 36, i * 4));
        messages.push_back(Finish{});
        auto result = encode(std::move(messages), params);
        ASSERT_TRUE(result) << result.error();
        const VideoInfo info = probe_video(path);
        EXPECT_EQ(info.width, 64) << early_w;
        EXPECT_EQ(info.height, 36) << early_w;
        EXPECT_EQ(info.frames, 5) << early_w;
        EXPECT_TRUE(ffmpeg_children().empty());
    }
    // The endings are Cancel, Finish without frames, and a channel that just closes, for which no
    // message is added.
    for (int ending = 0; ending < 3; ++ending) {
        const fs::path path = fresh_dir("mp4-ahead-none") / "clip.mp4";
        EncoderParams params = params_for(path, OutputKind::Mp4);
        params.width = 64;
        params.height = 36;
        std::vector<EncoderMessage> messages;
        if (ending == 0) messages.push_back(Cancel{});
        if (ending == 1) messages.push_back(Finish{});
        auto result = encode(std::move(messages), params);
        if (ending == 1) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), "No frames were recorded.");
        } else {
            ASSERT_TRUE(result);
            EXPECT_EQ(*result, ExportOutcome(Cancelled{}));
        }
        // The head start must leave no trace: neither a temporary file from the ffmpeg that was
        // already running nor the process itself.
        EXPECT_TRUE(fs::is_empty(path.parent_path())) << "ending " << ending;
        EXPECT_TRUE(ffmpeg_children().empty());
    }
}

TEST(Mp4Encoder, CancelKillsFfmpegAndRemovesThePartialFile) {
    const fs::path path = fresh_dir("mp4-cancel") / "clip.mp4";
    // This does by hand what encode() does, because the test has to look at the running export and
    // choose the moment of the stop; encode() returns after the end.
    auto [tx, rx] = platform::Channel<EncoderMessage>::bounded(6);
    auto result = std::async(std::launch::async, [rx = std::move(rx), p = params_for(path, OutputKind::Mp4, 25.0f, 10.0f)]() mutable {
        return run_encoder(std::move(rx), p);
    });
    // Three messages fit in the channel of six, so these sends do not depend on how fast ffmpeg
    // takes the frames.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(tx.send(frame_with_square(320, 180, std::uint32_t(i) * 4)));
    // ffmpeg is running (it writes a temporary file beside the output, never
    // the output itself) before the cancel arrives.
    for (int i = 0; i < 6000 && ffmpeg_children().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait above ends with the first ffmpeg seen or after 6000 * 10 ms, one minute; if none
    // came, this check is what fails.
    EXPECT_EQ(ffmpeg_children().size(), 1u);
    EXPECT_FALSE(fs::exists(path));
    // The sender stays open here, so it is the message itself and not a closed channel that stops
    // the export.
    ASSERT_TRUE(tx.send(Cancel{}));
    auto outcome = result.get();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, ExportOutcome(Cancelled{}));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::is_empty(path.parent_path())) << "the temporary file was left behind";
    EXPECT_TRUE(ffmpeg_children().empty());
}

TEST(Mp4Encoder, CancelBeforeTheFirstFrameNeverStartsFfmpeg) {
    FakeProgram fake("ffmpeg", "cat > /dev/null");
    const fs::path path = fresh_dir("mp4-early") / "clip.mp4";
    // The two rounds are a Cancel as the first message and a channel closed without one. The log
    // checked after the loop covers both.
    for (bool closed : {false, true}) {
        std::vector<EncoderMessage> messages;
        if (!closed) messages.push_back(Cancel{});
        auto result = encode(std::move(messages), params_for(path, OutputKind::Mp4));
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, ExportOutcome(Cancelled{}));
    }
    EXPECT_TRUE(fake.runs().empty());
    EXPECT_FALSE(fs::exists(path));
}

TEST(Mp4Encoder, FfmpegFailuresEndWithItsLastErrorLine) {
    struct Case {
        const char* name;
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        // Fails after reading everything.
        {"exit status", "cat > /dev/null; printf 'first\\nUnknown encoder libx264\\r\\n' >&2; exit 1",
         "ffmpeg couldn't make the video. Unknown encoder libx264"},
        // Gives up at once: writing the frames fails.
        {"closed input", "printf 'bad input\\n' >&2; exec 0<&-; sleep 2; exit 1",
         "ffmpeg couldn't make the video. bad input"},
        // Fails without a word: how it ended is the cause.
        {"silent", "cat > /dev/null; exit 2", "ffmpeg couldn't make the video. It ended with status 2."},
        {"killed", "cat > /dev/null; kill -9 $$", "ffmpeg couldn't make the video. It was stopped by signal KILL."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so the script is the one found first on PATH while the encoder
        // runs.
        FakeProgram fake("ffmpeg", c.script);
        std::vector<EncoderMessage> messages;
        // Eight frames of 320 * 180 * 4 = 230400 bytes are far more than a pipe holds by default,
        // so when the script closes its input, writing the frames is sure to notice. The error
        // must still be the script's own line, not the failed write.
        for (int i = 0; i < 8; ++i) messages.push_back(frame_with_square(320, 180, 0));
        messages.push_back(Finish{});
        auto result = encode(std::move(messages), params_for(fresh_dir("mp4-fail") / "x.mp4", OutputKind::Mp4));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.message);
        EXPECT_TRUE(ffmpeg_children().empty());
    }
}

TEST(Mp4Encoder, ChattyErrorOutputNeverStallsFfmpeg) {
    // Two megabytes on standard error before reading a single frame: a pipe
    // that nobody reads would block ffmpeg and the encoder for good.
    FakeProgram fake("ffmpeg", "head -c 2000000 /dev/zero | tr '\\0' 'x' >&2; echo >&2; echo done >&2; cat > /dev/null");
    // Twenty frames, about 4.6 MB, are also too many for a pipe, so neither side can finish unless
    // standard error is read while the frames are being written.
    std::vector<EncoderMessage> messages;
    for (int i = 0; i < 20; ++i) messages.push_back(frame_with_square(320, 180, 0));
    messages.push_back(Finish{});
    auto result = encode(std::move(messages), params_for(fresh_dir("mp4-chatty") / "x.mp4", OutputKind::Mp4));
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(fake.runs().size(), 1u);
}

TEST(Mp4Encoder, AWriteThatFailsIsNotSaved) {
    // The real ffmpeg writing past a file size limit, as on a full disk.
    const fs::path dir = fresh_dir("mp4-full");
    const fs::path target = dir / "x.mp4";
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before the export starts and before the limit holds.
    std::ofstream(target) << "the video that was there";
    std::vector<EncoderMessage> messages;
    for (int i = 0; i < 5; ++i) messages.push_back(frame_with_square(64, 36, std::uint32_t(i)));
    messages.push_back(Finish{});
    std::expected<ExportOutcome, std::string> result;
    {
        const FileSizeLimit limit(600);  // ffmpeg inherits it
        result = encode(std::move(messages), params_for(target, OutputKind::Mp4, 25.0f, 0.2f));
    }
    ASSERT_FALSE(result);
    // The wording of the cause is up to ffmpeg, so the checks ask for the known beginning and for
    // something after it.
    EXPECT_EQ(result.error().rfind("ffmpeg couldn't make the video. ", 0), 0u) << result.error();
    EXPECT_GT(result.error().size(), std::string("ffmpeg couldn't make the video. ").size());
    std::ifstream in(target);
    // The earlier video survives a failed export, because ffmpeg writes to a temporary name and
    // not over the target.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the video that was there");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // The folder holds the old video and nothing else, so the temporary file is gone as well.
    EXPECT_EQ(names, std::vector<std::string>{"x.mp4"});
}

// A device takes no video: refused before ffmpeg starts, and never replaced.
TEST(Mp4Encoder, ADeviceIsRefusedAndStaysADevice) {
    auto result = encode({frame_with_square(64, 36, 0), Finish{}}, params_for("/dev/full", OutputKind::Mp4));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Can't write /dev/full: it is a device, not a file; choose a file name for the output.");
    // Looks at the path itself after the refusal: a file renamed over it would have turned the
    // character device into an ordinary file.
    struct stat info {};
    ASSERT_EQ(::stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST(Mp4Encoder, AMissingFfmpegCannotStart) {
    const fs::path empty = fresh_dir("no-ffmpeg-bin");
    // PATH names just this empty folder while the guard lives, so the search for ffmpeg finds
    // nothing even on a machine that has it.
    audio_testing::PathGuard path(empty.string());
    auto result = encode({frame_with_square(8, 8, 0), Finish{}}, params_for(fresh_dir("mp4-none") / "x.mp4", OutputKind::Mp4));
    ASSERT_FALSE(result);
    // A failed start is told with the system's cause, not as a video that ffmpeg couldn't make.
    EXPECT_EQ(result.error(), "Couldn't start ffmpeg: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace ovrane::exporting
