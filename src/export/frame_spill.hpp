#pragma once
// The frames of an animation kept on disk until the whole animation has been
// seen (a GIF's palette is learnt from all of it): each frame is compressed
// losslessly into an unnamed file in the output's folder, so memory holds
// one frame at a time however long the animation is, and the file goes away
// by itself when closed, also when the process is killed.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "export/encoder.hpp"
#include "platform/fd.hpp"

namespace ovrane::exporting {

class FrameSpill {
public:
    // "Couldn't create the file: " + the system's text.
    static std::expected<FrameSpill, std::string> create(const std::filesystem::path& folder);

    // "Couldn't write the file: " + the system's text.
    std::expected<void, std::string> append(const RgbaFrame& frame);
    std::size_t size() const { return entries_.size(); }
    // Frame `index` as it was appended; its pixels go into `frame`, whose
    // buffer is reused. "Couldn't read the frames back: " + the cause.
    std::expected<void, std::string> read(std::size_t index, RgbaFrame& frame) const;

private:
    struct Entry {
        std::uint64_t offset = 0;
        std::uint64_t stored = 0;  // compressed bytes
        std::uint64_t bytes = 0;   // pixel bytes
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    explicit FrameSpill(platform::Fd fd) : fd_(std::move(fd)) {}
    platform::Fd fd_;
    std::vector<Entry> entries_;
    std::uint64_t end_ = 0;
    std::vector<std::uint8_t> packed_;  // reused compression buffer
    mutable std::vector<std::uint8_t> packed_read_;
};

// An open file with no name in `folder` (the system's temporary folder when
// `folder` is empty), gone when closed. The error is the system's text.
std::expected<platform::Fd, std::string> anonymous_file(const std::filesystem::path& folder);

}  // namespace ovrane::exporting
