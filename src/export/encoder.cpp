#include "export/encoder.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "export/ffmpeg.hpp"
#include "export/frame_spill.hpp"
#include "export/gif.hpp"
#include "export/lent_frames.hpp"
#include "export/neuquant.hpp"
#include "export/output_file.hpp"
#include "export/png_frames.hpp"
#include "foundation/io_error.hpp"
#include "foundation/unicode.hpp"
#include "paint/band_pool.hpp"
#include "platform/os_error.hpp"
#include "platform/stop_request.hpp"

namespace ovrane::exporting {

namespace {

using Outcome = std::expected<ExportOutcome, std::string>;

// The next message; a channel whose senders are gone counts as Cancel.
EncoderMessage next_message(platform::Receiver<EncoderMessage>& frames) {
    auto message = frames.receive();
    if (!message) return Cancel{};
    return std::move(*message);
}

// The byte count a frame needs, or nothing when it overflows.
std::optional<std::size_t> frame_bytes(const RgbaFrame& frame) {
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(std::size_t(frame.width), std::size_t(4), &bytes) ||
        __builtin_mul_overflow(bytes, std::size_t(frame.height), &bytes))
        return std::nullopt;
    return bytes;
}

// Removes a folder of staged frames however the export ends, unless its
// frames were put in place.
struct StagedFrames {
    std::filesystem::path folder{};
    explicit StagedFrames(std::filesystem::path staging) : folder(std::move(staging)) {}
    StagedFrames(const StagedFrames&) = delete;
    StagedFrames& operator=(const StagedFrames&) = delete;
    ~StagedFrames() {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
};

Outcome encode_png_frames(platform::Receiver<EncoderMessage>& frames, const EncoderParams& params) {
    const std::filesystem::path folder(params.output);
    auto prepared = prepare_frame_folder(folder);
    if (!prepared) return std::unexpected(prepared.error());
    const StagedFrames staged(std::move(*prepared));
    // Compressing a frame takes longer than painting it, so the frames are
    // written side by side, a writer per processor. However this returns,
    // the frames taken so far are written before the writers are joined.
    PngFrameWriters writers(staged.folder, std::uint32_t(std::max<long>(1, paint::usable_processors())),
                            params.spent_frames);
    std::uint64_t n = 0;
    for (;;) {
        EncoderMessage message = next_message(frames);
        if (std::holds_alternative<Finish>(message)) {
            if (auto written = writers.finish(); !written) return std::unexpected(written.error());
            // Frames of an earlier, longer export must not pass for this
            // one's, and a stop that came while finishing leaves the folder
            // as it was.
            if (!platform::begin_last_step()) return Cancelled{};
            if (auto committed = commit_frame_folder(staged.folder, folder); !committed)
                return std::unexpected("Couldn't save the file: " + committed.error());
            return Saved{params.output};
        }
        if (std::holds_alternative<Cancel>(message)) return Cancelled{};
        RgbaFrame& frame = std::get<RgbaFrame>(message);
        ++n;
        const auto needed = frame_bytes(frame);
        if (!needed || *needed > frame.pixels.size()) {
            // A frame before it that could not be written failed first.
            if (auto written = writers.finish(); !written) return std::unexpected(written.error());
            return std::unexpected(std::string("Bad frame size"));
        }
        if (!writers.write(n, std::move(frame))) return std::unexpected(writers.finish().error());
    }
}

// Maps pixels to palette indices. Frames of a board have few distinct
// colours, so a direct-mapped cache answers most look-ups without searching
// the palette.
class PaletteMapper {
public:
    explicit PaletteMapper(const NeuQuant& quant) : quant_(quant), keys_(kSlots, 0), values_(kSlots, 0), used_(kSlots, false) {}

