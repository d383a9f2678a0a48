#include "export/png_frames.hpp"

#include <system_error>

#include "export/png_file.hpp"

namespace ovrane::exporting {

PngFrameWriters::PngFrameWriters(std::filesystem::path folder, std::uint32_t threads,
                                 platform::Sender<std::vector<std::uint8_t>> spent)
    : folder_(std::move(folder)), spent_(std::move(spent)) {
    writers_.reserve(threads);
    try {
        for (std::uint32_t i = 0; i < threads; ++i) writers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // Fewer writers than asked for; with none, write() writes itself.
    }
}

PngFrameWriters::~PngFrameWriters() {
    {
        std::lock_guard guard(lock_);
        closing_ = true;
    }
    queued_.notify_all();
    for (std::thread& writer : writers_) writer.join();
}

void PngFrameWriters::write_one(Job job, bool skip) {
    std::expected<void, std::string> written{};
    try {
        if (!skip)
            written = write_png_rgba(folder_ / png_frame_name(job.number), job.frame.pixels, job.frame.width,
                                     job.frame.height);
        spent_.send(std::move(job.frame.pixels));
    } catch (...) {
        std::lock_guard guard(lock_);
        if (!escaped_) escaped_ = std::current_exception();
        if (!failure_) failure_.emplace(job.number, std::string());
        return;
    }
    if (written) return;
    std::lock_guard guard(lock_);
    if (!failure_ || job.number < failure_->first) failure_.emplace(job.number, written.error());
}

void PngFrameWriters::work() {
    std::unique_lock guard(lock_);
    for (;;) {
        queued_.wait(guard, [&] { return closing_ || !queue_.empty(); });
        // Frames still queued when closing are written all the same: every
        // frame the encoder took before it stopped is in the folder.
        if (queue_.empty()) return;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        ++busy_;
        // Frames are taken in order, so every frame before one that failed
        // has been taken already; those after it are not written.
        const bool skip = failure_.has_value();
        guard.unlock();
        progress_.notify_all();
        write_one(std::move(job), skip);
        guard.lock();
        --busy_;
        progress_.notify_all();
    }
}

void PngFrameWriters::rethrow_escaped() {
    if (escaped_) std::rethrow_exception(escaped_);
}

bool PngFrameWriters::write(std::uint64_t number, RgbaFrame frame) {
    if (writers_.empty()) {
        if (failure_) return false;
        write_one(Job{number, std::move(frame)}, false);
        rethrow_escaped();
        return !failure_;
    }
    std::unique_lock guard(lock_);
    // One frame waiting beside the busy writers keeps each writer fed
    // without holding more frames in memory than that.
    progress_.wait(guard, [&] { return failure_ || queue_.size() + busy_ < writers_.size() + 1; });
    rethrow_escaped();
    if (failure_) return false;
    queue_.push_back(Job{number, std::move(frame)});
    guard.unlock();
    queued_.notify_one();
    return true;
}

std::expected<void, std::string> PngFrameWriters::finish() {
    std::unique_lock guard(lock_);
    progress_.wait(guard, [&] { return queue_.empty() && busy_ == 0; });
    rethrow_escaped();
    if (failure_) return std::unexpected(failure_->second);
    return {};
}

}  // namespace ovrane::exporting
