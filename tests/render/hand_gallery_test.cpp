// The hand gallery: its table and artwork, the SVG files written for the
// vector engine, the PNG hand's texture, and the placement of a hand picture
// with its sleeve, cuff and shadow.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/data_dir.hpp"
#include "render/hand.hpp"
#include "render/hand_gallery.hpp"
#include "scene/scene_textures.hpp"
#include "render/hand_support.hpp"

namespace ovrane::render {
namespace {

namespace fs = std::filesystem;
using paint::Color32;
using paint::Pos2;

// Reads in binary mode so that PNG bytes and line ends arrive unchanged. A file that cannot be
// opened gives an empty string, which the comparisons with the artwork then report as a
// difference.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Identifies the file behind a path, so a test can tell a file that was replaced from one left
// alone even when the content is the same. Answers 0 when the path cannot be read, so callers must
// rule out 0 before comparing two results.
ino_t inode_of(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(HandGallery, HoldsTheTenHandsInOrderWithTheirCredits) {
    struct Row {
        const char* id;
        const char* label;
        const char* file_name;
        const char* credit;
    };
    // The order counts as well as the content, since other tests reach hands by index, such as the
    // photo hand at 0 and twemoji at 8.
    const Row rows[] = {
        {"photo-marker", "Real hand", "photo-marker.png", "Rendered from the program's own shaded hand"},
        {"soft3d-light", "3D light", "fluent-color-light.svg", "Fluent Emoji by Microsoft (MIT)"},
        {"soft3d-medium-light", "3D med-light", "fluent-color-medium_light.svg", "Fluent Emoji by Microsoft (MIT)"},
        {"soft3d-medium", "3D medium", "fluent-color-medium.svg", "Fluent Emoji by Microsoft (MIT)"},
        {"soft3d-medium-dark", "3D med-dark", "fluent-color-medium_dark.svg", "Fluent Emoji by Microsoft (MIT)"},
        {"soft3d-dark", "3D dark", "fluent-color-dark.svg", "Fluent Emoji by Microsoft (MIT)"},
        {"soft3d-yellow", "3D yellow", "fluent-color-default.svg", "Fluent Emoji by Microsoft (MIT)"},
        {"flat-yellow", "Flat yellow", "fluent-flat-default.svg", "Fluent Emoji by Microsoft (MIT)"},
        {"twemoji", "Cartoon", "twemoji.svg", "Twemoji (CC BY 4.0)"},
        {"openmoji", "Outlined", "openmoji.svg", "OpenMoji (CC BY-SA 4.0)"},
    };
    // Stops the test on a different count, because the loop below indexes the expected rows by
    // gallery position.
    ASSERT_EQ(HAND_GALLERY.size(), std::size(rows));
    for (std::size_t i = 0; i < HAND_GALLERY.size(); ++i) {
        const HandAsset& a = HAND_GALLERY[i];
        EXPECT_EQ(a.id, rows[i].id);
        EXPECT_EQ(a.label, rows[i].label);
        EXPECT_EQ(a.file_name, rows[i].file_name);
        EXPECT_EQ(a.credit, rows[i].credit);
        // Exactly one of the two kinds of artwork, and a tip inside the picture.
        EXPECT_NE(a.svg.empty(), a.png.empty()) << a.id;
        EXPECT_TRUE(a.tip_x >= 0.0f && a.tip_x <= 1.0f && a.tip_y >= 0.0f && a.tip_y <= 1.0f) << a.id;
        // Sleeve values are checked for SVG hands alone, as the PNG hand is drawn without a
        // sleeve. The wrist has to lie close to the picture's right edge, where the sleeve takes
        // over.
        if (!a.svg.empty()) {
            EXPECT_TRUE(a.svg.starts_with("<svg")) << a.id;
            EXPECT_NE(a.svg.find("</svg>"), std::string_view::npos) << a.id;
            EXPECT_LT(a.sleeve_top, a.sleeve_bottom) << a.id;
            EXPECT_GT(a.wrist_x, 0.9f) << a.id;
        }
    }
    EXPECT_EQ(HAND_GALLERY[0].scale, 3.45f);
}

TEST(HandGallery, FindsIdsByExactText) {
    // Neither case nor surrounding spaces are forgiven, and an unknown or empty id gives a null
    // pointer.
    EXPECT_EQ(find_hand_asset("Twemoji"), nullptr);
    EXPECT_EQ(find_hand_asset("twemoji "), nullptr);
    EXPECT_EQ(find_hand_asset(""), nullptr);
    ASSERT_NE(find_hand_asset("twemoji"), nullptr);
    // Comparing addresses shows that the lookup points into the gallery itself and does not hand
    // out a copy.
    EXPECT_EQ(find_hand_asset("twemoji"), &HAND_GALLERY[8]);
    EXPECT_EQ(find_hand_asset("photo-marker"), &HAND_GALLERY[0]);
}

// The built-in artwork is the files kept beside the sources with their
// licence notice; a file changed without the built-in copy (or the other way
// round) shows up here.
TEST(HandGallery, BuiltInArtworkMatchesTheFilesBesideTheSources) {
    const fs::path folder = fs::path(OVRANE_FIXTURES) / ".." / ".." / "src" / "render" / "hands";
    // Confirms first that the relative path leads to the artwork folder; with a wrong folder every
    // file below would just read as empty.
    ASSERT_TRUE(fs::exists(folder / "NOTICE.md"));
    for (const HandAsset& a : HAND_GALLERY) {
        const std::string file = read_bytes(folder / std::string(a.file_name));
        if (a.png.empty()) {
            EXPECT_EQ(file, a.svg) << a.file_name;
        } else {
            // The length is passed explicitly because PNG data contains zero bytes, at which a
            // plain C string would end.
            EXPECT_EQ(file, std::string(reinterpret_cast<const char*>(a.png.data()), a.png.size())) << a.file_name;
        }
    }
}

TEST(WriteHandSvg, WritesOnceAndRepairsAnEditedFile) {
    const HandAsset& asset = *find_hand_asset("openmoji");
    // Removing the file first forces the next call to create it, whatever an earlier run left
    // there. A missing file is no error here.
    fs::remove(foundation::app_data_dir() / "hands" / "openmoji.svg");
    const fs::path path = write_hand_svg(asset);
    EXPECT_EQ(path, foundation::app_data_dir() / "hands" / "openmoji.svg");
    EXPECT_EQ(read_bytes(path), asset.svg);
    const ino_t first = inode_of(path);
    // Two failed lookups would both give 0 and make the comparison of file numbers below pass
    // without a file.
    ASSERT_NE(first, 0u);

    // Unchanged content is left alone (a rewrite would replace the file).
    EXPECT_EQ(write_hand_svg(asset), path);
    EXPECT_EQ(inode_of(path), first);

    // The temporary stream closes at the end of this statement, so the short text is on disk
    // before the next call compares the content. The file is still there but differs from the
    // artwork, so checking for its existence alone would not repair it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "<svg/>";
    EXPECT_EQ(write_hand_svg(asset), path);
    EXPECT_EQ(read_bytes(path), asset.svg);
    // No temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(path.parent_path())) {
        EXPECT_EQ(entry.path().extension(), ".svg") << entry.path();
    }
}

// A plain file takes the folder's name, so neither the folder nor the SVG can be created. The call
// must still answer the usual path without throwing, and must leave the blocking file in place.
TEST(WriteHandSvg, AnswersThePathEvenWhenTheFolderCannotBeMade) {
    const fs::path hands = foundation::app_data_dir() / "hands";
    fs::remove_all(hands);
    std::ofstream(hands) << "a file where the folder should be";
    const HandAsset& asset = *find_hand_asset("twemoji");
    EXPECT_EQ(write_hand_svg(asset), hands / "twemoji.svg");
    EXPECT_TRUE(fs::is_regular_file(hands));
    // Clears the way again, so that tests running later in the same data folder can create the
    // real folder.
    fs::remove(hands);
}

TEST(LoadHandTexture, UploadsThePngHandOnceAndSkipsSvgHands) {
    auto ctx = hand_testing::new_context();
    scene::SceneTextures textures;
    // The first call decodes the PNG, uploads it and keeps the texture in gallery_hands. The
    // second finds it there, which shows as the same texture id and a cache that still holds one
    // entry.
    const auto texture = load_hand_texture(textures, *ctx, HAND_GALLERY[0]);
    ASSERT_TRUE(texture.has_value());
    // The pixel size is also the 684 / 988 aspect that the placement test below works with.
    EXPECT_EQ(texture->size(), (std::array<std::size_t, 2>{684, 988}));
    EXPECT_EQ(texture->name(), "hand-photo-marker");
    const auto meta = ctx->texture_meta(texture->id());
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(meta->options, paint::TextureOptions::linear());

    const auto again = load_hand_texture(textures, *ctx, HAND_GALLERY[0]);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->id(), texture->id());
    EXPECT_EQ(textures.gallery_hands.size(), 1u);

