#pragma once
// The terminal words for the local service: status, serve and service.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ovrane::cli {

// Runs `status`, `serve` or `service` with the arguments after the word and
// answers the exit status; nothing for any other word.
std::optional<int> run_service_subcommand(std::string_view word, std::span<const std::string> args);

}  // namespace ovrane::cli
