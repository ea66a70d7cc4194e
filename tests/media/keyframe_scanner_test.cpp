// The scanner's queue: one scan per media id, empty paths ignored, results posted in order,
// Stop with and without a worker.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/base/message_queue.h"
#include "media/keyframe_map.h"
#include "media/keyframe_scanner.h"
#include "support/test_support.h"
#include "tool_folder.h"

namespace zx::media {
namespace {

using namespace std::chrono_literals;

// Runs a KeyframeScanner against a real message queue and checks what its worker delivers.
// Requests go in by media id, the worker reads the file's keyframe times, and the result comes
// back as a message whose wParam is the id and whose payload is a KeyframeList. TakeFor collects
// those messages for the tests; it waits up to 30 s for each one and returns a short list on a
// timeout, so callers assert the size before they index. The scanner is given a pointer to the
// queue, so the tests declare the queue first, which destroys it last.
std::vector<app::Message> TakeFor(app::MessageQueue& queue, std::size_t count) {
    std::vector<app::Message> out;
    while (out.size() < count) {
        auto m = queue.WaitTake(30s);
        if (!m) break;
        out.push_back(std::move(*m));
    }
    return out;
}

TEST(KeyframeScanner, ScansEachIdOnceAndPostsInOrder) {
    test::TempDir dir;
    const std::string a = dir / "a.mp4";
    const std::string b = dir / "b.mkv";
    // The two files get different keyframe spacing, at most 10 and 20 frames over about 50, so a
    // list delivered under the wrong id would not match.
    ASSERT_TRUE(test::MakeVideo(a, 2.0, 25, true, {"-g", "10"}));
    ASSERT_TRUE(test::MakeVideo(b, 2.0, 25, false, {"-g", "20"}));
    std::vector<double> expectA, expectB;
    // The expected times come from ffprobe rather than from fixed numbers, and the delivered lists
    // must equal them exactly.
    ASSERT_TRUE(KeyframesFromFfprobe(a, expectA));
    ASSERT_TRUE(KeyframesFromFfprobe(b, expectB));

    app::MessageQueue queue;
    test::LogCapture log;
    KeyframeScanner scanner(&queue);
    scanner.Request(7, a);
    scanner.Request(7, a);  // same id: ignored
    scanner.Request(7, b);  // same id, other path: still ignored
    scanner.Request(9, b);
    std::vector<app::Message> got = TakeFor(queue, 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, app::kMsgKeyframes);
    EXPECT_EQ(got[0].wParam, 7u);
    ASSERT_NE(got[0].payload.As<KeyframeList>(), nullptr);
    EXPECT_EQ(got[0].payload.As<KeyframeList>()->times, expectA);
    EXPECT_EQ(got[0].payload.As<KeyframeList>()->path, a);
    EXPECT_EQ(got[1].wParam, 9u);
    ASSERT_NE(got[1].payload.As<KeyframeList>(), nullptr);
    EXPECT_EQ(got[1].payload.As<KeyframeList>()->times, expectB);
    EXPECT_EQ(got[1].payload.As<KeyframeList>()->path, b);

    // No third message comes for the repeated requests.
    EXPECT_FALSE(queue.WaitTake(300ms).has_value());
    // Once the id left the library it is scanned again, now with its new file.
    scanner.Forget(7);
    scanner.Request(7, b);
    got = TakeFor(queue, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wParam, 7u);
    ASSERT_NE(got[0].payload.As<KeyframeList>(), nullptr);
    EXPECT_EQ(got[0].payload.As<KeyframeList>()->path, b);
    EXPECT_EQ(got[0].payload.As<KeyframeList>()->times, expectB);
    // Stop comes before the log is read, so no worker is still writing lines when the two counts
    // are looked up.
    scanner.Stop();
    EXPECT_FALSE(scanner.WorkerRunning());
    EXPECT_TRUE(
        log.Contains("KeyframeScanner: id=7 키프레임 " + std::to_string(expectA.size()) + "개"));
    EXPECT_TRUE(
        log.Contains("KeyframeScanner: id=9 키프레임 " + std::to_string(expectB.size()) + "개"));

    // After Stop nothing is accepted.
    scanner.Request(11, a);
    EXPECT_FALSE(scanner.WorkerRunning());
}

TEST(KeyframeScanner, EmptyPathAndStopWhileIdle) {
    app::MessageQueue queue;
    KeyframeScanner scanner(&queue);
    scanner.Request(1, "");
    // An ignored request must not even start the worker, which is what makes the Stop calls below
    // run without a thread.
    EXPECT_FALSE(scanner.WorkerRunning());
    scanner.Stop();  // no thread to join
    scanner.Stop();  // and again
    EXPECT_EQ(queue.Size(), 0u);
}

TEST(KeyframeScanner, UnreadableFileDeliversEmptyListWithWarning) {
    test::TempDir dir;
    const std::string junk = dir / "junk.mkv";
    test::WriteFile(junk, std::string(1000, '\x01'));
    app::MessageQueue queue;
    test::LogCapture log;
    KeyframeScanner scanner(&queue);
    scanner.Request(3, junk);
    std::vector<app::Message> got = TakeFor(queue, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wParam, 3u);
    ASSERT_NE(got[0].payload.As<KeyframeList>(), nullptr);
    EXPECT_TRUE(got[0].payload.As<KeyframeList>()->times.empty());
    // The log is read as soon as the message arrives, with no Stop in between, so this relies on
    // the warning being logged before the list is posted.
    EXPECT_TRUE(log.Contains("KeyframeScanner: 스캔 실패 — " + junk));
}

TEST(KeyframeScanner, WithoutFfprobeUnreadableFileGetsEmptyListSilently) {
    test::TempDir dir;
    const std::string junk = dir / "junk.mkv";
    test::WriteFile(junk, std::string(1000, '\x01'));
    ToolFolder tools;  // no ffprobe to be found
    app::MessageQueue queue;
    test::LogCapture log;
    KeyframeScanner scanner(&queue);
    scanner.Request(4, junk);
    std::vector<app::Message> got = TakeFor(queue, 1);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_NE(got[0].payload.As<KeyframeList>(), nullptr);
    EXPECT_TRUE(got[0].payload.As<KeyframeList>()->times.empty());
    // A line that must be absent can only be judged once the worker has ended; before that it
    // could still be written.
    scanner.Stop();
    EXPECT_FALSE(log.Contains("KeyframeScanner: 스캔 실패"));
}

TEST(KeyframeScanner, StopDropsQueuedJobsAndClosedQueueFreesResult) {
    test::TempDir dir;
    const std::string a = dir / "a.ts";
    ASSERT_TRUE(test::MakeVideo(a, 1.0, 25, false));
    app::MessageQueue queue;
    queue.Close();  // posts fail: the worker's list is freed, nothing leaks (ASan build)
    KeyframeScanner scanner(&queue);
    // Twenty different ids, so that none is dropped as a repeat. Stop follows at once, while jobs
    // may still be waiting.
    for (int id = 0; id < 20; ++id) scanner.Request(id, a);
    scanner.Stop();
    EXPECT_FALSE(scanner.WorkerRunning());
    EXPECT_EQ(queue.Size(), 0u);
}

}  // namespace
}  // namespace zx::media
