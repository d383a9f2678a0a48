#pragma once
// The numbered PNG files of a frame folder, written by several threads.
// Compressing a full-HD frame takes zlib several times as long as painting
// it, so frames written one after another by the encoder would keep the
// painters waiting on one thread; here each frame goes to the next free
// writer while the encoder takes the next one. Every file is made exactly as
// one writer alone would make it.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "export/encoder.hpp"
#include "platform/channel.hpp"

namespace ovrane::exporting {

struct PngFrameWriters {
    // Up to `threads` writers for files in `folder` (none when no thread can
    // be started: the frames are then written by the caller); the pixels of
    // each frame go back through `spent` once written.
    PngFrameWriters(std::filesystem::path folder, std::uint32_t threads,
                    platform::Sender<std::vector<std::uint8_t>> spent);
    // Writes every frame still queued, then joins the writers.
    ~PngFrameWriters();
    PngFrameWriters(const PngFrameWriters&) = delete;
    PngFrameWriters& operator=(const PngFrameWriters&) = delete;

    std::uint32_t threads() const { return std::uint32_t(writers_.size()); }

    // Queues frame `number` (at least width x height x 4 bytes) to be
    // written as png_frame_name(number); waits while every writer is busy
    // and one frame waits already. False, and the frame is dropped, once a
    // frame could not be written: then nothing more is written.
    bool write(std::uint64_t number, RgbaFrame frame);

    // Waits until every queued frame is written; the error of the earliest
    // frame that could not be written, if any.
    std::expected<void, std::string> finish();

private:
    struct Job {
        std::uint64_t number = 0;
        RgbaFrame frame;
    };
    void work();
    // Writes one frame and hands its pixels back; what went wrong is kept.
    void write_one(Job job, bool skip);
    void rethrow_escaped();

    std::filesystem::path folder_;
    platform::Sender<std::vector<std::uint8_t>> spent_;
    std::mutex lock_;
    std::condition_variable queued_;    // writers wait here for a frame
    std::condition_variable progress_;  // the caller waits here for room, or for the end
    std::deque<Job> queue_;
    std::size_t busy_ = 0;  // frames being written
    bool closing_ = false;
    // The earliest frame that could not be written, and why.
    std::optional<std::pair<std::uint64_t, std::string>> failure_;
    // An unexpected failure inside a writer, raised again on the caller's
    // thread as it would have been raised there.
    std::exception_ptr escaped_;
    std::vector<std::thread> writers_;
};

}  // namespace ovrane::exporting
