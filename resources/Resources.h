#pragma once

#include <optional>
#include <string_view>
#include <vector>

// Files compiled into the binary from resources/files/, looked up by their relative path.
namespace vantor::resources {
std::optional<std::string_view> find(std::string_view name);
std::vector<std::string_view> names();
}  // namespace vantor::resources