    // An SVG hand has no PNG to decode, so it gives no texture and adds nothing to the cache.
    EXPECT_FALSE(load_hand_texture(textures, *ctx, *find_hand_asset("soft3d-dark")).has_value());
    EXPECT_EQ(textures.gallery_hands.size(), 1u);
}

TEST(LoadHandTexture, AnUndecodablePngGivesNothingAndCachesNothing) {
    auto ctx = hand_testing::new_context();
    scene::SceneTextures textures;
    // The bytes start like a PNG signature and then go wrong, so a check of the first four bytes
    // alone would accept them. The array is static because the asset's png only refers to it and
    // does not own a copy.
    static const std::uint8_t not_png[] = {0x89, 'P', 'N', 'G', 0, 1, 2, 3, 4, 5};
    // Works on a copy, so the shared gallery entry keeps its real id and picture for the other
    // tests.
    HandAsset broken = HAND_GALLERY[0];
    broken.id = "broken";
    broken.png = not_png;
    EXPECT_FALSE(load_hand_texture(textures, *ctx, broken).has_value());
    // A failed decode must not leave an empty entry behind, or a later call would take it for a
    // loaded texture.
    EXPECT_TRUE(textures.gallery_hands.empty());
    // A cut-off copy of the real picture fails the same way.
    broken.png = HAND_GALLERY[0].png.first(HAND_GALLERY[0].png.size() / 2);
    EXPECT_FALSE(load_hand_texture(textures, *ctx, broken).has_value());
    EXPECT_TRUE(textures.gallery_hands.empty());
}

// Leaves the style's time at its default, for which the tests below expect an unturned picture.
// Shadow is off unless asked for, which keeps the recorded shapes few.
HandStyle picture_style(bool left, model::Sleeve sleeve = model::Sleeve::BlueShirt, bool shadow = false) {
    HandStyle style;
    style.left_handed = left;
    style.sleeve = sleeve;
    style.hand_shadow = shadow;
    return style;
}

TEST(DrawHandImage, PlacesThePhotoHandWithItsTipOnThePenTip) {
    auto ctx = hand_testing::new_context();
    // The shapes are only recorded, never rasterised, so a made-up texture id is enough here.
    const paint::TextureId texture = paint::TextureId::managed(77);
    const float aspect = 684.0f / 988.0f;
    for (const bool left : {false, true}) {
        const auto shapes = hand_testing::record(*ctx, [&](paint::Painter& p) {
            draw_hand_image(p, texture, {0.0015f, 0.0425f}, std::nullopt, picture_style(left), {500, 400}, 1000.0f,
                            aspect);
        });
        // One textured rectangle: no sleeve, no shadow.
        ASSERT_EQ(shapes.size(), 1u);
        const auto rects = hand_testing::shapes_of<paint::RectShape>(shapes);
        ASSERT_EQ(rects.size(), 1u);
        const paint::RectShape& r = *rects[0];
        EXPECT_EQ(r.fill_texture_id, texture);
        EXPECT_EQ(r.fill, Color32::white());
        // The picture is 1000 high and 1000 * 684 / 988 = 692.3 wide. Its top lies 0.0425 of the
        // height above the tip: 400 - 42.5 = 357.5.
        EXPECT_NEAR(r.rect.width(), 692.3f, 0.05f);
        EXPECT_NEAR(r.rect.height(), 1000.0f, 1e-3f);
        EXPECT_NEAR(r.rect.min.y, 357.5f, 1e-3f);
        // The tip lies 0.0015 * 692.3 = 1.04 inside the picture's near edge. For a right hand the
        // left edge is therefore at 500 - 1.04 = 498.96; for a left hand the right edge is at
        // 501.04, and the swapped u coordinates mirror the image.
        if (left) {
            EXPECT_NEAR(r.rect.max.x, 501.04f, 0.01f);
            EXPECT_EQ(r.uv.min.x, 1.0f);
            EXPECT_EQ(r.uv.max.x, 0.0f);
        } else {
            EXPECT_NEAR(r.rect.min.x, 498.96f, 0.01f);
            EXPECT_EQ(r.uv.min.x, 0.0f);
            EXPECT_EQ(r.uv.max.x, 1.0f);
        }
    }
}

TEST(DrawHandImage, SwaysThePictureAboutThePenTip) {
    auto ctx = hand_testing::new_context();
    HandStyle style = picture_style(false);
    style.t = 0.8f;
    const float angle = picture_hand_sway(style.t);
    // With an angle of zero the comparison below would no longer show any turning.
    ASSERT_NE(angle, 0.0f);
    const auto shapes = hand_testing::record(*ctx, [&](paint::Painter& p) {
        draw_hand_image(p, paint::TextureId::managed(5), {0.25f, 0.5f}, std::nullopt, style, {300, 200}, 100.0f, 1.0f);
    });
    // A turned picture arrives as a mesh of four corners, where the unturned one is a rectangle
    // shape.
    const auto meshes = hand_testing::shapes_of<paint::Mesh>(shapes);
    ASSERT_EQ(meshes.size(), 1u);
    ASSERT_EQ(meshes[0]->vertices.size(), 4u);
    // The corners keep their distance from the tip and turn by the angle.
    const Pos2 tip{300, 200};
    // The square has side 100 and its tip at (0.25, 0.5), so with the tip on (300, 200) it starts
    // at (300 - 25, 200 - 50). The corners run from the upper left through the upper right, which
    // is the order expected of the mesh.
    const Pos2 unturned[4] = {{275, 150}, {375, 150}, {375, 250}, {275, 250}};
    for (int i = 0; i < 4; ++i) {
        const paint::Vec2 want = paint::Rot2::from_angle(angle) * (unturned[i] - tip);
        EXPECT_NEAR(meshes[0]->vertices[i].pos.x, tip.x + want.x, 1e-3f);
        EXPECT_NEAR(meshes[0]->vertices[i].pos.y, tip.y + want.y, 1e-3f);
    }
}

TEST(PictureSleevePoints, ABandFourPictureWidthsLongFallingFromTheWrist) {
    const paint::Rect picture = paint::Rect::from_min_size({0, 0}, {100, 100});
    const HandSleeve sleeve{0.9f, 0.5f, 0.9f};
    struct Case {
        bool left;
        std::array<Pos2, 4> corners;
    };
    // The band starts 0.05 widths inside the wrist, at 90 - 5 = 85, and ends 400 further on. Its
    // middle line falls by 0.42 of that length, from 70 to 70 + 168 = 238, while its height grows
    // from 40 to 60, which gives 208 and 268 at the far end. The left hand's corners are mirrored
    // about x = 50 and listed in reverse, so the outline runs round in the same direction for both
    // hands.
    const Case cases[] = {
        {false, {Pos2{85, 50}, Pos2{485, 208}, Pos2{485, 268}, Pos2{85, 90}}},
        {true, {Pos2{15, 90}, Pos2{-385, 268}, Pos2{-385, 208}, Pos2{15, 50}}},
    };
    for (const Case& c : cases) {
        const auto pts = picture_sleeve_points(picture_style(c.left), picture, 100, 100, sleeve, {0, 0}, 0.0f);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(pts[i].x, c.corners[i].x, 1e-3f) << c.left << i;
            EXPECT_NEAR(pts[i].y, c.corners[i].y, 1e-3f) << c.left << i;
        }
    }
    // Turned about the pivot by a quarter turn: (85, 50) about (85, 90) goes
    // to (125, 90).
    const auto turned = picture_sleeve_points(picture_style(false), picture, 100, 100, sleeve, {85, 90},
                                              std::numbers::pi_v<float> / 2.0f);
    EXPECT_NEAR(turned[0].x, 125.0f, 1e-3f);
    EXPECT_NEAR(turned[0].y, 90.0f, 1e-3f);
    // Corner 3 is the pivot itself, so it must not move.
    EXPECT_NEAR(turned[3].x, 85.0f, 1e-3f);
    EXPECT_NEAR(turned[3].y, 90.0f, 1e-3f);
}

