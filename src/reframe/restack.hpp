#pragma once
// Restacking a shot whose items sit side by side into a column of groups for a
// narrower frame: a title row on top, then the columns from left to right.
#include <cstddef>
#include <span>
#include <vector>

#include "model/camera.hpp"
#include "model/element.hpp"
#include "reframe/shape_table.hpp"

namespace ovrane::reframe {

// Tries to restack elements first..last. `on_screen` tells, per element, whether
// it is on screen during the shot. The restack is used only when it collides
// with none of those elements outside the shot and lets the content be shown
// more than 1.1 times larger in `shape`; then the shot's elements (positions,
// and for turned arrows rotation and entrance), their `boxes` and `content`
// are updated and true is returned. Otherwise nothing changes.
// `groups` (see shot_groups) says which items move together as one.
bool restack_shot(std::span<model::Element> elements, std::span<Box> boxes, std::size_t first, std::size_t last,
                  std::span<const std::size_t> groups, const std::vector<bool>& on_screen, Box& content,
                  model::VideoShape shape, bool captions, const model::ElementSizeFn& measure);

}  // namespace ovrane::reframe
