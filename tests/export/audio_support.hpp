#pragma once
#include "support/test_files.hpp"
// Test helpers for sound: files, stand-in programs first on the search path,
// tone clips, and measurements of real audio files with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "export/wav.hpp"
#include "platform/process.hpp"

namespace ovrane::audio_testing {

namespace fs = std::filesystem;
using test_support::files_in;
using test_support::PathGuard;
using test_support::scratch_dir;
using test_support::slurp;
using test_support::spit;

// A shell script installed at `path` (made executable) that records each of
// its runs as one line of its arguments (separated by the unit separator
// 0x1f) in `log`, then runs `body`, in which $LAST is the last argument.
inline void write_logging_script(const fs::path& path, const fs::path& log, const std::string& body) {
    std::string script = "#!/bin/sh\n";
    script += "for a in \"$@\"; do printf '%s\\037' \"$a\"; done >> '" + log.string() + "'\n";
    script += "printf '\\n' >> '" + log.string() + "'\n";
    script += "LAST=; for a in \"$@\"; do LAST=$a; done\n";
    script += body + "\n";
    spit(path, script);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

inline std::vector<std::vector<std::string>> logged_runs(const fs::path& log) {
    std::vector<std::vector<std::string>> runs;
    std::istringstream lines(slurp(log));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> args;
        std::string arg;
        for (char c : line) {
            if (c == '\x1f') {
                args.push_back(arg);
                arg.clear();
            } else {
                arg.push_back(c);
            }
        }
        runs.push_back(args);
    }
    return runs;
}

// A stand-in for a program found through the search path: a script named
// `name` in a folder of its own put first on PATH (or alone on it).
class FakeProgram {
public:
    FakeProgram(const std::string& name, const std::string& body, bool only_this = false)
        : dir_(scratch_dir("fake-" + name)),
          log_(dir_ / "runs.log"),
          path_(dir_.string() + (only_this ? std::string() : ":" + std::string(std::getenv("PATH")))) {
        write_logging_script(dir_ / name, log_, body);
    }
    std::vector<std::vector<std::string>> runs() const { return logged_runs(log_); }
    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
    fs::path log_;
    PathGuard path_;
};

// 16-bit stereo bytes of a sine tone.
inline std::string tone_bytes(float seconds, float frequency, float amplitude) {
    const auto n = static_cast<std::size_t>(seconds * 44100.0f);
    std::string bytes;
    bytes.reserve(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        const auto v = static_cast<std::int16_t>(
            amplitude * 32767.0f * std::sin(2.0f * 3.14159265f * frequency * static_cast<float>(i) / 44100.0f));
        for (int c = 0; c < 2; ++c) {
            bytes.push_back(static_cast<char>(static_cast<std::uint16_t>(v) & 0xff));
            bytes.push_back(static_cast<char>(static_cast<std::uint16_t>(v) >> 8));
        }
    }
    return bytes;
}

inline fs::path write_tone(const fs::path& path, float seconds, float frequency = 440.0f, float amplitude = 0.5f) {
    auto written = exporting::write_wav(path, tone_bytes(seconds, frequency, amplitude));
    EXPECT_TRUE(written.has_value()) << (written ? "" : written.error());
    return path;
}

// What ffprobe says of an audio file.
struct AudioInfo {
    int sample_rate = 0;
    int channels = 0;
    double duration = 0.0;
};

inline AudioInfo probe_audio(const fs::path& file) {
    platform::Command probe;
    probe.program = "ffprobe";
    probe.args = {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=sample_rate,channels:format=duration",
                  "-of", "default=nw=1", file.string()};
    auto out = platform::run(probe);
    AudioInfo info;
    if (!out || !out->success()) return info;
    std::istringstream lines(out->out);
    std::string line;
    while (std::getline(lines, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "sample_rate") info.sample_rate = std::atoi(value.c_str());
        if (key == "channels") info.channels = std::atoi(value.c_str());
        if (key == "duration") info.duration = std::atof(value.c_str());
    }
    return info;
}

// The mean volume in dB of a stretch of an audio file, measured by ffmpeg's
// volumedetect filter (about -91 dB for digital silence).
inline double mean_volume_db(const fs::path& file, double start, double duration) {
    platform::Command measure;
    measure.program = "ffmpeg";
    measure.args = {"-hide_banner", "-nostats", "-nostdin", "-ss", std::to_string(start), "-t",
                    std::to_string(duration), "-i", file.string(), "-af", "volumedetect", "-f", "null", "-"};
    auto out = platform::run(measure);
    if (!out) return 0.0;
    const std::string key = "mean_volume: ";
    auto at = out->err.find(key);
    if (at == std::string::npos) return -200.0;  // no samples at all, or pure silence
    return std::atof(out->err.c_str() + at + key.size());
}

}  // namespace ovrane::audio_testing
