#include "mcp/unknown_arguments.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <variant>

#include <fmt/format.h>

#include "foundation/unicode.hpp"
#include "mcp/catalogue.hpp"
#include "mcp/ignored_arguments.hpp"
#include "model/card_templates.hpp"
#include "snippets/snippet_table.hpp"
#include "snippets/templates.hpp"

namespace ovrane::mcp {

namespace {

using nlohmann::json;

// Names agents give for an argument that is called otherwise here.
struct MeantName {
    std::string_view given;
    std::string_view meant;
};
constexpr std::array<MeantName, 2> kMeantNames{{
    {"content", "fields"},
    {"contents", "fields"},
}};

// Edits (a letter added, dropped, changed, or two neighbours swapped)
// between the two names, letter case aside.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    const std::string x = foundation::ascii_lowered(a);
    const std::string y = foundation::ascii_lowered(b);
    std::vector<std::vector<std::size_t>> d(x.size() + 1, std::vector<std::size_t>(y.size() + 1));
    for (std::size_t i = 0; i <= x.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= y.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= x.size(); ++i) {
        for (std::size_t j = 1; j <= y.size(); ++j) {
            const std::size_t change = x[i - 1] == y[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[x.size()][y.size()];
}

// The schema properties of the tool, or nothing for a tool the catalogue
// doesn't list.
const json* tool_properties(std::string_view tool) {
    // The catalogue is the same for the life of the process.
    static const json catalogue = build_tool_catalogue();
    for (const json& definition : catalogue)
        if (definition["name"].get_ref<const std::string&>() == tool) return &definition["inputSchema"]["properties"];
    return nullptr;
}

const json* argument(const json& arguments, std::string_view key) {
    const auto found = arguments.find(key);
    return found == arguments.end() ? nullptr : &*found;
}

std::optional<std::string> text_argument(const json& arguments, std::string_view key) {
    const json* value = argument(arguments, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// The item at the call's "index", if there is one.
const model::Element* indexed_item(const json& arguments, const model::Project& project) {
    const json* index = argument(arguments, "index");
    if (!index || !index->is_number_integer() || index->get<std::int64_t>() < 0 ||
        index->get<std::uint64_t>() >= project.elements.size())
        return nullptr;
    return &project.elements[index->get<std::size_t>()];
}

using Fields = std::span<const model::CardField>;

// The form fields a tool also takes as top-level keys and inside "fields":
// those of the card, snippet or video template the call names (for
// update_card, of the card the call left at its index); none for the other
// tools. Nothing when the tool takes fields but the call names no template
// it has: which keys are fields can't be told then.
std::optional<Fields> field_keys_taken(std::string_view tool, const json& arguments, const model::Project& project) {
    auto or_unknown = [](const auto* row) -> std::optional<Fields> {
        if (!row) return std::nullopt;
        return Fields(row->fields);
    };
    if (tool == "add_html") return model::html_card_template().fields;
    if (tool == "add_card") {
        const auto name = text_argument(arguments, "template");
        return or_unknown(name ? model::card_template_lookup(*name) : nullptr);
    }
    if (tool == "update_card") {
        const model::Element* item = indexed_item(arguments, project);
        const auto* web = item ? std::get_if<model::WebKind>(&item->kind) : nullptr;
        return or_unknown(web ? &model::card_template_or_html(web->card.template_key) : nullptr);
    }
    if (tool == "add_snippet") {
        const auto id = text_argument(arguments, "snippet");
        return or_unknown(id ? snippets::find_snippet(*id) : nullptr);
    }
    if (tool == "create_from_template") {
        const auto id = text_argument(arguments, "template");
        return or_unknown(id ? snippets::find_template(*id) : nullptr);
    }
    return Fields{};
}

// The kind's own keys that duplicate_element applies to its copy as
// update_element would: the copy is of the item at the call's index.
std::vector<std::string_view> kind_keys_taken(std::string_view tool, const json& arguments,
                                              const model::Project& project) {
    if (tool != "duplicate_element") return {};
    const model::Element* item = indexed_item(arguments, project);
    if (!item) return {};
    if (std::holds_alternative<model::DrawingKind>(item->kind)) return {"name"};
    if (std::holds_alternative<model::TextKind>(item->kind)) return {"text", "size", "font"};
    if (std::holds_alternative<model::WebKind>(item->kind)) return {"font"};
    return {};
}

// The most of an unknown key a note repeats: a name thousands of characters
// long is no misspelling of ours, and echoing it whole would swell the answer.
constexpr std::size_t kShownKeyBytes = 60;

std::string shown_key(std::string_view key) {
    if (key.size() <= kShownKeyBytes) return std::string(key);
    std::size_t end = kShownKeyBytes;
    // Cut before a character, never inside one.
    while (end > 0 && (static_cast<unsigned char>(key[end]) & 0xC0) == 0x80) --end;
    return std::string(key.substr(0, end)) + "…";
}

// Notes the keys of `given` that are not among `known`. `where` is the
// object's name for keys inside one ("camera"), empty at the top level.
void note_unknown_keys(const json& given, const std::vector<std::string_view>& known, std::string_view where,
                       std::string_view tool, std::vector<std::string>& notes) {
    for (const auto& [key, value] : given.items()) {
        if (std::ranges::find(known, key) != known.end()) continue;
        const std::string name = where.empty() ? shown_key(key) : fmt::format("{}.{}", where, shown_key(key));
        if (const auto meant = close_argument_name(key, known))
            notes.push_back(fmt::format("{} was ignored: did you mean {}?", name, *meant));
        else if (where.empty())
            notes.push_back(fmt::format("{} was ignored: {} has no argument of that name.", name, tool));
        else
            notes.push_back(fmt::format("{} was ignored: give {}.", name,
                                        word_choices(std::vector<std::string>(known.begin(), known.end()))));
    }
}

}  // namespace

std::optional<std::string_view> close_argument_name(std::string_view given, const std::vector<std::string_view>& known) {
    // One edit in a short name, two in a longer one: more would take
    // unrelated names for each other.
    const std::size_t most = given.size() <= 4 ? 1 : 2;
    // A name longer than every known one by more than that is close to none,
    // and comparing it would cost time and memory in its length.
    std::size_t longest = 0;
    for (std::string_view name : known) longest = std::max(longest, name.size());
    for (const MeantName& name : kMeantNames) longest = std::max(longest, name.given.size());
    if (given.size() > longest + most) return std::nullopt;
    for (const MeantName& name : kMeantNames)
        if (name.given == foundation::ascii_lowered(given) && std::ranges::find(known, name.meant) != known.end())
            return name.meant;
    std::optional<std::string_view> closest;
    std::size_t closest_distance = most + 1;
    for (std::string_view name : known) {
        const std::size_t distance = edit_distance(given, name);
        if (distance < closest_distance) {
            closest = name;
            closest_distance = distance;
        }
    }
    return closest;
}

std::vector<std::string> unknown_argument_notes(std::string_view tool, const json& arguments,
                                                const model::Project& project) {
    std::vector<std::string> notes;
    const json* properties = tool_properties(tool);
    if (!properties || !arguments.is_object()) return notes;
    const std::optional<Fields> fields = field_keys_taken(tool, arguments, project);

    if (fields) {
        std::vector<std::string_view> known;
        for (const auto& [key, schema] : properties->items()) known.push_back(key);
        for (const model::CardField& field : *fields) known.push_back(field.key);
        for (std::string_view key : kind_keys_taken(tool, arguments, project)) known.push_back(key);
        note_unknown_keys(arguments, known, {}, tool, notes);
    }

    // Inside the objects whose keys are fixed.
    for (const auto& [key, schema] : properties->items()) {
        const json* value = argument(arguments, key);
        if (!value || !value->is_object()) continue;
        std::vector<std::string_view> inside;
        if (const auto nested = schema.find("properties"); nested != schema.end()) {
            for (const auto& [name, ignored] : nested->items()) inside.push_back(name);
        } else if (key == "fields" && fields && !fields->empty()) {
            for (const model::CardField& field : *fields) inside.push_back(field.key);
        } else {
            continue;
        }
        note_unknown_keys(*value, inside, key, tool, notes);
    }
    return notes;
}

void add_outcome_notes(std::expected<json, std::string>& outcome, const std::vector<std::string>& notes) {
    if (notes.empty()) return;
    if (!outcome) {
        for (const std::string& note : notes) outcome.error() += "\n" + note;
    } else if (outcome->is_string()) {
        std::string& text = outcome->get_ref<std::string&>();
        text += "\n";
        for (const std::string& note : notes) text += "\n" + note;
    } else if (outcome->is_object()) {
        IgnoredArguments{notes}.add_to(*outcome);
    }
}

}  // namespace ovrane::mcp
