#include "paint/fallback_fonts.hpp"

#include <fstream>
#include <map>
#include <mutex>
#include <unordered_map>

#include <fontconfig/fontconfig.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "paint/fonts.hpp"

namespace ovrane::paint {

namespace {

// Loads fontconfig's process-wide configuration. Loading it leaves a few
// blocks that the library itself no longer points to (Debian 12's fontconfig
// 2.14 with its 70-no-bitmaps.conf: 288 bytes, a bare FcInit() shows them),
// which the sanitizer build's leak check would lay at the door of whatever
// first needed a fallback font. They are the library's, made once per
// process; its stacks end inside the library, where they can't be told from
// a pattern of ours left undestroyed, so no suppression by name could take
// them alone. The check leaves out only what this one call allocates; every
// later call into fontconfig stays checked.
bool load_fontconfig() {
#if defined(__SANITIZE_ADDRESS__)
    const __lsan::ScopedDisabler the_librarys_own;
#endif
    return FcInit() == FcTrue;
}

struct Found {
    std::string file;
    int index = 0;
};

// The scalable font fontconfig picks for the pattern (which it takes over),
// when it has the character asked for: the best match may still lack it
// (nothing installed has it).
std::optional<Found> best_match(FcPattern* pattern, std::optional<char32_t> c) {
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (font == nullptr) return std::nullopt;
    std::optional<Found> found;
    FcCharSet* has = nullptr;
    FcChar8* file = nullptr;
    FcBool scalable = FcFalse;
    int index = 0;
    const bool has_char = !c || (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) == FcResultMatch &&
                                 FcCharSetHasChar(has, FcChar32(*c)));
    if (has_char && FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable) {
        if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        found = Found{reinterpret_cast<const char*>(file), index & 0xFFFF};
    }
    FcPatternDestroy(font);
    return found;
}

// fontconfig's choice for one character: a sans-serif design that has it.
// Chinese, Japanese and Korean all ask for the Simplified Chinese face, so
// that a line mixing kana, hangul and ideographs keeps one design.
std::optional<Found> match(char32_t c) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return std::nullopt;
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, FcChar32(c));
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcCharSetDestroy(wanted);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    if (is_east_asian(c)) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    return best_match(pattern, c);
}

// fontconfig's choice for a family name.
std::optional<Found> match_family(const std::string& family) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return std::nullopt;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    return best_match(pattern, std::nullopt);
}

std::shared_ptr<const std::vector<std::uint8_t>> read_font_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return nullptr;
    const std::streamoff size = in.tellg();
    if (size < 12) return nullptr;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return nullptr;
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

struct Cache {
    std::mutex mutex;
    bool started = false;
    std::unordered_map<char32_t, std::optional<FallbackFont>> chars;
    std::map<std::string, std::optional<FallbackFont>> families;
    // Files already read, by key; a file that could not be read is kept empty.
    std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>> files;
};

Cache& cache() {
    static Cache c;
    return c;
}

}  // namespace

namespace {

// The font fontconfig found, its file read once for every character and
// family that leads to it; the cache's lock is held.
std::optional<FallbackFont> font_of(Cache& k, std::optional<Found> found) {
    if (!found) return std::nullopt;
    std::string key = found->file + "#" + std::to_string(found->index);
    auto file = k.files.find(key);
    if (file == k.files.end()) file = k.files.emplace(key, read_font_file(found->file)).first;
    if (!file->second) return std::nullopt;
    return FallbackFont{file->second, found->index, std::move(key)};
}

}  // namespace

std::optional<FallbackFont> fallback_font_for(char32_t c) {
    Cache& k = cache();
    std::lock_guard lock(k.mutex);
    if (auto it = k.chars.find(c); it != k.chars.end()) return it->second;
    if (!k.started) k.started = load_fontconfig();
    std::optional<FallbackFont> font = k.started ? font_of(k, match(c)) : std::nullopt;
    k.chars.emplace(c, font);
    return font;
}

std::optional<FallbackFont> installed_family_font(const std::string& family) {
    Cache& k = cache();
    std::lock_guard lock(k.mutex);
    if (auto it = k.families.find(family); it != k.families.end()) return it->second;
    if (!k.started) k.started = load_fontconfig();
    std::optional<FallbackFont> font = k.started ? font_of(k, match_family(family)) : std::nullopt;
    k.families.emplace(family, font);
    return font;
}

}  // namespace ovrane::paint
