/*
 * Reads the arguments of a tool call without throwing on a wrong type. The keyed readers share one
 * lookup, test the JSON type and only then convert, so a value that doesn't fit comes back as
 * nothing. The index and path readers build on them and turn that nothing into an error text.
 */
#include "mcp/tool_arguments.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

namespace ovrane::mcp {

namespace {

using nlohmann::json;

// The pointer leads into `arguments` and is good only while that object lives unchanged. A key
// holding JSON null is found, and is left to the callers' type tests.
const json* find_argument(const json& arguments, std::string_view key) {
    if (!arguments.is_object()) return nullptr;
    auto found = arguments.find(key);
    return found == arguments.end() ? nullptr : &*found;
}

}  // namespace

std::optional<std::string> get_string_argument(const json& arguments, std::string_view key) {
    const json* value = find_argument(arguments, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<float> get_number_argument(const json& arguments, std::string_view key) {
    const json* value = find_argument(arguments, key);
    if (!value) return std::nullopt;
    return json_float(*value);
}

std::optional<bool> get_flag_argument(const json& arguments, std::string_view key) {
    const json* value = find_argument(arguments, key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<std::uint64_t> get_whole_argument(const json& arguments, std::string_view key) {
    const json* value = find_argument(arguments, key);
    if (!value) return std::nullopt;
    // The parser gives unsigned numbers for digits alone; signed ones come
    // from "-" or from values built in code.
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    // The sign is tested before the cast, which would turn -1 into 18446744073709551615.
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value->get<std::int64_t>());
    // Fractions end here, and so does 2.0, which the parser stores as a floating-point number.
    return std::nullopt;
}

// For use after get_whole_argument gave nothing: it tells absent from unusable and doesn't check
// whether the value is good.
std::string whole_argument_missing(const json& arguments, std::string_view key) {
    if (!find_argument(arguments, key)) return fmt::format("{} is required", key);
    return fmt::format("{} must be a whole number of 0 or more", key);
}

std::expected<std::size_t, std::string> get_index_argument(const json& arguments, std::size_t item_count) {
    auto index = get_whole_argument(arguments, "index");
    if (!index) return std::unexpected(whole_argument_missing(arguments, "index"));
    // Compared in 64 bits, before the cast could narrow it. With 3 items, 2 is the last index
    // taken; with none, every index is refused.
    if (*index >= item_count) return std::unexpected(fmt::format("No item at index {}.", *index));
    return static_cast<std::size_t>(*index);
}

std::expected<std::string, std::string> get_path_argument(const json& arguments) {
    auto path = get_string_argument(arguments, "path");
    if (!path) return std::unexpected(std::string("path is required"));
    return std::move(*path);
}

std::optional<float> json_float(const json& value) {
    if (!value.is_number()) return std::nullopt;
    // The range test below is a negated `<=` so that NaN, which fails every comparison, is turned
    // away too.
    const double d = value.get<double>();
    // Beyond the float range the conversion itself would be undefined.
    if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()))) return std::nullopt;
    return static_cast<float>(d);
}

}  // namespace ovrane::mcp
