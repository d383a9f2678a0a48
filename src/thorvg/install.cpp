#include "thorvg/install.hpp"

#include <optional>
#include <system_error>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "foundation/archive.hpp"
#include "foundation/download.hpp"
#include "foundation/io_error.hpp"
#include "platform/process.hpp"
#include "platform/temporaries.hpp"
#include "thorvg/engine.hpp"
#include "thorvg/sha256.hpp"

namespace ovrane::thorvg {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kUnreachable = "Couldn't reach PyPI.";
constexpr const char* kNoDownload = "No ThorVG download found for this computer.";
constexpr const char* kNoPackage = "PyPI has no ThorVG package.";
constexpr const char* kDownloadFailed = "The ThorVG download failed.";
constexpr const char* kDownloadNotFound = "The ThorVG download wasn't found on its server.";
constexpr const char* kCannotUnpack = "Couldn't unpack ThorVG (needs Python or unzip).";
constexpr const char* kNoEngineInside = "The ThorVG download didn't contain the engine.";
constexpr const char* kCannotStart = "ThorVG was downloaded but couldn't be started.";

struct WheelChoice {
    std::string url{};
    std::string sha256{};  // empty when the index gives none: never matches
};

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The first wheel for Linux on x86-64 in the metadata's file list. Only that
// first match counts: when it has no URL there is no download.
std::optional<WheelChoice> choose_wheel(const json& metadata) {
    if (!metadata.is_object()) return std::nullopt;
    auto urls = metadata.find("urls");
    if (urls == metadata.end() || !urls->is_array()) return std::nullopt;
    for (const json& record : *urls) {
        if (!record.is_object()) continue;
        auto filename = record.find("filename");
        if (filename == record.end() || !filename->is_string()) continue;
        const std::string& name = filename->get_ref<const std::string&>();
        if (!ends_with(name, ".whl") || !contains(name, "manylinux") || !contains(name, "x86_64")) continue;
        auto url = record.find("url");
        if (url == record.end() || !url->is_string()) return std::nullopt;
        WheelChoice choice;
        choice.url = url->get<std::string>();
        // A URL never starts with a dash; curl would take such a text for
        // one of its own options.
        if (choice.url.empty() || choice.url.front() == '-') return std::nullopt;
        if (auto digests = record.find("digests"); digests != record.end() && digests->is_object()) {
            if (auto sha = digests->find("sha256"); sha != digests->end() && sha->is_string())
                choice.sha256 = sha->get<std::string>();
        }
        return choice;
    }
    return std::nullopt;
}

// The library file directly inside `folder` (not in its subfolders); the
// last one listed wins.
std::optional<fs::path> find_engine_file(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    std::optional<fs::path> found;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code kind_error;
        if (it->is_directory(kind_error)) continue;
        const std::string name = it->path().filename().string();
        if (contains(name, "thorvg") && (contains(name, ".so") || ends_with(name, ".dll") || ends_with(name, ".dylib")))
            found = it->path();
    }
    return found;
}

// Copies the library into place under a fresh name, then renames it over
// the old file: a process that already has the old file mapped keeps it
// intact, and a second install running at the same time never sees half a
// file.
std::expected<void, std::string> install_file(const fs::path& from, const fs::path& to) {
    // What an install killed half-way left goes first.
    platform::remove_stale_temporaries(to.parent_path());
    const fs::path temporary = platform::replacing_temporary(to);
    std::error_code ec;
    fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(temporary, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return std::unexpected(foundation::path_error_text(to, ec));
    }
    return {};
}

// When the engine is our own library from beside the program or from an
// installed program's library folder, a copy goes into the data folder,
// where copies of the program kept anywhere else find it too.
std::expected<void, std::string> keep_own_library_in_data_folder() {
    const std::optional<fs::path> own = loaded_own_library();
    if (!own) return {};
    const fs::path dir = thorvg_dir();
    const fs::path kept = dir / kOwnLibraryName;
    std::error_code ec;
    if (fs::equivalent(*own, kept, ec)) return {};
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected(foundation::path_error_text(dir, ec));
    return install_file(*own, kept);
}

}  // namespace

