// Where the program finds its vector library when it does not run from the
// build folder: a copy of the program kept elsewhere, with the library only
// in the data folder, and the program installed into a prefix by
// `cmake --install`. Each renders a still of an SVG picture and reports the
// library by its own name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "entry_support.hpp"
#include "foundation/version.hpp"
#include "platform/process.hpp"
#include "scene/decode_png.hpp"
#include "support/test_files.hpp"

namespace ovrane::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const fs::path kBuiltLibrary = fs::path(OVRANE_BINARY_DIR) / "libovrane-vector.so";

std::string own_library_name() { return "ovrane-vector " + std::string(foundation::kVersion); }

// One SVG picture beside the project (its left half an opaque red band,
// then a half-transparent blue one), large in the middle of a white board.
constexpr const char* kSvgProject = R"({"format": "strovel/1", "title": "A picture", "shape": "Wide",
 "elements": [
  {"id": 1, "kind": {"Vector": {"path": "bands.svg", "w": 800.0, "h": 400.0, "frames": 0.0, "fps": 30.0}},
   "pos": [0, 0], "scale": 1.0, "color": [0, 0, 0], "reveal": "Instant", "draw_secs": 0.2, "pause_secs": 0.5,
   "move_secs": 0.0, "camera": {"center": [0, 0], "zoom": 1.0}}
 ],
 "background": [255, 255, 255], "hand": "Marker", "skin": [240, 200, 170], "music_volume": 0.6, "next_id": 2,
 "hand_look": "Classic", "vignette": false, "zoom_out_at_end": false, "end_hold_secs": 0.5})";

// Pixels of the still in the picture's red: what a viewer sees of it.
std::size_t red_pixels(const fs::path& png) {
    const auto picture = scene::decode_png_with_libpng(png);
    if (!picture) {
        ADD_FAILURE() << "no picture at " << png;
        return 0;
    }
    std::size_t red = 0;
    for (std::size_t at = 0; at + 3 < picture->rgba.size(); at += 4)
        red += picture->rgba[at] > 200 && picture->rgba[at + 1] < 60 && picture->rgba[at + 2] < 60;
    return red;
}

// A program file run with this test's data folder and no library named by
// the environment, so only the places the program searches count.
struct Placed {
    fs::path program;
    fs::path data_home;

    EntryRun run(std::vector<std::string> args, const fs::path& dir) const {
        platform::Command command;
        command.program = program.string();
        command.args = std::move(args);
        command.working_dir = dir;
        command.set_env("XDG_DATA_HOME", data_home.string()).unset_env("STROV_THORVG");
        auto output = platform::run(command, platform::RunOptions{.input = std::nullopt, .timeout = std::chrono::seconds(120)});
        EntryRun result;
        if (!output) {
            ADD_FAILURE() << "couldn't start " << program << ": " << output.error();
            return result;
        }
        if (auto* exited = std::get_if<platform::Exited>(&output->status)) result.code = exited->code;
        result.out = std::move(output->out);
        result.err = std::move(output->err);
        return result;
    }

    // The status report's "thorvg" member.
    json engine_in_status(const fs::path& dir) const {
        const EntryRun status = run({"status"}, dir);
        EXPECT_EQ(status.code, 0) << status.err;
        const json report = json::parse(status.out, nullptr, false);
        if (!report.is_object()) {
            ADD_FAILURE() << "status printed " << status.out;
            return json();
        }
        return report.value("thorvg", json("absent"));
    }

    // Renders the SVG project's still; answers the red pixels drawn.
    std::size_t red_in_still(const fs::path& dir) const {
        const fs::path project = dir / "picture.strovel";
        test_support::spit(project, kSvgProject);
        fs::copy_file(fs::path(OVRANE_FIXTURES) / "thorvg" / "bands.svg", dir / "bands.svg",
                      fs::copy_options::overwrite_existing);
        const EntryRun still =
            run({project.string(), "--still", "still.png", "--quality", "360", "--preview-at", "0.6"}, dir);
        EXPECT_EQ(still.code, 0) << still.err;
        return red_pixels(dir / "still.png");
    }
};

// The picture's red band is about 140 x 140 pixels of the 640 x 360 still.
constexpr std::size_t kPictureDrawn = 15000;

TEST(VectorEnginePlace, ACopyOfTheProgramElsewhereUsesTheLibraryInTheDataFolder) {
    TempFolder temp;
    const Placed copy{temp.path / "apps" / "ovrane", temp.path / "data"};
    fs::create_directories(copy.program.parent_path());
    fs::copy_file(ovrane_binary(), copy.program);
    fs::permissions(copy.program, fs::perms::owner_all);

    // Nothing beside the copy and nothing in its data folder: no engine.
    EXPECT_EQ(copy.engine_in_status(temp.path), json(nullptr));

    const fs::path kept = copy.data_home / "Ovrane" / "thorvg" / "libovrane-vector.so";
    fs::create_directories(kept.parent_path());
    fs::copy_file(kBuiltLibrary, kept);
    EXPECT_EQ(copy.engine_in_status(temp.path), json(own_library_name()));
    EXPECT_GT(copy.red_in_still(temp.path), kPictureDrawn);
}

TEST(VectorEnginePlace, CmakeInstallLaysOutProgramAndLibraryThatFindEachOther) {
    TempFolder temp;
    const fs::path prefix = temp.path / "prefix";
    platform::Command install;
    install.program = "cmake";
    install.args = {"--install", OVRANE_BINARY_DIR, "--prefix", prefix.string()};
    auto installed = platform::run(install, platform::RunOptions{.input = std::nullopt, .timeout = std::chrono::seconds(120)});
    ASSERT_TRUE(installed) << installed.error();
    ASSERT_TRUE(installed->success()) << installed->out << installed->err;

    // A make-install layout: the program, its library and the helper that
    // draws pictures with it, nothing else.
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(prefix))
        if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), prefix).string());
    std::ranges::sort(files);
    EXPECT_EQ(files, (std::vector<std::string>{"bin/ovrane", "lib/ovrane/libovrane-vector.so", "lib/ovrane/ovrane-vector-helper"}));

    const Placed placed{prefix / "bin" / "ovrane", temp.path / "data"};
    EXPECT_EQ(placed.engine_in_status(temp.path), json(own_library_name()));
    EXPECT_GT(placed.red_in_still(temp.path), kPictureDrawn);
    // Found in the prefix: nothing was put into the data folder for it.
    EXPECT_FALSE(fs::exists(placed.data_home / "Ovrane" / "thorvg"));
}

}  // namespace
}  // namespace ovrane::test
