#pragma once
// The shapes in which the director and the snippets assemble generated shots:
// a layout tree of rows and columns whose leaves are board items, and the
// context the item builders need. They live here, beside the builders that
// make their leaves; measuring and placing the tree belong to the snippets.
#include <string>
#include <variant>
#include <vector>

#include "model/project.hpp"

namespace ovrane::model {

struct LayoutNode;

// One board item, fully built but not yet positioned.
struct LayoutLeaf {
    Element element;
};
// Children laid out left to right.
struct LayoutRow {
    std::vector<LayoutNode> children;
};
// Children laid out top to bottom; `left_aligned` puts each at the column's
// left edge instead of centring it. With `hanging` too, when the first child
// is a row (a mark before a line of words), the later children start where
// that row's second child does, so their words line up under its words.
struct LayoutColumn {
    std::vector<LayoutNode> children;
    bool left_aligned = false;
    bool hanging = false;
};

// A node owns its children and their elements.
struct LayoutNode {
    std::variant<LayoutLeaf, LayoutRow, LayoutColumn> node;
};

// What the item builders need: the font family given to every generated text
// and card, and the project being built, which hands out ids and ink.
struct SnippetContext {
    std::string font;
    Project& project;
};

}  // namespace ovrane::model
