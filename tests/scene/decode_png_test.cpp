// PNG files decoded through libpng give exactly the pixels stb_image gives,
// and every file libpng leaves alone still gets stb_image's answer.
#include <gtest/gtest.h>
#include <png.h>
#include <stb_image.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scene/decode_picture.hpp"
#include "scene/decode_png.hpp"
#include "scene/scene_support.hpp"
#include "support/test_files.hpp"

namespace ovrane::scene {
namespace {

namespace fs = std::filesystem;
using stages::RgbaPicture;
using test_support::slurp;
using test_support::spit;

constexpr std::uint32_t W = 13;  // odd, so packed rows of 1, 2 and 4 bits end mid-byte
constexpr std::uint32_t H = 9;   // with W, every one of the seven interlace passes has pixels

// One kind of PNG file.
struct Kind {
    const char* name;
    int colour;  // PNG_COLOR_TYPE_*
    int depth;
    bool interlaced = false;
    bool transparency = false;       // a tRNS chunk
    bool gamma_and_colour = false;  // gAMA and cHRM chunks, which decoding ignores
};

int channels_of(int colour) {
    switch (colour) {
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;  // grey, palette index
    }
}

// Channel c of pixel (x, y): scattered values, except that every fifth pixel
// repeats pixel (0, 0), so a tRNS colour taken from it occurs throughout.
unsigned sample(std::uint32_t x, std::uint32_t y, int c, int depth) {
    if ((x + 2 * y) % 5 == 0) x = y = 0;
    const unsigned h = (x * 73856093u) ^ (y * 19349663u) ^ (unsigned(c + 1) * 83492791u);
    return (h ^ (h >> 13)) % (1u << depth);
}

// The libpng writer, in a frame that holds no objects with destructors.
bool encode(std::FILE* file, const Kind& kind, png_bytepp rows, const png_color* palette, int palette_size,
            const png_byte* alphas, int alpha_count, const png_color_16* trans) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, W, H, kind.depth, kind.colour,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (kind.colour == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, palette_size);
    if (kind.transparency) {
        if (kind.colour == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, alphas, alpha_count, nullptr);
        } else {
            png_set_tRNS(png, info, nullptr, 0, trans);
        }
    }
    if (kind.gamma_and_colour) {
        png_set_gAMA(png, info, 0.8);
        png_set_cHRM(png, info, 0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06);
    }
    png_write_info(png, info);
    if (kind.depth < 8) png_set_packing(png);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// A W × H file of the kind: samples one byte each below 8 bits (libpng packs
// them), two bytes big-endian at 16.
bool write_kind(const fs::path& path, const Kind& kind) {
    const int channels = channels_of(kind.colour);
    const int bytes = kind.depth == 16 ? 2 : 1;
    std::vector<std::vector<png_byte>> data(H, std::vector<png_byte>(std::size_t(W) * channels * bytes));
    std::vector<png_bytep> rows;
    for (std::uint32_t y = 0; y < H; ++y) {
        for (std::uint32_t x = 0; x < W; ++x) {
            for (int c = 0; c < channels; ++c) {
                const unsigned v = sample(x, y, c, kind.depth);
                png_byte* out = &data[y][(std::size_t(x) * channels + c) * bytes];
                if (bytes == 2) {
                    out[0] = png_byte(v >> 8);
                    out[1] = png_byte(v);
                } else {
                    out[0] = png_byte(v);
                }
            }
        }
        rows.push_back(data[y].data());
    }
    const int palette_size = 1 << std::min(kind.depth, 8);
    std::vector<png_color> palette(palette_size);
    std::vector<png_byte> alphas(std::max(1, palette_size / 2));  // the rest of the palette stays opaque
    for (int i = 0; i < palette_size; ++i) palette[i] = {png_byte(i * 37), png_byte(255 - i * 11), png_byte(i * 91)};
    for (std::size_t i = 0; i < alphas.size(); ++i) alphas[i] = png_byte(i * 53 + 7);
    png_color_16 trans{};
    trans.gray = png_uint_16(sample(0, 0, 0, kind.depth));
    trans.red = png_uint_16(sample(0, 0, 0, kind.depth));
    trans.green = png_uint_16(sample(0, 0, 1, kind.depth));
    trans.blue = png_uint_16(sample(0, 0, 2, kind.depth));
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = encode(file, kind, rows.data(), palette.data(), palette_size, alphas.data(), int(alphas.size()),
                           &trans);
    return std::fclose(file) == 0 && ok;
}

std::optional<RgbaPicture> stb_decode(const fs::path& path) {
    int w = 0;
    int h = 0;
    int n = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!pixels) return std::nullopt;
    RgbaPicture picture{std::uint32_t(w), std::uint32_t(h),
                        std::vector<std::uint8_t>(pixels, pixels + std::size_t(w) * std::size_t(h) * 4)};
    stbi_image_free(pixels);
    return picture;
}

