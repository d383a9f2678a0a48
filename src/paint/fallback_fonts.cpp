#include "paint/fallback_fonts.hpp"

#include <array>
#include <fstream>

namespace ovrane::paint {

namespace {

struct Candidate {
    const char* path;
    int face_index;
};

// Noto Sans CJK's collection holds one face per region; the Simplified
// Chinese one is taken for all of them (they cover the same characters and
// differ only in some ideographs' details).
constexpr std::array<Candidate, 2> CANDIDATES = {{
    {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2},
    {"/usr/share/fonts/truetype/noto/NotoSansCJK-Regular.ttc", 2},
}};

std::vector<FallbackFont> read_fallback_fonts() {
    std::vector<FallbackFont> found;
    for (const Candidate& c : CANDIDATES) {
        std::ifstream in(c.path, std::ios::binary | std::ios::ate);
        if (!in) continue;
        const std::streamoff size = in.tellg();
        if (size < 12) continue;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        in.seekg(0);
        if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) continue;
        found.push_back({std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), c.face_index});
        break;  // the second place only holds the same font where a system keeps it there
    }
    return found;
}

}  // namespace

const std::vector<FallbackFont>& fallback_fonts() {
    static const std::vector<FallbackFont> fonts = read_fallback_fonts();
    return fonts;
}

}  // namespace ovrane::paint
