#pragma once
// The device check: what this computer offers the voice and music models
// (processor, memory, graphics card, free disk, Python, ffmpeg, the system
// voice, and the space held by an AI environment nothing needs any more).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace ovrane::voice {

struct DeviceReport {
    std::string os;                     // "linux x86_64"
    std::string cpu;                    // empty when unknown
    std::uint32_t cores = 1;            // at least 1
    float ram_gb = 0.0f;                // GiB; 0 when unknown
    std::optional<std::string> gpu;     // absent when no card was found
    float gpu_gb = 0.0f;                // GiB
    bool nvidia = false;                // an NVIDIA card answered the NVIDIA query
    bool apple = false;                 // always false
    std::optional<float> free_disk_gb;  // GiB free on the data folder's disk
    std::optional<std::string> python;  // the system Python's version line
    bool ffmpeg = false;
    std::optional<std::string> system_voice;   // "espeak-ng" when it runs
    std::optional<float> unused_python_gb;     // decimal GB
    bool operator==(const DeviceReport&) const = default;
};

// The report as a JSON object with the fields' names as keys, in order;
// absent values are null.
nlohmann::ordered_json device_report_json(const DeviceReport& report);

// Where the probe reads the kernel's facts (settable for tests).
struct DeviceFiles {
    std::filesystem::path meminfo = "/proc/meminfo";
    std::filesystem::path cpuinfo = "/proc/cpuinfo";
    std::filesystem::path drm = "/sys/class/drm";
};

// Measures this computer. Never fails: a probe that does not answer leaves
// its field at the default. Runs a few short programs one after the other.
DeviceReport probe_device(const DeviceFiles& files = {});

}  // namespace ovrane::voice
