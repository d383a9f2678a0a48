/*
 * Fills a DeviceReport from kernel text files and the output of short programs, and turns a
 * finished report into JSON. Numbers go through small parsers that answer nothing for text they
 * can't read in full, so a failed probe falls back to a default instead of stopping the run. The
 * graphics card is settled in two tries: the NVIDIA query first, then the kernel's card folder
 * only when that named no card. Memory, card and disk sizes are converted to GiB here, each from
 * the unit its source reports.
 */
#include "voice/device.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "ai/environment.hpp"
#include "ai/text.hpp"
#include "export/prepare.hpp"
#include "foundation/data_dir.hpp"
#include "foundation/unicode.hpp"
#include "platform/fs.hpp"

namespace ovrane::voice {

namespace fs = std::filesystem;

namespace {

// The words are views into `text`, so the caller must keep that text alive while using them.
// Trailing blanks leave `end` equal to `pos`, which is why no empty word is added.
std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n'))
            ++pos;
        std::size_t end = pos;
        while (end < text.size() && !(text[end] == ' ' || text[end] == '\t' || text[end] == '\r' || text[end] == '\n'))
            ++end;
        if (end > pos) words.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

// Gives nothing unless the whole trimmed text is a number, so "[N/A]" or "12 kB" is refused rather
// than half read. The copy is needed because strtof wants a terminating null, which a view doesn't
// promise.
std::optional<float> parse_float(std::string_view text) {
    text = foundation::trim_white_space(text);
    if (text.empty()) return std::nullopt;
    const std::string copy(text);
    char* end = nullptr;
    const float value = std::strtof(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> parse_u64(std::string_view text) {
    text = foundation::trim_white_space(text);
    std::uint64_t value = 0;
    // An overflowing value sets `ec` and counts as unreadable, as does a minus sign or anything
    // left after the digits.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The first line that starts with `key`, or nothing.
std::optional<std::string_view> line_starting(std::string_view text, std::string_view key) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        if (line.starts_with(key)) return line;
        pos = end + 1;
    }
    return std::nullopt;
}

std::string first_line(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    return std::string(line);
}

void probe_nvidia(DeviceReport& report) {
    const auto answer = ai::run_and_capture("nvidia-smi", {"--query-gpu=name,memory.total", "--format=csv,noheader,nounits"});
    if (!answer || answer->empty()) return;
    const std::string line = first_line(*answer);
    const std::size_t comma = line.find(',');
    report.gpu = std::string(foundation::trim_white_space(std::string_view(line).substr(0, comma)));
    if (comma != std::string::npos) {
        // The query answers in MiB, so "Card, 24576" gives 24.0 GiB. Text that isn't a number
        // gives 0, yet the card still counts as NVIDIA.
        std::string_view rest = std::string_view(line).substr(comma + 1);
        rest = rest.substr(0, rest.find(','));
        report.gpu_gb = parse_float(rest).value_or(0.0f) / 1024.0f;
    }
    report.nvidia = true;
}

void probe_other_cards(DeviceReport& report, const fs::path& drm) {
    // Listed in name order, so that "the last one listed" is the same on
    // every run.
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(drm, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
        auto text = platform::read_file(entry / "device" / "mem_info_vram_total");
        if (!text) continue;
        const auto bytes = parse_u64(*text);
        // Cards with 1,000,000,000 bytes or less are passed over. Each one left overwrites the one
        // before, so the last in name order stays; 8589934592 bytes gives 8.0 GiB.
        if (!bytes || *bytes <= 1'000'000'000ULL) continue;
        report.gpu = "AMD graphics card";
        report.gpu_gb = static_cast<float>(static_cast<double>(*bytes) / (1024.0 * 1024.0 * 1024.0));
    }
}

}  // namespace

nlohmann::ordered_json device_report_json(const DeviceReport& r) {
    const auto or_null = [](const auto& value) -> nlohmann::ordered_json {
        if (value) return nlohmann::ordered_json(*value);
        return nullptr;
    };
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["os"] = r.os;
    json["cpu"] = r.cpu;
    json["cores"] = r.cores;
    json["ram_gb"] = r.ram_gb;
    json["gpu"] = or_null(r.gpu);
    json["gpu_gb"] = r.gpu_gb;
    json["nvidia"] = r.nvidia;
    json["apple"] = r.apple;
    json["free_disk_gb"] = or_null(r.free_disk_gb);
    json["python"] = or_null(r.python);
    json["ffmpeg"] = r.ffmpeg;
    json["system_voice"] = or_null(r.system_voice);
    json["unused_python_gb"] = or_null(r.unused_python_gb);
    return json;
}

DeviceReport probe_device(const DeviceFiles& files) {
    DeviceReport report;
    report.os = "linux x86_64";
    const unsigned processors = std::thread::hardware_concurrency();
    report.cores = processors == 0 ? 1 : processors;

    if (auto meminfo = platform::read_file(files.meminfo)) {
        if (auto line = line_starting(*meminfo, "MemTotal")) {
            // The line reads like "MemTotal: 16384000 kB": its second word, divided twice by 1024,
            // gives 15.625 GiB.
            const auto words = split_white_space(*line);
            if (words.size() >= 2) report.ram_gb = parse_float(words[1]).value_or(0.0f) / 1024.0f / 1024.0f;
        }
    }
    if (auto cpuinfo = platform::read_file(files.cpuinfo)) {
        if (auto line = line_starting(*cpuinfo, "model name")) {
            const std::size_t colon = line->find(':');
            if (colon != std::string_view::npos)
                report.cpu = std::string(foundation::trim_white_space(line->substr(colon + 1)));
        }
    }

    probe_nvidia(report);
    if (!report.gpu) probe_other_cards(report, files.drm);

    if (auto df = ai::run_and_capture("df", {"-k", ai::path_text(foundation::app_data_dir())})) {
        // df prints a heading first, so the figures are read from the second line. Its fourth word
        // is the free space in KiB, 52428800 giving 50 GiB. A shorter line gives 0, whereas no
        // answer from df leaves the field absent.
        const std::size_t first_end = df->find('\n');
        if (first_end != std::string::npos) {
            // The words are views: the line they point into must outlive them.
            const std::string line = first_line(std::string_view(*df).substr(first_end + 1));
            const auto words = split_white_space(line);
            report.free_disk_gb = words.size() >= 4 ? parse_float(words[3]).value_or(0.0f) / 1024.0f / 1024.0f : 0.0f;
        }
    }

    if (auto python = ai::find_system_python()) report.python = ai::run_and_capture(*python, {"--version"});
    report.ffmpeg = exporting::ffmpeg_available();
    // Only whether the program answered matters here; its version text is dropped.
    if (ai::run_and_capture("espeak-ng", {"--version"})) report.system_voice = "espeak-ng";
    report.unused_python_gb = ai::unused_python_env_gb();
    return report;
}

}  // namespace ovrane::voice
