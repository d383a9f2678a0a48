/*
 * Encodes a looping GIF through giflib, with the file writes kept on this side. create() opens the
 * file and writes everything that precedes the first image, write_gif_frame() adds one image per
 * call, and finish() ends the stream and closes the file. giflib hands its bytes to State::output,
 * which gathers them in a buffer that flush() empties into the descriptor. The first write error
 * is kept in State and makes every later write fail.
 */
#include "export/gif.hpp"

#include <cerrno>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include "platform/fd.hpp"
#include "platform/os_error.hpp"
#include "platform/output_open.hpp"

namespace ovrane::exporting {

namespace {

// giflib hands over a few bytes at a time; they are gathered and written in
// large pieces.
constexpr std::size_t kFlushBytes = 1 << 16;

std::string gif_error_text(int code) {
    const char* text = GifErrorString(code);
    return text ? std::string(text) : "GIF error " + std::to_string(code);
}

}  // namespace

// giflib holds this object's address as its user data, so it lives on the heap: moving a GifStream
// moves the pointer and leaves the State where it is.
struct GifStream::State {
    platform::Fd fd;
    GifFileType* gif = nullptr;
    std::string buffer;
    std::string write_error;  // the first failed write's cause

    // Runs before the members are destroyed, which matters because closing calls output() again
    // and that needs buffer and fd. Bytes still in buffer afterwards are dropped.
    ~State() {
        if (gif) {
            int ignored = 0;
            EGifCloseFile(gif, &ignored);
        }
    }

    bool flush() {
        if (!write_error.empty()) return false;
        if (buffer.empty()) return true;
        auto written = platform::write_all(fd.get(), buffer);
        buffer.clear();
        if (!written) {
            write_error = "Couldn't write the file: " + written.error();
            return false;
        }
        return true;
    }

    // giflib takes a result other than length as a failed write, so 0 reports the error. With
    // 65,400 bytes gathered, 200 more make 65,600, which passes kFlushBytes (65,536) and sends
    // them all to the file.
    static int output(GifFileType* gif, const GifByteType* bytes, int length) {
        auto* self = static_cast<State*>(gif->UserData);
        if (!self->write_error.empty()) return 0;
        self->buffer.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
        if (self->buffer.size() >= kFlushBytes && !self->flush()) return 0;
        return length;
    }

