#include "reframe/reframe.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/line_breaks.hpp"
#include "foundation/unicode.hpp"
#include "foundation/wrap.hpp"
#include "model/settled_view.hpp"
#include "model/timing.hpp"
#include "reframe/groups.hpp"
#include "reframe/move_pace.hpp"
#include "reframe/restack.hpp"
#include "reframe/shape_table.hpp"
#include "reframe/shot_framing.hpp"
#include "reframe/shot_spacing.hpp"
#include "render/element_size.hpp"

namespace ovrane::reframe {

namespace {

constexpr float kExitSecs = 0.6f;
constexpr float kEndZoomOutSecs = 1.5f;
// Items closer than this side by side on one line are read together.
constexpr float kBesideGap = 120.0f;
// Text smaller than this (board units at its zoom) is seen closer.
constexpr float kSmallText = 46.0f;
// A re-wrapped text with lonely words may be made this much smaller for
// fuller lines.
constexpr float kSmallestShrink = 0.6f;

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// A float turned into a count the way a saturating cast does: below zero and
// not-a-number give 0.
std::size_t whole_count(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= static_cast<float>(std::numeric_limits<std::size_t>::max())) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(v);
}

std::vector<Box> measure_boxes(std::span<const model::Element> elements, const model::ElementSizeFn& measure) {
    std::vector<Box> boxes;
    boxes.reserve(elements.size());
    // Where each item's ink goes, emphasis marks included.
    for (const model::Element& e : elements) boxes.push_back(model::element_ink_rect(e, measure(e)));
    return boxes;
}

Box moved_down(Box b, float d) {
    b.min_y += d;
    b.max_y += d;
    return b;
}

struct Window {
    float on = 0.0f;    // draw start
    float gone = 0.0f;  // infinity for an element that stays
};

struct Shot {
    std::size_t first = 0;
    std::size_t last = 0;
};

// Maximal runs of consecutive elements with exactly equal own cameras.
std::vector<Shot> find_shots(std::span<const model::Element> elements) {
    std::vector<Shot> shots;
    std::size_t i = 0;
    while (i < elements.size()) {
        if (!elements[i].camera) {
            ++i;
            continue;
        }
        const model::Camera& c = *elements[i].camera;
        std::size_t j = i;
        while (j + 1 < elements.size() && elements[j + 1].camera && *elements[j + 1].camera == c) ++j;
        shots.push_back(Shot{i, j});
        i = j + 1;
    }
    return shots;
}

char32_t first_char(std::string_view s) {
    std::size_t pos = 0;
    return s.empty() ? U' ' : foundation::decode_utf8(s, pos);
}

char32_t last_char(std::string_view s) {
    std::size_t at = s.size();
    while (at > 0) {
        --at;
        if ((static_cast<unsigned char>(s[at]) & 0xC0u) != 0x80u) break;
    }
    return s.empty() ? U' ' : foundation::decode_utf8(s, at);
}

// Whether a line starts an item of a list of its own: a bullet or a number
// ("1." or "2)") after any indent.
bool starts_list_item(std::string_view line) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return false;
    line.remove_prefix(start);
    if (line.starts_with("*") || line.starts_with("-") || line.starts_with("\u2022")) return true;
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    return digits > 0 && digits < line.size() && (line[digits] == '.' || line[digits] == ')');
}

