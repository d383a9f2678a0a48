/*
 * Looks up the session's music file, measures it for the review and has a composed track made
 * again at the video's length. The measuring and the refitting take the path from the same lookup,
 * so both look at the same file.
 */
#include "mcp/music_fit.hpp"

#include <array>

#include "model/unreadable_media.hpp"
#include "voice/music_file.hpp"

namespace ovrane::mcp {

namespace fs = std::filesystem;

fs::path session_music_file(const McpSession& session) {
    const std::optional<fs::path> project_file =
        session.path ? std::optional<fs::path>(*session.path) : std::nullopt;
    // Without music this looks up an empty name, so both callers test project.music first.
    return voice::music_file_path(project_file, session.project.music.value_or(std::string()));
}

director::ReviewMedia session_review_media(const McpSession& session) {
    director::ReviewMedia media;
    media.limits = model::media_limits();
    if (session.project.music) media.music_secs = voice::audio_file_secs(session_music_file(session));
    return media;
}

bool tool_keeps_music_fitted(std::string_view name) {
    // An unknown name falls through to true.
    static constexpr std::array<std::string_view, 3> kOwnLength = {"create_project", "open_project", "make_music"};
    for (std::string_view tool : kOwnLength)
        if (name == tool) return false;
    return true;
}

void fit_music_to_video(McpSession& session) {
    const model::Project& project = session.project;
    if (!project.music) return;
    // A failed composition keeps the music that was there.
    (void)voice::refit_composed_music(session_music_file(session), project.music_bpm,
                                      voice::music_secs_for(project));
}

}  // namespace ovrane::mcp
