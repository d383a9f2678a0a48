/*
 * Reads finished exports back through independent decoders, so that tests compare plain structs
 * instead of files. Video facts come from running ffprobe and parsing the key=value lines it
 * prints; GIF and PNG files are decoded in this process. These readers record no test failure
 * themselves: when a file can't be read, they return a result with default values, and for
 * pictures ok stays false. Tests must therefore check ok, or a field whose default can't pass,
 * before trusting the rest.
 */
#pragma once
// Test helpers for exports: reading back what an export wrote (videos with
// ffprobe, GIFs with giflib, PNG frames with libpng) and finding ffmpeg
// children of this process.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <png.h>
#include <unistd.h>

#include "platform/process.hpp"

namespace ovrane::export_testing {

namespace fs = std::filesystem;

// What ffprobe counts in a video file's first video stream and says of its
// first audio stream.
struct VideoInfo {
    std::string format;  // e.g. "mov,mp4,m4a,3gp,3g2,mj2"
    std::string codec;
    std::string pix_fmt;
    int width = 0;
    int height = 0;
    std::string frame_rate;  // "25/1"
    int frames = 0;          // decoded frames (-count_frames)
    double duration = 0.0;   // of the container
    std::string audio_codec;
    int sample_rate = 0;
    int channels = 0;
    double audio_duration = 0.0;
};

// Expects args that make ffprobe print one key=value per line, such as default=nw=1. Pairs keep
// the printed order. A program that can't be run or that exits with failure gives an empty list,
// the same as a run that printed nothing.
inline std::vector<std::pair<std::string, std::string>> probe_pairs(const std::vector<std::string>& args) {
    platform::Command probe;
    probe.program = "ffprobe";
    probe.args = args;
    probe.std_in = platform::StdioNull{};
    std::vector<std::pair<std::string, std::string>> pairs;
    auto out = platform::run(probe);
    if (!out || !out->success()) return pairs;
    std::istringstream lines(out->out);
    std::string line;
    while (std::getline(lines, line)) {
        auto eq = line.find('=');
        // Splits at the first equals sign only, so a value may contain more of them: "a=b=c"
        // becomes "a" and "b=c". Lines without one are dropped.
        if (eq != std::string::npos) pairs.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return pairs;
}

// Runs ffprobe twice because video and audio streams print the same keys, codec_name for example,
// and one merged list couldn't tell them apart. Without an audio stream the second run yields no
// pairs and the audio fields keep their defaults.
inline VideoInfo probe_video(const fs::path& file) {
    VideoInfo info;
    for (auto& [key, value] :
         probe_pairs({"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                      "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames:format=format_name,duration",
                      "-of", "default=nw=1", file.string()})) {
        if (key == "codec_name") info.codec = value;
        if (key == "pix_fmt") info.pix_fmt = value;
        if (key == "width") info.width = std::atoi(value.c_str());
        if (key == "height") info.height = std::atoi(value.c_str());
        if (key == "r_frame_rate") info.frame_rate = value;
        if (key == "nb_read_frames") info.frames = std::atoi(value.c_str());
        if (key == "format_name") info.format = value;
        // The first query asks for duration under format only, not under stream, so this key can
        // only be the container's. In the second query it is the audio stream's own.
        if (key == "duration") info.duration = std::atof(value.c_str());
    }
    for (auto& [key, value] :
         probe_pairs({"-v", "error", "-select_streams", "a:0", "-show_entries",
                      "stream=codec_name,sample_rate,channels,duration", "-of", "default=nw=1", file.string()})) {
        if (key == "codec_name") info.audio_codec = value;
        if (key == "sample_rate") info.sample_rate = std::atoi(value.c_str());
        if (key == "channels") info.channels = std::atoi(value.c_str());
        if (key == "duration") info.audio_duration = std::atof(value.c_str());
    }
    return info;
}

// The process ids of this process's children whose command is ffmpeg.
inline std::vector<int> ffmpeg_children() {
    // Scans the process list in /proc, where each process has a folder named by its number. A
    // child that has exited but hasn't been waited for is still listed there, so it is found too.
    std::vector<int> found;
    const pid_t self = ::getpid();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // The line looks like "1234 (ffmpeg) S 1200 ...". A command name may itself hold
        // parentheses or spaces, so it runs from the first opening to the last closing one. A
        // process that ended since the folder was listed leaves an empty line, which is skipped
        // below.
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string comm = stat.substr(open + 1, close - open - 1);
        // Steps over the closing parenthesis and the space after it; the state letter comes next,
        // then the parent's id.
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        int parent = 0;
        rest >> state >> parent;
        if (parent == self && comm == "ffmpeg") found.push_back(std::atoi(name.c_str()));
    }
    return found;
}

// One frame of a GIF as read back: its delay and its pixels as RGB.
struct GifFrameRead {
    // In hundredths of a second, as GIF stores it; -1 here and in disposal means the frame has no
    // graphics control block.
    int delay = -1;
    int disposal = -1;
    int left = 0, top = 0, width = 0, height = 0;
    // One colour table index per pixel, row by row, not RGB. For a frame that uses the global
    // table, index 5 has its colour at palette[15] to palette[17].
    std::vector<std::uint8_t> indices;
};
struct GifRead {
    bool ok = false;
    std::string version;  // "GIF89a"
    int width = 0;
    int height = 0;
    int colors = 0;          // global colour table entries
    std::vector<std::uint8_t> palette;  // rgb triples
    bool loops_forever = false;
    std::vector<GifFrameRead> frames;
};

inline GifRead read_gif(const fs::path& path) {
    GifRead read;
    {
        std::ifstream in(path, std::ios::binary);
        char header[6] = {};
        in.read(header, 6);
        // Taken from the raw bytes and set before giflib opens the file, so it is filled in even
        // when ok stays false. An unreadable file gives six zero bytes.
        read.version.assign(header, 6);
    }
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return read;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return read;
    }
    read.ok = true;
    read.width = gif->SWidth;
    read.height = gif->SHeight;
    if (gif->SColorMap) {
        read.colors = gif->SColorMap->ColorCount;
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            const GifColorType c = gif->SColorMap->Colors[i];
            read.palette.insert(read.palette.end(), {c.Red, c.Green, c.Blue});
        }
    }
    // giflib hands extensions before the first image to that image.
    auto find_loop = [&](const ExtensionBlock* blocks, int count) {
        // The loop count sits in the block after the name, so the search stops one short of the
        // end and blocks[b + 1] stays in range.
        for (int b = 0; b + 1 < count; ++b) {
            const ExtensionBlock& block = blocks[b];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::string(reinterpret_cast<char*>(block.Bytes), 11) == "NETSCAPE2.0") {
                const ExtensionBlock& data = blocks[b + 1];
                // The three bytes are a sub-block id of 1 and a 16-bit loop count, low byte first.
                // Zero means forever; a count of 3, stored as 1, 3, 0, gives false.
                read.loops_forever = data.Function == CONTINUE_EXT_FUNC_CODE && data.ByteCount == 3 &&
                                     data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0;
            }
        }
    };
    find_loop(gif->ExtensionBlocks, gif->ExtensionBlockCount);
    if (gif->ImageCount > 0) find_loop(gif->SavedImages[0].ExtensionBlocks, gif->SavedImages[0].ExtensionBlockCount);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GifFrameRead frame;
        GraphicsControlBlock gcb;
        if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) {
            frame.delay = gcb.DelayTime;
            frame.disposal = gcb.DisposalMode;
        }
        frame.left = image.ImageDesc.Left;
        frame.top = image.ImageDesc.Top;
        frame.width = image.ImageDesc.Width;
        frame.height = image.ImageDesc.Height;
        // Copies the pixels, since DGifCloseFile below frees giflib's. Widening the width first
        // keeps the product out of int arithmetic.
        frame.indices.assign(image.RasterBits, image.RasterBits + std::size_t(frame.width) * frame.height);
        read.frames.push_back(std::move(frame));
    }
    DGifCloseFile(gif, &error);
    return read;
}

// A PNG file read back as 8-bit RGBA.
struct PngRead {
    bool ok = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

inline PngRead read_png(const fs::path& path) {
    PngRead read;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return read;
    // Must be set between the two read calls: the first fills in the file's own format, and the
    // size below and the conversion both follow this one. A 2 by 3 picture takes 24 bytes.
    image.format = PNG_FORMAT_RGBA;
    read.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, read.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return read;
    }
    read.ok = true;
    read.width = image.width;
    read.height = image.height;
    return read;
}

// A fresh folder inside the test's private home.
inline fs::path fresh_dir(const std::string& name) {
    fs::path dir = fs::path(std::getenv("HOME")) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

}  // namespace ovrane::export_testing
