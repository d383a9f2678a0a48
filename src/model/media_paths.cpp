/*
 * Converts media paths between the absolute form held in memory and the form a project file
 * stores. Both directions work out the folder from the project file and rewrite each path in place
 * through for_each_media_path, so a new sort of media path must be visited there to be converted
 * at all. Loading changes the given project; saving changes a clone, so the project in memory
 * keeps its absolute paths.
 */
#include "model/media_paths.hpp"

#include <algorithm>
#include <system_error>
#include <variant>

namespace ovrane::model {

namespace fs = std::filesystem;

namespace {

// The path made absolute against the working folder and without "." and
// ".." steps; unchanged when the working folder can't be told.
fs::path absolute_normal(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) return path.lexically_normal();
    return absolute.lexically_normal();
}

bool names_something(const fs::path& path) {
    // With an error code, a lookup that fails counts as "not there" instead of throwing.
    std::error_code ec;
    return fs::exists(path, ec);
}

// Whether `path` lies inside `folder` (both absolute and normal), compared
// step by step so that "/a/bc" is not inside "/a/b".
bool lies_inside(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty() && std::next(f) == folder.end()) break;  // the trailing separator of "/a/b/"
        if (p == path.end() || *p != *f) return false;
    }
    // A path equal to the folder has no step left over and does not count as inside.
    return p != path.end();
}

}  // namespace

fs::path project_folder(const fs::path& project_file) { return absolute_normal(project_file).parent_path(); }

std::string resolve_media_path(std::string_view path, const fs::path& folder) {
    if (path.empty()) return std::string(path);
    const fs::path given(path);
    if (given.is_absolute()) return std::string(path);
    const fs::path beside_project = (folder / given).lexically_normal();
    // The project's folder wins when both places have the file, and also when neither has.
    if (!names_something(beside_project) && names_something(given)) return absolute_normal(given).string();
    return beside_project.string();
}

std::string stored_media_path(std::string_view path, const fs::path& folder) {
    if (path.empty()) return std::string(path);
    const fs::path absolute = absolute_normal(fs::path(path));
    const fs::path base = folder.lexically_normal();
    // The test compares text only, so both sides must be normal first. With the folder "/p/show",
    // "/p/show/clips/a.wav" is stored as "clips/a.wav", while "/p/other/a.wav" stays absolute.
    if (lies_inside(absolute, base)) return absolute.lexically_relative(base).string();
    return absolute.string();
}

void for_each_media_path(Project& project, const std::function<void(std::string&)>& visit) {
    for (Element& element : project.elements) {
        if (auto* image = std::get_if<ImageKind>(&element.kind)) visit(image->path);
        if (auto* vector = std::get_if<VectorKind>(&element.kind)) visit(vector->path);
        // Tested apart from the kind, since a picture may carry a narration clip as well.
        if (element.narration && element.narration->audio) visit(*element.narration->audio);
    }
    if (project.music) visit(*project.music);
    if (project.hand_photo) visit(project.hand_photo->path);
}

void resolve_media_paths(Project& project, const fs::path& project_file) {
    const fs::path folder = project_folder(project_file);
    for_each_media_path(project, [&](std::string& path) { path = resolve_media_path(path, folder); });
}

Project with_stored_media_paths(const Project& project, const fs::path& project_file) {
    Project stored = clone_project(project);
    const fs::path folder = project_folder(project_file);
    for_each_media_path(stored, [&](std::string& path) { path = stored_media_path(path, folder); });
    return stored;
}

}  // namespace ovrane::model
