#pragma once
// The frame encoder: the one thread of an export that turns the stream of
// finished frames into the output, a folder of numbered PNG pictures, an
// animated GIF with one shared palette, or an MP4 made by an ffmpeg child that
// reads raw RGBA frames on its standard input. Only the encoder creates,
// writes or removes the output.
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "export/ffmpeg.hpp"
#include "platform/channel.hpp"
#include "platform/fd.hpp"
#include "platform/process.hpp"

namespace ovrane::exporting {

// What kind of output a path names, by its extension.
enum class OutputKind { Mp4, Gif, PngFrames };

// "gif" (any case) is a GIF; no extension, or an empty one, a folder of PNG
// frames; every other extension an MP4. The extension is the text after the
// last dot of the last component, when that component is a plain name that
// does not start with that dot.
OutputKind output_kind(const std::filesystem::path& path);

// One finished frame: width x height x 4 bytes, rows top to bottom, each
// pixel R, G, B, A.
struct RgbaFrame {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // MP4: the export's stop flag. The frames queued before a Cancel can
    // take ffmpeg a while to swallow; the encoder looks at the flag before
    // each frame and stops ffmpeg at once instead. Null: only Cancel stops.
    const std::atomic<bool>* cancel = nullptr;
    // Asked just before the finished output is put in place (see
    // platform::begin_last_step): false, and the output is removed and the
    // export ends as cancelled. Empty: only `cancel` tells.
    std::function<bool()> last_step{};
};

// Every frame has been sent: complete the output.
struct Finish {};
// Stop: the output is not wanted.
struct Cancel {};

// What the frame loop sends to the encoder. A channel whose senders are all
// gone before Finish or Cancel counts as Cancel.
using EncoderMessage = std::variant<RgbaFrame, Finish, Cancel>;

// An export's successful result.
struct Saved {
    std::string path;  // the output path, unchanged
    // What the user should know about an output that was made all the same:
    // a media file that can't be read and what the output lacks for it, the
    // soundtrack that could not be mixed. One sentence each.
    std::vector<std::string> warnings{};
    bool operator==(const Saved&) const = default;
};
struct Cancelled {
    bool operator==(const Cancelled&) const = default;
};
using ExportOutcome = std::variant<Saved, Cancelled>;

// What the encoder thread is started with.
struct EncoderParams {
    std::string output;
    std::optional<std::string> mix;  // MP4 only: the mixed soundtrack
    float fps = 25.0f;
    float length = 0.0f;  // the video's length in seconds
    OutputKind kind = OutputKind::Mp4;
    // Where the pixels of written frames go back for reuse (optional: a
    // sender connected to nothing drops them).
    platform::Sender<std::vector<std::uint8_t>> spent_frames{};
    // MP4 and GIF: an empty temporary file beside the output, made before
    // painting began, that the encoder writes and renames over the output
    // once it is complete (or removes). Empty: the encoder makes its own.
    std::string staging{};
    // MP4: the frames' size when it is known before the first frame, so that
    // ffmpeg starts (and loads) while the first frame is being painted; 0
    // when not known.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // MP4: the export's stop flag. The frames queued before a Cancel can
    // take ffmpeg a while to swallow; the encoder looks at the flag before
    // each frame and stops ffmpeg at once instead. Null: only Cancel stops.
    const std::atomic<bool>* cancel = nullptr;
    // Asked just before the finished output is put in place (see
    // platform::begin_last_step): false, and the output is removed and the
    // export ends as cancelled. Empty: only `cancel` tells.
    std::function<bool()> last_step{};
};

// The encoder thread's body: receives until Finish, Cancel or a closed
// channel, and gives the outcome or a message for the user.
std::expected<ExportOutcome, std::string> run_encoder(platform::Receiver<EncoderMessage> frames,
                                                      const EncoderParams& params);

// "frame_" + n zero-padded to five digits + ".png" (longer past 99999).
std::string png_frame_name(std::uint64_t n);

// The GIF frame delay for a frame rate, in hundredths of a second: 100 / fps
// rounded (halves away from zero), held to 0..65535.
std::uint16_t gif_frame_delay(float fps);

// Which frames of `count` give the GIF palette its samples: every
// max(count / 24, 1)-th, starting with frame 0.
std::vector<std::size_t> gif_palette_frames(std::size_t count);

// Appends the palette samples of one frame: every seventh whole pixel, as
// red, green, blue and alpha 255.
void append_palette_samples(std::span<const std::uint8_t> pixels, std::vector<std::uint8_t>& samples);

// A still stretch of a GIF is one frame shown longer: the frames as palette
// indices go in one at a time, runs of identical ones are merged while the
// delay still fits, and each frame that is complete comes out with its delay.
struct GifFrameMerger {
    std::uint16_t delay = 8;  // one frame's delay
    std::optional<std::vector<std::uint8_t>> pending;
    std::uint16_t pending_delay = 0;

    // Takes the next frame; gives the frame it completes, if any.
    std::optional<std::pair<std::vector<std::uint8_t>, std::uint16_t>> push(std::vector<std::uint8_t> indices);
    // The last pending frame, at the end.
    std::optional<std::pair<std::vector<std::uint8_t>, std::uint16_t>> finish();
};

// Numbers as ffmpeg gets them: a frame rate in its shortest decimal form
// ("25", "12.5") and seconds with two decimals.
std::string fps_text(float fps);
std::string two_decimals(float seconds);

// The MP4 encoder's ffmpeg arguments for frames of width x height at `fps`,
// a video of `length` seconds, the optional soundtrack and the output path.
// The container is named ("-f mp4"), so any file name gets MP4 content. The
// frames are converted to YUV with the BT.709 matrix at limited range, and
// the stream is tagged BT.709 (primaries, transfer and matrix).
std::vector<std::string> mp4_ffmpeg_args(std::uint32_t width, std::uint32_t height, float fps, float length,
                                         const std::optional<std::string>& mix, const std::string& output);

// A running (or finished) MP4 encoder child. Frames go to its standard input;
// its error output goes to an unnamed temporary file, so ffmpeg can never
// stall on a full error pipe, and is read after a failure.
struct FfmpegChild {
    platform::Child child;
    platform::Fd error_output;
    std::vector<ShownPath> paths{};  // for its messages
};

// Starts ffmpeg with the arguments: standard input a pipe (the frames, and
// nothing else reads it: ffmpeg takes no key presses while an input comes
// from its standard input), standard output discarded. "Couldn't start
// ffmpeg: " + the system's text when it cannot be started.
std::expected<FfmpegChild, std::string> start_ffmpeg_encoder(const std::vector<std::string>& args);

// "ffmpeg couldn't make the video. " + the cause: the meaningful line of the
// child's error output, else how it ended. A child that has not been waited
// for is killed and reaped first, so it never outlives the encoder.
std::string ffmpeg_failure_message(FfmpegChild& ffmpeg);



// The last line of a text (line feeds end lines; a carriage return before one
// is dropped); empty for an empty text.
std::string last_line(std::string_view text);

}  // namespace ovrane::exporting
