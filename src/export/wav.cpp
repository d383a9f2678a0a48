#include "export/wav.hpp"

#include <cerrno>
#include <cstdint>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

#include "platform/fd.hpp"
#include "platform/os_error.hpp"
#include "platform/output_open.hpp"

namespace ovrane::exporting {

namespace {

void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put_u16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

std::expected<void, std::string> save_error(std::string text) {
    return std::unexpected("Couldn't save the music: " + text);
}

}  // namespace

std::string wav_header(std::uint32_t data_length) {
    std::string h;
    h.reserve(kWavHeaderBytes);
    h += "RIFF";
    put_u32(h, data_length + 36);
    h += "WAVE";
    h += "fmt ";
    put_u32(h, 16);
    put_u16(h, 1);  // integer PCM
    put_u16(h, 2);  // channels
    put_u32(h, kWavSampleRate);
    put_u32(h, kWavSampleRate * 4);  // bytes per second
    put_u16(h, 4);                   // bytes per sample frame
    put_u16(h, 16);                  // bits per sample
    h += "data";
    put_u32(h, data_length);
    return h;
}

std::expected<void, std::string> write_wav(const std::filesystem::path& path, std::string_view sample_bytes) {
    // The sizes in the header are 32-bit: a longer file would carry wrapped
    // sizes and read back as a fraction of itself.
    if (sample_bytes.size() > std::numeric_limits<std::uint32_t>::max() - 36)
        return save_error(platform::os_error_text(EFBIG));
    std::string file = wav_header(static_cast<std::uint32_t>(sample_bytes.size()));
    file.reserve(kWavHeaderBytes + sample_bytes.size());
    file.append(sample_bytes);

    auto fd = platform::open_output(path);
    if (!fd) return save_error(fd.error());
    if (auto written = platform::write_all(fd->get(), file); !written) return save_error(written.error());
    if (::close(fd->release()) != 0 && errno != EINTR) return save_error(platform::os_error_text(errno));
    return {};
}

}  // namespace ovrane::exporting