TEST(DecodePng, EveryEightBitKindGivesStbsPixels) {
    const auto dir = testing::scratch_dir("png-kinds");
    constexpr int G = PNG_COLOR_TYPE_GRAY, GA = PNG_COLOR_TYPE_GRAY_ALPHA, RGB = PNG_COLOR_TYPE_RGB,
                  RGBA = PNG_COLOR_TYPE_RGB_ALPHA, P = PNG_COLOR_TYPE_PALETTE;
    const Kind kinds[] = {
        {"gray-1", G, 1},
        {"gray-1-trns", G, 1, false, true},
        {"gray-2-trns", G, 2, false, true},
        {"gray-2-interlaced", G, 2, true},
        {"gray-4", G, 4},
        {"gray-4-trns-interlaced", G, 4, true, true},
        {"gray-8", G, 8, false, false, true},
        {"gray-8-trns-interlaced", G, 8, true, true},
        {"gray-alpha-8", GA, 8},
        {"gray-alpha-8-interlaced", GA, 8, true},
        {"rgb-8-gamma", RGB, 8, false, false, true},
        {"rgb-8-trns", RGB, 8, false, true},
        {"rgb-8-trns-interlaced", RGB, 8, true, true},
        {"rgba-8", RGBA, 8},
        {"rgba-8-interlaced-gamma", RGBA, 8, true, false, true},
        {"palette-1", P, 1},
        {"palette-2-trns", P, 2, false, true},
        {"palette-4-trns-interlaced", P, 4, true, true},
        {"palette-4", P, 4},
        {"palette-8", P, 8},
        {"palette-8-trns-gamma", P, 8, false, true, true},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const fs::path path = dir / (std::string(kind.name) + ".png");
        ASSERT_TRUE(write_kind(path, kind));
        const auto expected = stb_decode(path);
        ASSERT_TRUE(expected);
        // The file really goes through libpng, not the fallback.
        const auto fast = decode_png_with_libpng(path);
        ASSERT_TRUE(fast);
        EXPECT_EQ(*fast, *expected);
        EXPECT_EQ(decode_picture_file(path), expected);
        // Where a tRNS chunk is, it made some pixels transparent.
        if (kind.transparency) {
            bool any_clear = false;
            for (std::size_t i = 3; i < fast->rgba.size(); i += 4) any_clear = any_clear || fast->rgba[i] < 255;
            EXPECT_TRUE(any_clear);
        }
    }
}

// A PNG file's chunks, to break one on purpose.
struct Chunk {
    std::string type;
    std::string data;
    bool keep_crc = false;  // write `crc` as it stands instead of the right one
    std::uint32_t crc = 0;
};

std::vector<Chunk> chunks_of(const std::string& file) {
    std::vector<Chunk> chunks;
    const auto be32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(file[at])) << 24 | std::uint32_t(std::uint8_t(file[at + 1])) << 16 |
               std::uint32_t(std::uint8_t(file[at + 2])) << 8 | std::uint32_t(std::uint8_t(file[at + 3]));
    };
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t length = be32(at);
        chunks.push_back({file.substr(at + 4, 4), file.substr(at + 8, length), false, be32(at + 8 + length)});
        at += 12 + length;
    }
    return chunks;
}

std::string file_of(const std::vector<Chunk>& chunks) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    const auto put32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((v >> shift) & 0xff));
    };
    for (const Chunk& chunk : chunks) {
        put32(std::uint32_t(chunk.data.size()));
        const std::string body = chunk.type + chunk.data;
        out += body;
        put32(chunk.keep_crc ? chunk.crc
                             : std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    }
    return out;
}

// A keyword and its text.
const std::string text_chunk_data("a\0b", 3);

