#pragma once
// Small real projects for export tests: a few drawings and a text, a still
// board, and a fast camera pan.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>
#include <string>

#include "model/project.hpp"

namespace ovrane::export_testing {

// The vector engine that the build makes beside the program, so the gallery
// hand paints without installing anything; the one $OVRANE_TEST_VECTOR_ENGINE
// names when the tests run again on real ThorVG.
inline void use_built_vector_engine() {
    const char* chosen = std::getenv("OVRANE_TEST_VECTOR_ENGINE");
    const std::filesystem::path own = chosen && *chosen
                                          ? std::filesystem::path(chosen)
                                          : std::filesystem::path(OVRANE_BINARY_DIR) / "libovrane-vector.so";
    if (std::filesystem::exists(own)) ::setenv("STROV_THORVG", own.c_str(), 1);
}

inline model::Element board_item(std::uint64_t id, model::Kind kind, model::Pair pos, model::Reveal reveal,
                                 float move, float draw, float pause) {
    model::Element e;
    e.id = id;
    e.kind = std::move(kind);
    e.pos = pos;
    e.color = {30, 40, 70};
    e.reveal = reveal;
    e.move_secs = move;
    e.draw_secs = draw;
    e.pause_secs = pause;
    return e;
}

// About 2.5 seconds: a light bulb drawn, a star popping in, a text typed, a
// rocket sliding in, then a short hold; one shared camera, the hand on.
inline model::Project short_fixture() {
    model::Project p = model::default_project();
    p.background = {250, 248, 240};
    p.zoom_out_at_end = false;
    p.end_hold_secs = 0.3f;
    p.hand_look = model::HandLook::Classic;
    const model::Camera camera{{0.0f, 0.0f}, 1.0f};
    p.elements = {
        board_item(1, model::DrawingKind{"Light bulb"}, {-520.0f, -120.0f}, model::Reveal::Draw, 0.0f, 0.7f, 0.1f),
        board_item(2, model::DrawingKind{"Star"}, {-120.0f, 200.0f}, model::Reveal::Pop, 0.0f, 0.3f, 0.1f),
        board_item(3, model::TextKind{"Ideas take shape", 80.0f, "Clean"}, {300.0f, -200.0f},
                   model::Reveal::Typewriter, 0.0f, 0.5f, 0.1f),
        board_item(4, model::DrawingKind{"Rocket"}, {480.0f, 180.0f}, model::Reveal::FromRight, 0.0f, 0.3f, 0.1f),
    };
    for (auto& e : p.elements) e.camera = camera;
    p.next_id = 5;
    return p;
}

// Nothing on the board but an end hold.
// An SVG flag (green left half, blue right half, 300 x 200) written to
// `path`, and a project that shows it alone on the board from the start:
// what a still or an export of a vector item must show.
inline model::Project vector_flag_project(const std::filesystem::path& path) {
    std::ofstream(path) << "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='200'>"
                           "<rect width='150' height='200' fill='#10a050'/>"
                           "<rect x='150' width='150' height='200' fill='#2050d0'/></svg>";
    model::Project p = model::default_project();
    p.end_hold_secs = 0.5f;
    p.zoom_out_at_end = false;
    p.hand_look = model::HandLook::Classic;
    model::Element flag = board_item(1, model::VectorKind{path.string(), 300, 200, 0, 0}, {0.0f, 0.0f},
                                     model::Reveal::Instant, 0.0f, 0.1f, 0.1f);
    flag.scale = 3.0f;
    p.elements = {flag};
    return p;
}

// How many RGBA pixels are plainly green, and how many plainly blue.
inline std::pair<std::size_t, std::size_t> green_and_blue(const std::vector<std::uint8_t>& rgba) {
    std::size_t green = 0;
    std::size_t blue = 0;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
        green += g > r + 60 && g > b + 30;
        blue += b > r + 60 && b > g + 60;
    }
    return {green, blue};
}

inline model::Project end_hold_only(float secs) {
    model::Project p = model::default_project();
    p.end_hold_secs = secs;
    p.hand_look = model::HandLook::Classic;
    return p;
}

// A drawing at each end of a wide board, each with its own camera, and a
// quick smooth camera move from one to the other past things drawn along the
// way: the middle of the move is a fast pan.
inline model::Project fast_pan() {
    model::Project p = model::default_project();
    p.zoom_out_at_end = false;
    p.end_hold_secs = 0.2f;
    p.camera_drift = false;
    p.punch_in = false;
    p.hand_look = model::HandLook::Classic;
    p.camera_style = model::CameraStyle::Smooth;
    auto left = board_item(1, model::DrawingKind{"Gear"}, {-1600.0f, 0.0f}, model::Reveal::Instant, 0.0f, 0.1f, 0.3f);
    left.camera = model::Camera{{-1600.0f, 0.0f}, 1.0f};
    left.scale = 2.0f;
    auto right = board_item(2, model::DrawingKind{"Rocket"}, {1600.0f, 0.0f}, model::Reveal::Instant, 0.6f, 0.1f, 0.3f);
    right.camera = model::Camera{{1600.0f, 0.0f}, 1.0f};
    right.scale = 2.0f;
    p.elements = {left};
    // Things along the way, drawn while the camera is still on the left, so
    // the pan sweeps past them.
    const char* names[] = {"Star", "Cloud", "Light bulb", "Clock"};
    for (int i = 0; i < 4; ++i) {
        auto item = board_item(std::uint64_t(3 + i), model::DrawingKind{names[i]}, {-900.0f + 600.0f * float(i), 60.0f},
                               model::Reveal::Instant, 0.0f, 0.02f, 0.0f);
        item.camera = left.camera;
        item.scale = 1.6f;
        p.elements.push_back(item);
    }
    auto words = board_item(7, model::TextKind{"pass by", 140.0f, "Clean"}, {0.0f, -260.0f}, model::Reveal::Instant,
                            0.0f, 0.02f, 0.0f);
    words.camera = left.camera;
    p.elements.push_back(words);
    p.elements.push_back(right);
    p.next_id = 8;
    return p;
}

// A star and one card whose height and frames are still to be measured.
inline model::Project card_project(model::Card card) {
    model::Project p = model::default_project();
    model::Element drawing;
    drawing.id = 1;
    drawing.kind = model::DrawingKind{"Star"};
    model::Element card_item;
    card_item.id = 2;
    card_item.color = {30, 30, 60};
    model::WebKind web;
    web.card = std::move(card);
    web.w = 600.0f;
    web.h = 1.0f;
    card_item.kind = web;
    p.elements = {drawing, card_item};
    return p;
}

}  // namespace ovrane::export_testing
