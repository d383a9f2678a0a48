#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding), as data URLs carry it.
#include <string>
#include <string_view>

namespace ovrane::cards {

std::string base64_encode(std::string_view bytes);

}  // namespace ovrane::cards
