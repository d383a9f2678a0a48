/*
 * Packs frames one after another into an unlinked file and reads them back by index. create()
 * opens the file, append() compresses a frame, writes it and records an Entry saying where it
 * lies, and read() uses that Entry to fetch and unpack it. The entries live only in memory, so the
 * file can't be read without this object.
 */
#include "export/frame_spill.hpp"

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include "platform/os_error.hpp"

namespace ovrane::exporting {

namespace fs = std::filesystem;

std::expected<platform::Fd, std::string> anonymous_file(const fs::path& folder) {
    std::error_code ec;
    const fs::path dir = folder.empty() ? fs::temp_directory_path(ec) : folder;
#ifdef O_TMPFILE
    platform::Fd fd(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd) return fd;
#endif
    // File systems without unnamed files: a named one, unlinked at once.
    std::string name = (dir / ".ovrane-spill-XXXXXX").string();
    platform::Fd made(::mkostemp(name.data(), O_CLOEXEC));
    if (!made) return std::unexpected(platform::os_error_text(errno));
    ::unlink(name.c_str());
    return made;
}

std::expected<FrameSpill, std::string> FrameSpill::create(const fs::path& folder) {
    auto fd = anonymous_file(folder);
    if (!fd) return std::unexpected("Couldn't create the file: " + fd.error());
    return FrameSpill(std::move(*fd));
}

std::expected<void, std::string> FrameSpill::append(const RgbaFrame& frame) {
    const std::size_t bytes = frame.pixels.size();
    uLongf packed_size = compressBound(static_cast<uLong>(bytes));
    // packed_size goes in as the room available and comes back as the bytes used; packed_ itself
    // stays at the larger size.
    packed_.resize(packed_size);
    // The fastest level: frames of a board are mostly flat colour and shrink
    // well even so, and the encoder must keep up with the painters.
    if (compress2(packed_.data(), &packed_size, frame.pixels.data(), static_cast<uLong>(bytes), 1) != Z_OK)
        return std::unexpected(std::string("Couldn't write the file: the frame couldn't be compressed"));
    auto written = platform::write_all(
        fd_.get(), std::string_view(reinterpret_cast<const char*>(packed_.data()), packed_size));
    if (!written) return std::unexpected("Couldn't write the file: " + written.error());
    // Reached only after the whole write succeeded, so size() never counts a partial frame. Frames
    // packed to 100 and 80 bytes get offsets 0 and 100, and end_ becomes 180.
    entries_.push_back(Entry{end_, packed_size, bytes, frame.width, frame.height});
    end_ += packed_size;
    return {};
}

std::expected<void, std::string> FrameSpill::read(std::size_t index, RgbaFrame& frame) const {
    const Entry& entry = entries_.at(index);
    // One buffer serves every read, so two read() calls on the same object must not overlap.
    packed_read_.resize(entry.stored);
    std::uint64_t done = 0;
    while (done < entry.stored) {
        // pread takes its own offset and leaves the descriptor's position alone, so reading back
        // doesn't move where append() writes next.
        const ssize_t n = ::pread(fd_.get(), packed_read_.data() + done, entry.stored - done,
                                  static_cast<off_t>(entry.offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected("Couldn't read the frames back: " + platform::os_error_text(errno));
        if (n == 0) return std::unexpected(std::string("Couldn't read the frames back: the file ended early"));
        done += static_cast<std::uint64_t>(n);
    }
    frame.pixels.resize(entry.bytes);
    uLongf size = static_cast<uLongf>(entry.bytes);
    if (uncompress(frame.pixels.data(), &size, packed_read_.data(), static_cast<uLong>(entry.stored)) != Z_OK ||
        size != entry.bytes)
        return std::unexpected(std::string("Couldn't read the frames back: the data is damaged"));
    frame.width = entry.width;
    frame.height = entry.height;
    return {};
}

}  // namespace ovrane::exporting