// Collects the fills in painting order. Sleeve and cuff are polygons while the picture is a
// rectangle, so the picture never appears in the list.
std::vector<Color32> polygon_fills(const std::vector<paint::ClippedShape>& shapes) {
    std::vector<Color32> fills;
    for (const auto* path : hand_testing::shapes_of<paint::PathShape>(shapes)) fills.push_back(path->fill);
    return fills;
}

TEST(DrawHandImage, DrawsSleeveAndCuffBehindSvgHandsInTheSleeveColours) {
    auto ctx = hand_testing::new_context();
    struct Case {
        model::Sleeve sleeve;
        std::vector<Color32> fills;
    };
    // Each row gives the sleeve's fill and then the cuff's. Three cuffs are the sleeve's colour
    // times 0.82 with the fraction dropped, as in 74 * 0.82 = 60.68, which becomes 60. The suit
    // instead shows the white shirt's colour at its cuff, and a bare arm has neither polygon.
    const Case cases[] = {
        {model::Sleeve::BlueShirt, {Color32::from_rgb(74, 116, 178), Color32::from_rgb(60, 95, 145)}},
        {model::Sleeve::WhiteShirt, {Color32::from_rgb(240, 242, 246), Color32::from_rgb(196, 198, 201)}},
        {model::Sleeve::Suit, {Color32::from_rgb(44, 50, 66), Color32::from_rgb(240, 242, 246)}},
        {model::Sleeve::Hoodie, {Color32::from_rgb(124, 128, 136), Color32::from_rgb(101, 104, 111)}},
        {model::Sleeve::BareArm, {}},
    };
    const HandAsset& asset = *find_hand_asset("twemoji");
    for (const Case& c : cases) {
        const auto shapes = hand_testing::record(*ctx, [&](paint::Painter& p) {
            draw_hand_image(p, paint::TextureId::managed(9), {asset.tip_x, asset.tip_y}, asset.sleeve(),
                            picture_style(false, c.sleeve), {200, 200}, 120.0f, 1.0f);
        });
        EXPECT_EQ(polygon_fills(shapes), c.fills) << int(c.sleeve);
        // The picture comes last, above its sleeve.
        ASSERT_FALSE(shapes.empty());
        // The sleeve reaches a little inside the picture, so the hand has to be painted after it
        // to cover the overlap.
        EXPECT_TRUE(std::holds_alternative<paint::RectShape>(shapes.back().shape));
    }
    // The PNG hand has no sleeve values: no sleeve whatever the style says.
    const auto photo = hand_testing::record(*ctx, [&](paint::Painter& p) {
        draw_hand_image(p, paint::TextureId::managed(9), {0.0f, 0.0f}, std::nullopt,
                        picture_style(false, model::Sleeve::Suit), {200, 200}, 120.0f, 1.0f);
    });
    EXPECT_TRUE(polygon_fills(photo).empty());
}

