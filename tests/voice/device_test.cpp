/*
 * Checks how probe_device measures a computer and how the report is written as JSON. The fixture
 * writes small kernel-style files in a scratch folder and puts scripts in place of the programs,
 * so the figures are known. A test swaps a script or a file and then probes; DeviceFiles carries
 * the paths to read, which keeps the real kernel files out of it.
 */
#include <gtest/gtest.h>

#include <string>

#include "ai/environment.hpp"
#include "ai/fake_installers.hpp"
#include "foundation/data_dir.hpp"
#include "voice/device.hpp"

namespace ovrane::voice {
namespace {

using namespace ovrane::ai_testing;

// nvidia-smi, df, the system Python and espeak-ng are stand-ins (no graphics
// card here, and the figures must be known); the kernel files are fixtures.
class DeviceProbe : public testing::Test {
protected:
    void SetUp() override {
        clear_ai_folder();
        root = scratch_dir("device");
        // MemTotal is in kB and the first one counts: 16777216 / 1024 / 1024 is 16 GB. The line
        // before it and the repeat after it are there to be passed over.
        spit(root / "meminfo", "MemFree:  100 kB\nMemTotal:       16777216 kB\nMemTotal: 1 kB\n");
        // The first model name is used, without its trailing space.
        spit(root / "cpuinfo", "processor\t: 0\nmodel name\t: Test CPU @ 2.20GHz \nmodel name\t: Other\n");
        files = DeviceFiles{root / "meminfo", root / "cpuinfo", root / "drm"};
        fakes.program("nvidia-smi", "exit 1");
        // Free space is the fourth column of the second line, in blocks of 1 kB: 2097152 of them
        // make 2 GB.
        fakes.program("df", "echo 'Filesystem 1K-blocks Used Available Use% Mounted on'\n"
                            "echo '/dev/sda1 100 50 2097152 50% /'");
        fakes.program("espeak-ng", "echo 'eSpeak NG text-to-speech: 1.51'");
        fakes.system_python("python3", "3 11");
    }
    // Writes a card's memory total in bytes, in the folder layout the Linux kernel uses under drm.
    void amd(const std::string& card, const std::string& bytes) {
        spit(root / "drm" / card / "device" / "mem_info_vram_total", bytes + "\n");
    }
    FakeInstallers fakes;
    fs::path root;
    DeviceFiles files;
};

TEST_F(DeviceProbe, MeasuresFromTheKernelFilesAndThePrograms) {
    const DeviceReport report = probe_device(files);
    EXPECT_EQ(report.os, "linux x86_64");
    EXPECT_EQ(report.cpu, "Test CPU @ 2.20GHz");
    // Comes from the real machine, so no exact figure can be asked for.
    EXPECT_GE(report.cores, 1u);
    EXPECT_FLOAT_EQ(report.ram_gb, 16.0f);
    EXPECT_EQ(report.gpu, std::nullopt);
    EXPECT_EQ(report.gpu_gb, 0.0f);
    EXPECT_FALSE(report.nvidia);
    EXPECT_FALSE(report.apple);
    EXPECT_EQ(report.free_disk_gb, 2.0f);
    EXPECT_EQ(report.python, "Python 3.11.1");
    EXPECT_TRUE(report.ffmpeg);  // the real one
    EXPECT_EQ(report.system_voice, "espeak-ng");
    EXPECT_EQ(report.unused_python_gb, std::nullopt);
    // The disk asked about is the one that holds the app's data.
    EXPECT_EQ(fakes.runs("df").at(0), (std::vector<std::string>{"-k", foundation::app_data_dir().string()}));
    EXPECT_EQ(fakes.runs("nvidia-smi").at(0),
              (std::vector<std::string>{"--query-gpu=name,memory.total", "--format=csv,noheader,nounits"}));
}

TEST_F(DeviceProbe, GraphicsCards) {
    struct Case {
        const char* name;
        const char* nvidia;
        std::vector<std::pair<std::string, std::string>> amd;
        std::optional<std::string> gpu;
        float gpu_gb;
        bool is_nvidia;
    };
    // nvidia-smi answers in MiB and its first line counts, with the carriage return dropped: 24564
    // / 1024 is about 23.99 GB. The AMD files hold bytes: 17179869184 is 16 GB, the one reported
    // out of 0.5, 8 and 16, while 536870912 is 0.5 GB and falls below the 1 GB limit.
    const Case cases[] = {
        {"NVIDIA with memory", "printf 'RTX 4090, 24564\\r\\nRTX 3060, 12288\\n'", {}, "RTX 4090", 24564.0f / 1024.0f, true},
        {"NVIDIA without a comma", "echo 'Tesla T4'", {}, "Tesla T4", 0.0f, true},
        {"NVIDIA memory not a number", "echo ' A100 , lots, x'", {}, "A100", 0.0f, true},
        {"empty NVIDIA answer falls to the AMD search", "exit 0",
         {{"card0", "536870912"}, {"card1", "8589934592"}, {"card2", "17179869184"}}, "AMD graphics card", 16.0f, false},
        {"AMD below 1 GB is not counted", "exit 1", {{"card0", "536870912"}, {"renderD128", "junk"}}, std::nullopt,
         0.0f, false},
        {"NVIDIA answering wins over AMD", "echo 'RTX A2000, 6138'", {{"card0", "17179869184"}}, "RTX A2000",
         6138.0f / 1024.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cards written for the last case would otherwise be found again.
        fs::remove_all(root / "drm");
        for (const auto& [card, bytes] : c.amd) amd(card, bytes);
        fakes.program("nvidia-smi", c.nvidia);
        const DeviceReport report = probe_device(files);
        EXPECT_EQ(report.gpu, c.gpu);
        EXPECT_NEAR(report.gpu_gb, c.gpu_gb, 0.001f);
        EXPECT_EQ(report.nvidia, c.is_nvidia);
    }
}

TEST_F(DeviceProbe, MissingAnswersLeaveTheDefaults) {
    fakes.program("df", "echo 'Filesystem 1K-blocks Used Available Use% Mounted on'");
    fakes.absent("espeak-ng");
    fakes.absent("python3");
    spit(root / "meminfo", "MemTotal: lots kB\n");
    const DeviceReport report = probe_device(DeviceFiles{root / "meminfo", root / "none", root / "drm"});
    EXPECT_EQ(report.ram_gb, 0.0f);
    EXPECT_EQ(report.cpu, "");
    EXPECT_EQ(report.free_disk_gb, std::nullopt);
    EXPECT_EQ(report.system_voice, std::nullopt);
    EXPECT_EQ(report.python, std::nullopt);

    // A row whose free column is not a number gives 0, unlike the header alone, which leaves the
    // figure unset.
    fakes.program("df", "echo header; echo '/dev/x 1 2 many 3 /'");
    EXPECT_EQ(probe_device(files).free_disk_gb, 0.0f);
}

TEST(DeviceReportJson, KeysInOrderWithNulls) {
    DeviceReport report;
    report.os = "linux x86_64";
    report.cpu = "CPU";
    report.cores = 8;
    report.ram_gb = 16.0f;
    report.gpu_gb = 0.0f;
    // Comparing the text fixes the order of the keys, and shows unset values written as null
    // instead of left out.
    EXPECT_EQ(device_report_json(report).dump(),
              "{\"os\":\"linux x86_64\",\"cpu\":\"CPU\",\"cores\":8,\"ram_gb\":16.0,\"gpu\":null,\"gpu_gb\":0.0,"
              "\"nvidia\":false,\"apple\":false,\"free_disk_gb\":null,\"python\":null,\"ffmpeg\":false,"
              "\"system_voice\":null,\"unused_python_gb\":null}");
    report.gpu = "RTX";
    report.free_disk_gb = 2.5f;
    report.python = "Python 3.12.1";
    report.system_voice = "espeak-ng";
    report.unused_python_gb = 1.5f;
    const auto json = device_report_json(report);
    EXPECT_EQ(json["gpu"], "RTX");
    // 2.5 is exact in binary, as is 1.5 below, so the float still compares equal after widening to
    // double.
    EXPECT_EQ(json["free_disk_gb"], 2.5);
    EXPECT_EQ(json["python"], "Python 3.12.1");
    EXPECT_EQ(json["system_voice"], "espeak-ng");
    EXPECT_EQ(json["unused_python_gb"], 1.5);
}

}  // namespace
}  // namespace ovrane::voice
