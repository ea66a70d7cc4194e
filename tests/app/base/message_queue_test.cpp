/*
 * Exercises the queue that carries typed payloads between threads: order and type of what is
 * taken, who frees a payload, and several senders at once. A payload belongs to the queue from a
 * successful post until it is taken or the queue is closed. Ownership is observed through a
 * counter of live objects.
 */
#include "app/base/message_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zx::app {
namespace {

// Counts live instances so the tests can see who freed a payload.
struct Tracked {
    static inline std::atomic<int> alive{0};
    int value = 0;
    explicit Tracked(int v) : value(v) { ++alive; }
    Tracked(const Tracked& o) : value(o.value) { ++alive; }
    // A move counts up as well, because the moved-from object still runs its destructor and counts
    // down.
    Tracked(Tracked&& o) noexcept : value(o.value) { ++alive; }
    ~Tracked() { --alive; }
};

TEST(MessageQueue, DeliversInOrderWithKindWParamAndTypedPayload) {
    MessageQueue q;
    int wakeups = 0;
    q.SetWakeup([&] { ++wakeups; });
    ASSERT_TRUE(q.Post(kMsgKeyframes, 7, std::vector<double>{0.0, 2.0}));
    ASSERT_TRUE(q.Post(kMsgExportLog, 0, std::string("[DONE]")));
    EXPECT_EQ(wakeups, 2);
    auto a = q.TryTake();
    ASSERT_TRUE(a);
    // Compares with the number, so renumbering the constant fails here.
    EXPECT_EQ(a->kind, 18);
    EXPECT_EQ(a->wParam, 7u);
    ASSERT_NE(a->payload.As<std::vector<double>>(), nullptr);
    EXPECT_EQ(a->payload.As<std::vector<double>>()->at(1), 2.0);
    EXPECT_EQ(a->payload.As<std::string>(), nullptr) << "wrong type must not be handed out";
    auto b = q.TryTake();
    ASSERT_TRUE(b && b->payload.As<std::string>());
    EXPECT_FALSE(q.TryTake());
}

TEST(MessageQueue, OwnershipReceiverFreesFailedPostFreesCloseFrees) {
    // The counter is static and outlives a single test, so it starts from zero here.
    Tracked::alive = 0;
    MessageQueue q;
    ASSERT_TRUE(q.Post(kMsgProbeResult, 1, Tracked(1)));
    ASSERT_TRUE(q.Post(kMsgProbeResult, 2, Tracked(2)));
    EXPECT_EQ(Tracked::alive, 2);
    { auto m = q.TryTake(); }  // the receiver drops it without using it
    EXPECT_EQ(Tracked::alive, 1);
    // Close reports how many waiting messages it dropped: two were posted and one was taken.
    EXPECT_EQ(q.Close(), 1u);
    EXPECT_EQ(Tracked::alive, 0);
    // After Close a post is refused, and its payload must not stay alive.
    EXPECT_FALSE(q.Post(kMsgProbeResult, 3, Tracked(3)));
    EXPECT_EQ(Tracked::alive, 0);
}

TEST(MessageQueue, ManyThreadsPostEverythingOnce) {
    MessageQueue q;
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) q.Post(kMsgThumbTile, t, i);
        });
    // Starts at -1 so that each sender's first value, 0, counts as larger.
    std::vector<int> last(kThreads, -1);
    int received = 0;
    while (received < kThreads * kEach) {
        auto m = q.WaitTake(std::chrono::seconds(30));
        ASSERT_TRUE(m);
        int v = *m->payload.As<int>();
        // Strictly rising values rule out repeats as well as disorder. With 4 * 2000 messages
        // received and values from 0 to 1999, none can be missing.
        EXPECT_GT(v, last[m->wParam]) << "per-sender order broken";
        last[m->wParam] = v;
        ++received;
    }
    for (auto& th : threads) th.join();
    EXPECT_FALSE(q.TryTake());
}

}  // namespace
}  // namespace zx::app