TEST(DrawHandImage, ShadowsFallBelowAndToTheWritingSide) {
    auto ctx = hand_testing::new_context();
    for (const bool left : {false, true}) {
        // With shadows on, both shadows are painted before the sleeve and the hand. Painted later,
        // the hand's shadow would darken the sleeve as well as the board.
        const auto shapes = hand_testing::record(*ctx, [&](paint::Painter& p) {
            draw_hand_image(p, paint::TextureId::managed(9), {0.1f, 0.9f}, HandSleeve{0.93f, 0.5f, 0.9f},
                            picture_style(left, model::Sleeve::BlueShirt, true), {400, 300}, 200.0f, 1.0f);
        });
        // Sleeve shadow, picture shadow, sleeve, cuff, picture.
        ASSERT_EQ(shapes.size(), 5u);
        const auto* sleeve_shadow = std::get_if<paint::PathShape>(&shapes[0].shape);
        const auto* picture_shadow = std::get_if<paint::RectShape>(&shapes[1].shape);
        const auto* sleeve = std::get_if<paint::PathShape>(&shapes[2].shape);
        const auto* picture = std::get_if<paint::RectShape>(&shapes[4].shape);
        // Each pointer is null when the shape at that position is of another kind, so a changed
        // painting order stops the test here before anything is dereferenced.
        ASSERT_TRUE(sleeve_shadow && picture_shadow && sleeve && picture);
        EXPECT_EQ(sleeve_shadow->fill, Color32::from_black_alpha(40));
        EXPECT_EQ(picture_shadow->fill, Color32::from_black_alpha(55));
        // Only the sideways part changes sign with the hand; the downward part stays at 16 for
        // both.
        const paint::Vec2 offset{left ? -10.0f : 10.0f, 16.0f};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(sleeve_shadow->points[i].x, sleeve->points[i].x + offset.x, 1e-3f);
            EXPECT_NEAR(sleeve_shadow->points[i].y, sleeve->points[i].y + offset.y, 1e-3f);
        }
        EXPECT_NEAR(picture_shadow->rect.min.x, picture->rect.min.x + offset.x, 1e-3f);
        EXPECT_NEAR(picture_shadow->rect.min.y, picture->rect.min.y + offset.y, 1e-3f);
        // The shadow is the same texture filled with translucent black, so it needs the picture's
        // own texture coordinates to be mirrored along with a left hand.
        EXPECT_EQ(picture_shadow->uv, picture->uv);
    }
}

}  // namespace
}  // namespace ovrane::render
