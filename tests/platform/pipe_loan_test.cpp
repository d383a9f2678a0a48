// Lending a pipe memory pages instead of copying bytes into it, on real pipes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/fd.hpp"

namespace {

using namespace ovrane::platform;

// Lends memory to real pipes with lend_to_pipe and checks the bytes taken, the slots used and the
// error in the returned PipeLoan. The success case needs a reader on another thread; the two
// failure cases use a plain file and a pipe with its read end closed. read_all turns a failed read
// into text, so it shows up as a mismatch.
std::string read_all(Fd& from) {
    auto text = read_to_end(from.get());
    return text ? *text : "read failed: " + text.error();
}

TEST(PipeLoan, LentBytesReachTheReaderAndTakeOneSlotPerPageTouched) {
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    // Three pages' worth starting 100 bytes into a page touch four pages.
    std::vector<std::uint8_t> memory(page * 5);
    // The outer modulo gives 0 for memory already aligned. With 4096-byte pages and data 16 bytes
    // into one, skip is 4080 + 100, which lands 100 bytes into the next page.
    const std::size_t skip = (page - std::uintptr_t(memory.data()) % page) % page + 100;
    const std::span<const std::uint8_t> bytes(memory.data() + skip, page * 3);
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = std::uint8_t(i * 7 + 3);

    auto ends = make_pipe();
    ASSERT_TRUE(ends) << ends.error();
    ASSERT_GT(pipe_slots(ends->write.get()), 0u);
    std::string received;
    // The reader runs alongside, because three pages may be more than the pipe takes unread. It
    // reads to end of file, so the write end must be reset before the join.
    std::thread reader([&] { received = read_all(ends->read); });
    const PipeLoan loan = lend_to_pipe(ends->write.get(), bytes);
    ends->write.reset();
    reader.join();

    EXPECT_EQ(loan.error, 0);
    EXPECT_EQ(loan.bytes, bytes.size());
    EXPECT_EQ(loan.slots, 4u);
    EXPECT_EQ(received, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

TEST(PipeLoan, WhatIsNoPipeTakesNothingAndSaysSo) {
    const std::filesystem::path path = std::filesystem::path(std::getenv("HOME")) / "not-a-pipe.bin";
    Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_TRUE(file);
    const std::vector<std::uint8_t> bytes(5000, 1);
    const PipeLoan loan = lend_to_pipe(file.get(), bytes);
    EXPECT_EQ(loan.bytes, 0u);
    EXPECT_EQ(loan.slots, 0u);
    EXPECT_EQ(loan.error, EBADF);
    EXPECT_EQ(pipe_slots(file.get()), 0u);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST(PipeLoan, AReaderThatLeftGivesBrokenPipeNotASignal) {
    auto ends = make_pipe();
    ASSERT_TRUE(ends) << ends.error();
    ends->read.reset();
    // Reaching the checks at all shows that SIGPIPE, whose default action ends the process, did
    // not strike.
    const std::vector<std::uint8_t> bytes(1 << 16, 2);
    const PipeLoan loan = lend_to_pipe(ends->write.get(), bytes);
    EXPECT_EQ(loan.error, EPIPE);
    EXPECT_EQ(loan.bytes, 0u);
}

}  // namespace
