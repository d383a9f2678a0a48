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

namespace ovrane::mcp {

namespace fs = std::filesystem;

namespace {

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
    if (auto loaded = load_project_file(*path)) {
        session.project = std::move(*loaded);
        session.path = std::move(path);
        return session;
    }
    // A file that is there but can't be read as a project is someone's work:
    // the session never writes over it and saves to a fresh file instead.
    struct stat info {};
    if (::stat(path->c_str(), &info) != 0 && errno == ENOENT) session.path = std::move(path);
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
    auto text = model::project_save_text(model::with_stored_media_paths(session.project, *session.path));
    if (!text) return std::unexpected(text.error());
    if (auto written = platform::write_file_replacing(fs::path(*session.path), *text); !written)
        return std::unexpected(fmt::format("Couldn't save the project to {}: {}", *session.path, written.error()));
    return {};
}

// Only a regular file of a project's size is read: /dev/zero would be read
// until memory runs out, and a pipe would hold the session forever.
std::expected<model::Project, std::string> load_project_file(const std::string& path) {
    return exporting::read_project_file(path);
}

}  // namespace ovrane::mcp
