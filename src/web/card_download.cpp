/*
 * Fetches a headless shell into the engine folder and switches the process over to it. The steps
 * run strictly in turn: look for an existing shell, fetch the version list with curl, pick this
 * platform's address from it, download the archive, unpack it, then find the program and make it
 * executable. A failed step ends the call with a message for the user. The archive is removed
 * whether or not the download and unpacking succeed, while the engine folder stays.
 */
#include "web/card_download.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "foundation/archive.hpp"
#include "foundation/download.hpp"
#include "foundation/io_error.hpp"
#include "foundation/tree_search.hpp"
#include "platform/process.hpp"
#include "web/browser.hpp"
#include "web/card_render.hpp"
#include "web/card_store.hpp"

namespace ovrane::web {
namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Serves both as the key in the version list and as the file name searched for after unpacking.
constexpr std::string_view kShellProgram = "chrome-headless-shell";
constexpr std::string_view kArchiveName = "download.zip";
// curl ends itself after its --max-time; these only stop a curl that hangs
// beyond that.
constexpr auto kListLimit = 45s;
// 60 seconds more than the 1800 given to curl below; the list fetch likewise has 45 against 30.
constexpr auto kArchiveLimit = 1860s;

constexpr std::string_view kUnreachable = "Couldn't reach the card engine download. Check the internet connection.";

// The scheme of an address ("https" in "https://host/x"); curl may use no
// other for it.
std::string_view scheme_of(std::string_view address) {
    // An address without "://" counts as https, so the --proto argument is never left without a
    // scheme.
    const std::size_t colon = address.find("://");
    return colon == std::string_view::npos ? std::string_view("https") : address.substr(0, colon);
}


// An empty label means that no browser was found, which is not treated as a failure.
std::string current_label() { return card_engine_label().value_or(""); }

// The address of the stable headless shell for this computer in the version
// list. Only an https address counts: what it names is run as a program.
std::optional<std::string> headless_shell_url(const json& list) {
    const json* at = &list;
    // Goes down one object per key; a missing key or a value of another type on the way means
    // there is no download, not an exception.
    for (const char* key : {"channels", "Stable", "downloads", "chrome-headless-shell"}) {
        if (!at->is_object()) return std::nullopt;
        auto it = at->find(key);
        if (it == at->end()) return std::nullopt;
        at = &*it;
    }
    if (!at->is_array()) return std::nullopt;
    for (const json& entry : *at) {
        if (!entry.is_object()) continue;
        auto name = entry.find("platform");
        if (name == entry.end() || !name->is_string() || name->get_ref<const std::string&>() != kCardEnginePlatform)
            continue;
        auto url = entry.find("url");
        // The first entry for this platform decides. If its address is missing or isn't https,
        // later entries are not consulted.
        if (url == entry.end() || !url->is_string()) return std::nullopt;
        std::string text = url->get<std::string>();
        if (!text.starts_with("https://")) return std::nullopt;
        return text;
    }
    return std::nullopt;
}

}  // namespace

std::expected<std::string, std::string> download_card_engine() {
    return download_card_engine_from(kCardEngineVersionList);
}

std::expected<std::string, std::string> download_card_engine_from(std::string_view version_list) {
    const fs::path engine_dir = card_engine_dir();
    // A shell already in place ends the call here, without touching the network.
    if (foundation::find_file_in_tree(engine_dir, kShellProgram)) {
        reset_card_engine_state();
        return current_label();
    }

    platform::Command list_fetch;
    list_fetch.program = "curl";
    list_fetch.args = foundation::curl_args({"--proto", "=" + std::string(scheme_of(version_list)), "--max-time", "30",
                                 std::string(version_list)});
    auto listed = platform::run(list_fetch, {.timeout = kListLimit});
    if (!listed) return std::unexpected("curl isn't available: " + listed.error());
    if (!listed->success()) {
        const foundation::DownloadFailure failure = foundation::curl_failure(listed->status);
        if (failure == foundation::DownloadFailure::Unreachable) {
            // Remembered only for an unreachable server; a list that is not found proves the
            // server answered.
            foundation::remember_reach(version_list, foundation::Reach::Unreachable);
            return std::unexpected(std::string(kUnreachable));
        }
        if (failure == foundation::DownloadFailure::NotFound)
            return std::unexpected(std::string("The card engine's version list wasn't found on its server."));
    }

    // With exceptions turned off, text that isn't JSON gives a discarded value, checked next. That
    // covers a reply such as a network's sign-in page.
    const json list = json::parse(listed->out, nullptr, false);
    if (list.is_discarded()) return std::unexpected(std::string(kUnreachable));
    std::optional<std::string> url = headless_shell_url(list);
    if (!url) return std::unexpected(std::string("No card engine download for this computer."));

    std::error_code made;
    fs::create_directories(engine_dir, made);
    if (made) return std::unexpected(foundation::path_error_text(engine_dir, made));

    // Lies inside the engine folder, so that folder must exist before curl starts writing.
    const fs::path archive = engine_dir / kArchiveName;
    auto discard_archive = [&archive] {
        std::error_code ignored;
        fs::remove(archive, ignored);
    };
    platform::Command fetch;
    fetch.program = "curl";
    fetch.args = foundation::curl_args({"--proto", "=https", "--max-time", "1800", "-o", archive.string(), *url});
    // The archive goes to the file named by -o and the exit status tells the outcome, so curl's
    // streams are not needed.
    fetch.std_in = platform::StdioNull{};
    fetch.std_out = platform::StdioNull{};
    fetch.std_err = platform::StdioNull{};
    auto child = platform::spawn(fetch);
    if (!child) return std::unexpected(child.error());
    const platform::ExitStatus fetched = child->wait_or_kill(kArchiveLimit);
    if (!platform::succeeded(fetched)) {
        // curl may have written part of the file before it failed or was killed at the limit.
        discard_archive();
        switch (foundation::curl_failure(fetched)) {
            case foundation::DownloadFailure::Unreachable:
                return std::unexpected(
                    std::string("Couldn't reach the card engine download. Check the internet connection and try again."));
            case foundation::DownloadFailure::NotFound:
                return std::unexpected(std::string("The card engine download wasn't found on its server."));
            case foundation::DownloadFailure::Other: break;
        }
        return std::unexpected(
            std::string("The card engine download failed. Check the internet connection and try again."));
    }

    const bool unpacked = foundation::unpack_archive(archive, engine_dir, true);
    // Done before the result is looked at, so the archive goes away after a failed unpacking too.
    discard_archive();
    if (!unpacked) return std::unexpected(std::string("Couldn't unpack the card engine."));

    // Searched for by name, because the program may sit in a subfolder of the archive.
    std::optional<fs::path> shell = foundation::find_file_in_tree(engine_dir, kShellProgram);
    if (!shell) return std::unexpected(std::string("The download didn't contain the card engine."));

    std::error_code ignored;
    // Sets exactly rwxr-xr-x, whatever modes unpacking left. A failure here is ignored and the
    // call still succeeds.
    fs::permissions(*shell, fs::perms(0755), fs::perm_options::replace, ignored);
    reset_card_engine_state();
    // A browser already running was started before this download. Shutting it down empties the
    // slot, and the next render or measurement that needs a browser starts a new one.
    close_card_engine();
    return current_label();
}

}  // namespace ovrane::web
