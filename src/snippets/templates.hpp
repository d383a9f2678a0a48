#pragma once
// Whole-video templates: a small form turned into a fixed run of snippet
// beats, each added as its own shot, with the look such videos share.
#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/camera.hpp"
#include "model/card_height.hpp"
#include "model/card_templates.hpp"
#include "model/project.hpp"
#include "snippets/fields.hpp"

namespace ovrane::snippets {

// One beat: a snippet and every one of its fields (some empty), so that the
// snippet's own examples never fill a template's beat.
struct TemplateBeat {
    std::string snippet;
    FieldMap fields;
    bool operator==(const TemplateBeat&) const = default;
};

struct TemplateDef {
    std::string_view id;
    std::string_view title;
    std::string_view description;
    // Line and Lines fields; the first one is what the video opens on, the
    // first two give the title.
    std::span<const model::CardField> fields;
    std::vector<TemplateBeat> (*build)(const FieldValues& values) = nullptr;
};

// The 12 rows in listing order.
extern const std::array<TemplateDef, 12> TEMPLATES;

// The row whose id is exactly `id`.
const TemplateDef* find_template(std::string_view id);

// Every field key of the template with its example (empty ones included);
// nothing for an unknown id.
std::optional<FieldMap> template_example_fields(std::string_view id);

// The pairs as a sorted map (a repeated key keeps its last text).
FieldMap make_field_pairs(std::vector<std::pair<std::string, std::string>> pairs);

// A question opens with the hook question, anything else (even nothing) with
// a promise whose picture is picked from its words.
TemplateBeat pick_opening_snippet(std::string_view opening);

// The takeaway (when given) and the call to action (when `cta` is given).
void append_closing_beats(const FieldValues& values, std::vector<TemplateBeat>& beats);

// Builds template `id` into the project after its items: the title when it
// has none, the template look, every beat as a shot (a beat that builds no
// items is still listed; cards sized by `card_height` as add_snippet_shot
// does), then the starts snapped to the music's beat. Answers the snippet ids
// of the beats, or a message; an unknown id leaves the project untouched.
std::expected<std::vector<std::string>, std::string> build_from_template(model::Project& project, std::string_view id,
                                                                         const FieldMap& fields,
                                                                         const model::ElementSizeFn& measure,
                                                                         const model::CardHeightFn& card_height = {});

}  // namespace ovrane::snippets
