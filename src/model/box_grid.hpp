#pragma once
// A grid over the boxes of a project's items, for finding the ones near a
// place without looking at every item: made once per camera plan, asked
// once or more per item.
#include "model/camera.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ovrane::model {

struct BoxGrid {
    std::vector<BoardRect> boxes;  // as given
    float min_x = 0.0f;            // the grid's corner on the board
    float min_y = 0.0f;
    float cell = 1.0f;  // a cell's side, in board units
    std::size_t cols = 0;
    std::size_t rows = 0;
    // The boxes touching each cell, row by row: those of cell c are
    // items[starts[c]] up to items[starts[c + 1]].
    std::vector<std::size_t> starts;
    std::vector<std::size_t> items;
    std::vector<std::uint32_t> first_col;  // per box, the first cell it touches
    std::vector<std::uint32_t> first_row;
    // Boxes looked at for every answer: those spanning too many cells, and
    // those whose sides are not all numbers or are the wrong way round.
    std::vector<std::size_t> everywhere;

    // The indices below `below` of the boxes not wholly to one side of `area`
    // (touching counts; a side that is not a number never sets a box apart),
    // in increasing order, into `out`. All of them when `area` is not finite
    // or is the wrong way round.
    void near(const BoardRect& area, std::size_t below, std::vector<std::size_t>& out) const;
    // At most `most` of them, the first found, in no set order: for callers
    // that can do with some, on a board where thousands lie in one place.
    void some_near(const BoardRect& area, std::size_t below, std::size_t most, std::vector<std::size_t>& out) const;
};

BoxGrid make_box_grid(std::span<const BoardRect> boxes);

}  // namespace ovrane::model
