#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "sas_streaming_fixture.h"

namespace {

using SasTest::RecordingCallbacks;
using Strings = std::vector<std::string>;

class StreamQueueTest : public SasTest::StreamingFixture {
protected:
    void SetUp() override {
        StreamingFixture::SetUp();
        DefineSlots({{SAS::SlotGroupId("SSGQueue"), 950, 0x8000, 4, 0, 0}});
        for (const char* name : {"a", "b", "c"}) {
            Testing::AssetFileWriter writer;
            writer.Asset(std::string(name) + ".txt", "TXT", std::vector<std::uint8_t>(32, 1));
            WriteStream(std::string(name) + ".rpk", writer);
        }
    }

    static SAS::AsyncStreamManager& Manager() { return SAS::AsyncStreamManager::msSingleton; }
    static s32 Queue(const char* name, int buffer, s32 priority, SAS::cStreamCBs* callbacks) {
        return Manager().Load(SAS::FileName(name), SAS::StreamBufferId(buffer), priority, nullptr, callbacks);
    }
    // The queue's paths in order ("" for a clear).
    static Strings Order() {
        Strings order;
        for (const SAS::StreamQueueEntry* e = Manager().mStreamQueueHandler->GetFirst(); e != nullptr; e = e->mNextEntry) {
            order.push_back(e->mPath.GetFileName());
        }
        return order;
    }

