#include "thorvg/engine_fonts.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <span>

#include <dlfcn.h>

#include "foundation/unicode.hpp"
#include "paint/embedded_fonts.hpp"
#include "paint/fallback_fonts.hpp"
#include "thorvg/capi.hpp"

namespace ovrane::thorvg {

namespace {

// A picture naming more families than this gets fonts for the first ones;
// the engine draws the rest with one of those.
constexpr std::size_t kMaxFamilies = 8;

std::string trimmed(std::string_view text) { return std::string(foundation::trim_ascii_blank(text)); }

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The names of one font-family value, its text starting at `at`: an
// attribute's quoted value, or a style property up to its end.
void read_family_list(std::string_view text, std::size_t at, bool attribute, std::vector<std::string>& out) {
    std::string name;
    auto finish = [&] {
        std::string family = trimmed(name);
        name.clear();
        // A quoted name inside an attribute, its quotes written as entities.
        for (const std::string_view quote : {"&quot;", "&apos;", "&#39;", "&#34;"})
            if (family.size() >= 2 * quote.size() && family.starts_with(quote) && family.ends_with(quote))
                family = trimmed(std::string_view(family).substr(quote.size(), family.size() - 2 * quote.size()));
        if (!family.empty() && family.size() <= 100 && std::ranges::find(out, family) == out.end())
            out.push_back(std::move(family));
    };
    char closing = '\0';
    if (attribute) {
        if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return;
        closing = text[at++];
    }
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == closing || (!attribute && (c == ';' || c == '}' || c == '<' || c == '>' || c == '\n'))) break;
        if (c == ',') {
            finish();
            continue;
        }
        if (c == '&' && trimmed(name).empty()) {
            // A quote written as an entity, inside an attribute.
            for (const std::string_view quote : {"&quot;", "&apos;", "&#39;", "&#34;"}) {
                if (!text.substr(at).starts_with(quote)) continue;
                const std::size_t end = text.find(quote, at + quote.size());
                if (end == std::string_view::npos || end - at > 100) return finish();
                name = std::string(text.substr(at + quote.size(), end - at - quote.size()));
                at = end + quote.size() - 1;
                break;
            }
            if (!name.empty()) continue;
        }
        if ((c == '\'' || c == '"') && trimmed(name).empty()) {
            // A quoted name, within this value.
            const std::size_t end = text.find(c, at + 1);
            if (end == std::string_view::npos || end - at > 101) break;
            name = std::string(text.substr(at + 1, end - at - 1));
            at = end;
            continue;
        }
        if (c == '"') break;  // the end of the style attribute holding it
        name += c;
    }
    finish();
}

using FontBytes = std::span<const std::uint8_t>;

// What each engine (by its library handle) has been given.
struct GivenFonts {
    std::mutex mutex;
    std::map<void*, std::set<std::string>> given;
    std::map<void*, bool> takes_fonts;
};

GivenFonts& given_fonts() {
    static auto* fonts = new GivenFonts();
    return *fonts;
}

bool give(capi::FontLoadDataFn load, const std::string& name, FontBytes bytes) {
    // The bytes stay for the whole process (built in, or read once and
    // kept), so the engine needn't copy them.
    return load(name.c_str(), reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()),
                "ttf", false) == capi::Success;
}

}  // namespace

std::vector<std::string> svg_font_families(std::string_view svg) {
    std::vector<std::string> families;
    const std::string lower = lowered(svg);
    constexpr std::string_view kName = "font-family";
    for (std::size_t at = lower.find(kName); at != std::string::npos && families.size() < kMaxFamilies;
         at = lower.find(kName, at + kName.size())) {
        std::size_t next = at + kName.size();
        while (next < svg.size() && foundation::is_ascii_blank(svg[next])) ++next;
        if (next >= svg.size()) break;
        const bool attribute = svg[next] == '=';
        if (!attribute && svg[next] != ':') continue;
        ++next;
        while (next < svg.size() && foundation::is_ascii_blank(svg[next])) ++next;
        read_family_list(svg, next, attribute, families);
    }
    if (families.size() > kMaxFamilies) families.resize(kMaxFamilies);
    return families;
}

bool give_engine_fonts(const ThorvgLibrary& library, const std::vector<std::string>& families) {
    void* handle = library.handle.get();
    if (!handle) return false;
    GivenFonts& fonts = given_fonts();
    std::lock_guard lock(fonts.mutex);
    const auto load = reinterpret_cast<capi::FontLoadDataFn>(::dlsym(handle, capi::kFontLoadDataEntry));
    if (!load) return false;
    std::set<std::string>& given = fonts.given[handle];
    auto known = fonts.takes_fonts.find(handle);
    if (known == fonts.takes_fonts.end()) {
        // The built-in families, by the names pictures give them and by
        // ours; their bytes are in the program.
        const FontBytes sans = paint::dejavu_sans_font();
        const FontBytes mono = paint::dejavu_sans_mono_font();
        bool took = true;
        for (const char* name : {"DejaVu Sans", "Clean", "sans-serif"}) {
            took = give(load, name, sans) && took;
            given.insert(name);
        }
        for (const char* name : {"DejaVu Sans Mono", "Typewriter", "monospace"}) {
            took = give(load, name, mono) && took;
            given.insert(name);
        }
        known = fonts.takes_fonts.emplace(handle, took).first;
    }
    if (!known->second) return false;
    for (const std::string& family : families) {
        if (given.contains(family)) continue;
        given.insert(family);
        const auto installed = paint::installed_family_font(family);
        if (!installed || !installed->bytes || installed->face_index != 0) continue;
        (void)give(load, family, FontBytes(installed->bytes->data(), installed->bytes->size()));
    }
    return true;
}

}  // namespace ovrane::thorvg
