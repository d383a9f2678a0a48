/*
 * Works out a PATH that includes the helper programs' folders and sets it for this process.
 * repair_search_path gathers the data folder, the home folder and the current value, has the
 * candidate list built and stores the merged result. Entries are compared as text split into
 * components; the file system isn't consulted, so links and ".." aren't resolved.
 */
#include "cli/search_path.hpp"

#include <cstdlib>

#include "foundation/data_dir.hpp"

namespace ovrane::cli {
namespace fs = std::filesystem;

namespace {

// The parts are views into the text given to components(), which must outlive them.
struct Components {
    bool rooted = false;
    std::vector<std::string_view> parts{};
    bool operator==(const Components&) const = default;
};

// Splits at "/", dropping empty parts and "." parts after the first.
Components components(std::string_view text) {
    Components out;
    out.rooted = text.starts_with('/');
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view part = text.substr(start, end - start);
        // A leading "." stays only in a relative path, so "./bin" and "bin" differ, while
        // "/usr//./bin/" and "/usr/bin" both give usr, bin.
        if (!part.empty() && !(part == "." && (out.rooted || !out.parts.empty()))) out.parts.push_back(part);
        start = end + 1;
    }
    return out;
}

std::vector<std::string> split_entries(std::string_view text) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(':', start);
        if (end == std::string_view::npos) {
            entries.emplace_back(text.substr(start));
            return entries;
        }
        entries.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

std::vector<std::string> search_path_candidates(const fs::path& ffmpeg_dir, const std::optional<fs::path>& home) {
    // Must stay first: repaired_search_path puts only index 0 in front.
    std::vector<std::string> candidates{ffmpeg_dir.string()};
    if (home) {
        candidates.push_back((*home / ".local" / "bin").string());
        candidates.push_back((*home / ".cargo" / "bin").string());
    }
    candidates.insert(candidates.end(), {"/opt/homebrew/bin", "/usr/local/bin", "/opt/local/bin"});
    return candidates;
}

bool same_path_entry(std::string_view a, std::string_view b) { return components(a) == components(b); }

std::optional<std::string> repaired_search_path(const std::optional<std::string>& current,
                                                const std::vector<std::string>& candidates) {
    std::vector<std::string> entries = split_entries(current.value_or(""));
    // With "/usr/bin:/opt/x/" and the candidates /d, /opt/x, /e the result is
    // "/d:/usr/bin:/opt/x/:/e". Candidates added so far are compared too, so a repeated one goes
    // in once.
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        bool present = false;
        for (const std::string& entry : entries) {
            if (same_path_entry(entry, candidates[c])) {
                present = true;
                break;
            }
        }
        if (present) continue;
        if (c == 0)
            entries.insert(entries.begin(), candidates[c]);
        else
            entries.push_back(candidates[c]);
    }
    std::string joined;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Only a candidate can hold ":" here, since the current value was split at it; the whole
        // repair is then given up.
        if (entries[i].find(':') != std::string::npos) return std::nullopt;
        if (i > 0) joined.push_back(':');
        joined += entries[i];
    }
    return joined;
}

void repair_search_path() {
    foundation::DataDirPlaces places = foundation::current_data_dir_places();
    fs::path ffmpeg_dir = foundation::app_data_dir_for(places) / "ffmpeg";
    std::optional<std::string> current;
    if (const char* path = std::getenv("PATH")) current = path;
    auto repaired = repaired_search_path(current, search_path_candidates(ffmpeg_dir, places.home));
    // Without a repaired value PATH stays as it was. setenv must not run beside a getenv in
    // another thread, hence the call before any is started.
    if (repaired) ::setenv("PATH", repaired->c_str(), 1);
}

}  // namespace ovrane::cli
