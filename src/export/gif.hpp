#pragma once
// Writing an animated GIF89a stream: one global colour table, an endless
// loop, and full-screen frames of palette indices, LZW-compressed by giflib.
// Every failure is a message with its cause, including the final flush and
// close, so a half-written file is never taken for a finished one.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace ovrane::exporting {

class GifStream {
public:
    GifStream(GifStream&&) noexcept;
    GifStream& operator=(GifStream&&) noexcept;
    GifStream(const GifStream&) = delete;
    GifStream& operator=(const GifStream&) = delete;
    // Closes the file without the trailer when `finish` was not called.
    ~GifStream();

    // Creates (or empties) the file and writes the header: GIF89a, a logical
    // screen of width x height, the global colour table (`palette_rgb`: red,
    // green, blue triples, padded with black to the next power of two, at
    // most 256 entries), background index 0, no aspect ratio, then the
    // looping extension with a repeat count of 0 (forever). The error is
    // "Couldn't create the file: " + the system's text when the file cannot
    // be opened, else the writer's text.
    static std::expected<GifStream, std::string> create(const std::filesystem::path& path, std::uint16_t width,
                                                        std::uint16_t height, std::span<const std::uint8_t> palette_rgb);

    // Writes the trailer, flushes and closes the file.
    std::expected<void, std::string> finish();

    struct State;

private:
    explicit GifStream(std::unique_ptr<State> state);
    friend std::expected<void, std::string> write_gif_frame(GifStream& stream, std::uint16_t width,
                                                            std::uint16_t height,
                                                            std::span<const std::uint8_t> indices,
                                                            std::uint16_t delay);
    std::unique_ptr<State> state_;
};

// Writes one frame: a graphic control extension (disposal 1, "do not
// dispose", no user input, no transparent colour, `delay` in hundredths of a
// second), an image descriptor at 0, 0 of the screen's width and height
// without a local colour table or interlacing, then the LZW data of
// `indices` (one palette index per pixel, row by row).
std::expected<void, std::string> write_gif_frame(GifStream& stream, std::uint16_t width, std::uint16_t height,
                                                 std::span<const std::uint8_t> indices, std::uint16_t delay);

}  // namespace ovrane::exporting
