// The drawing hand's arm leaves the frame wherever the pen tip is: in the
// wide, tall and square frame, in every hand look, right and left handed,
// with and without sleeve and shadow, the painted arm runs on to the frame's
// edge it heads to, so no cut end of the forearm (or of its shadow) shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "model/project.hpp"
#include "render/hand.hpp"
#include "render/hand_gallery.hpp"
#include "render/hand_support.hpp"
#include "scene/scene_textures.hpp"
#include "thorvg/engine.hpp"

namespace ovrane::render {
namespace {

using hand_testing::Canvas;
using hand_testing::Image;
using paint::Color32;
using paint::Pos2;

constexpr Color32 BOARD = Color32::from_rgb(250, 248, 242);

bool is_ink(Color32 c) {
    return std::abs(c.r - BOARD.r) > 6 || std::abs(c.g - BOARD.g) > 6 || std::abs(c.b - BOARD.b) > 6;
}

struct Frame {
    const char* name;
    std::uint32_t w;
    std::uint32_t h;
};

// The three video frames at a quarter of their size.
constexpr Frame FRAMES[] = {{"wide", 480, 270}, {"tall", 270, 480}, {"square", 270, 270}};

struct Look {
    const char* name;
    model::HandLook look;
    std::string asset;
    model::Sleeve sleeve;
};

std::vector<Look> looks() {
    return {{"classic", model::HandLook::Classic, "", model::Sleeve::BlueShirt},
            {"classic bare arm", model::HandLook::Classic, "", model::Sleeve::BareArm},
            {"cartoon", model::HandLook::Cartoon, "", model::Sleeve::Hoodie},
            {"realistic", model::HandLook::Realistic, "", model::Sleeve::Suit},
            {"realistic bare arm", model::HandLook::Realistic, "", model::Sleeve::BareArm},
            {"real hand photo", model::HandLook::Asset, "photo-marker", model::Sleeve::BlueShirt},
            {"3D light picture", model::HandLook::Asset, "soft3d-light", model::Sleeve::BlueShirt},
            {"cartoon picture", model::HandLook::Asset, "twemoji", model::Sleeve::WhiteShirt}};
}

// Pen tips across the frame, as fractions of its size: the top, the middle
// and near the lower edge, at both sides and between, and the corners.
constexpr float TIPS[][2] = {{0.03f, 0.03f}, {0.5f, 0.04f}, {0.97f, 0.03f}, {0.06f, 0.5f}, {0.5f, 0.5f},
                             {0.94f, 0.5f},  {0.04f, 0.9f}, {0.5f, 0.95f}, {0.96f, 0.97f}};

// Ink pixels on the frame's outermost row or column on the sides the arm
// heads to: its lower edge and its right edge (left for a left hand), and
// the upper edge that the pictures' hands, which write upwards, leave by.
int ink_on_far_edges(const Image& image, bool left_handed) {
    int count = 0;
    for (std::uint32_t x = 0; x < image.width; ++x)
        count += is_ink(image.at(int(x), int(image.height) - 1)) + is_ink(image.at(int(x), 0));
    const int side = left_handed ? 0 : int(image.width) - 1;
    for (std::uint32_t y = 0; y < image.height; ++y) count += is_ink(image.at(side, int(y)));
    return count;
}


TEST(HandArm, ReachesTheFrameEdgeItHeadsToWhereverTheTipIs) {
    ASSERT_TRUE(hand_testing::load_engine());
    Canvas canvas;
    scene::SceneTextures textures;
    std::vector<std::string> failures;
    for (const Frame& frame : FRAMES) {
        // The board's hand size, as the scene painting gives it.
        const float scale = float(std::min(frame.w, frame.h)) / 1080.0f * 1.15f;
        for (const Look& look : looks()) {
            for (const bool left : {false, true}) {
                for (const bool shadow : {true, false}) {
                    model::Project project;
                    project.hand_look = look.look;
                    project.hand_asset = look.asset;
                    project.sleeve = look.sleeve;
                    project.left_handed = left;
                    project.hand_shadow = shadow;
                    for (const auto& tip : TIPS) {
                        const Pos2 at{(left ? 1.0f - tip[0] : tip[0]) * float(frame.w), tip[1] * float(frame.h)};
                        const Image image = canvas.render(
                            [&](paint::Painter& p) { paint_hand(textures, *canvas.ctx, p, project, at, scale, 1.3f); },
                            frame.w, frame.h, BOARD);
                        if (ink_on_far_edges(image, left) >= 3) continue;
                        failures.push_back(std::string(frame.name) + ", " + look.name + (left ? ", left" : ", right") +
                                           (shadow ? ", shadow" : "") + ": tip at (" + std::to_string(int(at.x)) +
                                           ", " + std::to_string(int(at.y)) + ")");
                        const std::filesystem::path dir = std::filesystem::path(OVRANE_BINARY_DIR) / "hand-arm-findings";
                        std::filesystem::create_directories(dir);
                        (void)hand_testing::write_png(dir / (std::to_string(failures.size()) + ".png"), image);
                    }
                }
            }
        }
    }
    EXPECT_FALSE(textures.thorvg_wanted);
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

// The run-on of a picture's forearm continues the arm the picture shows: the
// real hand photo drawn with its lower edge well inside the frame has the
// arm's skin just below that edge, where the arm is about to leave it.
TEST(HandArm, ThePhotoHandsArmRunsOnFromItsLowerEdgeAlongTheArm) {
    const HandAsset& photo = HAND_GALLERY[0];
    const auto arm = picture_arm(photo);
    ASSERT_TRUE(arm.has_value());
    EXPECT_GT(arm->slope, 0.2f);  // down to the right, as the picture shows
    EXPECT_LT(arm->left, arm->right);
    EXPECT_FALSE(picture_arm(HAND_GALLERY[1]).has_value());

    Canvas canvas;
    scene::SceneTextures textures;
    model::Project project;
    project.hand_look = model::HandLook::Asset;
    project.hand_shadow = false;
    const float scale = 0.2f;
    const Pos2 tip{40, 20};
    const Image image = canvas.render(
        [&](paint::Painter& p) { paint_hand(textures, *canvas.ctx, p, project, tip, scale, 0.0f); }, 400, 700, BOARD);
    const float height = 330.0f * photo.scale * scale;
    const float width = height * 684.0f / 988.0f;
    const float left = tip.x - width * photo.tip_x;
    const float bottom = tip.y - height * photo.tip_y + height;
    // Just above and below the picture's lower edge the arm has the same skin.
    const float below = 30.0f;
    const Pos2 above_edge{left + width * (arm->left + arm->right) / 2.0f, bottom - 2.0f};
    const Pos2 under_edge{above_edge.x + arm->slope * width / height * (below + 2.0f), bottom + below};
    const Color32 a = image.at(above_edge);
    const Color32 b = image.at(under_edge);
    EXPECT_TRUE(is_ink(a));
    EXPECT_TRUE(is_ink(b));
    EXPECT_LE(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), 24);
    // Beside the run-on, off the arm, the board shows.
    EXPECT_FALSE(is_ink(image.at(Pos2{under_edge.x - 0.5f * width, under_edge.y})));
    EXPECT_TRUE(is_ink(image.at(Pos2{under_edge.x + arm->slope * width / height * 300.0f, under_edge.y + 300.0f})));
}

}  // namespace
}  // namespace ovrane::render
