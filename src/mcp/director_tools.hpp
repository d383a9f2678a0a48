#pragma once
// The agent tools that review a production and direct it automatically, and
// the review written as JSON for the tools that answer one.
#include <nlohmann/json.hpp>

#include "director/review.hpp"
#include "mcp/tool_arguments.hpp"

namespace ovrane::mcp {

// The review of the session's project; reads no argument, changes and saves
// nothing.
ToolOutcome review_production(McpSession& session, const nlohmann::json& arguments);
// The cinematic pass ("style" exactly "bold" for the bold one, anything else
// subtle), background music when the project has none, one save, then the
// changes with the new score and the findings that remain.
ToolOutcome auto_direct(McpSession& session, const nlohmann::json& arguments);

// One finding: "fix", "item" (null for the whole video), "message",
// "severity" and "suggestion" only when the finding has one.
nlohmann::json finding_json(const director::ReviewFinding& finding);
nlohmann::json findings_json(const std::vector<director::ReviewFinding>& findings);
// "issues", "length_secs", "score" and "strengths".
nlohmann::json review_json(const director::ProductionReview& review);

}  // namespace ovrane::mcp