    // The cause of a failed giflib call: our own write error when there was
    // one, else giflib's text.
    std::string failure() const { return write_error.empty() ? gif_error_text(gif ? gif->Error : 0) : write_error; }
};

GifStream::GifStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
GifStream::GifStream(GifStream&&) noexcept = default;
GifStream& GifStream::operator=(GifStream&&) noexcept = default;
GifStream::~GifStream() = default;

std::expected<GifStream, std::string> GifStream::create(const std::filesystem::path& path, std::uint16_t width,
                                                        std::uint16_t height,
                                                        std::span<const std::uint8_t> palette_rgb) {
    auto state = std::make_unique<State>();
    auto opened = platform::open_output(path);
    if (!opened) return std::unexpected("Couldn't create the file: " + opened.error());
    state->fd = std::move(*opened);

    int error = 0;
    state->gif = EGifOpen(state.get(), &State::output, &error);
    if (!state->gif) return std::unexpected(gif_error_text(error));
    // Must come before the screen descriptor, because giflib writes the version mark together with
    // it.
    EGifSetGifVersion(state->gif, true);

    // The colour table's size is a power of two from 2 to 256.
    int entries = 2;
    // Five colours give a table of 8 with three black entries; an empty palette gives two black
    // ones. Triples past the 256th are ignored.
    const int colours = static_cast<int>(palette_rgb.size() / 3);
    while (entries < colours && entries < 256) entries *= 2;
    std::vector<GifColorType> table(static_cast<std::size_t>(entries), GifColorType{0, 0, 0});
    for (int i = 0; i < entries && i < colours; ++i)
        table[static_cast<std::size_t>(i)] = GifColorType{palette_rgb[i * 3], palette_rgb[i * 3 + 1],
                                                          palette_rgb[i * 3 + 2]};
    ColorMapObject* map = GifMakeMapObject(entries, table.data());
    if (!map) return std::unexpected(gif_error_text(E_GIF_ERR_NOT_ENOUGH_MEM));
    // giflib copies the map, so ours is freed at once, before the result is checked, and no path
    // leaks it.
    const int described = EGifPutScreenDesc(state->gif, width, height, 8, 0, map);
    GifFreeMapObject(map);
    if (described == GIF_ERROR) return std::unexpected(state->failure());

    static const GifByteType kNetscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // A sub-block id of 1, then the repeat count as two bytes, low byte first.
    static const GifByteType kLoopForever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(state->gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(state->gif, sizeof kNetscape, kNetscape) == GIF_ERROR ||
        EGifPutExtensionBlock(state->gif, sizeof kLoopForever, kLoopForever) == GIF_ERROR ||
        EGifPutExtensionTrailer(state->gif) == GIF_ERROR)
        return std::unexpected(state->failure());
    return GifStream(std::move(state));
}

std::expected<void, std::string> GifStream::finish() {
    if (!state_ || !state_->gif) return std::unexpected(std::string("The GIF file is already closed."));
    int error = 0;
    // Clearing gif first keeps ~State from closing it a second time, and makes later calls to
    // finish() or write_gif_frame() answer that the file is closed.
    GifFileType* gif = std::exchange(state_->gif, nullptr);
    // Writes the trailer through our output function and frees giflib's
    // state; the file itself is ours to flush and close.
    const bool closed = EGifCloseFile(gif, &error) != GIF_ERROR;
    // When our own write failed, that cause is more telling than giflib's code: flush() then
    // returns false and its message is used.
    if (!closed && state_->write_error.empty()) return std::unexpected(gif_error_text(error));
    if (!state_->flush()) return std::unexpected(state_->write_error);
    // release() gives up ownership so that Fd doesn't close the number again. EINTR is not counted
    // as a failure, since Linux has freed the descriptor by then.
    if (::close(state_->fd.release()) != 0 && errno != EINTR)
        return std::unexpected("Couldn't write the file: " + platform::os_error_text(errno));
    return {};
}

std::expected<void, std::string> write_gif_frame(GifStream& stream, std::uint16_t width, std::uint16_t height,
                                                 std::span<const std::uint8_t> indices, std::uint16_t delay) {
    GifStream::State* s = stream.state_.get();
    if (!s || !s->gif) return std::unexpected(std::string("The GIF file is already closed."));
    const std::size_t pixels = std::size_t(width) * height;
    if (indices.size() < pixels) return std::unexpected(std::string("Too little image data for the frame"));
    // The delay goes low byte first: 300 (3 seconds) is stored as 44, 1, because 1 * 256 + 44 =
    // 300.
    const GifByteType control[4] = {
        static_cast<GifByteType>(1 << 2),  // disposal 1: leave the frame in place
        static_cast<GifByteType>(delay & 0xff),
        static_cast<GifByteType>(delay >> 8),
        0,
    };
    if (EGifPutExtension(s->gif, GRAPHICS_EXT_FUNC_CODE, sizeof control, control) == GIF_ERROR)
        return std::unexpected(s->failure());
    if (EGifPutImageDesc(s->gif, 0, 0, width, height, false, nullptr) == GIF_ERROR)
        return std::unexpected(s->failure());
    for (std::size_t row = 0; width > 0 && row < height; ++row) {
        auto* line = const_cast<GifByteType*>(indices.data() + row * width);
        if (EGifPutLine(s->gif, line, width) == GIF_ERROR) return std::unexpected(s->failure());
    }
    // Catches a write that failed inside a giflib call which still reported success.
    if (!s->write_error.empty()) return std::unexpected(s->write_error);
    return {};
}

}  // namespace ovrane::exporting
