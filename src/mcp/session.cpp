#include "mcp/session.hpp"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iterator>

#include <fmt/format.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/data_dir.hpp"
#include "model/guarded_project.hpp"
#include "model/media_paths.hpp"
#include "model/project_file.hpp"
#include "model/project_merge.hpp"
#include "platform/fd.hpp"
#include "platform/fs.hpp"
#include "platform/os_error.hpp"
#include "platform/shared_file.hpp"
#include "platform/stop_request.hpp"

namespace ovrane::mcp {

namespace fs = std::filesystem;

namespace {

// A project file is read only up to a project's size limit.
const std::size_t kMaxProjectBytes = model::kMaxProjectFileBytes;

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

using FileRead = std::expected<std::optional<platform::StampedFile>, std::string>;

FileRead read_session_file(const McpSession& session) {
    return platform::read_stamped_file(*session.path, kMaxProjectBytes);
}

// What the session's file held when `read` read it, when that is not what
// the session last read or wrote there; nothing when it is, or when the file
// is gone (the session's own project then stands, and its next save writes
// it again). Items whose ids the file repeats keep the ids they have in
// `known`, what the session had of the file.
std::expected<std::optional<std::pair<model::ProjectRead, SeenFile>>, std::string> changed_file(
    const McpSession& session, FileRead read, const model::Project& known) {
    const std::string& path = *session.path;
    if (!read) return std::unexpected(fmt::format("Can't read {}: {}", path, read.error()));
    std::optional<platform::FileStamp> stamp;
    if (*read) stamp = (*read)->stamp;
    if (!*read || (session.seen && session.seen->path == path && session.seen->stamp == stamp)) return std::nullopt;
    auto project = model::project_from_file_text(path, (*read)->bytes, &known);
    if (!project)
        return std::unexpected(fmt::format(
            "{} changed on disk and is no longer a project; nothing was written over it. {}", path, project.error()));
    return std::pair{std::move(*project), SeenFile{.path = path, .stamp = stamp}};
}

// Writes `project` to the session's file, which the caller holds.
std::expected<void, std::string> write_held_file(McpSession& session, const model::Project& project,
                                                 const std::string& text) {
    const std::string& path = *session.path;
    if (auto written = platform::write_file_replacing(fs::path(path), text); !written)
        return std::unexpected(fmt::format("Couldn't save the project to {}: {}", path, written.error()));
    // Not knowing what was written only makes the next change read the file again.
    auto stamp = platform::stamp_written_file(path, text);
    session.seen = stamp ? std::optional(SeenFile{.path = path, .stamp = *stamp}) : std::nullopt;
    if (&project != &session.project) session.project = project;
    return {};
}

std::expected<platform::FileLock, std::string> lock_to_save(const std::string& path) {
    auto lock = platform::lock_for_replacing(path);
    if (!lock) {
        if (platform::stop_requested()) return std::unexpected(std::string(platform::kStoppedText));
        return std::unexpected(fmt::format("Couldn't save the project to {}: {}", path, lock.error()));
    }
    return lock;
}

std::expected<void, std::string> claim_path_if_none(McpSession& session) {
    if (session.path) return {};
    // A project that can't be written claims no file.
    if (auto text = model::project_save_text(session.project); !text) return std::unexpected(text.error());
    auto claimed = claim_agent_path();
    if (!claimed) return std::unexpected(claimed.error());
    // The claim is the session's own empty file, not someone else's change.
    auto stamp = platform::stamp_written_file(*claimed, "");
    session.seen = stamp ? std::optional(SeenFile{.path = *claimed, .stamp = *stamp}) : std::nullopt;
    session.path = std::move(*claimed);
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
    auto loaded = model::project_from_file_text(*path, (*read)->bytes);
    if (!loaded) return session;
    session.project = std::move(loaded->project);
    session.renumbered = std::move(loaded->renumbered);
    session.seen = SeenFile{.path = *path, .stamp = (*read)->stamp};
    session.path = std::move(path);
    return session;
}

std::expected<void, std::string> save_project_file(McpSession& session) {
    if (auto claimed = claim_path_if_none(session); !claimed) return claimed;
    if (session.holding_saves) {
        session.save_asked = true;
        return {};
    }
    const std::string path = *session.path;
    auto text = model::project_save_text(model::with_stored_media_paths(session.project, path));
    if (!text) return std::unexpected(text.error());
    auto lock = lock_to_save(path);
    if (!lock) return std::unexpected(lock.error());
    return write_held_file(session, session.project, *text);
}

std::expected<void, std::string> take_in_file_changes(McpSession& session) {
    if (!session.path) return {};
    FileRead read = read_session_file(session);
    // Nothing to take in from a file that can't be read (its folder gone, say);
    // a write to it holds it first and reports why it can't be made.
    if (!read) return {};
    auto changed = changed_file(session, std::move(read), session.project);
    if (!changed) return std::unexpected(changed.error());
    if (*changed) {
        session.project = std::move((*changed)->first.project);
        std::ranges::move((*changed)->first.renumbered, std::back_inserter(session.renumbered));
        session.seen = std::move((*changed)->second);
    }
    return {};
}

std::expected<std::optional<model::CarryReport>, std::string> write_project_change(McpSession& session,
                                                                                   const model::Project& base,
                                                                                   LastStep last) {
    if (auto claimed = claim_path_if_none(session); !claimed) return std::unexpected(claimed.error());
    const std::string path = *session.path;
    auto lock = lock_to_save(path);
    if (!lock) return std::unexpected(lock.error());
    auto changed = changed_file(session, read_session_file(session), base);
    if (!changed) return std::unexpected(changed.error());
    std::optional<model::CarryReport> report;
    std::optional<model::Project> carried;
    if (*changed) {
        std::ranges::move((*changed)->first.renumbered, std::back_inserter(session.renumbered));
        model::CarriedOver over = model::carry_change_over(base, session.project, (*changed)->first.project);
        carried = std::move(over.project);
        report = std::move(over.report);
    }
    const model::Project& result = carried ? *carried : session.project;
    auto text = model::project_save_text(model::with_stored_media_paths(result, path));
    if (!text) return std::unexpected(text.error());
    if (last == LastStep::Yes && !session.call->begin_last_step())
        return std::unexpected(std::string(platform::kStoppedText));
    if (auto written = write_held_file(session, result, *text); !written) return std::unexpected(written.error());
    return report;
}

namespace {

// Whether the session's file holds the session's project as it stands,
// written or not by this session.
bool file_holds_project(const McpSession& session) {
    if (!session.path) return false;
    auto read = read_session_file(session);
    if (!read || !*read) return false;
    auto text = model::project_save_text(model::with_stored_media_paths(session.project, *session.path));
    if (text && *text == (*read)->bytes) return true;
    auto project = model::project_from_file_text(*session.path, (*read)->bytes, &session.project);
    return project && project->renumbered.empty() && project->project == session.project;
}

}  // namespace

std::expected<void, std::string> sync_project_file(McpSession& session) {
    // A file that holds the project already is left as it is, so that what
    // only reads the project works where the file can't be written (a
    // read-only or full disk).
    if (auto fresh = take_in_file_changes(session); !fresh) return fresh;
    if (file_holds_project(session)) return {};
    const model::Project unchanged = session.project;
    auto written = write_project_change(session, unchanged, LastStep::No);
    if (!written) return std::unexpected(written.error());
    return {};
}

bool names_session_file(const McpSession& session, const std::string& path) {
    if (!session.path) return false;
    std::error_code ec;
    // Two names of one existing file (a hard link too) are the same file.
    if (fs::equivalent(path, *session.path, ec) && !ec) return true;
    std::error_code first;
    std::error_code second;
    const fs::path a = fs::weakly_canonical(fs::absolute(path, first), first);
    const fs::path b = fs::weakly_canonical(fs::absolute(*session.path, second), second);
    return !first && !second && a == b;
}

// Only a regular file of a project's size is read: /dev/zero would be read
// until memory runs out, and a pipe would hold the session forever.
std::expected<model::Project, std::string> load_project_file(const std::string& path) {
    auto read = model::read_project_file(path);
    if (!read) return std::unexpected(std::move(read.error()));
    return std::move(read->project);
}

}  // namespace ovrane::mcp
