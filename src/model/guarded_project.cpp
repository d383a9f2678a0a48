/*
 * Turns a project file into a usable project by reading, parsing, resolving media paths and
 * renumbering repeated ids, and hands back an error text when reading or parsing fails.
 */
#include "model/guarded_project.hpp"

#include "model/media_paths.hpp"
#include "model/repeated_ids.hpp"
#include "platform/guarded_file.hpp"

namespace ovrane::model {

namespace fs = std::filesystem;

std::expected<ProjectRead, std::string> read_project_file(const fs::path& path) {
    auto text = platform::read_guarded_file(path, platform::FileUse::Project);
    if (!text) return std::unexpected(text.error());
    return project_from_file_text(path, *text);
}

std::expected<ProjectRead, std::string> project_from_file_text(const fs::path& path, std::string_view text,
                                                              const Project* known) {
    auto stored = read_stored_project_text(text);
    if (!stored) return std::unexpected("Not an Ovrane project: " + stored.error().display());
    ProjectRead read{.project = std::move(*stored)};
    // Media paths first, so that a repeated item compares with its known self.
    resolve_media_paths(read.project, path.string());
    // New ids start above those of both projects: with 7 the highest in the file and 9 in `known`,
    // the first one taken is at least 10.
    NewIds ids = known ? new_ids_beside({&read.project, known}) : new_ids_beside({&read.project});
    read.renumbered = make_ids_unique(read.project, known, ids);
    return read;
}

}  // namespace ovrane::model
