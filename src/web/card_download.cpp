#include "web/card_download.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "foundation/archive.hpp"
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

constexpr std::string_view kShellProgram = "chrome-headless-shell";
constexpr std::string_view kArchiveName = "download.zip";
// curl ends itself after its --max-time; these only stop a curl that hangs
// beyond that.
constexpr auto kListLimit = 45s;
constexpr auto kArchiveLimit = 1860s;

std::string current_label() { return card_engine_label().value_or(""); }

// The address of the stable headless shell for this computer in the version
// list. Only an https address counts: what it names is run as a program.
std::optional<std::string> headless_shell_url(const json& list) {
    const json* at = &list;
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
        if (url == entry.end() || !url->is_string()) return std::nullopt;
        std::string text = url->get<std::string>();
        if (!text.starts_with("https://")) return std::nullopt;
        return text;
    }
    return std::nullopt;
}

}  // namespace

std::expected<std::string, std::string> download_card_engine() {
    const fs::path engine_dir = card_engine_dir();
    if (foundation::find_file_in_tree(engine_dir, kShellProgram)) {
        reset_card_engine_state();
        return current_label();
    }

    platform::Command list_fetch;
    list_fetch.program = "curl";
    list_fetch.args = {"-sfL", "--proto", "=https", "--max-time", "30", std::string(kCardEngineVersionList)};
    auto listed = platform::run(list_fetch, {.timeout = kListLimit});
    if (!listed) return std::unexpected("curl isn't available: " + listed.error());

    const json list = json::parse(listed->out, nullptr, false);
    if (list.is_discarded())
        return std::unexpected(std::string("Couldn't reach the card engine download. Check the internet connection."));
    std::optional<std::string> url = headless_shell_url(list);
    if (!url) return std::unexpected(std::string("No card engine download for this computer."));

    std::error_code made;
    fs::create_directories(engine_dir, made);
    if (made) return std::unexpected(foundation::path_error_text(engine_dir, made));

    const fs::path archive = engine_dir / kArchiveName;
    auto discard_archive = [&archive] {
        std::error_code ignored;
        fs::remove(archive, ignored);
    };
    platform::Command fetch;
    fetch.program = "curl";
    fetch.args = {"-sfL", "--proto", "=https", "--max-time", "1800", "-o", archive.string(), *url};
    fetch.std_in = platform::StdioNull{};
    fetch.std_out = platform::StdioNull{};
    fetch.std_err = platform::StdioNull{};
    auto child = platform::spawn(fetch);
    if (!child) return std::unexpected(child.error());
    if (!platform::succeeded(child->wait_or_kill(kArchiveLimit))) {
        discard_archive();
        return std::unexpected(
            std::string("The card engine download failed. Check the internet connection and try again."));
    }

    const bool unpacked = foundation::unpack_archive(archive, engine_dir, true);
    discard_archive();
    if (!unpacked) return std::unexpected(std::string("Couldn't unpack the card engine."));

    std::optional<fs::path> shell = foundation::find_file_in_tree(engine_dir, kShellProgram);
    if (!shell) return std::unexpected(std::string("The download didn't contain the card engine."));

    std::error_code ignored;
    fs::permissions(*shell, fs::perms(0755), fs::perm_options::replace, ignored);
    reset_card_engine_state();
    close_card_engine();
    return current_label();
}

}  // namespace ovrane::web
