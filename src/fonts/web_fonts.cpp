#include "fonts/web_fonts.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fonts/font_files.hpp"
#include "fonts/sfnt.hpp"
#include "foundation/download.hpp"
#include "foundation/io_error.hpp"
#include "foundation/unicode.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "platform/temporaries.hpp"

namespace ovrane::fonts {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// curl ends itself after its --max-time; these only stop a curl that hangs
// beyond that.
constexpr auto kCatalogueLimit = 55s;
constexpr auto kCssLimit = 45s;
constexpr auto kFileLimit = 75s;

// The family as the stylesheet query wants it: trimmed, spaces as "+", and
// every byte outside the unreserved characters percent-encoded, so that no
// name can add query parameters, a fragment or curl's globbing brackets.
std::string font_query_text(std::string_view family) {
    std::string query;
    for (unsigned char c : foundation::trim_white_space(family)) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~')
            query += char(c);
        else if (c == ' ')
            query += '+';
        else
            query += fmt::format("%{:02X}", c);
    }
    return query;
}

std::string category_name(const nlohmann::json& entry) {
    auto it = entry.find("category");
    if (it == entry.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return "Other";
    std::string lower = it->get<std::string>();
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    if (lower == "serif") return "Serif";
    if (lower == "display") return "Display";
    if (lower == "monospace") return "Monospace";
    if (lower == "sans-serif" || lower == "sans serif") return "Sans serif";
    if (lower == "handwriting") return "Handwriting";
    return lower;
}

// The service puts ")]}'" before its JSON so that it cannot be run as a script.
std::vector<WebFont> parse_catalogue_text(std::string_view text) {
    constexpr std::string_view guard = ")]}'";
    while (text.starts_with(guard)) text.remove_prefix(guard.size());
    text = foundation::trim_white_space(text);
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return {};
    auto list = doc.find("familyMetadataList");
    if (list == doc.end() || !list->is_array()) return {};
    std::vector<WebFont> fonts;
    std::size_t pos = 0;
    while (auto font = parse_font_catalogue(*list, pos)) fonts.push_back(std::move(*font));
    return fonts;
}

std::string unreachable_message(std::string_view family) {
    return foundation::unreachable_text(fmt::format("Google Fonts for \"{}\"", family));
}

bool unreachable(const platform::ExitStatus& status) {
    return foundation::curl_failure(status) == foundation::DownloadFailure::Unreachable;
}


}  // namespace

std::optional<WebFont> parse_font_catalogue(const nlohmann::json& families, std::size_t& pos) {
    if (!families.is_array()) return std::nullopt;
    while (pos < families.size()) {
        const nlohmann::json& entry = families[pos++];
        if (!entry.is_object()) continue;
        auto family = entry.find("family");
        if (family == entry.end() || !family->is_string()) continue;
        return WebFont{family->get<std::string>(), category_name(entry)};
    }
    return std::nullopt;
}

std::vector<WebFont> load_google_font_catalogue() {
    fs::path cache = fonts_dir() / kFontCatalogueFile;
    std::string text;
    auto cached = platform::read_file(cache);
    if (cached && foundation::is_valid_utf8(*cached)) {
        text = std::move(*cached);
    } else {
        platform::Command curl{.program = "curl", .args = foundation::curl_args({"--max-time", "40", std::string(kFontCatalogueUrl)})};
        auto out = platform::run(curl, {.timeout = kCatalogueLimit});
        if (!out || !out->success()) return {};
        text = foundation::utf8_lossy(out->out);
        // Without a cache the catalogue is simply fetched again next time.
        (void)platform::write_file_atomic(cache, text);
    }
    return parse_catalogue_text(text);
}

std::expected<fs::path, std::string> google_font_download(std::string_view family) {
    return google_font_download_from(family, kFontCssUrl);
}

std::expected<fs::path, std::string> google_font_download_from(std::string_view family, std::string_view css_address) {
    fs::path target = font_file_path(family);
    std::error_code ec;
    if (fs::exists(target, ec)) return target;

    std::string css_url = fmt::format("{}?family={}", css_address, font_query_text(family));
    platform::Command css{.program = "curl", .args = foundation::curl_args({"--max-time", "30", "-A", "curl/8", css_url})};
    auto answer = platform::run(css, {.timeout = kCssLimit});
    if (!answer) return std::unexpected("curl isn't available: " + answer.error());
    if (unreachable(answer->status)) {
        foundation::remember_reach(css_address, foundation::Reach::Unreachable);
        return std::unexpected(unreachable_message(family));
    }
    foundation::remember_reach(css_address, foundation::Reach::Reachable);
    if (!answer->success()) return std::unexpected(fmt::format("Google Fonts has no font called \"{}\".", family));

    std::string text = foundation::utf8_lossy(answer->out);
    std::size_t open = text.find("url(");
    if (open == std::string::npos) return std::unexpected(std::string("No download link in Google's answer."));
    std::size_t start = open + 4;
    std::size_t close = text.find(')', start);
    if (close == std::string::npos) return std::unexpected(std::string("Bad download link."));
    std::string_view link = std::string_view(text).substr(start, close - start);
    auto is_quote = [](char c) { return c == '\'' || c == '"'; };
    while (!link.empty() && is_quote(link.front())) link.remove_prefix(1);
    while (!link.empty() && is_quote(link.back())) link.remove_suffix(1);

    // Each download has a part file of its own, so two downloads of one
    // family never write into the same file; the last rename wins whole. Its
    // name doesn't end as a font's, so nothing takes it for a family while it
    // grows, and a download killed half-way leaves what the next one sweeps.
    platform::remove_stale_temporaries(target.parent_path());
    fs::path part = platform::replacing_temporary(target);
    platform::Command fetch{.program = "curl",
                            .args = foundation::curl_args({"--max-time", "60", "-o", part.native(), "--", std::string(link)}),
                            .std_in = platform::StdioNull{},
                            .std_out = platform::StdioNull{},
                            .std_err = platform::StdioNull{}};
    auto child = platform::spawn(fetch);
    if (!child) return std::unexpected(child.error());
    platform::ExitStatus status = child->wait_or_kill(kFileLimit);
    auto discard_part = [&] {
        std::error_code ignored;
        fs::remove(part, ignored);
    };
    if (!platform::succeeded(status)) {
        discard_part();
        if (unreachable(status)) return std::unexpected(unreachable_message(family));
        return std::unexpected(std::string("The font download failed."));
    }
    // A web font container or an error page would take the family's place for
    // good (a present file is never fetched again) while nothing can paint it.
    auto bytes = read_font_file(part);
    if (!bytes || !is_sfnt_font(*bytes)) {
        discard_part();
        return std::unexpected(std::string("The font download failed."));
    }
    fs::rename(part, target, ec);
    if (ec) {
        discard_part();
        return std::unexpected(foundation::path_error_text(target, ec));
    }
    return target;
}

void fetch_project_fonts(std::span<const std::string> families) {
    std::vector<std::string> missing;
    std::size_t pos = 0;
    while (auto family = next_missing_font(families, pos)) missing.push_back(std::move(*family));
    if (missing.empty()) return;
    std::vector<InstalledFont> installed = scan_system_fonts();
    for (const std::string& family : missing) {
        bool is_installed = std::any_of(installed.begin(), installed.end(),
                                        [&](const InstalledFont& font) { return font.name == family; });
        if (is_installed) continue;
        // Without a network every further family would only fail the same way.
        if (!google_font_download(family) &&
            foundation::remembered_reach(kFontCssUrl) == foundation::Reach::Unreachable)
            break;
    }
}

}  // namespace ovrane::fonts