// The text's paragraphs. A line continues the one above it where the break
// between them is one a wrap to the text's width made: the next line's first
// word would not have fitted after the line above within the longest line.
// Lines of Chinese, Japanese, Thai... join without a space.
// Such breaks fitted the wider frame; kept in a narrower one they leave a
// word alone on a line. Breaks the writer chose (before a line that starts a
// list item, around an empty line, after a line with room left) stay.
std::vector<std::string> text_paragraphs(const std::vector<std::string_view>& lines) {
    std::size_t longest = 0;
    for (std::string_view line : lines) longest = std::max(longest, foundation::utf8_length(line));
    std::vector<std::string> paragraphs;
    std::size_t above = 0;  // characters of the line above; 0 when it is empty
    for (std::string_view line : lines) {
        const std::size_t start = line.find_first_not_of(" \t");
        const std::size_t chars = foundation::utf8_length(line);
        if (start == std::string_view::npos) {
            paragraphs.emplace_back(line);
            above = 0;
            continue;
        }
        const std::string_view rest = line.substr(start);
        // What the line above could have taken: the line's words up to its
        // first place to break.
        const std::vector<std::size_t> breaks = foundation::line_break_offsets(rest);
        const std::string_view first_word =
            foundation::trim_white_space_end(rest.substr(0, breaks.empty() ? rest.size() : breaks.front()));
        const bool spaced = paragraphs.empty() || !foundation::joins_without_space(last_char(paragraphs.back()),
                                                                                   first_char(rest));
        const std::size_t gap = spaced ? 1 : 0;
        if (above > 0 && !starts_list_item(line) && above + gap + foundation::utf8_length(first_word) > longest) {
            if (spaced) paragraphs.back() += ' ';
            paragraphs.back() += rest;
        } else {
            paragraphs.emplace_back(line);
        }
        above = chars;
    }
    return paragraphs;
}

// The paragraphs each wrapped into even lines of at most n characters.
std::string wrapped_at(const std::vector<std::string>& paragraphs, std::size_t n) {
    std::string out;
    for (std::size_t k = 0; k < paragraphs.size(); ++k) {
        if (k > 0) out += '\n';
        out += foundation::rewrap_balanced(paragraphs[k], n);
    }
    return out;
}

Box clip_to(const Box& b, const Box& view) {
    return Box{std::max(b.min_x, view.min_x), std::max(b.min_y, view.min_y), std::min(b.max_x, view.max_x),
               std::min(b.max_y, view.max_y)};
}

// The element with `paragraphs` wrapped to as many characters a line as make
// it measure at most `max_width` wide; nothing when no wrapping fits.
std::optional<model::Element> rewrap_paragraphs(const model::Element& element,
                                                const std::vector<std::string_view>& lines,
                                                const std::vector<std::string>& paragraphs,
                                                const model::ElementSizeFn& measure, float max_width) {
    std::size_t longest = 0;
    for (std::string_view line : lines) longest = std::max(longest, foundation::utf8_length(line));

    const float w = std::fabs(measure(element)[0]);
    std::size_t n = std::max<std::size_t>(whole_count(std::floor(static_cast<float>(longest) * max_width / w)), 6);
    std::string tried;
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string out = wrapped_at(paragraphs, n);
        // Even lines often come out the same for a shorter length: measure
        // each text once.
        if (out != tried) {
            tried = out;
            model::Element copy = model::clone_element(element);
            std::get<model::TextKind>(copy.kind).text = std::move(out);
            if (std::fabs(measure(copy)[0]) <= max_width) return copy;
        }
        if (n < 7) return std::nullopt;
        n -= std::max<std::size_t>(n / 8, 1);
    }
    return std::nullopt;
}

}  // namespace

std::optional<model::Element> rewrap_text_item(const model::Element& element, const model::ElementSizeFn& measure,
                                               float max_width) {
    const auto* text = std::get_if<model::TextKind>(&element.kind);
    if (!text) return std::nullopt;
    const std::vector<std::string_view> lines = split_lines(text->text);
    return rewrap_paragraphs(element, lines, text_paragraphs(lines), measure, max_width);
}

std::optional<model::Element> rewrap_text_lines(const model::Element& element, const model::ElementSizeFn& measure,
                                                float max_width) {
    const auto* text = std::get_if<model::TextKind>(&element.kind);
    if (!text) return std::nullopt;
    const std::vector<std::string_view> lines = split_lines(text->text);
    return rewrap_paragraphs(element, lines, std::vector<std::string>(lines.begin(), lines.end()), measure,
                             max_width);
}

