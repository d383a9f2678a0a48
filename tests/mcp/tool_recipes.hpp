#pragma once
// Projects built call by call through the agent tools, as agents build
// them, in a chosen video shape: the tests of what the videos show share
// these.
#include <string>
#include <utility>
#include <vector>

#include "mcp/mcp_tools_support.hpp"
#include "model/options.hpp"
#include "model/project.hpp"

namespace ovrane::mcp::testing {

// The shape's word as agents write it (a literal, so its data ends in a zero).
inline const char* shape_word(model::VideoShape shape) { return model::agent_word(shape).data(); }

struct Call {
    const char* tool;
    json arguments;
};

struct Recipe {
    std::string name;
    std::vector<Call> calls;
};

inline std::vector<Call> then(std::vector<Call> calls, Call last) {
    calls.push_back(std::move(last));
    return calls;
}

// The recipe's project made in `shape` in a fresh folder named from `folder`;
// a call that fails is a test failure.
inline model::Project build_recipe(const Recipe& recipe, model::VideoShape shape, const std::string& folder) {
    static int built = 0;
    const fs::path dir = test_support::scratch_dir(folder + "-" + std::to_string(++built) + "-" + shape_word(shape));
    McpSession session = new_mcp_session((dir / "talk.strovel").string());
    const auto shaped = call_tool(session, "set_scene", json{{"shape", shape_word(shape)}});
    EXPECT_TRUE(shaped.has_value()) << recipe.name << ": " << (shaped ? "" : shaped.error());
    for (const Call& call : recipe.calls) {
        const auto done = call_tool(session, call.tool, call.arguments);
        EXPECT_TRUE(done.has_value()) << recipe.name << ", " << call.tool << ": " << (done ? "" : done.error());
    }
    return std::move(session.project);
}

}  // namespace ovrane::mcp::testing
