#pragma once
// The camera plan's name for the sort in foundation/nearly_sorted.hpp.
#include "foundation/nearly_sorted.hpp"

namespace ovrane::model {

using foundation::sort_nearly_sorted;

}  // namespace ovrane::model