    std::vector<std::uint8_t> map(const RgbaFrame& frame) {
        const std::size_t count = std::min(frame.pixels.size() / 4, std::size_t(frame.width) * frame.height);
        std::vector<std::uint8_t> indices(count);
        const std::uint8_t* p = frame.pixels.data();
        for (std::size_t i = 0; i < count; ++i, p += 4) {
            std::uint32_t key;
            std::memcpy(&key, p, 4);
            const std::size_t slot = (key * 2654435761u) >> (32 - kSlotBits);
            if (used_[slot] && keys_[slot] == key) {
                indices[i] = values_[slot];
                continue;
            }
            const std::uint8_t index = quant_.index_of(p[0], p[1], p[2], p[3]);
            keys_[slot] = key;
            values_[slot] = index;
            used_[slot] = true;
            indices[i] = index;
        }
        return indices;
    }

private:
    static constexpr unsigned kSlotBits = 16;
    static constexpr std::size_t kSlots = std::size_t(1) << kSlotBits;
    const NeuQuant& quant_;
    std::vector<std::uint32_t> keys_;
    std::vector<std::uint8_t> values_;
    std::vector<bool> used_;
};

// The output's temporary file: the one made before painting, or one of our own.
std::expected<StagedFile, std::string> staged_output(const EncoderParams& params) {
    if (!params.staging.empty()) return StagedFile::adopt(params.output, params.staging);
    return StagedFile::create(params.output);
}

// Where a GIF's frames wait: beside the output, on the disk that will hold
// it; for a device, in the system's temporary folder.
std::filesystem::path spill_folder(const StagedFile& staged) {
    if (staged.in_place()) return {};
    return staged.path().has_parent_path() ? staged.path().parent_path() : std::filesystem::path(".");
}

Outcome encode_gif(platform::Receiver<EncoderMessage>& frames, const EncoderParams& params) {
    auto staged = staged_output(params);
    if (!staged) return std::unexpected(staged.error());
    // The palette is learnt from the whole animation, so nothing can be
    // written before the last frame; until then the frames wait on disk,
    // compressed, rather than in memory.
    auto spill = FrameSpill::create(spill_folder(*staged));
    if (!spill) return std::unexpected(spill.error());
    for (;;) {
        EncoderMessage message = next_message(frames);
        if (std::holds_alternative<Cancel>(message)) return Cancelled{};
        if (std::holds_alternative<Finish>(message)) break;
        RgbaFrame& frame = std::get<RgbaFrame>(message);
        if (auto kept = spill->append(frame); !kept) return std::unexpected(kept.error());
        params.spent_frames.send(std::move(frame.pixels));
    }
    const std::size_t count = spill->size();
    if (count == 0) return std::unexpected(std::string("No frames were recorded."));

    RgbaFrame frame;
    std::vector<std::uint8_t> samples;
    for (std::size_t i : gif_palette_frames(count)) {
        if (auto read = spill->read(i, frame); !read) return std::unexpected(read.error());
        append_palette_samples(frame.pixels, samples);
    }
    const NeuQuant quant(10, 256, samples);
    samples = {};

    if (auto read = spill->read(0, frame); !read) return std::unexpected(read.error());
    const auto width = static_cast<std::uint16_t>(std::min<std::uint32_t>(frame.width, 65535));
    const auto height = static_cast<std::uint16_t>(std::min<std::uint32_t>(frame.height, 65535));
    auto gif = GifStream::create(staged->path(), width, height, quant.color_map_rgb());
    if (!gif) return std::unexpected(gif.error());

    PaletteMapper mapper(quant);
    GifFrameMerger merger;
    merger.delay = gif_frame_delay(params.fps);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            if (auto read = spill->read(i, frame); !read) return std::unexpected(read.error());
        if (auto done = merger.push(mapper.map(frame))) {
            auto written = write_gif_frame(*gif, width, height, done->first, done->second);
            if (!written) return std::unexpected(written.error());
        }
    }
    if (auto done = merger.finish()) {
        auto written = write_gif_frame(*gif, width, height, done->first, done->second);
        if (!written) return std::unexpected(written.error());
    }
    // The trailer, flush and close: a file that could not be completed is
    // not a saved GIF.
    auto finished = gif->finish();
    if (!finished) return std::unexpected(finished.error());
    if (auto committed = staged->commit(); !committed) {
        if (staged->stopped()) return Cancelled{};
        return std::unexpected("Couldn't save the file: " + committed.error());
    }
    return Saved{params.output};
}

// Closes the frame pipe, kills ffmpeg and reaps it; what it wrote goes with
// the temporary file.
void abandon_mp4(FfmpegChild& ffmpeg) {
    ffmpeg.child.kill(SIGKILL);
    ffmpeg.child.close_stdin();
    (void)ffmpeg.child.wait();
}

Outcome encode_mp4(platform::Receiver<EncoderMessage>& frames, const EncoderParams& params) {
    auto staged = staged_output(params);
    if (!staged) return std::unexpected(staged.error());
    // Declared before ffmpeg so that frames its pipe may still hold outlive it.
    LentFrames lent;
    bool lending = true;  // until the pipe turns out not to take pages
    std::optional<FfmpegChild> ffmpeg;
    std::uint32_t started_width = 0, started_height = 0;
    bool written_any = false;
    auto start = [&](std::uint32_t width, std::uint32_t height) -> std::expected<void, std::string> {
        const std::string written_to = staged->path().string();
        auto started =
            start_ffmpeg_encoder(mp4_ffmpeg_args(width, height, params.fps, params.length, params.mix, written_to));
        if (!started) return std::unexpected(started.error());
        ffmpeg = std::move(*started);
        lent.pipe_slots = platform::pipe_slots(ffmpeg->child.std_in.get());
        ffmpeg->paths.push_back(ShownPath{written_to, params.output});
        if (params.mix) ffmpeg->paths.push_back(ShownPath{*params.mix, *params.mix});
        started_width = width;
        started_height = height;
        return {};
    };
    if (params.width > 0 && params.height > 0)
        if (auto started = start(params.width, params.height); !started) return std::unexpected(started.error());
    for (;;) {
        EncoderMessage message = next_message(frames);
        const bool stopped = params.cancel && params.cancel->load(std::memory_order_relaxed);
        if (std::holds_alternative<Cancel>(message) || (stopped && !std::holds_alternative<Finish>(message))) {
            if (ffmpeg) abandon_mp4(*ffmpeg);
            return Cancelled{};
        }
        if (std::holds_alternative<Finish>(message)) break;
        const RgbaFrame& frame = std::get<RgbaFrame>(message);
        if (ffmpeg && !written_any && (frame.width != started_width || frame.height != started_height)) {
            // Started for another size than the frames have: start again.
            abandon_mp4(*ffmpeg);
            ffmpeg.reset();
        }
        if (!ffmpeg)
            if (auto started = start(frame.width, frame.height); !started) return std::unexpected(started.error());
        written_any = true;
        std::vector<std::uint8_t> pixels = std::move(std::get<RgbaFrame>(message).pixels);
        const int pipe = ffmpeg->child.std_in.get();
        platform::PipeLoan loan;
        if (lending) {
            loan = platform::lend_to_pipe(pipe, pixels);
            // A pipe or system that takes no pages gets the bytes written.
            if (loan.bytes == 0 && (loan.error == EBADF || loan.error == EINVAL || loan.error == ENOSYS ||
                                    loan.error == EPERM)) {
                lending = false;
                loan.error = 0;
            } else if (loan.error) {
                return std::unexpected(ffmpeg_failure_message(*ffmpeg));
            }
        }
        if (!lending) {
            auto written = platform::write_all(
                pipe, std::string_view(reinterpret_cast<const char*>(pixels.data()), pixels.size()));
            if (!written) return std::unexpected(ffmpeg_failure_message(*ffmpeg));
        }
        if (loan.slots == 0) {
            params.spent_frames.send(std::move(pixels));
        } else {
            for (std::vector<std::uint8_t>& free : lent.lend(std::move(pixels), loan.slots))
                params.spent_frames.send(std::move(free));
        }
    }
    if (!written_any) {
        if (ffmpeg) abandon_mp4(*ffmpeg);
        return std::unexpected(std::string("No frames were recorded."));
    }
    auto status = ffmpeg->child.wait();  // closes the frame pipe first
    if (!status) return std::unexpected(status.error());
    if (!platform::succeeded(*status)) return std::unexpected(ffmpeg_failure_message(*ffmpeg));
    if (auto committed = staged->commit(); !committed) {
        if (staged->stopped()) return Cancelled{};
        return std::unexpected("Couldn't save the file: " + committed.error());
    }
    return Saved{params.output};
}

}  // namespace

