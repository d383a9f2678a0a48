#pragma once
// The caption layer: the words of the narration line being spoken, painted
// over the board a few at a time. Karaoke shows the chunk as a paragraph in a
// dark box with the spoken word lit; Pop shows outlined capitals that pop in
// word by word; Keywords shows the outlined chunk with its key words enlarged.
// It keeps no state: everything follows from the project and t.
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "model/project.hpp"
#include "paint/color.hpp"
#include "paint/context.hpp"
#include "paint/geometry.hpp"
#include "paint/painter.hpp"
#include "paint/text.hpp"

namespace ovrane::render {

inline constexpr paint::Color32 CAPTION_WHITE = paint::Color32::from_rgba_premultiplied(255, 255, 255, 255);
inline constexpr paint::Color32 CAPTION_HIGHLIGHT = paint::Color32::from_rgba_premultiplied(255, 214, 70, 255);
inline constexpr paint::Color32 CAPTION_BOX = paint::Color32::from_rgba_premultiplied(0, 0, 0, 170);
inline constexpr paint::Color32 CAPTION_OUTLINE = paint::Color32::from_rgba_premultiplied(0, 0, 0, 230);

// The style painted: Auto is Karaoke on wide boards and Pop on tall and
// square ones; the other styles stand as chosen.
model::CaptionStyle effective_caption_style(model::CaptionStyle style, model::VideoShape shape);

// Most words shown together: 7 for Karaoke (and Auto), 3 for Pop, 5 for Keywords.
std::size_t caption_chunk_limit(model::CaptionStyle style);

// Where captions sit on a board rectangle (screen points).
struct CaptionFrame {
    float font_size = 10.0f;  // the base size F
    paint::Pos2 anchor;       // the caption's centre
    float line_width = 0.0f;  // rows are no wider than this
};
CaptionFrame caption_frame(model::VideoShape shape, const paint::Rect& rect);

// The size factor of the word popping in, word_secs after it began: from 0.6
// to 1 in 0.18 s, overshooting a little with the Lively and Bouncy feels.
float pop_word_scale(float word_secs, model::Motion motion);

// One word of the Pop and Keywords layout.
struct CaptionCell {
    std::string text;     // as painted: upper case in Pop
    float size = 0.0f;    // the font size it was measured at
    bool marked = false;  // a key word (Keywords)
    paint::Rect cell;     // across: the measured width; down: its row's band
    std::shared_ptr<const paint::Galley> galley;  // the measuring layout (white)
};

// Measures and places the chunk's words in rows centred on the anchor, for
// the Pop or Keywords style.
std::vector<CaptionCell> place_caption_words(paint::PaintContext& ctx, std::span<const std::string> chunk,
                                             model::CaptionStyle style, const CaptionFrame& frame);

// Paints the caption of the narration spoken at t (seconds on the timeline)
// on the board rectangle `rect`, or nothing when the project's captions are
// off or no line is being spoken.
void paint_captions(paint::Painter& painter, paint::PaintContext& ctx, const model::Project& project,
                    const paint::Rect& rect, float t);

}  // namespace ovrane::render
