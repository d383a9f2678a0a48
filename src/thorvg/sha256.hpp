#pragma once
// SHA-256 digests, to check a download against the digest its index
// publishes.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ovrane::thorvg {

// An incremental SHA-256 computation.
struct Sha256 {
    std::array<std::uint32_t, 8> state{0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                       0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
    std::array<std::uint8_t, 64> block{};
    std::size_t block_used = 0;
    std::uint64_t total_bytes = 0;

    void update(std::string_view bytes);
    // The digest as 64 lower-case hexadecimal digits. Ends the computation.
    std::string finish_hex();
};

std::string sha256_hex(std::string_view bytes);

// The digest of a whole file, read in pieces; the error is the I/O error's
// text.
std::expected<std::string, std::string> sha256_file_hex(const std::filesystem::path& path);

}  // namespace ovrane::thorvg