OutputKind output_kind(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    const std::string text = name.string();
    // A last component of "." or ".." is not a plain name.
    if (text.empty() || text == "." || text == "..") return OutputKind::PngFrames;
    const auto dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0) return OutputKind::PngFrames;
    std::string extension = text.substr(dot + 1);
    if (extension.empty()) return OutputKind::PngFrames;
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension == "gif" ? OutputKind::Gif : OutputKind::Mp4;
}

std::string png_frame_name(std::uint64_t n) { return fmt::format("frame_{:05}.png", n); }

std::uint16_t gif_frame_delay(float fps) {
    const double delay = std::round(100.0 / static_cast<double>(fps));
    if (!(delay > 0.0)) return 0;  // also NaN
    return delay >= 65535.0 ? 65535 : static_cast<std::uint16_t>(delay);
}

std::vector<std::size_t> gif_palette_frames(std::size_t count) {
    const std::size_t step = std::max<std::size_t>(count / 24, 1);
    std::vector<std::size_t> picked;
    for (std::size_t i = 0; i < count; i += step) picked.push_back(i);
    return picked;
}

void append_palette_samples(std::span<const std::uint8_t> pixels, std::vector<std::uint8_t>& samples) {
    for (std::size_t i = 0; i + 4 <= pixels.size(); i += 7 * 4)
        samples.insert(samples.end(), {pixels[i], pixels[i + 1], pixels[i + 2], 255});
}

