/*
 * Builds the JSON lists from which agents learn the words, fonts, models and forms they can use.
 * list_options gathers the option tables and the model rows into one answer; list_fonts joins
 * three font sources into one candidate list and hands it to search_fonts, which filters, drops
 * repeated families and cuts to the limit. The entry functions turn a single card, snippet or
 * video template into a row and share field_list for the form fields. Nothing here changes the
 * session.
 */
#include "mcp/option_lists.hpp"

#include <array>
#include <set>
#include <string>
#include <variant>

#include "fonts/font_files.hpp"
#include "fonts/recommended_fonts.hpp"
#include "fonts/web_fonts.hpp"
#include "foundation/unicode.hpp"
#include "library/drawing.hpp"
#include "mcp/catalogue.hpp"
#include "mcp/ignored_arguments.hpp"
#include "mcp/item_arguments.hpp"
#include "model/agent_words.hpp"
#include "model/shot.hpp"
#include "render/hand_gallery.hpp"
#include "voice/device.hpp"

namespace ovrane::mcp {

using nlohmann::json;

namespace {

struct KeyLabel {
    std::string_view key;
    std::string_view label;
};

// The looks offered to agents; the old "cartoon" look is still read by
// set_scene but no longer offered.
constexpr std::array<KeyLabel, 4> kHandLooks{{
    {"classic", "Classic hand"},
    {"gallery", "Gallery hand"},
    {"shaded", "Shaded hand"},
    {"custom", "My own hand (picture, SVG or Lottie)"},
}};

constexpr std::array<std::string_view, 5> kBackgrounds{"Whiteboard", "Paper", "Chalkboard", "Blackboard", "Blueprint"};

constexpr std::size_t kDefaultFontLimit = 60;

json key_label(std::string_view key, std::string_view label) { return json{{"key", key}, {"label", label}}; }

// Counts an index from 0 up to variant_count and casts it to E, so the enum's values must run from
// 0 without gaps. A value added to E shows up here once variant_count includes it.
template <class E>
json agent_choices() {
    json list = json::array();
    for (std::size_t i = 0; i < model::variant_count<E>(); ++i)
        list.push_back(key_label(model::agent_word(static_cast<E>(i)), model::agent_label(static_cast<E>(i))));
    return list;
}

// Goes through kRevealsForAgents instead of every variant as agent_choices does, so a reveal
// outside that table isn't offered.
json reveal_choices() {
    json list = json::array();
    for (model::Reveal reveal : model::kRevealsForAgents)
        list.push_back(key_label(model::agent_word(reveal), model::agent_label(reveal)));
    return list;
}

json gallery_hands() {
    json list = json::array();
    for (const render::HandAsset& hand : render::HAND_GALLERY)
        list.push_back(json{{"id", hand.id}, {"name", hand.label}, {"credit", hand.credit}});
    return list;
}

json recommended_font_rows() {
    json list = json::array();
    for (const fonts::RecommendedFont& font : fonts::RECOMMENDED_FONTS)
        list.push_back(json{{"family", font.family}, {"style", font.style}});
    return list;
}

// Measures the computer once and rates each model against that one report, so the rows can be
// compared with each other.
json model_rows() {
    const voice::DeviceReport device = voice::probe_device();
    json list = json::array();
    for (const voice::ModelInfo& model : voice::model_catalogue())
        list.push_back(model_option_row(model, voice::rate_model(device, model)));
    return list;
}

// Walks the layout tree depth first and stops at the first card: a leaf answers by whether its
// element is a WebKind, other nodes ask their children in turn. A node without children holds no
// card.
bool holds_card(const model::LayoutNode& node) {
    return std::visit(
        [](const auto& part) {
            using Part = std::decay_t<decltype(part)>;
            // A node type other than the leaf lands in the second branch and must have `children`
            // to compile.
            if constexpr (std::is_same_v<Part, model::LayoutLeaf>) {
                return std::holds_alternative<model::WebKind>(part.element.kind);
            } else {
                for (const model::LayoutNode& child : part.children)
                    if (holds_card(child)) return true;
                return false;
            }
        },
        node.node);
}

json field_list(std::span<const model::CardField> fields) {
    json list = json::array();
    for (const model::CardField& field : fields) list.push_back(field_list_entry(field));
    return list;
}

}  // namespace

std::string_view model_fit_word(std::uint32_t level) {
    if (level == 0) return "Runs well here";
    if (level == 1) return "Runs, but slowly";
    return "Too heavy for this computer";
}

json model_option_row(const voice::ModelInfo& model, const voice::ModelRating& rating) {
    return json{
        {"commercial_use", model.commercial_use},
        {"fit", model_fit_word(rating.level)},
        {"id", model.id},
        {"license", model.licence},
        {"name", model.title},
        {"purpose", model.is_music ? "Music" : "Voice"},
        {"set_up_by_hand", !model.installable},
        {"voices", voice::model_voices(model.id)},
        {"why", rating.reason},
    };
}

json field_list_entry(const model::CardField& field) {
    return json{{"key", field.key},
                {"label", field.label},
                {"hint", field.hint},
                {"example", field.example},
                {"kind", field_kind_json(field.kind)}};
}

json card_list_entry(const model::CardTemplate& card) {
    return json{{"template", card.key},
                {"name", card.title},
                {"what", card.description},
                {"width", card.width},
                {"fields", field_list(card.fields)}};
}

json snippet_list_entry(const snippets::SnippetDef& snippet) {
    // The builder gets this scratch project, which is dropped on return, so listing a snippet
    // leaves the session's project alone.
    model::Project scratch{};
    model::SnippetContext context{"Clean", scratch};
    const snippets::FieldMap no_values;
    // "uses_card" is read off the built shot, so it follows the builder without a flag to keep in
    // step.
    const model::LayoutNode shot = snippet.build(context, snippets::FieldValues{no_values, snippet.fields});
    return json{{"snippet", snippet.id},     {"name", snippet.title},          {"what", snippet.description},
                {"role", snippet.group},     {"uses_card", holds_card(shot)}, {"fields", field_list(snippet.fields)}};
}

json template_list_entry(const snippets::TemplateDef& video_template) {
    return json{{"template", video_template.id},
                {"name", video_template.title},
                {"what", video_template.description},
                {"fields", field_list(video_template.fields)}};
}

std::vector<std::string_view> snippet_words() {
    std::vector<std::string_view> words;
    for (const snippets::SnippetDef& snippet : snippets::SNIPPETS) words.push_back(snippet.id);
    return words;
}

// Both sides are lower-cased and a match may lie anywhere in the text: "hand" finds the style
// "Handwriting" as well as a family named "Shorthand".
std::vector<FontCandidate> search_fonts(const std::vector<FontCandidate>& candidates, std::string_view query,
                                        std::size_t limit) {
    const std::string wanted = foundation::to_lower_full(query);
    std::vector<FontCandidate> taken;
    std::set<std::string> families;
    for (const FontCandidate& candidate : candidates) {
        // Tested before a candidate is taken, so a limit of 0 gives an empty list.
        if (taken.size() >= limit) break;
        const bool passes = wanted.empty() || foundation::to_lower_full(candidate.family).find(wanted) != std::string::npos ||
                            foundation::to_lower_full(candidate.style).find(wanted) != std::string::npos;
        // The family is noted only when the candidate passes. A first row that fails on both
        // family and style therefore doesn't hide a later row of the same family whose style
        // matches.
        if (!passes || !families.insert(candidate.family).second) continue;
        taken.push_back(candidate);
    }
    return taken;
}

// Reads neither parameter: the answer depends on the tables and on the computer measured in
// model_rows.
ToolOutcome list_options(McpSession&, const json&) {
    json drawings = json::array();
    for (const library::Drawing& drawing : library::DRAWING_LIBRARY) drawings.push_back(drawing.name);
    json hand_looks = json::array();
    for (const KeyLabel& look : kHandLooks) hand_looks.push_back(key_label(look.key, look.label));
    return json{
        {"backgrounds", kBackgrounds},
        {"drawings", std::move(drawings)},
        {"emphasis", agent_choices<model::Emphasis>()},
        {"exits", agent_choices<model::Exit>()},
        {"hand_looks", std::move(hand_looks)},
        {"hands", gallery_hands()},
        {"models", model_rows()},
        {"music_moods", music_mood_list()},
        {"recommended_fonts", recommended_font_rows()},
        {"reveals", reveal_choices()},
    };
}

ToolOutcome list_fonts(McpSession&, const json& arguments) {
    IgnoredArguments ignored;
    const std::string query = ignored.text(arguments, "query").value_or("");
    const auto limit = ignored.whole(arguments, "limit").value_or(kDefaultFontLimit);
    // The order of the three sources decides which row stands for a family: one that is both
    // recommended and installed is answered as "recommended" when that row passes the query, since
    // search_fonts keeps the first.
    std::vector<FontCandidate> candidates;
    for (const fonts::RecommendedFont& font : fonts::RECOMMENDED_FONTS)
        candidates.push_back({std::string(font.family), std::string(font.style), "recommended"});
    for (fonts::WebFont& font : fonts::load_google_font_catalogue())
        candidates.push_back({std::move(font.family), std::move(font.category), "google"});
    // Installed fonts carry no style here, so a query that isn't empty finds them by family only.
    for (fonts::InstalledFont& font : fonts::scan_system_fonts())
        candidates.push_back({std::move(font.name), "", "this computer"});
    json rows = json::array();
    for (const FontCandidate& font : search_fonts(candidates, query, static_cast<std::size_t>(limit)))
        rows.push_back(json{{"family", font.family}, {"source", font.source}, {"style", font.style}});
    json answer{{"fonts", std::move(rows)}};
    ignored.add_to(answer);
    return answer;
}

}  // namespace ovrane::mcp
