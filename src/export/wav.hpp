#pragma once
// 16-bit stereo WAV files at 44,100 Hz: the effect track and the composed music.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ovrane::exporting {

inline constexpr unsigned kWavSampleRate = 44100;
inline constexpr std::size_t kWavHeaderBytes = 44;

// The 44-byte header of a file holding `data_length` bytes of 16-bit
// little-endian stereo samples at 44,100 Hz.
std::string wav_header(std::uint32_t data_length);

// Writes the header and the sample bytes (16-bit little-endian stereo PCM at
// 44,100 Hz, left sample first) as one file, created or emptied. The error is
// "Couldn't save the music: " followed by the I/O error's text.
std::expected<void, std::string> write_wav(const std::filesystem::path& path, std::string_view sample_bytes);

}  // namespace ovrane::exporting