    RecordingCallbacks callbacks;
};

// Equal priorities keep their order; a clear at 0x7FFFFFFF overtakes every waiting load, but not the
// loads that have started (the head, and the second request cleaning its slot meanwhile).
TEST_F(StreamQueueTest, PrioritiesAndStartedRequests) {
    Queue("a.str", 0, 950, nullptr);
    Queue("b.str", 1, 950, nullptr);
    Queue("", 2, SAS::kClearPriority, nullptr);
    EXPECT_EQ(Order(), (Strings{"", "a.str", "b.str"}));
    ASSERT_TRUE(StepAndRenderUntilIdle());

    Queue("a.str", 0, 950, nullptr);
    Queue("b.str", 1, 950, nullptr);
    Queue("c.str", 2, 950, nullptr);
    Queue("low.str", 3, 100, nullptr);
    Step();
    EXPECT_GT(Manager().mStreamQueueHandler->GetFirst()->mState, SAS::STREAMQUEUE_WAITING);
    EXPECT_GT(Manager().mStreamQueueHandler->GetFirst()->mNextEntry->mState, SAS::STREAMQUEUE_WAITING);
    Queue("", 3, SAS::kClearPriority, nullptr);
    Queue("d.str", 3, 950, nullptr);
    EXPECT_EQ(Order(), (Strings{"a.str", "b.str", "", "c.str", "d.str", "low.str"}));
    EXPECT_TRUE(Manager().IsStreaming());
    ASSERT_TRUE(StepAndRenderUntilIdle());
    Step();
    EXPECT_FALSE(Manager().IsStreaming());
}

// With 45 requests queued, the 46th waits inside the request, serving the queue, until one has ended.
TEST_F(StreamQueueTest, FortySixthRequestWaitsForAFreeEntry) {
    std::vector<s32> ids;
    for (int i = 0; i < SAS::StreamQueueHandler::kMaxQueueSize; ++i) {
        ids.push_back(Queue("a.str", 0, 950, &callbacks));
        ASSERT_NE(ids.back(), 0);
    }
    EXPECT_EQ(Manager().mStreamQueueHandler->QueuedCount(), 45);
    EXPECT_TRUE(callbacks.calls.empty());
    const s32 last = Queue("b.str", 1, 950, &callbacks);
    EXPECT_NE(last, 0);
    EXPECT_EQ(callbacks.Take(), (Strings{"StartClear", "Cleared", "StartLoad a.str", "Loaded a.str"}));
    EXPECT_FALSE(Manager().IsFileStillLoading(ids[0]));
    EXPECT_TRUE(Manager().IsFileStillLoading(ids[1]));
    EXPECT_TRUE(Manager().IsFileStillLoading(last));
    EXPECT_EQ(Manager().mStreamQueueHandler->QueuedCount(), 45);
}

// A full queue whose head waits for rendered frames cannot drain inside the request: the request is
// dropped with a trace line instead of waiting for ever.
TEST_F(StreamQueueTest, FullQueueWaitingForFramesDropsTheRequest) {
    Queue("a.str", 0, 950, &callbacks);
    ASSERT_TRUE(StepUntil([this] { return callbacks.calls.size() == 4; }));
    Queue("", 0, SAS::kClearPriority, &callbacks);
    Step();
    ASSERT_EQ(SAS::Stream::msSingleton.GetUnloadState(SAS::StreamBufferId(0)), SAS::UNLOADSTATE_DEFER);
    for (int i = 1; i < SAS::StreamQueueHandler::kMaxQueueSize; ++i) {
        Queue("b.str", 1, 950, nullptr);
    }
    Morwel::PlatformTraceCapture trace;
    EXPECT_EQ(Queue("c.str", 2, 950, nullptr), 0);
    EXPECT_TRUE(trace.Contains("queue full while waiting for rendered frames; c.str dropped"));
    EXPECT_FALSE(Manager().IsFileStillLoading(0));
}

// A new priority for a waiting request re-queues it with a new id; once it has begun opening it keeps
// its id and is loaded, then reported cancelled.
TEST_F(StreamQueueTest, ChangeLoadPriority) {
    const s32 a = Queue("a.str", 0, 950, nullptr);
    const s32 b = Queue("b.str", 1, 950, nullptr);
    const s32 moved = Manager().ChangeLoadPriority(b, 2000);
    EXPECT_NE(moved, b);
    EXPECT_FALSE(Manager().IsFileStillLoading(b));
    EXPECT_TRUE(Manager().IsFileStillLoading(moved));
    EXPECT_EQ(Order(), (Strings{"b.str", "a.str"}));
    EXPECT_EQ(Manager().ChangeLoadPriority(a, 950), a);
    EXPECT_TRUE(Manager().IsFileInQueue(SAS::FileName("a.str"), SAS::StreamBufferId(0)));
    EXPECT_FALSE(Manager().IsFileInQueue(SAS::FileName("a.str"), SAS::StreamBufferId(1)));
    EXPECT_FALSE(Manager().IsFileStillLoading(0));
    ASSERT_TRUE(StepAndRenderUntilIdle());

    const s32 c = Queue("c.str", 2, 950, &callbacks);
    ASSERT_TRUE(StepUntil([this] { return !callbacks.calls.empty() && callbacks.calls.back() == "StartLoad c.str"; }));
    EXPECT_EQ(Manager().ChangeLoadPriority(c, 10), c);
    ASSERT_TRUE(StepAndRenderUntilIdle());
    EXPECT_EQ(callbacks.Take(), (Strings{"StartClear", "Cleared", "StartLoad c.str", "Loaded c.str", "Canceled c.str"}));
}

class SlotRequestTest : public StreamQueueTest {
protected:
    SAS::Slot* slot = nullptr;
    void SetUp() override {
        StreamQueueTest::SetUp();
        slot = SlotOf("SSGQueue", 0);
        slot->SetFileLoadCallback(&callbacks);
    }
};

// Loading A, then B before A has begun opening, drops A without a word: only B is reported.
TEST_F(SlotRequestTest, SecondWishBeforeOpeningReplacesTheFirst) {
    ASSERT_TRUE(SAS::SlotLoad(slot->GetSlotId(), "a.str", nullptr, nullptr));
    ASSERT_TRUE(SAS::SlotLoad(slot->GetSlotId(), "b.str", nullptr, nullptr));
    ASSERT_TRUE(StepUntil([this] { return slot->GetState() == SAS::ssReady; }));
    EXPECT_EQ(callbacks.Take(), (Strings{"StartClear", "Cleared", "StartLoad b.str", "Loaded b.str"}));
}

// Once A is being read it finishes and is reported (the slot keeps its cancel report to itself); B
// follows, after A is unloaded.
TEST_F(SlotRequestTest, SecondWishAfterOpeningLetsTheFirstFinish) {
    ASSERT_TRUE(SAS::SlotLoad(slot->GetSlotId(), "a.str", nullptr, nullptr));
    ASSERT_TRUE(StepUntil([this] { return !callbacks.calls.empty() && callbacks.calls.back() == "StartLoad a.str"; }));
    ASSERT_TRUE(SAS::SlotLoad(slot->GetSlotId(), "b.str", nullptr, nullptr));
    ASSERT_TRUE(StepUntil([this] {
        RenderFrame();
        return slot->GetState() == SAS::ssReady;
    }));
    EXPECT_EQ(callbacks.Take(), (Strings{"StartClear", "Cleared", "StartLoad a.str", "Loaded a.str", "StartClear", "Cleared", "StartLoad b.str", "Loaded b.str"}));
    EXPECT_EQ(slot->GetFileName().mHashCode, SAS::FileName("b.str").mHashCode);
}

// A request that leaves the queue without a load report (cancelled before opening) leaves the slot
// empty at the next update, without a callback.
TEST_F(SlotRequestTest, DroppedRequestEmptiesTheSlot) {
    slot->LoadFile(SAS::FileName("a.str"), 950, nullptr);
    EXPECT_EQ(slot->GetState(), SAS::ssLoading);
    EXPECT_TRUE(SAS::AsyncStreamManager::msSingleton.CancelSlot(slot->GetStreamBufferId()));
    SAS::GlobalSlotManager::It().Update();
    EXPECT_EQ(slot->GetState(), SAS::ssEmpty);
    EXPECT_EQ(slot->GetDesiredFileName().mHashCode, 0u);
    EXPECT_TRUE(callbacks.calls.empty());
}

// GetIdleTime grows by one per update while no slot is loading, and is 0 after an update that ends
// with a slot loading.
TEST_F(SlotRequestTest, IdleTimeCountsUpdatesSinceASlotWasBusy) {
    SAS::GlobalSlotManager& manager = SAS::GlobalSlotManager::It();
    Step();
    Step();
    EXPECT_EQ(manager.GetIdleTime(), 2);
    ASSERT_TRUE(SAS::SlotLoad(slot->GetSlotId(), "a.str", nullptr, nullptr));
    Step();
    EXPECT_EQ(manager.GetIdleTime(), 0);
    ASSERT_TRUE(StepUntil([this] { return slot->GetState() == SAS::ssReady; }));
    Step();
    Step();
    EXPECT_EQ(manager.GetIdleTime(), 2);
}

}  // namespace
