/*
 * Computes SHA-256 digests from bytes that may arrive in pieces. `update` passes full 64-byte
 * blocks to `compress` and holds the remainder in `block`; `finish_hex` pads that remainder,
 * compresses it and writes `state` out as text. The string and file helpers each run one `Sha256`
 * through these two calls. Finishing doesn't restore `state` or `total_bytes`, so each message
 * needs a fresh object.
 */
#include "thorvg/sha256.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <vector>

#include "foundation/io_error.hpp"
#include "platform/os_error.hpp"

namespace ovrane::thorvg {

namespace {

constexpr std::array<std::uint32_t, 64> kRound{
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
    0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
    0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
    0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
    0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
    0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u};

// `n` must be from 1 to 31, as a shift by 32 bits is undefined; the rotations here run from 2 to
// 25.
constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Mixes exactly 64 bytes at `data` into `state`, which carries the result on to the next block.
void compress(std::array<std::uint32_t, 8>& state, const std::uint8_t* data) {
    std::array<std::uint32_t, 64> w{};
    for (int i = 0; i < 16; ++i) {
        // The words are big-endian whatever the machine: bytes 61 62 63 80 (hexadecimal) give
        // 0x61626380. Building them bytewise also lets `data` have any alignment.
        w[i] = (std::uint32_t(data[i * 4]) << 24) | (std::uint32_t(data[i * 4 + 1]) << 16) |
               (std::uint32_t(data[i * 4 + 2]) << 8) | std::uint32_t(data[i * 4 + 3]);
    }
    // Each word is made from those 2, 7, 15 and 16 places back, so the order is upward. Sums wrap
    // at 32 bits, as the algorithm requires.
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
        const std::uint32_t choose = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + s1 + choose + kRound[i] + w[i];
        const std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = s0 + majority;
        // The order matters: each variable takes its neighbour's old value before that one is
        // overwritten, and `e` needs `d` from before the shift.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

}  // namespace

void Sha256::update(std::string_view bytes) {
    total_bytes += bytes.size();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
        // Full blocks are compressed in place, but only with nothing held back: otherwise these
        // bytes would overtake earlier ones.
        if (block_used == 0 && left >= 64) {
            compress(state, data);
            data += 64;
            left -= 64;
            continue;
        }
        // With 10 bytes held and 100 arriving, 54 fill the block, it is compressed, and the other
        // 46 are held.
        const std::size_t take = std::min(left, block.size() - block_used);
        std::copy(data, data + take, block.begin() + static_cast<std::ptrdiff_t>(block_used));
        block_used += take;
        data += take;
        left -= take;
        // A full block is emptied at once, so `block_used` is below 64 between calls; `finish_hex`
        // counts on that room for its 0x80.
        if (block_used == block.size()) {
            compress(state, block.data());
            block_used = 0;
        }
    }
}

std::string Sha256::finish_hex() {
    const std::uint64_t bits = total_bytes * 8;
    block[block_used++] = 0x80;
    // The length needs the last 8 bytes. With 55 bytes held the marker makes 56 and it fits; with
    // 56 it makes 57, so this block is zero-filled and the length goes into another.
    if (block_used > 56) {
        std::fill(block.begin() + static_cast<std::ptrdiff_t>(block_used), block.end(), 0);
        compress(state, block.data());
        block_used = 0;
    }
    std::fill(block.begin() + static_cast<std::ptrdiff_t>(block_used), block.begin() + 56, 0);
    // The message length in bits, highest byte first: 3 bytes of message end the block in 0x18
    // (24).
    for (int i = 0; i < 8; ++i) block[56 + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    compress(state, block.data());
    block_used = 0;

    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(64);
    for (std::uint32_t word : state) {
        // Highest four bits first, so each word gives eight digits, leading zeros included.
        for (int shift = 28; shift >= 0; shift -= 4) hex += kHex[(word >> shift) & 0xf];
    }
    return hex;
}

std::string sha256_hex(std::string_view bytes) {
    Sha256 sha;
    sha.update(bytes);
    return sha.finish_hex();
}

std::expected<std::string, std::string> sha256_file_hex(const std::filesystem::path& path) {
    // A failed open may leave `errno` alone, so it is cleared first: an older error can't be
    // reported as this one, and zero falls back to EIO.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(foundation::path_error_text(path, errno ? errno : EIO));
    Sha256 sha;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and fails the stream, yet its bytes count, so they
        // are hashed before the loop tests `in` again.
        const std::streamsize got = in.gcount();
        if (got > 0) sha.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    // Only `bad()` means an I/O error here: reaching the end sets the fail bit too, so testing
    // `!in` would refuse every file.
    if (in.bad()) return std::unexpected(foundation::path_error_text(path, EIO));
    return sha.finish_hex();
}

}  // namespace ovrane::thorvg
