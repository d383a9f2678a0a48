/*
 * Builds slides on the project's board and spreads items out in rows, columns or grids. A slide is
 * a title, bullets and an optional drawing appended to project.elements, and the index of its
 * first item tells the layout steps where earlier content ends. Texts are wrapped to their column
 * first, then placed (wide slides make room for the extra lines, other shapes stack everything),
 * then the slide is moved clear of earlier content; narration and the save come last. The layout
 * tool instead drops the cameras, fits the texts and centres equal cells on the origin. Positions
 * are item centres, so sizes must be settled before places are worked out.
 */
#include "mcp/slides.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "foundation/unicode.hpp"
#include "foundation/wrap.hpp"
#include "library/drawing.hpp"
#include "mcp/description.hpp"
#include "mcp/ignored_arguments.hpp"
#include "mcp/item_arguments.hpp"
#include "mcp/media_tools.hpp"
#include "model/camera.hpp"
#include "model/label_pairs.hpp"
#include "model/new_element.hpp"
#include "reframe/reframe.hpp"
#include "reframe/shot_framing.hpp"
#include "reframe/text_fit.hpp"
#include "voice/catalogue.hpp"
#include "web/card_size.hpp"

namespace ovrane::mcp {

using nlohmann::json;

namespace {

// The empty stretch between the right edge of earlier content and the left edge of a new slide's
// view, in board units like the places below.
constexpr float kSlideGap = 200.0f;
constexpr float kTitleSize = 84.0f;
// Measured from the slide's centre at y 0, with y growing downwards: the title at -330 is above
// the first bullet at -170.
constexpr float kTitleY = -330.0f;
constexpr float kBulletSize = 50.0f;
constexpr float kFirstBulletY = -170.0f;
// The height shared out among the bullets. Four bullets would get 130 each and are held to the
// largest step of 120; ten get 52 each.
constexpr float kBulletSpan = 520.0f;
constexpr float kLargestBulletStep = 120.0f;
constexpr std::string_view kBulletLead = "•  ";
// With a drawing the text column moves this far left of the slide's centre, and the drawing's
// centre sits kDrawingOffsetX to the right of it.
constexpr float kDrawingShift = 300.0f;
// From the column's x to the left edge its texts line up on: 380 left of the slide's centre
// without a drawing, 680 with one.
constexpr float kTextColumnIndent = 380.0f;
constexpr float kDrawingOffsetX = 560.0f;
constexpr float kDrawingY = 60.0f;
constexpr float kDrawingScale = 2.0f;
constexpr float kStackGap = 56.0f;
// Characters a line, applied only to shapes that are not wide; wide slides wrap by measured width
// alone.
constexpr std::size_t kTitleWrap = 16;
constexpr std::size_t kBulletWrap = 24;
constexpr std::string_view kDefaultFont = "Clean";
constexpr float kSecsPerBulletWord = 0.25f;
constexpr float kShortestBullet = 0.8f;
constexpr float kLongestBullet = 4.0f;
constexpr float kDefaultSpacing = 120.0f;

// Lets a new slide's centre be placed so that its view at zoom 1 starts past earlier content.
// Shapes other than wide share the 540 half width.
float half_frame_width(model::VideoShape shape) { return shape == model::VideoShape::Wide ? 960.0f : 540.0f; }

bool is_text(const model::Element& item) { return std::holds_alternative<model::TextKind>(item.kind); }

// The widest a text of the slide may be: from the text column's left edge to
// the right edge of the shape's safe area as the slide camera sees it, or to
// the drawing's left edge when the slide has one, and never wider than the
// safe area itself (tall and square slides stack their items in one column).
float text_column_width(const model::Project& project, const model::Camera& camera, float column_x,
                        const std::optional<std::string>& drawing_name) {
    const model::ShapeFraming& framing = model::shape_framing(project.shape);
    const model::SafeArea& safe = model::safe_area(project.shape, project.captions);
    const float left = column_x - kTextColumnIndent;
    // The safe area is in fractions of the frame, so 0.5 is the camera's centre, and dividing by
    // the zoom turns frame distances into board distances.
    float right = camera.center[0] + (safe.x1 - 0.5f) * framing.frame_w / camera.zoom;
    if (drawing_name) {
        // A throwaway element, never added to the project, measured at the scale the real drawing
        // will get. If it measures 400 wide, its left edge is 560 - 200 = 360 right of the slide's
        // centre; the text starts 680 left of it, so the column is at most 1040 wide.
        model::Element drawing;
        drawing.kind = model::DrawingKind{*drawing_name};
        drawing.scale = kDrawingScale;
        right = std::min(right, camera.center[0] + kDrawingOffsetX - measure_item(drawing)[0] / 2.0f);
    }
    return std::min(right - left, (safe.x1 - safe.x0) * framing.frame_w / camera.zoom);
}

// Wraps a slide text to its column: first to at most `cap` characters a line
// when there is a cap, then, when it is still wider than `width` in its font,
// by measure until it fits. A text that no wrapping fits (a word longer than
// the column) keeps the first form.
void wrap_to_column(model::Element& item, std::optional<std::size_t> cap, float width) {
    std::string& text = std::get<model::TextKind>(item.kind).text;
    const std::string given = text;
    if (cap) text = foundation::rewrap_text(given, *cap);
    // Written as a negation so that a width that measures as NaN also leaves the text as it is.
    if (!(measure_item(item)[0] > width)) return;
    // Wrapping by measure starts again from the given text: the line breaks put in for the cap
    // would otherwise stay and leave ragged short lines.
    model::Element unwrapped = model::clone_element(item);
    std::get<model::TextKind>(unwrapped.kind).text = given;
    if (auto wrapped = reframe::rewrap_text_item(unwrapped, item_measurer(), width)) item = std::move(*wrapped);
}

// A wide slide's places are for texts of one line. The title stays centred
// on its place; every text below it keeps the gap the one-line texts above
// it would leave, moving down by as much as they grew by wrapping. The
// column then moves up when its foot leaves the safe area seen by the
// camera, never so far that its head leaves it.
void make_room_for_wrapped_texts(const model::Project& project, std::span<model::Element> items,
                                 const model::Camera& camera) {
    // How far the foot of the texts handled so far has moved down, compared with the same texts on
    // one line each.
    float grown = 0.0f;
    float top = std::numeric_limits<float>::infinity();
    float bottom = -std::numeric_limits<float>::infinity();
    std::vector<model::Element*> texts;
    for (model::Element& item : items) {
        if (!is_text(item)) continue;
        const std::string& text = std::get<model::TextKind>(item.kind).text;
        const float h = measure_item(item)[1];
        // The height beyond one line, taking the lines as equally high: a text of two lines that
        // is 200 high has 100 extra, a text of one line has none.
        const float extra = h - h / static_cast<float>(std::ranges::count(text, '\n') + 1);
        if (texts.empty()) {
            // The title grows both ways from its centre, so only half of its extra height pushes
            // the bullets down.
            grown += extra / 2.0f;
        } else {
            // A centre moves by all the growth above it plus half of its own. After a title with
            // 100 extra (grown 50), a bullet with 60 extra moves down 80, and the next one starts
            // from a growth of 110.
            item.pos[1] += grown + extra / 2.0f;
            grown += extra;
        }
        top = std::min(top, item.pos[1] - h / 2.0f);
        bottom = std::max(bottom, item.pos[1] + h / 2.0f);
        texts.push_back(&item);
    }
    if (texts.empty()) return;
    const model::ShapeFraming& framing = model::shape_framing(project.shape);
    const model::SafeArea& safe = model::safe_area(project.shape, project.captions);
    const float safe_top = camera.center[1] + (safe.y0 - 0.5f) * framing.frame_h / camera.zoom;
    const float safe_bottom = camera.center[1] + (safe.y1 - 0.5f) * framing.frame_h / camera.zoom;
    // Zero or negative: the column only moves up here, by just as much as its foot is below the
    // safe area.
    float shift = std::min(safe_bottom - bottom, 0.0f);
    // When the column is too high for the safe area the head wins: the title starts at the safe
    // top and the foot may run past the bottom.
    if (top + shift < safe_top) shift = safe_top - top;
    for (model::Element* item : texts) item->pos[1] += shift;
}

// Items whose edge is NaN are passed over. With nothing to measure the answer is minus infinity,
// which callers must allow for.
float content_right_edge(std::span<const model::Element> items) {
    float right = -std::numeric_limits<float>::infinity();
    for (const model::Element& item : items) {
        const float edge = item.pos[0] + measure_item(item)[0] / 2.0f;
        if (!std::isnan(edge)) right = std::max(right, edge);
    }
    return right;
}

model::Element slide_text(model::Project& project, std::string text, float size, const std::string& font, float x,
                          float y) {
    return model::new_element(project, model::TextKind{std::move(text), size, font}, {x, y});
}

// Stacks the slide's items top to bottom for a phone screen and frames them
// all with one camera of the project's shape.
void stack_for_shape(model::Project& project, std::size_t first, float slide_x) {
    // Expects at least one item from `first` on, which the title ensures: the gap count below
    // would wrap around on an empty slide, and boxes[first] would not exist.
    auto& items = project.elements;
    std::vector<model::Pair> sizes;
    float widest = 0.0f;
    float total = 0.0f;
    for (std::size_t i = first; i < items.size(); ++i) {
        sizes.push_back(measure_item(items[i]));
        widest = std::max(widest, sizes.back()[0]);
        total += sizes.back()[1];
    }
    total += kStackGap * static_cast<float>(sizes.size() - 1);
    // The stack is centred on y 0, gaps included.
    float top = -total / 2.0f;
    for (std::size_t i = first; i < items.size(); ++i) {
        const model::Pair size = sizes[i - first];
        model::Element& item = items[i];
        item.pos[1] = top + size[1] / 2.0f;
        top += size[1] + kStackGap;
        // Texts share a left edge, that of a column as wide as the widest item and centred on the
        // slide; a drawing is centred. With a widest item of 800, a text 300 wide gets its centre
        // at slide_x - 400 + 150.
        item.pos[0] = is_text(item) ? slide_x - widest / 2.0f + size[0] / 2.0f : slide_x;
    }
    // Framed by where their ink goes: the title's underline too.
    std::vector<model::BoardRect> boxes;
    // Boxes are made for earlier items too, so that a box has the same index as its item; the
    // content and the framing still cover only the items from `first` on.
    for (const model::Element& item : items) boxes.push_back(model::element_ink_rect(item, measure_item(item)));
    model::BoardRect content = boxes[first];
    for (std::size_t i = first + 1; i < boxes.size(); ++i) {
        content.min_x = std::min(content.min_x, boxes[i].min_x);
        content.min_y = std::min(content.min_y, boxes[i].min_y);
        content.max_x = std::max(content.max_x, boxes[i].max_x);
        content.max_y = std::max(content.max_y, boxes[i].max_y);
    }
    reframe::frame_items_for_shape(project.captions, project.shape, items, first, items.size() - 1, 1.0f, boxes,
                                   content);
}

// A slide's views show nothing of what came before it: a view framed wider
// than the frame at zoom 1 would reach back over the earlier content, so the
// slide moves right until each of its views starts the slide gap past it.
void clear_of_earlier_content(model::Project& project, std::size_t first) {
    auto& items = project.elements;
    // A slide that opens the project has nothing to clear.
    if (first == 0 || first >= items.size()) return;
    const float earlier = content_right_edge(std::span(items).first(first));
    const float half_w = model::shape_framing(project.shape).frame_w / 2.0f;
    float view_left = std::numeric_limits<float>::infinity();
    for (std::size_t i = first; i < items.size(); ++i)
        if (items[i].camera) view_left = std::min(view_left, items[i].camera->center[0] - half_w / items[i].camera->zoom);
    // Example: earlier content ends at 1000 and the slide's centre is at 1740 with a half frame of
    // 540. At zoom 0.9 the view reaches 600 to the left, to 1140, but should start at 1200, so the
    // slide moves right by 60.
    const float shift = earlier + kSlideGap - view_left;
    // Never moves a slide left. Also stops here when nothing earlier could be measured or no item
    // has a camera, as the shift is then infinite or NaN.
    if (!(shift > 0.0f) || !std::isfinite(shift)) return;
    for (std::size_t i = first; i < items.size(); ++i) {
        // Items and their cameras move by the same amount, so what a view shows of the slide does
        // not change.
        items[i].pos[0] += shift;
        if (items[i].camera) items[i].camera->center[0] += shift;
    }
}

}  // namespace

// A quarter second a word within limits: two words would take 0.5 s and get 0.8, ten take 2.5,
// twenty would take 5 and get 4.
float bullet_draw_secs(std::string_view text) {
    const auto words = static_cast<float>(foundation::split_white_space(text).size());
    return std::clamp(words * kSecsPerBulletWord, kShortestBullet, kLongestBullet);
}

// Without a title this fails before the project is touched. The title must be the slide's first
// item: making room treats the first text as the title, the answer takes its camera, and the
// narration goes on it.
ToolOutcome add_slide_shot(McpSession& session, const json& arguments) {
    const auto title = get_string_argument(arguments, "title");
    if (!title) return std::unexpected(std::string("title is required"));
    model::Project& project = session.project;
    auto& items = project.elements;
    const bool wide = project.shape == model::VideoShape::Wide;

    float slide_x = 0.0f;
    // The larger of the two, so a project whose content lies far to the left, or can't be measured
    // (minus infinity), gets its slide at x 0.
    if (!items.empty())
        slide_x = std::max(content_right_edge(items) + half_frame_width(project.shape) + kSlideGap, 0.0f);

    json notes = json::array();
    IgnoredArguments ignored;
    const std::string font = ignored.text(arguments, "font").value_or(std::string(kDefaultFont));
    // The check only adds a note; the slide still uses the font as given.
    if (auto note = check_font_name(font)) notes.push_back(*note);
    const model::Rgb ink = model::ink_color_for_background(project);
    // A first camera, shared by the slide's items and used to work out widths and safe edges.
    // Framing a stacked slide or clearing earlier content can still change the cameras kept on the
    // items.
    const model::Camera slide_camera{{slide_x, 0.0f}, 1.0f};
    const auto drawing_name = ignored.text(arguments, "drawing");
    const float column_x = drawing_name ? slide_x - kDrawingShift : slide_x;
    // An index and not a pointer, since adding items can move the vector's storage.
    const std::size_t first = items.size();
    const float column_width = text_column_width(project, slide_camera, column_x, drawing_name);
    // Phone screens also hold their lines to a few words.
    const std::optional<std::size_t> title_cap = wide ? std::nullopt : std::optional(kTitleWrap);
    const std::optional<std::size_t> bullet_cap = wide ? std::nullopt : std::optional(kBulletWrap);

    model::Element title_item = slide_text(project, *title, kTitleSize, font, column_x, kTitleY);
    wrap_to_column(title_item, title_cap, column_width);
    title_item.reveal = model::Reveal::Typewriter;
    title_item.emphasis = model::Emphasis::Underline;
    title_item.camera = slide_camera;
    title_item.color = ink;
    items.push_back(std::move(title_item));

    const json* bullets = arguments.is_object() && arguments.contains("bullets") ? &arguments["bullets"] : nullptr;
    if (bullets && !bullets->is_array()) {
        // A value that is no list costs the slide its bullets, not the call: it is noted for the
        // answer and the rest is built.
        ignored.note("bullets", *bullets, "give a list of texts, one per bullet, like [\"First\", \"Second\"]");
        bullets = nullptr;
    }
    if (bullets && !bullets->empty()) {
        const float step = std::min(kBulletSpan / static_cast<float>(bullets->size()), kLargestBulletStep);
        // Counts bullets placed, while `at` counts entries of the list. An entry that is no text
        // thus leaves no gap in the column, though the step was worked out from the full list.
        std::size_t k = 0;
        for (std::size_t at = 0; at < bullets->size(); ++at) {
            const json& entry = (*bullets)[at];
            if (!entry.is_string()) {
                ignored.note(fmt::format("bullets[{}]", at), entry, "give a text");
                continue;
            }
            const std::string& words = entry.get_ref<const std::string&>();
            const std::string text = std::string(kBulletLead) + words;
            model::Element bullet =
                slide_text(project, text, kBulletSize, font, column_x, static_cast<float>(k) * step + kFirstBulletY);
            wrap_to_column(bullet, bullet_cap, column_width);
            bullet.reveal = model::Reveal::WordByWord;
            bullet.camera = slide_camera;
            // The bullet has the same camera as the title before it, so no time is given to a
            // move.
            bullet.move_secs = 0.0f;
            // Timed on the words as given, without the lead, which would count as a word of its
            // own.
            bullet.draw_secs = bullet_draw_secs(words);
            bullet.color = ink;
            items.push_back(std::move(bullet));
            ++k;
        }
    }

    if (drawing_name) {
        const library::Drawing* drawing = library::find_drawing_any_case(*drawing_name);
        if (!drawing) return std::unexpected(fmt::format("No drawing called '{}'.", *drawing_name));
        // Keeps the library's own spelling of the name, as the search ignores case.
        model::Element picture = model::new_element(project, model::DrawingKind{std::string(drawing->name)},
                                                    {slide_x + kDrawingOffsetX, kDrawingY});
        picture.scale = kDrawingScale;
        picture.camera = slide_camera;
        picture.move_secs = 0.0f;
        items.push_back(std::move(picture));
    }

    // New items are centred on the column's x. Now that the wrapping has settled their widths, the
    // texts are moved to start at one left edge; stacking sets x once more for the other shapes.
    for (std::size_t i = first; i < items.size(); ++i)
        if (is_text(items[i])) items[i].pos[0] = column_x - kTextColumnIndent + measure_item(items[i])[0] / 2.0f;

    if (wide) {
        make_room_for_wrapped_texts(project, std::span(items).subspan(first), slide_camera);
    } else {
        stack_for_shape(project, first, slide_x);
    }
    clear_of_earlier_content(project, first);
    // Read back from the title only now, because stacking and clearing may have changed the camera
    // it was given.
    const model::Camera camera = items[first].camera.value_or(model::Camera{});

    // Recorded on the title once the slide is in place. A failure becomes a note and the slide is
    // kept without narration.
    if (const auto narration = ignored.text(arguments, "narration")) {
        const std::string model_id = voice::default_voice_model();
        auto secs = record_item_narration(session, first, *narration, model_id, model_default_voice(model_id));
        if (secs)
            notes.push_back(fmt::format("Narration made with {} ({:.1f} s).", model_id, *secs));
        else
            notes.push_back("Narration skipped: " + secs.error());
    }
    if (auto saved = save_project_file(session); !saved) return std::unexpected(saved.error());

    // The slide's items as indices into the project's elements, in the order title, bullets,
    // drawing.
    json slide_items = json::array();
    for (std::size_t i = first; i < items.size(); ++i) slide_items.push_back(i);
    json answer{{"camera", json{{"x", float_json(camera.center[0])}, {"y", float_json(camera.center[1])},
                                {"zoom", float_json(camera.zoom)}}},
                {"notes", std::move(notes)},
                {"slide_items", std::move(slide_items)}};
    ignored.add_to(answer);
    return answer;
}

// Centres the cells on the origin in the order of the items and clears the items' cameras. A style
// other than row, column or zigzag gives the plain grid.
void arrange_items(std::span<model::Element> items, std::string_view style, float spacing,
                   const model::CardHeightFn& card_height) {
    if (items.empty()) return;
    std::vector<model::Pair> sizes;
    sizes.reserve(items.size());
    for (model::Element& item : items) {
        // Must come before measuring, so that the cells are sized with the card's height already
        // applied.
        model::apply_card_height(item, card_height);
        sizes.push_back(measure_item(item));
    }
    // The cells' contents: an item alone, or a picture with the short text
    // after it (its label), the label just below the picture.
    struct Unit {
        // Index of the unit's first item, in both `items` and `sizes`; a label is the item right
        // after it.
        std::size_t first = 0;
        bool labelled = false;
        model::Pair size{0.0f, 0.0f};
    };
    // A size that can't be measured counts as zero, so a NaN does not spread into the places of a
    // picture and its label.
    const auto known = [](float v) { return std::isnan(v) ? 0.0f : v; };
    std::vector<Unit> units;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Only the text directly after a picture can be its label, and only when short beside it;
        // a second text after it gets a cell of its own.
        const bool labelled = i + 1 < items.size() && model::is_picture(items[i]) &&
                              std::holds_alternative<model::TextKind>(items[i + 1].kind) &&
                              model::short_label(sizes[i + 1], sizes[i]);
        model::Pair size = sizes[i];
        if (labelled)
            size = {std::max(known(sizes[i][0]), known(sizes[i + 1][0])),
                    known(sizes[i][1]) + model::LABEL_GAP + known(sizes[i + 1][1])};
        units.push_back({i, labelled, size});
        // The label is already in this unit and must not get a cell too.
        if (labelled) ++i;
    }
    float widest = 0.0f;
    float tallest = 0.0f;
    for (const Unit& unit : units) {
        if (!std::isnan(unit.size[0])) widest = std::max(widest, unit.size[0]);
        if (!std::isnan(unit.size[1])) tallest = std::max(tallest, unit.size[1]);
    }
    const std::size_t n = units.size();
    // The smallest square that holds the units: five units give three columns, and the rounding up
    // below gives them two rows.
    const auto square = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    const std::size_t columns = style == "row" ? n : style == "column" ? 1 : square;
    const std::size_t rows = (n + columns - 1) / columns;
    const bool zigzag = style == "zigzag";
    for (std::size_t u = 0; u < n; ++u) {
        const std::size_t row = u / columns;
        std::size_t column = u % columns;
        // Every second row runs backwards, so neighbours in the order stay next to each other.
        // With three columns the fourth item goes under the third, at the right, and the fifth to
        // its left.
        if (zigzag && row % 2 == 1) column = columns - 1 - column;
        // Cells are equally large, and the full grid is centred, not a last row that is part
        // empty. Three columns with a widest unit of 400 and a spacing of 120 have their centres
        // at -520, 0 and 520.
        const model::Pair at{(static_cast<float>(column) - static_cast<float>(columns - 1) / 2.0f) * (widest + spacing),
                             (static_cast<float>(row) - static_cast<float>(rows - 1) / 2.0f) * (tallest + spacing)};
        const Unit& unit = units[u];
        model::Element& first = items[unit.first];
        first.camera.reset();
        if (!unit.labelled) {
            first.pos = at;
            continue;
        }
        model::Element& label = items[unit.first + 1];
        label.camera.reset();
        // The picture and its label are centred in the cell as one block: the picture hangs from
        // the block's top and the label follows after the gap.
        const float top = at[1] - unit.size[1] / 2.0f;
        const float picture_h = known(sizes[unit.first][1]);
        first.pos = {at[0], top + picture_h / 2.0f};
        label.pos = {at[0], top + picture_h + model::LABEL_GAP + known(sizes[unit.first + 1][1]) / 2.0f};
    }
}

