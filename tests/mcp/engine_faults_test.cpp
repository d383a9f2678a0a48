// Pictures that take the vector engine down, given to the real program's
// doors on each engine: an agent session over standard input adds one,
// renders a still with it and still answers the ping after each; a
// command-line still of a project holding one ends well, with the empty
// picture box and the note in place of the picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mcp/mcp_replies_support.hpp"
#include "scene/decode_png.hpp"
#include "support/engine_faults.hpp"
#include "support/test_files.hpp"

namespace ovrane::mcp::testing {
namespace {

struct Engine {
    std::string name;
    fs::path library;
    std::vector<std::string> faults;  // engine_faults() names that take it down
};

std::vector<Engine> engines() {
    std::vector<Engine> found = {{"our stand-in", fs::path(OVRANE_BINARY_DIR) / "libovrane-vector.so", {"repeater.json"}}};
    const fs::path thorvg = fs::weakly_canonical(fs::path(OVRANE_FIXTURES) / "../../../shared/thorvg/libthorvg-1.so");
    if (fs::exists(thorvg)) found.push_back({"ThorVG", thorvg, {"precomp-cycle.json", "font-face.svg"}});
    return found;
}

std::string fault_bytes(const std::string& name) {
    for (const test_support::EngineFault& fault : test_support::engine_faults())
        if (fault.name == name) return fault.bytes;
    ADD_FAILURE() << "no fault " << name;
    return {};
}

platform::Command program_on(const Engine& engine, const fs::path& dir, std::vector<std::string> args) {
    platform::Command command;
    command.program = (fs::path(OVRANE_BINARY_DIR) / "ovrane").string();
    command.args = std::move(args);
    command.working_dir = dir;
    command.set_env("STROV_THORVG", engine.library.string());
    return command;
}

json ping(int id) { return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "ping"}}; }

// One picture, large in the middle of a white board.
std::string project_with(const std::string& picture) {
    return R"({"format": "strovel/1", "title": "A picture", "shape": "Wide", "elements": [
  {"id": 1, "kind": {"Vector": {"path": ")" + picture + R"(", "w": 800.0, "h": 400.0, "frames": 0.0, "fps": 30.0}},
   "pos": [0, 0], "scale": 1.0, "color": [0, 0, 0], "reveal": "Instant", "draw_secs": 0.2, "pause_secs": 0.5,
   "move_secs": 0.0, "camera": {"center": [0, 0], "zoom": 1.0}}],
 "background": [255, 255, 255], "hand": "None", "skin": [240, 200, 170], "music_volume": 0.6, "next_id": 2,
 "hand_look": "Classic", "vignette": false, "zoom_out_at_end": false, "end_hold_secs": 0.5})";
}

// Pixels of the picture box's light grey fill.
std::size_t box_pixels(const fs::path& png) {
    const auto picture = scene::decode_png_with_libpng(png);
    if (!picture) return 0;
    std::size_t grey = 0;
    for (std::size_t at = 0; at + 3 < picture->rgba.size(); at += 4)
        grey += picture->rgba[at] == 225 && picture->rgba[at + 1] == 225 && picture->rgba[at + 2] == 225;
    return grey;
}

TEST(EngineFaults, AnAgentSessionAndAStillOutliveAPictureThatTakesTheEngineDown) {
    for (const Engine& engine : engines()) {
        for (const std::string& name : engine.faults) {
            SCOPED_TRACE(engine.name + ", " + name);
            const fs::path dir = test_support::scratch_dir("engine-faults-" + std::to_string(engine.faults.size()) + name);
            const fs::path picture = dir / name;
            test_support::spit(picture, fault_bytes(name));
            const fs::path project = dir / "talk.strovel";

            std::string input;
            for (const json& request :
                 {initialize_request(1), tool_request(2, "create_project", {{"path", project.string()}}),
                  tool_request(3, "add_image", {{"path", picture.string()}}), ping(4),
                  tool_request(5, "render_frame", {{"out", (dir / "agent.png").string()}}), ping(6),
                  tool_request(7, "add_text", {{"text", "Still here"}})})
                input += request.dump() + "\n";
            // The input stays open until every call has answered: its end
            // would stop the calls still running.
            auto served = run_mcp_answered_by(program_on(engine, dir, {"--mcp"}), input);
            ASSERT_TRUE(served);
            std::map<int, json> replies;
            std::istringstream lines(served->out);
            for (std::string line; std::getline(lines, line);) {
                const json reply = json::parse(line, nullptr, false);
                if (reply.is_object() && reply.contains("id") && reply["id"].is_number_integer())
                    replies[reply["id"].get<int>()] = reply;
            }
            for (int id : {2, 3, 4, 5, 6, 7}) EXPECT_EQ(replies.count(id), 1u) << "no answer to " << id;
            for (int id : {4, 6})
                if (replies.count(id)) {
                    EXPECT_EQ(replies.at(id)["result"], json::object());
                }
            for (int id : {5, 7})
                if (replies.count(id)) {
                    EXPECT_EQ(replies.at(id)["result"]["isError"], false) << replies.at(id).dump();
                }

            test_support::spit(project, project_with(name));
            auto still = platform::run(
                program_on(engine, dir, {project.string(), "--still", "still.png", "--quality", "360", "--preview-at", "0.6"}),
                {.timeout = std::chrono::minutes(2)});
            ASSERT_TRUE(still) << still.error();
            EXPECT_TRUE(still->success()) << still->err;
            EXPECT_NE(still->err.find("The picture \"" + picture.string() + "\" can't be drawn"), std::string::npos)
                << still->err;
            // The box: 800 x 400 of the 1920 board's width, in a 640-wide still.
            EXPECT_GT(box_pixels(dir / "still.png"), 20000u);
        }
    }
}

}  // namespace
}  // namespace ovrane::mcp::testing
