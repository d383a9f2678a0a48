#pragma once
// One export: a project turned into an MP4 video, an animated GIF or a folder
// of PNG frames in one shape. It measures the video, makes sure ffmpeg, the
// vector engine, the fonts and the card frames are there, mixes the
// soundtrack, then paints every frame offscreen (averaging several paintings
// where the picture moves fast) and hands the frames to one encoder thread
// over a bounded channel.
#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <span>
#include <vector>

#include "export/encoder.hpp"
#include "model/project.hpp"
#include "model/timeline.hpp"
#include "offscreen/frame_renderer.hpp"
#include "thorvg/vector_picture.hpp"

namespace ovrane::exporting {

// Shared between the exporting thread and its watchers; every field is read
// and written with relaxed loads and stores, without a lock.
struct ExportProgress {
    std::atomic<std::uint32_t> frame{0};        // frames handed to the encoder in the current call
    std::atomic<std::uint32_t> total{0};        // frames the current call produces
    std::atomic<std::uint32_t> shape_index{0};  // the shape being exported among the request's shapes
    std::atomic<std::uint32_t> shape_count{0};  // how many shapes the request has
    std::atomic<bool> cancel{false};            // set by a watcher to stop the export
    std::atomic<bool> frames_done{false};       // the frame loop has ended; only encoding is left
};

inline constexpr float kVideoFps = 25.0f;
inline constexpr float kGifFps = 12.5f;
inline constexpr std::uint32_t kGifShortSide = 360;
inline constexpr std::size_t kEncoderQueue = 2;
// Frames painted side by side, each by a renderer of its own.
inline constexpr std::uint32_t kExportPainters = 3;
// Card frames each export painter keeps at most.
inline constexpr std::size_t kExportCardFramesKept = 4;

// The longest video an export makes: far beyond any explainer, short of
// lengths that only a broken timing (an item drawn for 1e30 seconds) gives.
inline constexpr float kMaxVideoSecs = 3.0f * 60.0f * 60.0f;

// Why a project of this length cannot be exported: nothing on the board, or
// a length that is not finite or beyond kMaxVideoSecs. Nothing when it can.
std::optional<std::string> video_length_problem(float length);

float export_fps(OutputKind kind);

// ceil(length x fps) as a frame count, saturating (negative and NaN give 0).
std::uint32_t export_frame_count(float length, float fps);

// The short side a frame is painted at: 360 for a GIF, else the quality held
// to 360..2160.
std::uint32_t export_short_side(OutputKind kind, std::uint32_t quality);

// How far the picture moves, in output pixels, over the half frame around a
// time: `a` is the board a quarter frame before, `b` a quarter frame after.
// The camera's pan and zoom, and items that slide, spin, glide or are carried
// in or out; fades, pops, zooms, wipes and drawing never count.
float motion_estimate(const model::Project& project, const model::TimelineState& a, const model::TimelineState& b,
                      std::uint32_t width);

// When a frame is painted once, or as the mean of several paintings spread
// over a shutter centred on its time.
struct BlurSamples {
    std::vector<float> times;  // one entry: no blur
    float shutter = 0.0f;
};
BlurSamples blur_samples(float motion, float t, float frame_time);

// The blur sums: one per byte of the frame. Twenty paintings of 255 add up
// to 5100, so 16 bits hold them and halve the memory the sums stream through.
// Adds one painting's bytes into the sums (the first painting sets them).
void accumulate_band(std::span<const std::uint8_t> bytes, std::span<std::uint16_t> sums, bool first);
// Sets the sums to `times` paintings of the same bytes.
void multiply_band(std::span<const std::uint8_t> bytes, std::uint32_t times, std::span<std::uint16_t> sums);
// The mean of n paintings, byte by byte: (sum + n / 2) / n.
void average_band(std::span<const std::uint16_t> sums, std::uint32_t n, std::span<std::uint8_t> out);
// The same for the last painting, whose bytes are added on the way instead
// of into the sums.
void finish_blur_band(std::span<const std::uint8_t> bytes, std::span<const std::uint16_t> sums, std::uint32_t n,
                      std::span<std::uint8_t> out);

// What paints an export's frames: a renderer for the output's shape and
// size, the measure its timeline is evaluated with, and the buffers of the
// motion blur.
struct ExportPainter {
    offscreen::FrameRenderer renderer;
    model::ElementSizeFn measure;
    std::vector<std::uint8_t> scratch;  // one blur sample
    std::vector<std::uint16_t> sums;    // the samples' byte sums
    // By a band's first row: how many samples from the first left the band
    // the bare background (kept out of the sums until one draws there).
    std::vector<std::uint32_t> bare_samples;
};
ExportPainter new_export_painter(const model::Project& project, std::uint32_t short_side, model::VideoShape shape,
                                 const offscreen::ReframeFn& reframe);

// Paints output frame `index` at `fps` into `pixels` (resized to the frame):
// once when the picture moves less than 6 pixels within the half frame
// around its time, else as the mean of 3 to 20 paintings. Answers the number
// of paintings.
std::uint32_t paint_export_frame(ExportPainter& painter, std::uint32_t index, float fps,
                                 std::vector<std::uint8_t>& pixels);

// Whether an output has a soundtrack (an MP4) or only pictures (a GIF, PNG
// frames, a still).
enum class OutputSound { Silent, Soundtrack };
OutputSound output_sound(OutputKind kind);

// The notes of the media files the project uses that can't be read (one
// sentence each, naming the file and what is lost), for an output with or
// without sound: a silent output loses nothing by a missing clip.
// It ends with undrawable_picture_notes.
std::vector<std::string> unreadable_media_notes(const model::Project& project, OutputSound sound);

// The notes of the picture items whose file opens but can't be drawn, each
// file once: "The picture "P" can't be drawn: REASON, so it shows as an empty
// box." The reason is what decoding it in this process found (asked after
// painting, a file cut short or damaged), else what its head tells (no
// decoder for it, too large to decode, naming its size).
std::vector<std::string> undrawable_picture_notes(const model::Project& project);

// Adds the note of each of the project's vector pictures given up on since
// the call began (drawn as the empty box in some of its frames), unless the
// notes have it already.
void add_given_up_picture_notes(const model::Project& project, const thorvg::VectorCall& call,
                                std::vector<std::string>& notes);

// Exports the project to `output` in `shape` at a short side of `quality`
// pixels; `reframe` lays the project out for the shape. Blocks until the
// output is complete, cancelled through `progress`, or failed; failures are
// messages for the user. The output is refused before any work when the
// length is out of bounds or it would overwrite a file the project uses; an
// MP4 or GIF is written under a temporary name, made before any painting,
// and takes the output's name only when complete.
std::expected<ExportOutcome, std::string> export_animation(const model::Project& project, const std::string& output,
                                                           std::uint32_t quality, model::VideoShape shape,
                                                           ExportProgress& progress,
                                                           const offscreen::ReframeFn& reframe);

}  // namespace ovrane::exporting
