/*
 * Walks a folder tree by recursion, handing the first match back up the calls; paths are built
 * from the folder passed in, so the result keeps the caller's prefix.
 */
#include "foundation/tree_search.hpp"

#include <system_error>

namespace ovrane::foundation {
namespace fs = std::filesystem;

std::optional<fs::path> find_file_in_tree(const fs::path& folder, std::string_view name, std::uint32_t depth) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // An unreadable folder gives the same empty result as no match, so the parent's loop goes
        // on to its next entry.
        if (ec) return std::nullopt;
        fs::path path = folder / it->path().filename();
        std::error_code status_error;
        fs::file_status status = fs::status(path, status_error);  // follows links
        if (!status_error && fs::is_directory(status) && depth <= 5) {
            if (auto found = find_file_in_tree(path, name, depth + 1)) return found;
            continue;
        }
        if (path.filename().native() == name) return path;
    }
    return std::nullopt;
}

}  // namespace ovrane::foundation