namespace {

// Lines of a re-wrapped text that hold one word (or, in Thai or Japanese, one
// unbreakable piece) of a paragraph of several.
std::size_t lonely_lines(std::string_view wrapped, const std::vector<std::string>& paragraphs) {
    const auto pieces = [](std::string_view line) {
        line = foundation::trim_white_space(line);
        return line.empty() ? 0 : foundation::line_break_offsets(line).size() + 1;
    };
    std::size_t single = 0;
    for (std::string_view line : split_lines(wrapped)) single += pieces(line) == 1 ? 1 : 0;
    // A paragraph of one word is a line of one word by itself.
    std::size_t alone = 0;
    for (const std::string& paragraph : paragraphs) alone += pieces(paragraph) == 1 ? 1 : 0;
    return single > alone ? single - alone : 0;
}

// The re-wrap `wrapped` of `element` made with fewer lines of one word where
// longer lines of the text made smaller fit `limit` at no less than
// `smallest` of its scale: the fewest such lines, then the largest size.
// Nothing when no longer lines have fewer.
std::optional<model::Element> fuller_lines(const model::Element& wrapped, const model::Element& element,
                                           const model::ElementSizeFn& measure, float limit, float smallest) {
    const std::string& text = std::get<model::TextKind>(element.kind).text;
    const std::vector<std::string_view> lines = split_lines(text);
    const std::vector<std::string> paragraphs = text_paragraphs(lines);
    std::size_t lonely = lonely_lines(std::get<model::TextKind>(wrapped.kind).text, paragraphs);
    std::size_t longest = 0;
    for (std::string_view line : lines) longest = std::max(longest, foundation::utf8_length(line));
    std::size_t shortest = 0;
    for (std::string_view line : split_lines(std::get<model::TextKind>(wrapped.kind).text))
        shortest = std::max(shortest, foundation::utf8_length(line));

    std::optional<model::Element> best;
    std::string tried;
    for (std::size_t n = shortest + 1; lonely > 0 && n <= longest; ++n) {
        std::string out = wrapped_at(paragraphs, n);
        if (out == tried) continue;
        tried = out;
        const std::size_t fewer = lonely_lines(out, paragraphs);
        if (fewer >= lonely) continue;
        model::Element copy = model::clone_element(element);
        std::get<model::TextKind>(copy.kind).text = std::move(out);
        // Longer lines only grow wider: once too wide at the smallest size,
        // the rest are too.
        const float k = std::min(limit / std::fabs(measure(copy)[0]), 1.0f);
        if (!(k >= smallest)) break;
        copy.scale *= k;
        lonely = fewer;
        best = std::move(copy);
    }
    return best;
}

// Re-wraps element i when it is an unrotated text too wide for the target's
// safe width at the zoom it will be seen at, and makes room below it.
void fit_text(model::Project& project, std::size_t i, float safe_width, const model::ElementSizeFn& measure) {
    model::Element& e = project.elements[i];
    const auto* text = std::get_if<model::TextKind>(&e.kind);
    if (!text || !(std::fabs(e.rotation) <= 1.0f)) return;
    const float own_zoom = e.camera ? e.camera->zoom : 1.0f;
    // How wide the text may be at a size: small text is seen closer, so it
    // may use less of the frame's width.
    const auto limit_at = [&](float size) {
        return safe_width / (std::min(std::max(own_zoom, kSmallText / std::max(size, 1.0f)), 1.45f) * 1.2f);
    };
    const float size = e.scale * text->size;
    const float limit = limit_at(size);

    const Box old_box = model::element_rect(e, measure);
    const float w = box_width(old_box);
    if (w <= limit) return;
    std::optional<model::Element> wrapped = rewrap_text_item(e, measure, limit);
    if (!wrapped) return;
    // A line of one word reads as a list of words: fewer, fuller lines at a
    // somewhat smaller size read as the sentence. Text that small would be
    // seen closer, and gain nothing by shrinking.
    const float smallest = std::max(kSmallestShrink, kSmallText / (size * own_zoom));
    if (smallest < 1.0f) {
        if (auto fuller = fuller_lines(*wrapped, e, measure, limit, smallest)) wrapped = std::move(fuller);
    }

    const std::vector<Box> boxes = measure_boxes(project.elements, measure);
    const Box new_box = model::element_rect(*wrapped, measure);
    const float d = box_height(new_box) - box_height(old_box);

    std::vector<bool> moves(boxes.size(), false);
    std::vector<Box> planned = boxes;
    moves[i] = true;
    planned[i] = Box{old_box.min_x, old_box.min_y, std::max(old_box.max_x, old_box.min_x + 1.0f), old_box.max_y + d};
    for (std::size_t j = 0; j < boxes.size(); ++j) {
        if (j == i) continue;
        const Box& b = boxes[j];
        if (b.min_y >= old_box.max_y - 1.0f && b.max_x > old_box.min_x && b.min_x < old_box.max_x) {
            moves[j] = true;
            planned[j] = moved_down(b, d);
        }
    }
    // What sits on the line of something that moves down (a list's picture
    // beside its words) goes down with it, or the two would part.
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t j = 0; j < boxes.size(); ++j) {
            if (j == i || moves[j] || !(boxes[j].min_y >= old_box.max_y - 1.0f)) continue;
            const float mid = (boxes[j].min_y + boxes[j].max_y) / 2.0f;
            for (std::size_t m = 0; m < boxes.size(); ++m) {
                if (m == i || !moves[m]) continue;
                // A label goes down with the picture it names, and a picture
                // with its label: pushed apart, one would land on the other.
                const bool group = project.elements[j].camera == project.elements[m].camera &&
                                   read_together(project.elements[j], boxes[j], project.elements[m], boxes[m]);
                if (group) {
                    moves[j] = true;
                    planned[j] = moved_down(boxes[j], d);
                    grew = true;
                    break;
                }
                if (mid < boxes[m].min_y || mid > boxes[m].max_y) continue;
                const float gap = std::max(boxes[j].min_x, boxes[m].min_x) - std::min(boxes[j].max_x, boxes[m].max_x);
                if (gap > kBesideGap) continue;
                moves[j] = true;
                planned[j] = moved_down(boxes[j], d);
                grew = true;
                break;
            }
        }
    }
    // Growing must not push anything onto an item that stays where it is.
    for (std::size_t m = 0; m < boxes.size(); ++m) {
        if (!moves[m]) continue;
        for (std::size_t u = 0; u < boxes.size(); ++u) {
            if (moves[u]) continue;
            if (boxes_overlap(planned[m], boxes[u]) && !boxes_overlap(boxes[m], boxes[u])) return;
        }
    }

    bool left_aligned = false;
    for (std::size_t j = 0; j < boxes.size(); ++j) {
        if (j != i && std::fabs(boxes[j].min_x - old_box.min_x) < 6.0f) left_aligned = true;
    }
    for (std::size_t j = 0; j < boxes.size(); ++j) {
        if (j != i && moves[j]) project.elements[j].pos[1] += d;
    }
    wrapped->pos[1] += d / 2.0f;  // its top stays
    if (left_aligned) wrapped->pos[0] -= (w - box_width(new_box)) / 2.0f;  // its left edge stays
    project.elements[i] = std::move(*wrapped);
}

