#pragma once
// Keeping the session's music with its video: a composed track is made again
// whenever a tool changes the video's length, and the review is told how
// long the music file plays.
#include <filesystem>
#include <string>
#include <string_view>

#include "director/review.hpp"
#include "mcp/session.hpp"

namespace ovrane::mcp {

// Where the session's music file is found (beside the project file first).
std::filesystem::path session_music_file(const McpSession& session);

// The review's facts about the session's files.
director::ReviewMedia session_review_media(const McpSession& session);

// Whether the music follows the changes tool `name` makes to the video's
// length: not for the tools that put another project in the session, nor
// for make_music, which makes the music as long as the agent asks.
bool tool_keeps_music_fitted(std::string_view name);

// Makes the project's composed music again at the video's length when the
// two differ; other music is left alone. A failure leaves the music as it
// was: the tool that changed the length still did its work.
void fit_music_to_video(McpSession& session);

}  // namespace ovrane::mcp