std::optional<std::pair<std::vector<std::uint8_t>, std::uint16_t>> GifFrameMerger::push(
    std::vector<std::uint8_t> indices) {
    if (pending && *pending == indices && pending_delay < 65535 - delay) {
        pending_delay = static_cast<std::uint16_t>(pending_delay + delay);
        return std::nullopt;
    }
    std::optional<std::pair<std::vector<std::uint8_t>, std::uint16_t>> done;
    if (pending) done.emplace(std::move(*pending), pending_delay);
    pending = std::move(indices);
    pending_delay = delay;
    return done;
}

std::optional<std::pair<std::vector<std::uint8_t>, std::uint16_t>> GifFrameMerger::finish() {
    if (!pending) return std::nullopt;
    std::pair<std::vector<std::uint8_t>, std::uint16_t> done{std::move(*pending), pending_delay};
    pending.reset();
    return done;
}

std::string fps_text(float fps) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, fps);
    return std::string(buffer, result.ptr);
}

std::string two_decimals(float seconds) { return fmt::format("{:.2f}", seconds); }

std::vector<std::string> mp4_ffmpeg_args(std::uint32_t width, std::uint32_t height, float fps, float length,
                                         const std::optional<std::string>& mix, const std::string& output) {
    // Paths go in as "file:" addresses, so a name that looks like an option
    // or a network address ("-x.mp4", "rtmp://...") is still a local file.
    std::vector<std::string> args = {"-y", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "rgba", "-s",
                                     fmt::format("{}x{}", width, height), "-r", fps_text(fps), "-i", "-"};
    if (mix) args.insert(args.end(), {"-i", "file:" + *mix});
    // Players take HD video that does not name its colours for BT.709, while
    // ffmpeg's default conversion uses BT.601: every colour would play
    // shifted (an orange of 227,86,45 as about 240,97,41). So the frames are
    // converted with BT.709 at limited range, and the stream says so.
    args.insert(args.end(), {"-vf", "scale=out_color_matrix=bt709:out_range=tv", "-pix_fmt", "yuv420p",
                             "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709",
                             "-color_range", "tv", "-c:v", "libx264", "-preset", "medium", "-crf", "18", "-tune",
                             "animation"});
    if (mix) {
        const float fade_start = std::max(length - 1.5f, 0.0f);
        args.insert(args.end(), {"-map", "0:v", "-map", "1:a?", "-c:a", "aac", "-b:a", "192k", "-af",
                                 "afade=t=out:st=" + two_decimals(fade_start) + ":d=1.5"});
    }
    args.insert(args.end(), {"-t", two_decimals(length), "-movflags", "+faststart", "-f", "mp4", "file:" + output});
    return args;
}

