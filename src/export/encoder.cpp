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
#include "export/gif.hpp"
#include "export/neuquant.hpp"
#include "export/png_file.hpp"
#include "foundation/io_error.hpp"
#include "foundation/unicode.hpp"
#include "platform/os_error.hpp"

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

Outcome encode_png_frames(platform::Receiver<EncoderMessage>& frames, const EncoderParams& params) {
    const std::filesystem::path folder(params.output);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected("Couldn't create the folder: " + foundation::io_error_text(ec));
    std::uint64_t n = 0;
    for (;;) {
        EncoderMessage message = next_message(frames);
        if (std::holds_alternative<Finish>(message)) return Saved{params.output};
        if (std::holds_alternative<Cancel>(message)) return Cancelled{};
        const RgbaFrame& frame = std::get<RgbaFrame>(message);
        ++n;
        const auto needed = frame_bytes(frame);
        if (!needed || *needed > frame.pixels.size()) return std::unexpected(std::string("Bad frame size"));
        auto written = write_png_rgba(folder / png_frame_name(n), frame.pixels, frame.width, frame.height);
        if (!written) return std::unexpected(written.error());
        params.spent_frames.send(std::move(std::get<RgbaFrame>(message).pixels));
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

Outcome encode_gif(platform::Receiver<EncoderMessage>& frames, const EncoderParams& params) {
    // The palette is learnt from the whole animation, so nothing can be
    // written before the last frame.
    std::vector<RgbaFrame> held;
    for (;;) {
        EncoderMessage message = next_message(frames);
        if (std::holds_alternative<Cancel>(message)) return Cancelled{};
        if (std::holds_alternative<Finish>(message)) break;
        held.push_back(std::move(std::get<RgbaFrame>(message)));
    }
    if (held.empty()) return std::unexpected(std::string("No frames were recorded."));

    std::vector<std::uint8_t> samples;
    for (std::size_t i : gif_palette_frames(held.size())) append_palette_samples(held[i].pixels, samples);
    const NeuQuant quant(10, 256, samples);
    samples = {};

    const auto width = static_cast<std::uint16_t>(std::min<std::uint32_t>(held.front().width, 65535));
    const auto height = static_cast<std::uint16_t>(std::min<std::uint32_t>(held.front().height, 65535));
    auto gif = GifStream::create(params.output, width, height, quant.color_map_rgb());
    if (!gif) return std::unexpected(gif.error());

    PaletteMapper mapper(quant);
    GifFrameMerger merger;
    merger.delay = gif_frame_delay(params.fps);
    for (RgbaFrame& frame : held) {
        std::vector<std::uint8_t> indices = mapper.map(frame);
        frame = {};  // the pixels are no longer needed
        if (auto done = merger.push(std::move(indices))) {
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
    return Saved{params.output};
}

// Closes the frame pipe, kills ffmpeg, reaps it and removes what it wrote.
void abandon_mp4(FfmpegChild& ffmpeg, const std::string& output) {
    ffmpeg.child.kill(SIGKILL);
    ffmpeg.child.close_stdin();
    (void)ffmpeg.child.wait();
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(output), ignored);
}

Outcome encode_mp4(platform::Receiver<EncoderMessage>& frames, const EncoderParams& params) {
    std::optional<FfmpegChild> ffmpeg;
    for (;;) {
        EncoderMessage message = next_message(frames);
        if (std::holds_alternative<Cancel>(message)) {
            if (ffmpeg) abandon_mp4(*ffmpeg, params.output);
            return Cancelled{};
        }
        if (std::holds_alternative<Finish>(message)) break;
        const RgbaFrame& frame = std::get<RgbaFrame>(message);
        if (!ffmpeg) {
            auto started = start_ffmpeg_encoder(
                mp4_ffmpeg_args(frame.width, frame.height, params.fps, params.length, params.mix, params.output));
            if (!started) return std::unexpected(started.error());
            ffmpeg = std::move(*started);
        }
        auto written = ffmpeg->child.write_stdin(
            std::string_view(reinterpret_cast<const char*>(frame.pixels.data()), frame.pixels.size()));
        if (!written) return std::unexpected(ffmpeg_failure_message(*ffmpeg));
        params.spent_frames.send(std::move(std::get<RgbaFrame>(message).pixels));
    }
    if (!ffmpeg) return std::unexpected(std::string("No frames were recorded."));
    auto status = ffmpeg->child.wait();  // closes the frame pipe first
    if (!status) return std::unexpected(status.error());
    if (!platform::succeeded(*status)) return std::unexpected(ffmpeg_failure_message(*ffmpeg));
    return Saved{params.output};
}

// An unnamed temporary file for ffmpeg's error output.
std::expected<platform::Fd, std::string> anonymous_file() {
#ifdef O_TMPFILE
    platform::Fd fd(::open(std::filesystem::temp_directory_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd) return fd;
#endif
    std::string name = (std::filesystem::temp_directory_path() / "ovrane-ffmpeg-XXXXXX").string();
    platform::Fd made(::mkostemp(name.data(), O_CLOEXEC));
    if (!made) return std::unexpected(platform::os_error_text(errno));
    ::unlink(name.c_str());
    return made;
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
    args.insert(args.end(),
                {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "medium", "-crf", "18", "-tune", "animation"});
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
    auto error_file = anonymous_file();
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
    return "ffmpeg couldn't make the video. " + last_line(text);
}

std::expected<ExportOutcome, std::string> run_encoder(platform::Receiver<EncoderMessage> frames,
                                                      const EncoderParams& params) {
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
