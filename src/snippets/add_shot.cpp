#include "snippets/add_shot.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <variant>
#include <vector>

#include "director/naming.hpp"
#include "director/voice_pace.hpp"
#include "foundation/unicode.hpp"
#include "model/timing.hpp"
#include "model/shot.hpp"
#include "reframe/shape_table.hpp"
#include "reframe/shot_framing.hpp"
#include "reframe/shot_spacing.hpp"
#include "snippets/layout.hpp"
#include "snippets/snippet_table.hpp"

namespace ovrane::snippets {

namespace {

// The widths the shot must fit in the narrow shapes: the safe width at zoom 1
// with a little room to spare. Wide shots are not fitted.
constexpr float kTallWidth = (0.9f - 0.1f) * 1080.0f * 0.92f;
constexpr float kSquareWidth = (0.95f - 0.05f) * 1080.0f * 0.92f;
// Room between the board's content and a new shot.
constexpr float kShotGap = 320.0f;

// The height of a text's line of ink that reads at a glance, as a share of
// the frame's height, with room for the camera's drift and a little
// widening; and the least ink a line shows, as a share of its height: a word
// without descenders ("Before") reaches from its capitals to the baseline.
constexpr float kReadableLine = 0.032f;
constexpr float kInkOfLine = 0.62f;
// Narrower widths tried, as shares of the shape's width, for a shot whose
// texts the frame would show too small.
constexpr float kNarrowerWidths[] = {0.9f, 0.8f, 0.7f, 0.6f};
// The most a text too small to read is made larger.
constexpr float kLargestGrowth = 1.8f;
constexpr int kGrowthPasses = 3;

// The lines of the tree's texts, in the order they are placed (depth
// first), each as a share of the frame's height, seen through the cameras
// the shot's framing would give them.
std::vector<float> line_shares(const model::Project& project, const model::LayoutNode& tree,
                               const model::ElementSizeFn& measure) {
    std::vector<model::Element> items;
    const model::Pair size = place_layout_node(tree, {0.0f, 0.0f}, measure, items);
    std::vector<float> shares;
    if (items.empty()) return shares;
    // Centred on y = 0, where the shot will stand: its views are framed by
    // where it stands.
    for (model::Element& e : items) e.pos = {e.pos[0] - size[0] / 2.0f, e.pos[1] - size[1] / 2.0f};
    std::vector<reframe::Box> boxes;
    for (const model::Element& e : items) boxes.push_back(model::element_ink_rect(e, measure(e)));
    reframe::Box content = boxes.front();
    for (const reframe::Box& b : boxes) content = reframe::box_union(content, b);
    reframe::frame_items_for_shape(project.captions, project.shape, items, 0, items.size() - 1, 1.0f, boxes, content);
    reframe::clear_shot_edges(project.captions, project.shape, items, 0, items.size() - 1, 1.0f, boxes, {});
    const float frame_h = model::shape_framing(project.shape).frame_h;
    for (const model::Element& e : items) {
        if (!std::holds_alternative<model::TextKind>(e.kind)) continue;
        model::Element line = model::clone_element(e);
        std::get<model::TextKind>(line.kind).text = "Hg";
        const float ink = std::fabs(measure(line)[1]) * kInkOfLine;
        shares.push_back(ink * (e.camera ? e.camera->zoom : 1.0f) / frame_h);
    }
    return shares;
}

float smallest(const std::vector<float>& shares) {
    return shares.empty() ? std::numeric_limits<float>::infinity() : *std::min_element(shares.begin(), shares.end());
}

// Calls `visit` with every text of the tree, depth first.
template <typename Visit>
void for_each_text(model::LayoutNode& node, Visit& visit) {
    if (auto* leaf = std::get_if<model::LayoutLeaf>(&node.node)) {
        if (std::holds_alternative<model::TextKind>(leaf->element.kind)) visit(leaf->element);
        return;
    }
    auto& children = std::holds_alternative<model::LayoutRow>(node.node)
                         ? std::get<model::LayoutRow>(node.node).children
                         : std::get<model::LayoutColumn>(node.node).children;
    for (model::LayoutNode& child : children) for_each_text(child, visit);
}

// Whether the tree holds a card: cards are laid out at their own narrow
// width, which a narrower layout would squeeze.
bool holds_card(const model::LayoutNode& node) {
    if (const auto* leaf = std::get_if<model::LayoutLeaf>(&node.node))
        return std::holds_alternative<model::WebKind>(leaf->element.kind);
    const auto& children = std::holds_alternative<model::LayoutRow>(node.node)
                               ? std::get<model::LayoutRow>(node.node).children
                               : std::get<model::LayoutColumn>(node.node).children;
    return std::any_of(children.begin(), children.end(), [](const model::LayoutNode& c) { return holds_card(c); });
}

// The tree fitted to `width`, or, where the frame would show its texts too
// small while its height has room to spare, to a narrower width that the
// framing can show closer (the widest that reads, else the one that reads
// best). Texts still too small even so (a heading smaller than the words
// under it, at the closest view) are made larger, up to 1.8 times.
model::LayoutNode fit_for_reading(const model::Project& project, const model::LayoutNode& tree, float width,
                                  const model::ElementSizeFn& measure) {
    model::LayoutNode best = fit_layout_to_width(tree, width, measure);
    std::vector<float> best_shares = line_shares(project, best, measure);
    const bool cards = holds_card(tree);
    const auto narrow_for_reading = [&](const model::LayoutNode& source) {
        for (const float share : kNarrowerWidths) {
            if (cards) return;
            if (!(smallest(best_shares) < kReadableLine)) return;
            model::LayoutNode narrower = fit_layout_to_width(source, width * share, measure);
            std::vector<float> shares = line_shares(project, narrower, measure);
            if (smallest(shares) > smallest(best_shares) * 1.01f) {
                best = std::move(narrower);
                best_shares = std::move(shares);
            }
        }
    };
    narrow_for_reading(tree);
    if (!(smallest(best_shares) < kReadableLine)) return best;

    // Each pass grows what the last one still showed too small; growing
    // makes the shot larger and its view a little wider, so a few passes.
    model::LayoutNode larger = tree;
    std::vector<float> growth;
    for (int pass = 0; pass < kGrowthPasses && smallest(best_shares) < kReadableLine; ++pass) {
        std::size_t k = 0;
        auto grow = [&](model::Element& e) {
            if (growth.size() <= k) growth.push_back(1.0f);
            const float share = k < best_shares.size() ? best_shares[k] : kReadableLine;
            if (share > 0.0f && share < kReadableLine) {
                const float g = std::min(kReadableLine / share, kLargestGrowth / growth[k]);
                e.scale *= g;
                growth[k] *= g;
            }
            ++k;
        };
        for_each_text(larger, grow);
        best = fit_layout_to_width(larger, width, measure);
        best_shares = line_shares(project, best, measure);
        narrow_for_reading(larger);
    }
    return best;
}

std::string unknown_snippet_message(std::string_view id) {
    std::string ids;
    for (const SnippetDef& def : SNIPPETS) {
        if (!ids.empty()) ids += ", ";
        ids += def.id;
    }
    return fmt::format("No snippet called '{}'. Options: {}", id, ids);
}

bool has_visible_text(std::string_view line) { return !foundation::trim_white_space(line).empty(); }

bool cameras_differ(const std::optional<model::Camera>& a, const std::optional<model::Camera>& b) {
    if (a.has_value() != b.has_value()) return true;
    if (!a) return false;
    return a->center[0] != b->center[0] || a->center[1] != b->center[1] || a->zoom != b->zoom;
}

// A shot framed narrower than the frame shows some of the board beside it;
// what an earlier shot left there would stand sliced at the frame's edge for
// the whole shot. The new shot (placed right of everything) moves right until
// none of its views shows any of it.
void clear_earlier_shots(model::Project& project, std::size_t first, std::span<const reframe::Box> boxes) {
    const reframe::ShapeFrame frame = reframe::shape_frame(project.shape, project.captions);
    float shift = 0.0f;
    for (std::size_t i = first; i < project.elements.size(); ++i) {
        const model::Element& e = project.elements[i];
        if (!e.camera) continue;
        const reframe::Box view = reframe::camera_view(frame, *e.camera);
        for (std::size_t j = 0; j < first; ++j) {
            if (reframe::boxes_overlap(boxes[j], view))
                shift = std::max(shift, boxes[j].max_x - view.min_x + reframe::SHOT_CLEARANCE);
        }
    }
    if (!(shift > 0.0f)) return;
    for (std::size_t i = first; i < project.elements.size(); ++i) {
        model::Element& e = project.elements[i];
        e.pos[0] += shift;
        if (e.camera) e.camera->center[0] += shift;
    }
}

}  // namespace

std::string most_used_text_font(const model::Project& project) {
    std::map<std::string, std::size_t> uses;
    for (const model::Element& e : project.elements) {
        if (const auto* text = std::get_if<model::TextKind>(&e.kind)) ++uses[text->font];
    }
    std::string best = "Clean";
    std::size_t best_uses = 0;
    for (const auto& [font, count] : uses) {
        if (count >= best_uses) {
            best = font;
            best_uses = count;
        }
    }
    return best;
}

std::expected<ShotOutcome, std::string> add_snippet_shot(model::Project& project, std::string_view id,
                                                         const FieldMap& fields, const model::ElementSizeFn& measure,
                                                         const model::CardHeightFn& card_height) {
    const SnippetDef* def = find_snippet(id);
    if (!def) return std::unexpected(unknown_snippet_message(id));

    const std::size_t first = project.elements.size();
    const std::uint64_t next_id_before = project.next_id;
    const FieldValues values{fields, def->fields};
    model::SnippetContext context{most_used_text_font(project), project};
    model::LayoutNode tree = def->build(context, values);

    if (project.shape == model::VideoShape::Tall) {
        tree = fit_for_reading(project, tree, kTallWidth, measure);
    } else if (project.shape == model::VideoShape::Square) {
        tree = fit_for_reading(project, tree, kSquareWidth, measure);
    }
    // Cards are placed at the height they render at for their final width.
    size_layout_cards(tree, card_height);

    std::vector<model::Element> placed;
    const model::Pair size = place_layout_node(tree, {0.0f, 0.0f}, measure, placed);
    if (placed.empty()) {
        project.next_id = next_id_before;
        return NothingBuilt{};
    }

    // After everything on the board, or centred on an empty one; always
    // centred on y = 0.
    float left = -size[0] / 2.0f;
    if (first > 0) {
        float right_edge = -std::numeric_limits<float>::infinity();
        for (const model::Element& e : project.elements) {
            right_edge = std::max(right_edge, e.pos[0] + std::fabs(measure(e)[0]) / 2.0f);
        }
        left = right_edge + kShotGap;
    }
    const float top = -size[1] / 2.0f;
    for (model::Element& e : placed) {
        e.pos = {e.pos[0] + left, e.pos[1] + top};
        project.elements.push_back(std::move(e));
    }
    const std::size_t last = project.elements.size() - 1;

    for (std::size_t i = first; i <= last; ++i) project.elements[i].move_secs = 0.0f;
    project.elements[first].move_secs = first > 0 ? 0.9f : 0.3f;
    project.elements[last].pause_secs = std::max(project.elements[last].pause_secs, 1.0f);

    const std::string line = def->speech(values);
    if (has_visible_text(line)) {
        project.elements[first].narration = model::Narration{line, "", "", std::nullopt, 0.0f, 0.0f};
    }

    std::vector<reframe::Box> boxes;
    boxes.reserve(project.elements.size());
    // Framed by where their ink goes, emphasis marks included.
    for (const model::Element& e : project.elements) boxes.push_back(model::element_ink_rect(e, measure(e)));
    reframe::Box content = boxes[first];
    for (std::size_t i = first + 1; i <= last; ++i) content = reframe::box_union(content, boxes[i]);
    reframe::frame_items_for_shape(project.captions, project.shape, project.elements, first, last, 1.0f, boxes,
                                   content);
    reframe::clear_shot_edges(project.captions, project.shape, project.elements, first, last, 1.0f, boxes, {});

    for (std::size_t i = first + 1; i <= last; ++i) {
        model::Element& e = project.elements[i];
        if (cameras_differ(e.camera, project.elements[i - 1].camera)) e.move_secs = std::max(e.move_secs, 0.45f);
    }
    clear_earlier_shots(project, first, boxes);
    // The line is said over the whole shot: each item it names comes as a
    // voice would say it, before any voice is recorded.
    if (has_visible_text(line)) {
        const float start = model::element_slots(project.elements)[first].draw_start;
        director::pace_items_to_voice(project, first, last + 1, start, director::estimated_speech_secs(line));
    }
    return AddedShot{first, last};
}

}  // namespace ovrane::snippets
