/*
 * Supplies the user-facing names of each video shape and draws the tile that offers it. The tile
 * is an invisible button that handles layout and input, with the card, the miniature frame and the
 * name then painted over its rectangle. Nothing is kept between frames: the caller passes in the
 * selection and acts on the response.
 */
#include "panels/shape_tile.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "gui/fonts.hpp"
#include "gui/look.hpp"

namespace ovrane::panels {

ShapeNames shape_names(model::VideoShape shape) {
    switch (shape) {
        case model::VideoShape::Wide: return {"Wide", "Wide 16:9", "YouTube, slides, websites"};
        case model::VideoShape::Tall: return {"Tall", "Tall 9:16", "TikTok, Reels, Shorts, Stories"};
        case model::VideoShape::Square: return {"Square", "Square 1:1", "Instagram, LinkedIn and Facebook feeds"};
    }
    // Reached only by a value outside the enum, which is named as Wide. The views point at string
    // literals, so they stay valid after the return.
    return {"Wide", "Wide 16:9", "YouTube, slides, websites"};
}

TileResponse shape_tile(gui::Ui& ui, model::VideoShape shape, bool selected) {
    const ShapeNames names = shape_names(shape);
    const ImVec2 size(66.0f, 62.0f);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + size.x, min.y + size.y);
    TileResponse response;
    // The id comes from the short name, so two tiles of one shape in the same ImGui id scope would
    // clash.
    const std::string id = fmt::format("##shape_tile_{}", names.short_name);
    response.clicked = ImGui::InvisibleButton(id.c_str(), size);
    ui.record_widget(std::string(names.short_name));
    response.hovered = ImGui::IsItemHovered();

    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImU32 fill = selected ? gui::rgb(253, 232, 218) : response.hovered ? gui::rgb(244, 244, 244) : gui::rgb(255, 255, 255);
    list->AddRectFilled(min, max, fill, 8.0f);
    if (selected)
        list->AddRect(min, max, gui::ACCENT, 8.0f, 0, 2.0f);
    else
        list->AddRect(min, max, gui::rgb(205, 205, 205), 8.0f, 0, 1.0f);

    // The frame in the shape's proportions: at most 1.6 x 30 points wide, 30 high.
    const auto [fw, fh] = model::shape_frame_size(shape);
    // A 16:9 frame has aspect 1.78, capped to 1.6, so it is 48 wide and 48 / 1.78 = 27 high. A
    // 9:16 frame is about 17 by 30, a square one 30 by 30.
    const float aspect = fw / fh;
    const float w = aspect >= 1.0f ? std::min(aspect, 1.6f) * 30.0f : aspect * 30.0f;
    const float h = aspect >= 1.0f ? w / aspect : 30.0f;
    const ImVec2 centre((min.x + max.x) * 0.5f, min.y + 22.0f);
    list->AddRect(ImVec2(centre.x - w * 0.5f, centre.y - h * 0.5f), ImVec2(centre.x + w * 0.5f, centre.y + h * 0.5f),
                  selected ? gui::ACCENT : gui::rgb(110, 110, 110), 3.0f, 0, 1.6f);

    const float text_size = 12.0f;
    const std::string name(names.short_name);
    // Measured first because AddText places text by its top left corner, and the name has to be
    // centred.
    const float text_w = gui::body_font()->CalcTextSizeA(text_size, 1e9f, 0.0f, name.c_str()).x;
    list->AddText(gui::body_font(), text_size, ImVec2(centre.x - text_w * 0.5f, max.y - 12.0f - text_size),
                  selected ? gui::ACCENT : gui::rgb(60, 60, 60), name.c_str());

    if (response.hovered) {
        ui.viewport.cursor = gui::Cursor::PointingHand;
        ImGui::SetTooltip("%s", fmt::format("{}: {}", names.long_name, names.platforms).c_str());
    }
    return response;
}

}  // namespace ovrane::panels