std::string unzip_script() {
    return "import zipfile,sys; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])";
}

bool unzip_with_python(const std::string& python, const fs::path& archive, const fs::path& destination) {
    platform::Command command;
    command.program = python;
    command.args = {"-I", "-c", unzip_script(), archive.string(), destination.string()};
    auto done = platform::run(command);
    return done && done->success();
}

std::expected<std::string, std::string> thorvg_install() { return thorvg_install_from(kPackageIndex); }

std::expected<std::string, std::string> thorvg_install_from(std::string_view index) {
    // A library the user put in one of the searched places is taken as it is.
    if (thorvg_reload()) {
        if (auto kept = keep_own_library_in_data_folder(); !kept) return std::unexpected(kept.error());
        return vector_engine_version().value_or("");
    }

    platform::Command fetch;
    fetch.program = "curl";
    fetch.args = foundation::curl_args({"--max-time", "30", std::string(index) + std::string(kPackageMetadataPath)});
    auto fetched = platform::run(fetch);
    if (!fetched) return std::unexpected(fmt::format("curl isn't available: {}", fetched.error()));
    if (!fetched->success()) {
        const foundation::DownloadFailure failure = foundation::curl_failure(fetched->status);
        if (failure == foundation::DownloadFailure::Unreachable)
            foundation::remember_reach(index, foundation::Reach::Unreachable);
        if (failure == foundation::DownloadFailure::NotFound) return std::unexpected(kNoPackage);
    }
    // A failed or empty fetch leaves no JSON behind.
    const json metadata = json::parse(fetched->out, nullptr, false);
    if (metadata.is_discarded()) return std::unexpected(kUnreachable);

    const auto wheel = choose_wheel(metadata);
    if (!wheel) return std::unexpected(kNoDownload);

    const fs::path dir = thorvg_dir();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected(foundation::path_error_text(dir, ec));

    const fs::path archive = dir / "thorvg.whl.zip";
    platform::Command download;
    download.program = "curl";
    download.args = foundation::curl_args({"--max-time", "120", "-o", archive.string(), wheel->url});
    auto downloaded = platform::run(download);
    if (!downloaded) return std::unexpected(downloaded.error());
    if (!downloaded->success()) {
        switch (foundation::curl_failure(downloaded->status)) {
            case foundation::DownloadFailure::Unreachable:
                return std::unexpected(foundation::unreachable_text("the ThorVG download"));
            case foundation::DownloadFailure::NotFound: return std::unexpected(kDownloadNotFound);
            case foundation::DownloadFailure::Other: break;
        }
        return std::unexpected(kDownloadFailed);
    }

    // Nothing from the download is unpacked, let alone loaded, before its
    // digest matches the one the index publishes.
    auto digest = sha256_file_hex(archive);
    if (!digest || wheel->sha256.empty() || *digest != wheel->sha256) return std::unexpected(kDownloadFailed);

    const fs::path unpacked = dir / "unpacked";
    fs::create_directories(unpacked, ec);  // a failure shows up as a failed unpack

    const bool unpacked_ok = unzip_with_python("python3", archive, unpacked) ||
                             unzip_with_python("python", archive, unpacked) ||
                             foundation::unpack_archive(archive, unpacked, true);
    if (!unpacked_ok) return std::unexpected(kCannotUnpack);

    const auto library = find_engine_file(unpacked / "thorvg_python");
    if (!library) return std::unexpected(kNoEngineInside);

    if (auto copied = install_file(*library, dir / kLibraryNames[0]); !copied) return std::unexpected(copied.error());
    fs::remove(archive, ec);

    if (!thorvg_reload()) return std::unexpected(kCannotStart);
    return vector_engine_version().value_or("");
}

}  // namespace ovrane::thorvg
