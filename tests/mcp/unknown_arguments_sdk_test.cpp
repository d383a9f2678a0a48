// Argument names a tool doesn't know, and values it can't take, sent
// through the official MCP client over standard input and output as an
// agent sends them: every call says which key went nowhere, suggests the
// name that was meant where one is close, and the messages list what each
// argument accepts.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/entry_support.hpp"
#include "mcp/sdk_scenario.hpp"
#include "support/test_files.hpp"

namespace ovrane::mcp::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A folder of its own, so this test never installs into the folder another
// client test is installing into at the same time.
const fs::path kClientInstall = fs::path(OVRANE_BINARY_DIR) / "mcp_sdk_unknown_arguments";

struct Case {
    const char* tool;
    json arguments;
    // The notes of a call that succeeds, or the whole error text of one that fails.
    std::vector<std::string> notes{};
    std::string error{};
    // Whether the project an agent sees is as it was before the call.
    bool unchanged = false;
};

std::string text_of(const json& result) { return result["content"][0]["text"].get<std::string>(); }

TEST(UnknownArgumentsOverTheClient, EveryKeyAToolDoesntKnowIsNamedWithTheNameMeant) {
    const fs::path dir = test_support::scratch_dir("unknown-arguments-sdk");
    const std::string no_such = " has no argument of that name.";
    const std::vector<Case> cases = {
        {"add_text",
         json{{"text", "Big"}, {"colour", "#ff0000"}, {"sise", 90}},
         {"colour was ignored: did you mean color?", "sise was ignored: did you mean size?"}},
        {"set_scene", json{{"backgroud", "Paper"}}, {"backgroud was ignored: did you mean background?"}, {}, true},
        {"update_element",
         json{{"index", 0}, {"nonsense", 1}},
         {"nonsense was ignored: update_element" + no_such},
         {},
         true},
        {"update_element", json{{"index", 0}, {"Text", "Hello"}}, {"Text was ignored: did you mean text?"}, {}, true},
        {"update_element",
         json{{"index", 0}, {"camera", {{"x", 0}, {"zom", 2}, {"tilt", 5}}}},
         {"camera.tilt was ignored: give x, y or zoom.", "camera.zom was ignored: did you mean zoom?"}},
        {"get_project", json{{"verbose", true}}, {"verbose was ignored: get_project" + no_such}, {}, true},
        // Known names only: no notes, and an answer without notes of its own
        // gains none.
        {"set_scene", json{{"captions", true}}, {}},
        {"update_element",
         json{{"index", 0}, {"color", "purple"}},
         {"color \"purple\" was ignored: give a colour as #rrggbb or [r, g, b]."},
         {},
         true},
        // Failures name what is accepted, and the misnamed keys after.
        {"set_scene", json{{"hand", "claw"}}, {}, "hand must be marker, pencil, chalk, brush_pen or none", true},
        {"update_element", json{{"index", "0"}}, {}, "index must be a whole number of 0 or more", true},
        {"move_element", json{{"from", 0}, {"to", "1"}}, {}, "to must be a whole number of 0 or more", true},
        {"update_element",
         json{{"indx", 0}, {"x", 5}},
         {},
         "index is required\nindx was ignored: did you mean index?",
         true},
        {"add_card",
         json{{"template", "stat"}, {"content", {{"value", "99%"}}}},
         {},
         "Give the card's content in fields: value, label, note. Call list_cards for examples.\n"
         "content was ignored: did you mean fields?",
         true},
        {"create_project",
         json{{"path", (dir / "second").string()}, {"hand", "claw"}, {"titel", "Tea"}},
         {"hand \"claw\" was ignored: give marker, pencil, chalk, brush_pen or none.",
          "titel was ignored: did you mean title?"}},
    };

    // One session: a project with one text item, then each case followed by
    // a look at the project.
    json calls = json::array({
        json{{"name", "create_project"}, {"arguments", {{"path", (dir / "names.strovel").string()}}}},
        json{{"name", "add_text"}, {"arguments", {{"text", "Hi"}, {"x", 0}, {"y", 0}}}},
        json{{"name", "get_project"}, {"arguments", json::object()}},
    });
    for (const Case& c : cases) {
        calls.push_back(json{{"name", c.tool}, {"arguments", c.arguments}});
        calls.push_back(json{{"name", "get_project"}, {"arguments", json::object()}});
    }
    // A text answer carries its notes after the text.
    calls.push_back(json{{"name", "cinematic_guide"}, {"arguments", {{"topic", "hooks"}}}});
    auto results = run_sdk_scenario(kClientInstall, calls, dir, std::chrono::minutes(3));
    ASSERT_TRUE(results) << results.error();
    ASSERT_EQ(results->size(), calls.size());

    json project_before = json::parse(text_of((*results)[2]));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const json& result = (*results)[3 + 2 * i];
        const std::string call = std::string(c.tool) + " " + c.arguments.dump();
        if (!c.error.empty()) {
            EXPECT_EQ(result["isError"], true) << call;
            EXPECT_EQ(text_of(result), c.error) << call;
        } else {
            ASSERT_EQ(result["isError"], false) << call << " " << result.dump();
            const json answer = json::parse(text_of(result));
            if (c.notes.empty())
                EXPECT_FALSE(answer.contains("notes") && !answer["notes"].empty()) << call << " " << answer.dump();
            else
                EXPECT_EQ(answer["notes"], json(c.notes)) << call;
        }
        const json project_after = json::parse(text_of((*results)[4 + 2 * i]));
        if (c.unchanged) {
            EXPECT_EQ(project_after, project_before) << call;
        }
        project_before = project_after;
    }
    const std::string guide = text_of(results->back());
    EXPECT_TRUE(guide.ends_with("\n\ntopic was ignored: cinematic_guide" + no_such)) << guide;
}

TEST(UnknownArgumentsFromTheTerminal, AreNotedToo) {
    const fs::path dir = test_support::scratch_dir("unknown-arguments-cli");
    auto created = test::run_ovrane({"tool", "create_project", "path=talk.strovel"}, {}, dir);
    ASSERT_EQ(created.code, 0) << created.err;
    auto added = test::run_ovrane({"tool", "add_text", "talk.strovel", "text=Hi", "sise=90"}, {}, dir);
    ASSERT_EQ(added.code, 0) << added.err;
    EXPECT_EQ(json::parse(added.out)["notes"], json::array({"sise was ignored: did you mean size?"}));
}

}  // namespace
}  // namespace ovrane::mcp::testing
