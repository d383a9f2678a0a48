#include "mcp/session.hpp"

#include <cerrno>
#include <chrono>
#include <filesystem>

#include <fmt/format.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "export/file_guard.hpp"
#include "foundation/data_dir.hpp"
#include "model/media_paths.hpp"
#include "model/project_file.hpp"
#include "platform/fd.hpp"
#include "platform/fs.hpp"
#include "platform/os_error.hpp"
#include "platform/shared_file.hpp"

namespace ovrane::mcp {

namespace fs = std::filesystem;

namespace {

// A project file is read only up to a project's size limit.
const std::size_t kMaxProjectBytes = static_cast<std::size_t>(exporting::max_file_bytes(exporting::FileUse::Project));

// Claims "agent-SECONDS.strovel" in the folder by creating it exclusively,
// trying "agent-SECONDS-2.strovel", "-3"... while the name is taken, so two
// sessions started in the same second never share a file.
std::expected<std::string, std::string> claim_agent_path() {
    fs::path folder = agent_projects_folder(foundation::current_data_dir_places());
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    long long seconds = std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
    for (int n = 1; n < 10000; ++n) {
        std::string name = n == 1 ? fmt::format("agent-{}.strovel", seconds) : fmt::format("agent-{}-{}.strovel", seconds, n);
        fs::path path = folder / name;
        platform::Fd claim(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (claim) return path.string();
        if (errno != EEXIST) return std::unexpected(platform::os_error_text(errno));
    }
    return std::unexpected(platform::os_error_text(EEXIST));
}

std::expected<model::Project, std::string> project_from_text(const std::string& path, std::string_view text) {
    auto project = model::parse_project_json(text);
    if (!project) return std::unexpected("Not an Ovrane project: " + project.error().display());
    model::resolve_media_paths(*project, path);
    return std::move(*project);
}

// Replaces the session's project with the file's when the file is not what
// the session last read or wrote there. The caller holds the file's lock.
std::expected<void, std::string> take_in_changes(McpSession& session) {
    if (!session.path) return {};
    const std::string& path = *session.path;
    auto read = platform::read_stamped_file(path, kMaxProjectBytes);
    if (!read) return std::unexpected(fmt::format("Can't read {}: {}", path, read.error()));
    std::optional<platform::FileStamp> stamp;
    if (*read) stamp = (*read)->stamp;
    if (session.seen && session.seen->path == path && session.seen->stamp == stamp) return {};
    // A file removed since leaves the session's own project, which its save
    // writes again.
    if (*read) {
        auto project = project_from_text(path, (*read)->bytes);
        if (!project)
            return std::unexpected(fmt::format(
                "{} changed on disk and is no longer a project; nothing was written over it. {}", path,
                project.error()));
        session.project = std::move(*project);
    }
    session.seen = SeenFile{.path = path, .stamp = stamp};
    return {};
}

}  // namespace

fs::path agent_projects_folder(const foundation::DataDirPlaces& places) {
    if (places.home) {
        fs::path folder = *places.home / "Documents" / foundation::kProgramName;
        std::error_code ignored;
        fs::create_directories(folder, ignored);
        return folder;
    }
    // The shared temporary folder: a folder of this user's that no one else
    // can write into, as the data folder there is.
    return foundation::app_data_dir_for(foundation::DataDirPlaces{.temp = places.temp});
}

McpSession new_mcp_session(std::optional<std::string> path) {
    McpSession session;
    session.project = model::default_project();
    if (!path) return session;
    auto read = platform::read_stamped_file(*path, kMaxProjectBytes);
    if (read && !*read) {
        session.seen = SeenFile{.path = *path};
        session.path = std::move(path);
        return session;
    }
    // A file that is there but can't be read as a project is someone's work:
    // the session never writes over it and saves to a fresh file instead.
    if (!read) return session;
    auto loaded = project_from_text(*path, (*read)->bytes);
    if (!loaded) return session;
    session.project = std::move(*loaded);
    session.seen = SeenFile{.path = *path, .stamp = (*read)->stamp};
    session.path = std::move(path);
    return session;
}

std::expected<void, std::string> save_project_file(McpSession& session) {
    if (!session.path) {
        // A project that can't be written claims no file.
        if (auto text = model::project_save_text(session.project); !text) return std::unexpected(text.error());
        auto claimed = claim_agent_path();
        if (!claimed) return std::unexpected(claimed.error());
        session.path = std::move(*claimed);
    }
    const std::string path = *session.path;
    auto text = model::project_save_text(model::with_stored_media_paths(session.project, path));
    if (!text) return std::unexpected(text.error());
    platform::FileLock own_lock;
    if (!session.lock.fd || session.lock.file != fs::path(path)) {
        // A session leaving its file for another (a new project, a save
        // under a new name) lets the old file go first: holding one lock
        // while waiting for another could wait forever on a session moving
        // the other way.
        session.lock.release();
        auto taken = platform::lock_for_replacing(path);
        if (!taken) return std::unexpected(fmt::format("Couldn't save the project to {}: {}", path, taken.error()));
        own_lock = std::move(*taken);
    }
    if (auto written = platform::write_file_replacing(fs::path(path), *text); !written)
        return std::unexpected(fmt::format("Couldn't save the project to {}: {}", path, written.error()));
    // Not knowing what was written only makes the next change read the file again.
    auto stamp = platform::stamp_written_file(path, *text);
    session.seen = stamp ? std::optional(SeenFile{.path = path, .stamp = *stamp}) : std::nullopt;
    return {};
}

std::expected<void, std::string> hold_project_file(McpSession& session) {
    if (!session.path) return {};
    auto lock = platform::lock_for_replacing(*session.path);
    if (!lock) return {};
    session.lock = std::move(*lock);
    return take_in_changes(session);
}

void let_go_of_project_file(McpSession& session) { session.lock.release(); }

std::expected<void, std::string> sync_project_file(McpSession& session) {
    auto held = hold_project_file(session);
    if (held) held = save_project_file(session);
    let_go_of_project_file(session);
    return held;
}

// Only a regular file of a project's size is read: /dev/zero would be read
// until memory runs out, and a pipe would hold the session forever.
std::expected<model::Project, std::string> load_project_file(const std::string& path) {
    return exporting::read_project_file(path);
}

}  // namespace ovrane::mcp
