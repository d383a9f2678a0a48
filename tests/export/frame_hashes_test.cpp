// Every frame the export paints of the example project, and of a short
// captioned board, pinned by a hash of its bytes: work on how fast frames are
// made must leave each of them byte for byte as it is.
//
// The hashes live in tests/fixtures/export/*_frames.txt. After a change that
// is meant to alter the pictures, write them again with
//   OVRANE_RECORD_FRAME_HASHES=1 tests_export --gtest_filter='ExportFrameHashes*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "export/export_driver.hpp"
#include "export/export_fixtures.hpp"
#include "model/project_file.hpp"
#include "model/timing.hpp"
#include "platform/fnv1a.hpp"
#include "reframe/reframe.hpp"
#include "support/test_files.hpp"

namespace ovrane::exporting {
namespace {

namespace fs = std::filesystem;
using namespace ovrane::export_testing;

// The export's smallest video size: small enough to keep the test quick, and
// still the size a user can export at.
constexpr std::uint32_t kShortSide = 360;

fs::path hashes_file(const std::string& name) {
    return fs::path(OVRANE_FIXTURES) / "export" / (name + "_frames.txt");
}

// 64-bit FNV-1a of a frame's bytes.
std::uint64_t frame_hash(std::span<const std::uint8_t> bytes) {
    return platform::fnv1a_64({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

// The example of the README as the export paints it once its card is
// captured. No browser runs here, so the card stands in as a text at its
// place, keeping the camera's swoop down to it and the timeline as they are.
model::Project example_project() {
    const fs::path path = fs::path(OVRANE_FIXTURES).parent_path().parent_path() / "examples" / "explainer.strovel";
    auto project = model::parse_project_json(test_support::slurp(path));
    if (!project) {
        ADD_FAILURE() << path << ": " << project.error().display();
        return {};
    }
    for (model::Element& e : project->elements)
        if (std::holds_alternative<model::WebKind>(e.kind)) e.kind = model::TextKind{"3x remember it", 90.0f, "Clean"};
    return *project;
}

// The short board of the export tests (the hand drawing, typing, a slide in)
// with two of its items narrated and captions on.
model::Project captioned_project() {
    model::Project p = short_fixture();
    p.captions = true;
    p.elements[0].narration = model::Narration{"An idea starts as a light bulb", "", "", "bulb.wav", 0.9f, 0.0f};
    p.elements[2].narration = model::Narration{"and takes shape as words", "", "", "words.wav", 0.7f, 0.0f};
    return p;
}

struct Painted {
    std::vector<std::uint64_t> hashes;  // one per frame
    std::vector<std::uint32_t> paintings;  // how many paintings each frame averages
};

// Every frame painted by the export's own painters (a few of them side by
// side, as the export runs them, each taking every `count`-th frame) from
// the project as the export prepares it.
Painted paint_all(const model::Project& project, std::uint32_t count = kExportPainters) {
    const model::Project timed = model::beat_snapped_copy(project);
    const std::uint32_t total = export_frame_count(model::video_length(timed), kVideoFps);
    Painted painted{std::vector<std::uint64_t>(total), std::vector<std::uint32_t>(total)};
    {
        std::vector<std::jthread> painters;
        for (std::uint32_t p = 0; p < count; ++p)
            painters.emplace_back([&, p] {
                ExportPainter painter = new_export_painter(timed, kShortSide, timed.shape, reframe::reframe_project);
                std::vector<std::uint8_t> pixels;
                for (std::uint32_t i = p; i < total; i += count) {
                    painted.paintings[i] = paint_export_frame(painter, i, kVideoFps, pixels);
                    painted.hashes[i] = frame_hash(pixels);
                }
            });
    }
    return painted;
}

std::string hashes_text(const std::vector<std::uint64_t>& hashes) {
    std::string text = fmt::format("# frame, FNV-1a 64 of its RGBA bytes at a short side of {}\n", kShortSide);
    for (std::size_t i = 0; i < hashes.size(); ++i) text += fmt::format("{} {:016x}\n", i, hashes[i]);
    return text;
}

std::vector<std::uint64_t> read_hashes(const fs::path& file) {
    std::vector<std::uint64_t> hashes;
    std::istringstream lines(test_support::slurp(file));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::size_t index = 0;
        std::string hex;
        fields >> index >> hex;
        if (index != hashes.size()) {
            ADD_FAILURE() << file << ": frame " << hashes.size() << " expected, line says " << line;
            return {};
        }
        hashes.push_back(std::stoull(hex, nullptr, 16));
    }
    return hashes;
}

class ExportFrameHashes : public ::testing::Test {
protected:
    void SetUp() override { use_built_vector_engine(); }

    // Compares the frames with the stored hashes, or stores them when asked
    // to. The frames must include motion-blurred ones, or the pin misses the
    // blur.
    static void check(const std::string& name, const model::Project& project) {
        const Painted painted = paint_all(project);
        const std::vector<std::uint64_t>& hashes = painted.hashes;
        ASSERT_FALSE(hashes.empty());
        EXPECT_TRUE(std::ranges::any_of(painted.paintings, [](std::uint32_t n) { return n > 1; }))
            << name << " has no motion-blurred frame";
        const fs::path file = hashes_file(name);
        if (std::getenv("OVRANE_RECORD_FRAME_HASHES")) {
            test_support::spit(file, hashes_text(hashes));
            fmt::print("wrote {} frame hashes to {}\n", hashes.size(), file.string());
            return;
        }
        const std::vector<std::uint64_t> stored = read_hashes(file);
        ASSERT_EQ(hashes.size(), stored.size()) << "frame count of " << name;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < hashes.size(); ++i)
            if (hashes[i] != stored[i] && ++differing <= 5) ADD_FAILURE() << name << ": frame " << i << " changed";
        EXPECT_EQ(differing, 0u) << "frames of " << name << " that changed";
    }
};

TEST_F(ExportFrameHashes, ExampleProjectFramesStayAsTheyAre) { check("explainer", example_project()); }

TEST_F(ExportFrameHashes, CaptionedBoardFramesStayAsTheyAre) { check("captioned", captioned_project()); }

// The export paints with two painters on one or two processors and with
// three on more; each painter's glyph atlas and caches fill in the order it
// meets what it paints. One painter or two paint the frames three recorded.
TEST_F(ExportFrameHashes, ExampleFramesAreTheSameWhateverThePainterCount) {
    if (std::getenv("OVRANE_RECORD_FRAME_HASHES")) GTEST_SKIP() << "recording";
    const model::Project project = example_project();
    const std::vector<std::uint64_t> stored = read_hashes(hashes_file("explainer"));
    for (const std::uint32_t painters : {1u, 2u}) {
        const std::vector<std::uint64_t> hashes = paint_all(project, painters).hashes;
        ASSERT_EQ(hashes.size(), stored.size()) << painters << " painters";
        std::vector<std::size_t> differing;
        for (std::size_t i = 0; i < hashes.size(); ++i)
            if (hashes[i] != stored[i]) differing.push_back(i);
        EXPECT_EQ(differing, std::vector<std::size_t>{}) << painters << " painters";
    }
}

}  // namespace
}  // namespace ovrane::exporting
