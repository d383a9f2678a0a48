#pragma once
// Helpers for the offscreen renderer's tests: a small real project (a drawing
// and a text on paper with the vignette), pixel access, and PNG output into
// the build folder for looking at frames by eye.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "support/png_writer.hpp"

#include "model/project.hpp"
#include "offscreen/frame_renderer.hpp"
#include "reframe/reframe.hpp"

namespace ovrane::offscreen::testing {

// The renderer as an export makes it, reframing included.
inline FrameRenderer renderer_for(const model::Project& project, std::uint32_t quality, model::VideoShape shape) {
    return new_frame_renderer(project, quality, shape);
}

inline model::Project empty_board(model::BoardTexture texture, bool vignette) {
    model::Project p = model::default_project();
    p.texture = texture;
    p.vignette = vignette;
    p.background = {250, 247, 238};
    p.zoom_out_at_end = false;
    p.camera_drift = false;
    p.punch_in = false;
    p.hand_look = model::HandLook::Classic;
    return p;
}

// A light bulb drawn on the left from 0.5 s to 2 s, then "Hello board"
// typed on the right from 2.5 s to 3.5 s, both under a fixed camera on the
// board's reference frame, so board units map to pixels by a plain scale.
inline model::Project bulb_and_text() {
    model::Project p = empty_board(model::BoardTexture::Paper, true);
    model::Element bulb;
    bulb.id = 1;
    bulb.kind = model::DrawingKind{"Light bulb"};
    bulb.pos = {-500.0f, 0.0f};
    bulb.scale = 1.5f;
    bulb.color = {30, 40, 60};
    bulb.reveal = model::Reveal::Draw;
    bulb.move_secs = 0.5f;
    bulb.draw_secs = 1.5f;
    bulb.pause_secs = 0.5f;
    bulb.camera = model::Camera{{0.0f, 0.0f}, 1.0f};
    model::Element words;
    words.id = 2;
    words.kind = model::TextKind{"Hello board", 90.0f, "Clean"};
    words.pos = {420.0f, 0.0f};
    words.color = {20, 30, 120};
    words.reveal = model::Reveal::Typewriter;
    words.move_secs = 0.0f;
    words.draw_secs = 1.0f;
    words.pause_secs = 1.0f;
    words.camera = model::Camera{{0.0f, 0.0f}, 1.0f};
    p.elements = {bulb, words};
    p.next_id = 3;
    p.end_hold_secs = 1.0f;
    return p;
}

struct Pixel {
    std::uint8_t r, g, b, a;
    bool operator==(const Pixel&) const = default;
};

inline Pixel pixel_at(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = rgba.data() + (std::size_t(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Mean of R + G + B over a square patch: a brightness to compare regions.
inline double patch_brightness(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t x0,
                               std::uint32_t y0, std::uint32_t side) {
    double sum = 0.0;
    for (std::uint32_t y = y0; y < y0 + side; ++y) {
        for (std::uint32_t x = x0; x < x0 + side; ++x) {
            const Pixel px = pixel_at(rgba, width, x, y);
            sum += px.r + px.g + px.b;
        }
    }
    return sum / double(side * side);
}

// Pixels in a box much darker than the paper (R + G + B below 400): ink.
inline int ink_in(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t x0, std::uint32_t y0,
                  std::uint32_t x1, std::uint32_t y1) {
    int n = 0;
    for (std::uint32_t y = y0; y < y1; ++y) {
        for (std::uint32_t x = x0; x < x1; ++x) {
            const Pixel px = pixel_at(rgba, width, x, y);
            if (px.r + px.g + px.b < 400) ++n;
        }
    }
    return n;
}

// Writes 8-bit RGBA; true on success.
inline bool write_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                      std::span<const std::uint8_t> rgba) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    return test_support::write_png_file(path, rgba.data(), width, height, 4).empty();
}

inline std::filesystem::path frames_dir() { return std::filesystem::path(OVRANE_BINARY_DIR) / "offscreen-frames"; }

}  // namespace ovrane::offscreen::testing