// The shot views of a narrower frame reach over more of the board than the
// source's did, and show what other shots left there (a stack above a card,
// a turned arrow): each run of items sharing a view is moved or zoomed a
// little where that shows every item then on the board whole or not at all,
// keeping its own items inside the safe area. Earlier items of the shot read
// together (a label with its picture) are shown or left out together where
// a view can. `zooms` holds each shot's zoom before framing.
void clear_other_shots(model::Project& out, std::span<const Shot> shots, std::span<const float> zooms,
                       const model::ElementSizeFn& measure) {
    const std::vector<Box> boxes = measure_boxes(out.elements, measure);
    const std::vector<model::ElementSlot> slots = model::element_slots(out.elements);
    const ShapeFrame frame = shape_frame(out.shape, out.captions);
    for (std::size_t k = 0; k < shots.size() && k < zooms.size(); ++k) {
        const Shot& shot = shots[k];
        const float zoom = zooms[k];
        if (!(zoom > 0.0f)) continue;
        const std::vector<std::size_t> groups = shot_groups(out.elements, boxes, shot.first, shot.last);
        for (std::size_t a = shot.first; a <= shot.last;) {
            if (!out.elements[a].camera) {
                ++a;
                continue;
            }
            const model::Camera camera = *out.elements[a].camera;
            std::size_t b = a;
            while (b < shot.last && out.elements[b + 1].camera == camera) ++b;
            Box keep = boxes[a];
            for (std::size_t i = a + 1; i <= b; ++i) keep = box_union(keep, boxes[i]);
            const float lowest = model::kWidestClearing * zoom;
            const float highest = std::min(1.45f * zoom, fitting_zoom(frame, keep, 1.0f));
            // Nothing further off than the widest view in reach can matter.
            const Box reach{keep.min_x - frame.w / lowest, keep.min_y - frame.h / lowest, keep.max_x + frame.w / lowest,
                            keep.max_y + frame.h / lowest};
            std::vector<Box> apart;   // every item on its own
            std::vector<Box> units;   // the shot's groups as one box each
            std::vector<std::size_t> unit_group;
            for (std::size_t j = 0; j < out.elements.size(); ++j) {
                if (j >= a && j <= b) continue;
                if (!boxes_overlap(boxes[j], reach)) continue;
                if (!model::on_board_during(out, slots, j, slots[a].draw_start, slots[b].end)) continue;
                apart.push_back(boxes[j]);
                const bool in_shot = j >= shot.first && j <= shot.last;
                const std::size_t g = in_shot ? groups[j - shot.first] : static_cast<std::size_t>(-1);
                const auto found = std::find(unit_group.begin(), unit_group.end(), g);
                if (!in_shot || found == unit_group.end()) {
                    units.push_back(boxes[j]);
                    unit_group.push_back(g);
                } else {
                    Box& unit = units[static_cast<std::size_t>(found - unit_group.begin())];
                    unit = box_union(unit, boxes[j]);
                }
            }
            const auto keeps_rule = [&](const model::Camera& c) {
                return std::all_of(apart.begin(), apart.end(),
                                   [&](const Box& r) { return model::shown_whole_or_not(out.shape, c, r); });
            };
            if (!keeps_rule(camera)) {
                model::Camera cleared =
                    model::clear_view(out.captions, out.shape, camera, keep, units, lowest, highest);
                if (!keeps_rule(cleared))
                    cleared = model::clear_view(out.captions, out.shape, camera, keep, apart, lowest, highest);
                for (std::size_t i = a; i <= b; ++i) out.elements[i].camera = cleared;
            }
            a = b + 1;
        }
    }
}

}  // namespace