ToolOutcome add_slide(McpSession& session, const json& arguments) { return add_slide_shot(session, arguments); }

// Rearranges the whole project, slides included, and replaces the items' places and cameras. Style
// and spacing fall back to a grid and 120.
ToolOutcome auto_layout(McpSession& session, const json& arguments) {
    IgnoredArguments ignored;
    const std::string style = ignored.word(arguments, "style", {"grid", "row", "column", "zigzag"}).value_or("grid");
    const float spacing = ignored.number(arguments, "spacing").value_or(kDefaultSpacing);
    // The layout shows every item through the automatic camera: each text is
    // fitted to it before the items are spaced by their sizes.
    model::Project& project = session.project;
    const model::ElementSizeFn measure = item_measurer();
    for (std::size_t i = 0; i < project.elements.size(); ++i) {
        project.elements[i].camera.reset();
        reframe::fit_text_to_shape(project, i, measure, false);
    }
    // Runs after the fitting, which can change the size of a text and with it the size of the
    // cells.
    arrange_items(project.elements, style, spacing, web::rendered_card_sizer());
    if (auto saved = save_project_file(session); !saved) return std::unexpected(saved.error());
    json answer = summarize_project(session);
    ignored.add_to(answer);
    return answer;
}

}  // namespace ovrane::mcp
