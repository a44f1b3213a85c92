#pragma once

#include <cstddef>
#include <vector>

namespace vantor {

// Positions in a list, ascending and distinct.
using IndexSet = std::vector<std::size_t>;

}  // namespace vantor