Chunk& find_chunk(std::vector<Chunk>& chunks, const std::string& type) {
    for (Chunk& chunk : chunks) {
        if (chunk.type == type) return chunk;
    }
    ADD_FAILURE() << "no " << type << " chunk";
    return chunks.front();
}

TEST(DecodePng, FilesLibpngLeavesGetStbsAnswer) {
    const auto dir = testing::scratch_dir("png-odd");
    struct Case {
        const char* name;
        Kind kind;
        std::function<void(std::string&)> spoil;  // applied to the whole file
        bool stb_decodes;                          // what stb_image makes of it
    };
    const auto rechunk = [](std::function<void(std::vector<Chunk>&)> change) {
        return [change](std::string& file) {
            auto chunks = chunks_of(file);
            change(chunks);
            file = file_of(chunks);
        };
    };
    const Kind rgba{"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8};
    const Case cases[] = {
        // stb_image's 16 to 8 bits differ from libpng's rounding.
        {"rgba-16", {"", PNG_COLOR_TYPE_RGB_ALPHA, 16}, nullptr, true},
        {"gray-16-trns-interlaced", {"", PNG_COLOR_TYPE_GRAY, 16, true, true}, nullptr, true},
        {"truncated", rgba, [](std::string& file) { file.resize(file.size() / 2); }, false},
        // stb_image reads no CRCs; libpng refuses the chunk.
        {"bad-crc", rgba, rechunk([](auto& chunks) {
             Chunk& idat = find_chunk(chunks, "IDAT");
             idat.keep_crc = true;
             idat.crc ^= 1;
         }),
         true},
        // stb_image skips the zlib checksum; libpng complains.
        {"bad-adler", rgba, rechunk([](auto& chunks) { find_chunk(chunks, "IDAT").data.back() ^= 1; }), true},
        // A grey tRNS sample beyond 2 bits: libpng warns, stb_image truncates it to a byte.
        {"trns-out-of-range", {"", PNG_COLOR_TYPE_GRAY, 2, false, true},
         rechunk([](auto& chunks) { find_chunk(chunks, "tRNS").data = std::string("\x00\x07", 2); }), true},
        // Image data broken by another chunk: stb_image joins it up, libpng complains.
        {"split-image-data", rgba, rechunk([](auto& chunks) {
             auto idat = chunks.begin() + 1;
             while (idat->type != "IDAT") ++idat;
             const std::string data = idat->data;
             idat->data = data.substr(0, data.size() / 2);
             chunks.insert(idat + 1, {Chunk{"tEXt", text_chunk_data}, Chunk{"IDAT", data.substr(data.size() / 2)}});
         }),
         true},
        // A critical chunk neither knows, after the image.
        {"unknown-critical", rgba,
         rechunk([](auto& chunks) { chunks.insert(chunks.end() - 1, Chunk{"ZZZZ", "x"}); }), false},
        // stb_image needs IHDR first.
        {"text-before-ihdr", rgba,
         rechunk([](auto& chunks) { chunks.insert(chunks.begin(), Chunk{"tEXt", text_chunk_data}); }), false},
        {"not-a-png", rgba, [](std::string& file) { file = "GIF89a and then some"; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / (std::string(c.name) + ".png");
        ASSERT_TRUE(write_kind(path, c.kind));
        if (c.spoil) {
            std::string file = slurp(path);
            c.spoil(file);
            spit(path, file);
        }
        EXPECT_FALSE(decode_png_with_libpng(path));
        const auto expected = stb_decode(path);
        EXPECT_EQ(bool(expected), c.stb_decodes);
        EXPECT_EQ(decode_picture_file(path), expected);
    }

    // A palette index past the palette: stb_image's colour for it is not
    // defined, but libpng must not be the one to answer.
    const fs::path short_palette = dir / "short-palette.png";
    ASSERT_TRUE(write_kind(short_palette, {"", PNG_COLOR_TYPE_PALETTE, 8}));
    std::string file = slurp(short_palette);
    rechunk([](auto& chunks) { find_chunk(chunks, "PLTE").data.resize(16 * 3); })(file);
    spit(short_palette, file);
    EXPECT_FALSE(decode_png_with_libpng(short_palette));
}

}  // namespace
}  // namespace ovrane::scene
