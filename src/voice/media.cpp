#include "voice/media.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "ai/text.hpp"
#include "foundation/data_dir.hpp"

namespace ovrane::voice {

using ai::path_text;
namespace fs = std::filesystem;

namespace {

// The path's last real component, ignoring trailing separators and "."; none
// for a root or "..".
std::optional<fs::path> final_component(const fs::path& path, fs::path& parent) {
    fs::path p = path;
    while (!p.empty()) {
        fs::path name = p.filename();
        if (name.empty() || name == ".") {
            fs::path shorter = p.parent_path();
            if (shorter == p) break;  // a root
            p = shorter;
            continue;
        }
        if (name == "..") return std::nullopt;
        parent = p.parent_path();
        return name;
    }
    parent = p;
    return std::nullopt;
}

}  // namespace

fs::path project_media_dir(const std::optional<fs::path>& project_path) {
    const fs::path dir = project_media_path(project_path);
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

fs::path project_media_path(const std::optional<fs::path>& project_path) {
    fs::path dir;
    if (project_path) {
        fs::path parent;
        std::optional<fs::path> name = final_component(*project_path, parent);
        const std::string stem = name ? path_text(name->stem()) : std::string("project");
        if (!name) parent = project_path->parent_path();
        // Absolute, so that the clips and music named by the project are
        // found whatever folder the project is later opened from.
        std::error_code ec;
        fs::path absolute = fs::absolute(parent.empty() ? fs::path(".") : parent, ec);
        if (!ec) parent = absolute.lexically_normal();
        if (parent.empty()) parent = ".";
        dir = parent / (stem + " media");
    } else {
        dir = foundation::app_data_dir() / "media";
    }
    return dir;
}

fs::path claim_unsaved_media_dir() {
    const fs::path shared = project_media_dir(std::nullopt);
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const long long seconds =
        std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
    for (int n = 1; n < 10000; ++n) {
        const fs::path dir =
            shared / (n == 1 ? fmt::format("unsaved-{}", seconds) : fmt::format("unsaved-{}-{}", seconds, n));
        std::error_code ec;
        // True only for the caller that made it: a folder already there is
        // someone else's.
        if (fs::create_directory(dir, ec)) return dir;
        if (ec) break;
    }
    return shared;
}

}  // namespace ovrane::voice
