#include "app/project_media.hpp"

#include <map>
#include <set>
#include <string>
#include <system_error>

#include "foundation/unicode.hpp"
#include "platform/temporaries.hpp"
#include "voice/media.hpp"

namespace ovrane::app {

namespace fs = std::filesystem;

namespace {

// Whether `path` lies inside `folder`, both made absolute and normal.
bool lies_in(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    const fs::path file = fs::absolute(path, ec).lexically_normal();
    if (ec) return false;
    const fs::path dir = fs::absolute(folder, ec).lexically_normal();
    if (ec) return false;
    const fs::path inside = file.lexically_relative(dir);
    return !inside.empty() && *inside.begin() != ".." && inside != ".";
}

// Copies `from` to `to` through a temporary beside it, so that a reader of
// `to` never sees part of a clip.
bool copy_into_place(const fs::path& from, const fs::path& to) {
    const fs::path temporary = platform::replacing_temporary(to);
    std::error_code ec;
    fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(temporary, to, ec);
    if (!ec) return true;
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
}

// The narration clips and the music of a project: the media it made.
template <class Visit>
void for_each_made_media(model::Project& project, Visit visit) {
    for (model::Element& element : project.elements)
        if (element.narration && element.narration->audio) visit(*element.narration->audio);
    if (project.music) visit(*project.music);
}

}  // namespace

fs::path document_media_dir(EditorApp& app) {
    if (app.project_path) return voice::project_media_dir(app.project_path);
    if (!app.unsaved_media) app.unsaved_media = voice::claim_unsaved_media_dir();
    std::error_code ec;
    fs::create_directories(*app.unsaved_media, ec);
    return *app.unsaved_media;
}

void take_media_along(EditorApp& app, const fs::path& path) {
    const fs::path shared = voice::project_media_path(std::nullopt);
    const fs::path target = voice::project_media_path(path);
    std::optional<fs::path> old_folder;
    if (app.project_path && *app.project_path != path) old_folder = voice::project_media_path(app.project_path);
    // Each file copied once, whichever versions of the document name it.
    std::map<std::string, std::string> copied;
    std::set<fs::path> taken;
    const auto take = [&](std::string& named) {
        if (named.empty()) return;
        if (const auto done = copied.find(named); done != copied.end()) {
            named = done->second;
            return;
        }
        const fs::path file(named);
        if (lies_in(file, target)) return;
        if (!lies_in(file, shared) && !(old_folder && lies_in(file, *old_folder))) return;
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) return;
        fs::create_directories(voice::project_media_dir(path), ec);
        // Two files of one name (from two folders) get two copies.
        fs::path copy = target / file.filename();
        for (int n = 2; taken.contains(copy); ++n)
            copy = target / (file.stem().string() + "-" + std::to_string(n) + file.extension().string());
        taken.insert(copy);
        if (!copy_into_place(file, copy)) return;
        const std::string now = foundation::utf8_lossy(copy.string());
        copied.emplace(named, now);
        named = now;
    };
    for_each_made_media(app.project, take);
    // The history names the copies too: an undo is no edit of where the
    // clips lie, and a save after it keeps pointing into the project's own
    // folder.
    const auto rename_in = [&](model::Project& version) {
        for_each_made_media(version, [&](std::string& named) {
            if (const auto done = copied.find(named); done != copied.end()) named = done->second;
        });
    };
    if (copied.empty()) return;
    rename_in(app.undo_snapshot);
    for (model::Project& version : app.undo_stack) rename_in(version);
    for (model::Project& version : app.redo_stack) rename_in(version);
}

}  // namespace ovrane::app
