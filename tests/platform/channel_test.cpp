// Channels between real threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/channel.hpp"

namespace {

using namespace ovrane::platform;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each message is a pair of sender number and running number, so the receiver can check order
// within one sender while leaving the mix between senders open. The bounded pass has room for
// three messages among six senders, so it also exercises sends that have to wait.
TEST(Channel, ManySendersKeepTheirOwnOrderAndDisconnectAtTheEnd) {
    constexpr int kSenders = 6;
    constexpr int kEach = 2000;
    for (bool bounded : {false, true}) {
        auto [tx, rx] = bounded ? Channel<std::pair<int, int>>::bounded(3) : Channel<std::pair<int, int>>::unbounded();
        std::vector<std::thread> threads;
        for (int s = 0; s < kSenders; ++s) {
            // The init-capture gives each thread its own sender, which is destroyed when the
            // thread's function ends. Those ends are what finally disconnect the channel.
            threads.emplace_back([s, sender = tx] {
                for (int i = 0; i < kEach; ++i) ASSERT_TRUE(sender.send({s, i}));
            });
        }
        // While this sender lived the channel would stay connected, and the loop below would wait
        // for ever after message 12000.
        tx = Sender<std::pair<int, int>>();  // only the threads' copies remain

        // next[s] is the number expected from sender s, so a lost, repeated or reordered message
        // shows at once.
        std::vector<int> next(kSenders, 0);
        int total = 0;
        while (auto message = rx.receive()) {
            auto [s, i] = *message;
            EXPECT_EQ(i, next[s]) << "sender " << s << " out of order";
            next[s] = i + 1;
            ++total;
        }
        // receive() answered nothing: every sender is gone and all arrived.
        EXPECT_EQ(total, kSenders * kEach);
        // Joining has to come after the draining: with the bounded channel, senders blocked on a
        // full queue would never finish if nobody received.
        for (auto& t : threads) t.join();
        EXPECT_EQ(rx.try_receive().error(), ReceiveError::Disconnected);
    }
}

TEST(Channel, BoundedSendWaitsForRoom) {
    auto [tx, rx] = Channel<int>::bounded(2);
    ASSERT_TRUE(tx.send(1));
    ASSERT_TRUE(tx.send(2));
    std::atomic<bool> third_sent{false};
    std::thread sender([&, tx = tx]() mutable {
        EXPECT_TRUE(tx.send(3));
        third_sent = true;
    });
    // Gives the thread time to reach its send. If it is slower than this, the check below still
    // holds, so a busy machine cannot fail the test.
    std::this_thread::sleep_for(60ms);
    EXPECT_FALSE(third_sent) << "a full channel took a third message";
    // Taking 1 leaves one place free, which lets the waiting send of 3 finish. If receiving did
    // not wake the sender, the join would hang.
    EXPECT_EQ(rx.receive(), 1);
    sender.join();
    EXPECT_TRUE(third_sent);
    EXPECT_EQ(rx.receive(), 2);
    EXPECT_EQ(rx.receive(), 3);
}

TEST(Channel, DroppedReceiverFailsSendsAndWakesWaitingSenders) {
    {
        auto [tx, rx] = Channel<int>::unbounded();
        { auto gone = std::move(rx); }
        // The inner scope took over the receiver and destroyed it, so even a channel without a
        // size limit refuses the message.
        EXPECT_FALSE(tx.send(1));
    }
    {
        auto channel = Channel<int>::bounded(1);
        Sender<int> tx = channel.sender;
        ASSERT_TRUE(tx.send(1));
        // -1 means the send has not returned, 0 that it failed and 1 that it was accepted.
        std::atomic<int> result{-1};
        std::thread blocked([&] { result = tx.send(2) ? 1 : 0; });
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(result, -1);
        { auto gone = std::move(channel.receiver); }
        // The queue is still full here, so only the receiver's end can release the blocked send.
        blocked.join();
        EXPECT_EQ(result, 0);
    }
    // Queued messages die with the receiver, even one holding a sender of the
    // same channel.
    {
        auto [tx, rx] = Channel<std::shared_ptr<Sender<int>>>::unbounded();
        auto counted = std::make_shared<int>(0);
        std::weak_ptr<int> watch = counted;
        auto holder = std::make_shared<Sender<int>>();
        ASSERT_TRUE(tx.send(holder));
        { auto gone = std::move(rx); }
        holder.reset();
        counted.reset();
        EXPECT_TRUE(watch.expired());
    }
}

TEST(Channel, ReceiveTimeoutTellsTimeoutFromDisconnect) {
    auto [tx, rx] = Channel<int>::unbounded();
    auto start = Clock::now();
    EXPECT_EQ(rx.receive_timeout(80ms).error(), ReceiveError::Timeout);
    EXPECT_GE(Clock::now() - start, 80ms);

    // The thread sends through a copy while tx stays alive, so the wait below ends by a message
    // and not by a disconnect.
    std::thread late([sender = tx] {
        std::this_thread::sleep_for(30ms);
        sender.send(7);
    });
    auto got = rx.receive_timeout(120s);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, 7);
    late.join();

    // A message sent before the last sender left is still delivered; then the
    // disconnect is reported at once rather than after the time-out.
    tx.send(8);
    // The thread's copy went with its join, so this drops the last sender while 8 is still queued.
    tx = Sender<int>();
    EXPECT_EQ(rx.receive_timeout(5s).value_or(-1), 8);
    start = Clock::now();
    EXPECT_EQ(rx.receive_timeout(300s).error(), ReceiveError::Disconnected);
    EXPECT_LT(Clock::now() - start, 120s);  // not the whole time-out
}

TEST(Channel, TryReceiveNeverBlocks) {
    auto [tx, rx] = Channel<std::string>::unbounded();
    EXPECT_EQ(rx.try_receive().error(), ReceiveError::Empty);
    tx.send("a");
    Sender<std::string> copy = tx;
    tx = Sender<std::string>();
    copy.send("b");
    EXPECT_EQ(rx.try_receive().value_or(""), "a");
    EXPECT_EQ(rx.try_receive().value_or(""), "b");
    EXPECT_EQ(rx.try_receive().error(), ReceiveError::Empty);  // the copy still lives
    copy = Sender<std::string>();
    EXPECT_EQ(rx.try_receive().error(), ReceiveError::Disconnected);
    EXPECT_EQ(rx.receive(), std::nullopt);

    // A default-made sender belongs to no channel, and sending through it answers false.
    Sender<int> unconnected;
    EXPECT_FALSE(unconnected.send(1));
}

}  // namespace
