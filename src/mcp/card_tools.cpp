/*
 * Lets an agent list, add, change and preview HTML cards kept as project items, and install the
 * browser that draws them. Card text comes from the call's arguments, in a nested fields object or
 * as top-level keys, and is stored on the item; a browser then renders it and the item takes over
 * the measured height, frames and rate. Adding and changing share that path but differ on failure:
 * an added card stays, with its problem reported, unless the call was stopped, while a change
 * whose render fails returns an error before the save. Previewing leaves the item as it was.
 */
#include "mcp/card_tools.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <ranges>
#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "mcp/agent_paths.hpp"
#include "mcp/description.hpp"
#include "mcp/item_arguments.hpp"
#include "mcp/item_tools.hpp"
#include "mcp/option_lists.hpp"
#include "model/card_reading.hpp"
#include "model/options.hpp"
#include "model/timing.hpp"
#include "platform/stop_request.hpp"
#include "web/browser.hpp"
#include "web/card_download.hpp"
#include "web/card_render.hpp"

namespace ovrane::mcp {

using nlohmann::json;

// The adjacent literals join into one text, so each needs its own trailing space. list_cards sends
// it as custom_html.
const std::string_view kCustomHtmlGuide =
    "add_html takes `html` (body content, or a whole document) and `css`. "
    "The card is `width` CSS pixels wide (1 px = 1 board unit; the first frame is 1920 wide) and as tall as its "
    "content. "
    "The background is transparent so the board shows through. "
    "Variables: var(--ink) (the item's ink colour), var(--muted), var(--line), var(--panel), var(--c1) to var(--c6) "
    "(a palette that suits the board), var(--font). "
    "Motion: write CSS animations or transitions; they play on the video's clock, frame-exact. "
    "Ready-made: class=\"a\" animates in, style=\"--anim:rise|fade|pop|growx|growy|wipe|left|draw;--d:.4s;--dur:.7s\" "
    "picks the move, delay and length (keyframes only set the starting state, so a still render shows the finished "
    "card). "
    "Counters: <span data-count=\"1200\" data-at=\".5\" data-dur=\"1.2\" data-pre=\"$\" data-suf=\"+\" "
    "data-sep=\"1\">$1,200+</span> (data-from=\"1\" starts the count at 1 instead of 0, as for \"10x\"). "
    "Script-driven motion: strov.onSeek(t => ...) is called with the time in seconds for every frame; set "
    "strov.duration = seconds if nothing else tells the length. "
    "Don't use Date.now(), setTimeout or requestAnimationFrame loops for motion. "
    "There is no network: put pictures and fonts inline as data: URLs. "
    "Animations are capped at 30 s.";

namespace {

constexpr float kMinCardWidth = 200.0f;
constexpr float kMaxCardWidth = 3800.0f;
// A browser measures the real height later; until then a new card 1000 wide stands 550 tall, and
// it keeps that height if its render fails.
constexpr float kNewCardHeightRatio = 0.55f;
constexpr float kNewCardFps = 25.0f;
// Frames of a card that was added but never rendered.
constexpr float kUnrenderedFrames = -1.0f;
// Shortest time given to an animated card's entrance.
constexpr float kMinAnimationSecs = 0.5f;
// Rendered heights closer than this count as unchanged.
constexpr float kHeightTolerance = 0.5f;

constexpr std::string_view kPreviewTip = "Look at it with preview_card (just the card) or render_frame (the whole frame).";

// A width of 120 becomes 200 and one of 5000 becomes 3800; add_card_of and update_card adjust the
// width this way without adding a note.
float clamp_card_width(float width) { return std::clamp(width, kMinCardWidth, kMaxCardWidth); }

std::string field_keys(std::span<const model::CardField> fields) {
    return fmt::format("{}", fmt::join(fields | std::views::transform(&model::CardField::key), ", "));
}

// Keeps unknown keys of a fields object out of the card; merge_card_field_arguments drops them
// without a note.
bool is_field_key(std::span<const model::CardField> fields, std::string_view key) {
    return std::ranges::any_of(fields, [&](const model::CardField& field) { return field.key == key; });
}

// The arguments' "fields" object, or nothing.
const json* fields_object(const json& arguments) {
    // A fields value of another type gives null just as a missing one does, so readers fall back
    // to the top-level keys; note_fields_not_object is what tells the agent.
    if (!arguments.is_object()) return nullptr;
    auto found = arguments.find("fields");
    return found != arguments.end() && found->is_object() ? &*found : nullptr;
}

// Answers a pointer into `arguments`, good only while that object lives and isn't changed. A key
// given as null is still found: the pointer then leads to a JSON null, so callers treat the field
// as given.
const json* top_level(const json& arguments, std::string_view key) {
    if (!arguments.is_object()) return nullptr;
    auto found = arguments.find(key);
    return found == arguments.end() ? nullptr : &*found;
}

std::expected<web::CardRequest, std::string> card_request_for(const model::Element& item, std::size_t index) {
    auto request = web::make_card_request(item.id, item.kind, item.color);
    if (!request) return std::unexpected(fmt::format("Item {} isn't a card.", index));
    return std::move(*request);
}

// Adds a new card item of `template_row` made from the arguments, renders it
// and saves; a rendering failure is reported, not failed.
ToolOutcome add_card_of(McpSession& session, const model::CardTemplate& row, const json& arguments) {
    IgnoredArguments ignored;
    model::Card card;
    card.template_key = std::string(row.key);
    card.animate = ignored.flag(arguments, "animate").value_or(true);
    note_fields_not_object(arguments, ignored);
    card.font = most_used_text_font(session.project.elements);
    merge_card_field_arguments(card, row.fields, arguments);
    // A call whose content is missing, or sits under unknown keys alone, ends here before
    // add_item_from_arguments is reached. An explicit empty text still counts as content, since
    // the test is on the map's entries and not on their text.
    if (card.fields.empty())
        return std::unexpected(
            fmt::format("Give the card's content in fields: {}. Call list_cards for examples.", field_keys(row.fields)));

    model::WebKind web;
    web.card = std::move(card);
    // Without a width of its own, a card is made narrow enough for the
    // video's shape that its text reads where the camera shows it whole.
    const std::optional<float> width = ignored.number(arguments, "width");
    web.w = clamp_card_width(width.value_or(model::readable_card_width(session.project.shape, session.project.captions,
                                                                        row.width)));
    web.h = kNewCardHeightRatio * web.w;
    // At -1 the first render, still or animated, reads as a change in fit_card_to_render, so the
    // entrance is chosen then; 0 would make an unrendered card look like a still already fitted.
    web.frames = kUnrenderedFrames;
    web.fps = kNewCardFps;

    auto added = add_item_from_arguments(session, std::move(web), arguments);
    if (!added) return added;
    const std::size_t index = (*added)["added_index"].get<std::size_t>();

    // operator[] on a missing key yields null, so anything but an array is replaced and the
    // answer's notes are a list even when empty.
    json notes = (*added)["notes"];
    if (!notes.is_array()) notes = json::array();
    for (const std::string& note : ignored.notes) notes.push_back(note);
    json answer{{"added_index", index}, {"notes", std::move(notes)}, {"tip", kPreviewTip}};
    auto facts = render_card_item(session.project.elements, index, arguments);
    // A render that was stopped is no problem of the card's: the call ends
    // there, with nothing added.
    if (!facts && platform::stop_requested()) return std::unexpected(facts.error());
    // When the render itself fails, the card keeps its guessed height and frames of -1 and is
    // still saved below, so a later update_card can render it.
    if (facts)
        answer["card"] = std::move(*facts);
    else
        answer["card_problem"] = std::move(facts.error());
    // Narrowed for the shape, a card placed by hand below other items grows
    // up over them; once its height is known it goes down past them instead.
    const bool placed = get_number_argument(arguments, "x") && get_number_argument(arguments, "y");
    model::Element& item = session.project.elements[index];
    const auto* made = std::get_if<model::WebKind>(&item.kind);
    // Moves the card only if its height is measured, the call gave both x and y, no usable width
    // was given, and the automatic width came out below the template's. With a template width of
    // 900, an automatic 700 qualifies; a width of 700 asked for in the call doesn't.
    if (facts && placed && !width && made && made->w < row.width) {
        if (const std::optional<float> y = model::card_y_clear_above(session.project, index, item_measurer())) {
            answer["notes"].push_back(fmt::format(
                "Narrowed to read in a {} video, the card is {:.0f} x {:.0f}: at y {:.0f} it would cover the items "
                "above it, so it sits at y {:.0f}.",
                model::agent_word(session.project.shape), made->w * item.scale, made->h * item.scale, item.pos[1], *y));
            item.pos[1] = *y;
        }
    }
    if (auto saved = save_project_file(session); !saved) return std::unexpected(saved.error());
    answer["total_secs"] = float_json(model::video_length(session.project));
    return answer;
}

}  // namespace

// One pass with a running leader. Fonts A, B, B, A give B: A leads at 1, B passes it at 2, and A's
// second use only ties. Items that aren't text are skipped, so card fonts don't count.
std::string most_used_text_font(const std::vector<model::Element>& items) {
    std::map<std::string, std::size_t> counts;
    std::string best;
    std::size_t best_count = 0;
    for (const model::Element& item : items) {
        const auto* text = std::get_if<model::TextKind>(&item.kind);
        if (!text) continue;
        // The first font to reach a count keeps the lead on a tie.
        const std::size_t count = ++counts[text->font];
        if (count > best_count) {
            best_count = count;
            best = text->font;
        }
    }
    return best;
}

void note_fields_not_object(const json& arguments, IgnoredArguments& ignored) {
    if (const json* given = top_level(arguments, "fields"); given && !given->is_object())
        ignored.note("fields", *given, "give an object of the field values by their keys");
}

// Writes into the card in two rounds, the later one winning: a title A in fields beside a
// top-level title B leaves B. Nothing is erased, so after a change of template the texts under the
// old template's keys stay on the card.
void merge_card_field_arguments(model::Card& card, std::span<const model::CardField> fields, const json& arguments) {
    if (!arguments.is_object()) return;
    if (const json* given = fields_object(arguments)) {
        // An object's entries come in ascending key order.
        for (const auto& [key, value] : given->items())
            if (is_field_key(fields, key)) card.fields[key] = argument_text(value);
    }
    for (const model::CardField& field : fields)
        if (const json* value = top_level(arguments, field.key)) card.fields[std::string(field.key)] = argument_text(*value);
}

// The precedence is the reverse of merge_card_field_arguments: here the fields object beats a
// top-level key. With keys title and body, a call giving just title A yields A and an empty body,
// while a call giving neither yields both examples. A key given as null counts as given.
snippets::FieldMap fields_from_arguments(const json& arguments, std::span<const model::CardField> fields) {
    const json* given = fields_object(arguments);
    auto inside = [&](std::string_view key) -> const json* {
        if (!given) return nullptr;
        auto found = given->find(key);
        return found == given->end() ? nullptr : &*found;
    };
    const bool any_given = std::ranges::any_of(fields, [&](const model::CardField& field) {
        return inside(field.key) || top_level(arguments, field.key);
    });
    snippets::FieldMap values;
    for (const model::CardField& field : fields) {
        std::string& text = values[std::string(field.key)];
        if (!any_given)
            text = field.example;
        else if (const json* value = inside(field.key))
            text = argument_text(*value);
        else if (const json* top = top_level(arguments, field.key))
            text = argument_text(*top);
    }
    return values;
}

void fit_card_to_render(model::Element& item, const web::Baked& baked) {
    auto* web = std::get_if<model::WebKind>(&item.kind);
    if (!web) return;
    // Read before the overwrite below: the old height, frames and rate decide whether anything
    // changed, and the old frames whether the card was already animated.
    const float old_h = web->h;
    const float old_frames = web->frames;
    const float old_fps = web->fps;
    web->h = baked.h;
    web->frames = static_cast<float>(baked.frames);
    web->fps = baked.fps;
    // Heights of 300 and 300.5 count as equal, 300 and 301 don't. Returning here keeps an entrance
    // chosen earlier when a new render measures the same.
    if (std::abs(old_h - web->h) <= kHeightTolerance && old_frames == web->frames && old_fps == web->fps) return;
    if (baked.frames > 0) {
        const bool drawn_in = item.reveal == model::Reveal::Draw || item.reveal == model::Reveal::Wipe ||
                              item.reveal == model::Reveal::Stages;
        // Frames of -1 and 0 both mean there was no animation before. A card that was already
        // animated keeps a drawn reveal set on it since, and only its draw time follows the new
        // length.
        if (!(old_frames > 0.0f) && drawn_in) item.reveal = model::Reveal::Instant;
        // An animation of 0.2 s gets 0.5 s, one of 3 s gets 3 s.
        item.draw_secs = std::max(baked.secs, kMinAnimationSecs);
    } else if (item.reveal == model::Reveal::Instant) {
        item.reveal = model::Reveal::Wipe;
    }
}

std::expected<json, std::string> render_card_item(std::vector<model::Element>& items, std::size_t index,
                                                  const json& arguments) {
    if (index >= items.size()) return std::unexpected(fmt::format("No item at index {}.", index));
    auto request = card_request_for(items[index], index);
    if (!request) return std::unexpected(request.error());
    // The browser is looked for after the request is known to be valid, so a wrong index or an
    // item that isn't a card costs no download.
    if (!web::find_browser()) {
        if (auto installed = web::download_card_engine(); !installed) return std::unexpected(installed.error());
    }
    auto baked = web::render_card_frames(*request);
    if (!baked) return std::unexpected(baked.error());
    fit_card_to_render(items[index], *baked);

    // An explicit entrance or draw time in the same call wins over the fit.
    json explicit_choice = json::object();
    for (std::string_view key : {"draw_secs", "reveal"})
        if (const json* value = top_level(arguments, key)) explicit_choice[std::string(key)] = *value;
    // apply_item_arguments gets an object with just these two keys, so the call's other arguments
    // aren't applied a second time after the fit.
    if (!explicit_choice.empty()) {
        if (auto applied = apply_item_arguments(items, index, explicit_choice); !applied)
            return std::unexpected(applied.error());
    }

    const auto& web = std::get<model::WebKind>(items[index].kind);
    return json{{"animated", baked->frames > 0},
                {"animation_secs", float_json(baked->secs)},
                {"frames", baked->frames},
                {"height", float_json(web.h)},
                {"width", float_json(web.w)}};
}

ToolOutcome list_cards(McpSession&, const json&) {
    json cards = json::array();
    for (const model::CardTemplate& row : model::CARD_TEMPLATES) cards.push_back(card_list_entry(row));
    const auto engine = web::card_engine_label();
    return json{{"cards", std::move(cards)},
                {"custom_html", kCustomHtmlGuide},
                {"engine", engine ? json(*engine) : json(nullptr)}};
}

ToolOutcome add_card(McpSession& session, const json& arguments) {
    const auto name = get_string_argument(arguments, "template");
    if (!name) return std::unexpected(std::string("template is required. Call list_cards to see them."));
    const model::CardTemplate* row = model::card_template_lookup(*name);
    if (!row) {
        const auto keys = model::CARD_TEMPLATES | std::views::transform(&model::CardTemplate::key);
        return std::unexpected(fmt::format("No card called '{}'. Options: {}", *name, fmt::join(keys, ", ")));
    }
    return add_card_of(session, *row, arguments);
}

// The same path as add_card with the template row fixed, so the call needs no template argument
// and skips the lookup.
ToolOutcome add_html(McpSession& session, const json& arguments) {
    return add_card_of(session, model::html_card_template(), arguments);
}

// Works in an order that each step relies on: the template is switched first so that keys are
// checked against its fields, then width and item properties are set, and the render comes last to
// see them all. A key that only the old template has is therefore dropped when both change in one
// call.
ToolOutcome update_card(McpSession& session, const json& arguments) {
    auto& items = session.project.elements;
    const std::string font = most_used_text_font(items);
    const auto index = get_index_argument(arguments, items.size());
    if (!index) return std::unexpected(index.error());
    auto* web = std::get_if<model::WebKind>(&items[*index].kind);
    if (!web) return std::unexpected(fmt::format("Item {} isn't a card.", *index));
    model::Card& card = web->card;

    IgnoredArguments ignored;
    if (const auto name = ignored.text(arguments, "template")) {
        const model::CardTemplate* row = model::card_template_lookup(*name);
        if (!row) return std::unexpected(fmt::format("No card called '{}'.", *name));
        card.template_key = std::string(row->key);
    }
    note_fields_not_object(arguments, ignored);
    merge_card_field_arguments(card, model::card_template_or_html(card.template_key).fields, arguments);
    if (const auto animate = ignored.flag(arguments, "animate")) card.animate = *animate;
    if (card.font.empty()) card.font = font;
    if (const auto width = ignored.number(arguments, "width")) web->w = clamp_card_width(*width);

    auto notes = apply_item_arguments(items, *index, arguments);
    if (!notes) return std::unexpected(notes.error());
    notes->insert(notes->begin(), ignored.notes.begin(), ignored.notes.end());
    auto facts = render_card_item(items, *index, arguments);
    if (!facts) return std::unexpected(facts.error());
    if (auto saved = save_project_file(session); !saved) return std::unexpected(saved.error());
    // Shown as written: the template, fields and width the call set.
    return json{{"updated", *index},
                {"item", item_kind_json(session.project.elements[*index].kind)},
                {"card", std::move(*facts)},
                {"notes", std::move(*notes)},
                {"total_secs", float_json(model::video_length(session.project))}};
}

ToolOutcome preview_card(McpSession& session, const json& arguments) {
    const auto& items = session.project.elements;
    if (!get_whole_argument(arguments, "index")) return std::unexpected(whole_argument_missing(arguments, "index"));
    const auto given = get_string_argument(arguments, "out");
    if (!given) return std::unexpected(std::string("out is required"));
    const std::string out = agent_output_path(session, *given);
    IgnoredArguments ignored;
    const bool replace_other = ignored.flag(arguments, "overwrite").value_or(false);
    // The path, the index and the item's kind are all checked before the engine is fetched, so a
    // call refused for one of them ends without a download.
    if (auto refused = agent_output_refused(session, out, exporting::OutputFormat::Png, replace_other))
        return std::unexpected(std::move(*refused));
    const auto index = get_index_argument(arguments, items.size());
    if (!index) return std::unexpected(index.error());
    auto request = card_request_for(items[*index], *index);
    if (!request) return std::unexpected(request.error());
    if (!web::card_engine_available()) {
        if (auto installed = web::download_card_engine(); !installed) return std::unexpected(installed.error());
    }
    const auto time = ignored.number(arguments, "time");
    // The separate flag tells a time of 0 from no time at all: 0 asks for the animation's first
    // moment, none for the finished look.
    auto saved = web::save_card_png(*request, time.has_value(), time.value_or(0.0f), out);
    if (!saved) return std::unexpected(saved.error());
    json answer{{"picture", out}};
    ignored.add_to(answer);
    return answer;
}

ToolOutcome install_card_engine(McpSession&, const json&) {
    auto label = web::download_card_engine();
    if (!label) return std::unexpected(label.error());
    return json{{"engine", *label}};
}

}  // namespace ovrane::mcp