model::Project reframe_project(const model::Project& project, model::VideoShape shape,
                               const model::ElementSizeFn& measure) {
    model::Project out = model::clone_project(project);
    out.shape = shape;
    if (project.shape == shape) return out;

    const bool narrower = shape_aspect(project.shape) * 0.9f > shape_aspect(shape);
    const ShapeFrame source = shape_frame(project.shape, project.captions);
    const ShapeFrame target = shape_frame(shape, project.captions);

    // The groups a viewer reads together are those the source's layout
    // shows, before any text is re-wrapped.
    const std::vector<Box> source_boxes = measure_boxes(out.elements, measure);
    if (narrower) {
        for (std::size_t i = 0; i < out.elements.size(); ++i) fit_text(out, i, target.safe_w(), measure);
    }

    std::vector<Box> boxes = measure_boxes(out.elements, measure);
    const std::vector<model::ElementSlot> slots = model::element_slots(out.elements);
    std::vector<Window> windows;
    windows.reserve(out.elements.size());
    for (std::size_t i = 0; i < out.elements.size(); ++i) {
        const bool stays = out.elements[i].exit == model::Exit::Stay;
        windows.push_back(Window{slots[i].draw_start,
                                 stays ? std::numeric_limits<float>::infinity() : slots[i].end + kExitSecs});
    }

    const std::vector<Shot> shots = find_shots(out.elements);
    std::vector<float> shot_zooms;
    for (const Shot& shot : shots) {
        const model::Camera camera = *out.elements[shot.first].camera;
        shot_zooms.push_back(camera.zoom);
        const Box view = camera_view(source, camera);
        const float start = slots[shot.first].start;
        const float end = slots[shot.last].end;

        std::vector<bool> on_screen(out.elements.size(), false);
        std::vector<std::size_t> others;
        for (std::size_t j = 0; j < out.elements.size(); ++j) {
            if (j >= shot.first && j <= shot.last) continue;
            on_screen[j] = windows[j].on < end && windows[j].gone > start;
            const float cx = (boxes[j].min_x + boxes[j].max_x) / 2.0f;
            const float cy = (boxes[j].min_y + boxes[j].max_y) / 2.0f;
            const bool centre_in_view = cx >= view.min_x && cx <= view.max_x && cy >= view.min_y && cy <= view.max_y;
            if (on_screen[j] && centre_in_view) others.push_back(j);
        }

        const auto visible_part = [&](const Box& b) { return boxes_overlap(b, view) ? clip_to(b, view) : b; };
        // The shot's words and cards are shown whole, and so is anything of it
        // that was mostly in view (a text re-wrapped above may have pushed it
        // down past the old view's edge); only what the old view cropped on
        // purpose stays cropped.
        const auto shown_part = [&](std::size_t i) {
            const model::Element& e = out.elements[i];
            if (std::holds_alternative<model::TextKind>(e.kind) || std::holds_alternative<model::WebKind>(e.kind))
                return boxes[i];
            const Box part = visible_part(boxes[i]);
            const float area = box_width(boxes[i]) * box_height(boxes[i]);
            return box_width(part) * box_height(part) >= 0.5f * area ? boxes[i] : part;
        };
        Box content = shown_part(shot.first);
        for (std::size_t i = shot.first + 1; i <= shot.last; ++i) content = box_union(content, shown_part(i));
        for (std::size_t j : others) content = box_union(content, visible_part(boxes[j]));

        const std::vector<std::size_t> groups = shot_groups(out.elements, source_boxes, shot.first, shot.last);
        if (narrower && others.empty() && 0.8f * camera.zoom > fitting_zoom(target, content, 1.08f)) {
            restack_shot(out.elements, boxes, shot.first, shot.last, groups, on_screen, content, shape,
                         project.captions, measure);
        }
        frame_items_for_shape(project.captions, shape, out.elements, shot.first, shot.last, camera.zoom, boxes,
                              content, groups);
        clear_shot_edges(project.captions, shape, out.elements, shot.first, shot.last, camera.zoom, boxes, groups);
    }

    if (narrower) close_shot_gaps(project.captions, shape, project.elements, out.elements, measure);
    clear_other_shots(out, shots, shot_zooms, measure);
    pace_reframed_moves(project, out, measure);

    if (out.zoom_out_at_end && model::overview_camera(out, measure).zoom < 0.3f) {
        out.zoom_out_at_end = false;
        out.end_hold_secs += kEndZoomOutSecs;
    }
    return out;
}

model::ElementSizeFn element_measure(paint::PaintContext& gui) {
    return [&gui](const model::Element& e) { return render::element_bounding_size(gui, e); };
}

}  // namespace ovrane::reframe
