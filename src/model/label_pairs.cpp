#include "model/label_pairs.hpp"

#include "foundation/unicode.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

namespace ovrane::model {

namespace {

// A label sits this close above or below its picture in every layout the
// program makes; one of two lines under a large picture may sit as far as
// its height (or the picture's, the smaller).
constexpr float kLabelGap = 80.0f;
// A picture this close beside a line of words goes with it.
constexpr float kBesideGap = 120.0f;
// A picture up to this many times the height of the words beside it marks
// that line; a larger one stands on its own next to them.
constexpr float kIconHeight = 2.5f;

bool is_text(const Element& e) { return std::holds_alternative<TextKind>(e.kind); }

float width(const BoardRect& b) { return b.max_x - b.min_x; }
float height(const BoardRect& b) { return b.max_y - b.min_y; }
float centre_x(const BoardRect& b) { return (b.min_x + b.max_x) / 2.0f; }

// The two boxes' shared extent along an axis (negative: the gap between them).
float overlap_x(const BoardRect& a, const BoardRect& b) { return std::min(a.max_x, b.max_x) - std::max(a.min_x, b.min_x); }
float overlap_y(const BoardRect& a, const BoardRect& b) { return std::min(a.max_y, b.max_y) - std::max(a.min_y, b.min_y); }

// A label centred just above or below the picture it names.
bool labels(const BoardRect& words, const BoardRect& picture) {
    const float narrower = std::min(width(words), width(picture));
    const float wider = std::max(width(words), width(picture));
    return overlap_x(words, picture) >= 0.5f * narrower && std::fabs(centre_x(words) - centre_x(picture)) <= 0.25f * wider &&
           -overlap_y(words, picture) <= std::max(kLabelGap, std::min(height(words), height(picture)));
}

// A small picture on the line of the words beside it.
bool marks_line(const BoardRect& words, const BoardRect& picture) {
    const float lower = std::min(height(words), height(picture));
    const float mid = (picture.min_y + picture.max_y) / 2.0f;
    return overlap_y(words, picture) >= 0.5f * lower && -overlap_x(words, picture) <= kBesideGap &&
           mid >= words.min_y && mid <= words.max_y && height(picture) <= kIconHeight * height(words);
}

}  // namespace

bool is_arrow(const Element& element) {
    const auto* drawing = std::get_if<DrawingKind>(&element.kind);
    return drawing && foundation::to_lower_full(drawing->name).find("arrow") != std::string::npos;
}

bool is_picture(const Element& element) { return !is_text(element) && !is_arrow(element); }

PairRole pair_role(const Element& element) {
    if (is_text(element)) return PairRole::Words;
    return is_arrow(element) ? PairRole::Neither : PairRole::Picture;
}

bool boxes_read_together(PairRole a, const BoardRect& a_box, PairRole b, const BoardRect& b_box) {
    if (a == PairRole::Words && b == PairRole::Picture) return labels(a_box, b_box) || marks_line(a_box, b_box);
    if (b == PairRole::Words && a == PairRole::Picture) return labels(b_box, a_box) || marks_line(b_box, a_box);
    return false;
}

bool read_together(const Element& a, const BoardRect& a_box, const Element& b, const BoardRect& b_box) {
    return boxes_read_together(pair_role(a), a_box, pair_role(b), b_box);
}

float box_gap(const BoardRect& a, const BoardRect& b) {
    const float dx = std::fmax(0.0f, std::fmax(a.min_x - b.max_x, b.min_x - a.max_x));
    const float dy = std::fmax(0.0f, std::fmax(a.min_y - b.max_y, b.min_y - a.max_y));
    return std::sqrt(dx * dx + dy * dy);
}

bool short_label(Pair words, Pair picture) {
    const float w = std::fabs(words[0]);
    const float h = std::fabs(words[1]);
    return h <= std::fabs(picture[1]) && w <= std::max(2.0f * std::fabs(picture[0]), 600.0f);
}

BoardRect pairing_reach(const BoardRect& box) {
    // A partner lies within the larger of the gaps of either side of it.
    const float reach = std::max({kLabelGap, kBesideGap, height(box)});
    return BoardRect{box.min_x - reach, box.min_y - reach, box.max_x + reach, box.max_y + reach};
}

}  // namespace ovrane::model