std::expected<FfmpegChild, std::string> start_ffmpeg_encoder(const std::vector<std::string>& args) {
    FfmpegChild ffmpeg;
    auto error_file = anonymous_file({});
    if (!error_file) return std::unexpected("Couldn't start ffmpeg: " + error_file.error());
    ffmpeg.error_output = std::move(*error_file);
    platform::Command command = ffmpeg_command(args);
    command.std_in = platform::StdioPipe{};
    command.std_out = platform::StdioNull{};
    command.std_err = platform::StdioFd{ffmpeg.error_output.get()};
    auto child = platform::spawn(command);
    if (!child) return std::unexpected("Couldn't start ffmpeg: " + child.error());
    ffmpeg.child = std::move(*child);
    // A larger pipe lets whole rows of a frame through per wake-up.
    if (ffmpeg.child.std_in) (void)::fcntl(ffmpeg.child.std_in.get(), F_SETPIPE_SZ, 1 << 20);
    return ffmpeg;
}

std::string last_line(std::string_view text) {
    if (text.empty()) return {};
    if (text.back() == '\n') text.remove_suffix(1);
    const auto start = text.rfind('\n');
    std::string_view line = start == std::string_view::npos ? text : text.substr(start + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return std::string(line);
}

std::string ffmpeg_failure_message(FfmpegChild& ffmpeg) {
    if (!ffmpeg.child.status()) {
        ffmpeg.child.kill(SIGKILL);
        (void)ffmpeg.child.wait();
    }
    std::string text;
    if (ffmpeg.error_output && ::lseek(ffmpeg.error_output.get(), 0, SEEK_SET) == 0) {
        auto read = platform::read_to_end(ffmpeg.error_output.get());
        // Error output that is not valid text counts as empty.
        if (read && foundation::is_valid_utf8(*read)) text = std::move(*read);
    }
    // The first path is the output's.
    if (!ffmpeg.paths.empty())
        if (auto full = disk_full_failure(text, ffmpeg.paths.front())) return std::move(*full);
    std::string cause = ffmpeg_error_cause(text, ffmpeg.paths);
    if (cause.empty() && ffmpeg.child.status()) cause = exit_status_cause(*ffmpeg.child.status());
    return "ffmpeg couldn't make the video. " + cause;
}

std::expected<ExportOutcome, std::string> run_encoder(platform::Receiver<EncoderMessage> frames,
                                                      const EncoderParams& params) {
    // The last step before the output goes in place asks what the export's
    // caller would: a stop that came while the output was finished leaves
    // nothing behind.
    static const std::atomic<bool> never{false};
    std::function<bool()> last_step = params.last_step;
    if (!last_step && params.cancel)
        last_step = [cancel = params.cancel] { return !cancel->load(std::memory_order_relaxed); };
    const platform::StopScope scope(params.cancel ? *params.cancel : never, std::move(last_step));
    switch (params.kind) {
        case OutputKind::PngFrames:
            return encode_png_frames(frames, params);
        case OutputKind::Gif:
            return encode_gif(frames, params);
        case OutputKind::Mp4:
            break;
    }
    return encode_mp4(frames, params);
}

}  // namespace ovrane::exporting
