#pragma once
// Adding a snippet to a project as its own shot: built from the fields, laid
// out for the video's shape, placed after everything on the board, timed,
// voiced and framed.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "model/camera.hpp"
#include "model/card_height.hpp"
#include "model/project.hpp"
#include "snippets/fields.hpp"

namespace ovrane::snippets {

// The new items are the project's items first..last (both included).
struct AddedShot {
    std::size_t first = 0;
    std::size_t last = 0;
    bool operator==(const AddedShot&) const = default;
};

// The fields built no items (a points snippet with neither heading nor
// points, a flow without stages); the project was left as it was.
struct NothingBuilt {
    bool operator==(const NothingBuilt&) const = default;
};

using ShotOutcome = std::variant<AddedShot, NothingBuilt>;

// Adds snippet `id` built from `fields` (missing keys take the snippet's
// examples), measuring items with `measure`. Cards get the height
// `card_height` gives for the width they are laid out at, before anything is
// placed; without it they keep their estimated heights. An unknown id is an
// error that lists every snippet id; the project is then unchanged.
std::expected<ShotOutcome, std::string> add_snippet_shot(model::Project& project, std::string_view id,
                                                         const FieldMap& fields, const model::ElementSizeFn& measure,
                                                         const model::CardHeightFn& card_height = {});

// The font of the project's texts that most of them use (a tie goes to the
// name that sorts last); "Clean" without texts.
std::string most_used_text_font(const model::Project& project);

}  // namespace ovrane::snippets
