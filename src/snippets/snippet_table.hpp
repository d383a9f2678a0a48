#pragma once
// The ready-made moments: each row builds one shot (a small layout of board
// items) and its voice-over line from a handful of form fields.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/card_templates.hpp"
#include "model/shot.hpp"
#include "snippets/fields.hpp"

namespace ovrane::snippets {

struct SnippetDef {
    std::string_view id;           // the name agents and templates use
    std::string_view title;        // shown to people
    std::string_view description;  // one or two sentences
    std::string_view group;        // "hook", "proof", "explain" or "close"
    std::span<const model::CardField> fields;  // Line and Lines fields only
    // The shot: new, unplaced items.
    model::LayoutNode (*build)(model::SnippetContext& context, const FieldValues& values) = nullptr;
    // The voice-over line.
    std::string (*speech)(const FieldValues& values) = nullptr;
};

// The 19 rows in listing order.
extern const std::array<SnippetDef, 19> SNIPPETS;

// The row whose id is exactly `id`.
const SnippetDef* find_snippet(std::string_view id);

// One side of the before-and-after shot: a centred column of the title, the
// drawing and the body.
model::LayoutNode build_before_after_items(model::SnippetContext& context, std::string_view title,
                                           std::string_view body, std::string_view drawing);

}  // namespace ovrane::snippets
