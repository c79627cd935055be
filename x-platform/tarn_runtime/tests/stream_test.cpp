#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "file/stream.h"
#include "file/stream_private.h"
#include "filesys_fixture.h"
#include "held_chunk_schedules.h"
#include "memory_driver.h"
#include "testing/chunk_stream_writer.h"
#include "testing/report_capture.h"
#include "testing/wait_until.h"

namespace {

using Testing::ChunkStreamWriter;
using Testing::WaitUntil;

constexpr u32 kEnd = 0x00444E45;  // "END"

// A block for one stream, leaving exactly `ring` bytes for the ring buffer, destroyed with the stream.
class StreamBlock {
public:
    StreamBlock(int requests, int filters, int taps, int ring)
        : mBytes(static_cast<std::size_t>(STREAM_overhead(requests, filters, taps) + ring)) {
        handle = STREAM_create(requests, filters, taps, mBytes.data(), static_cast<int>(mBytes.size()));
    }
    ~StreamBlock() { STREAM_destroy(handle); }
    StreamBlock(const StreamBlock&) = delete;
    StreamBlock& operator=(const StreamBlock&) = delete;

    STREAMHEADERtag* Header() const { return TarnStream::HeaderOf(handle); }

    int handle = 0;

private:
    std::vector<u8> mBytes;
};

struct Received {
    u32 id;
    u32 size;
    std::string payload;
    std::uintptr_t address;
};

// Takes one chunk of a tap, copies it and gives it back.
bool TakeOne(int tap, std::vector<Received>& out) {
    STREAMCHUNKHDR* chunk = STREAM_get(tap);
    if (chunk == nullptr) {
        return false;
    }
    const u32 size = chunk->size;
    out.push_back({chunk->id, size, std::string(reinterpret_cast<const char*>(chunk) + 8, size - 8),
                   reinterpret_cast<std::uintptr_t>(chunk)});
    STREAM_release(tap, chunk);
    return true;
}

// Drains a tap until the stream is idle and the tap empty.
std::vector<Received> Drain(int tap, int ms = 10000) {
    std::vector<Received> out;
    WaitUntil([&] {
        while (TakeOne(tap, out)) {
        }
        return STREAM_isendofstream(tap) == 1;
    }, ms);
    return out;
}

// [SECTION] Creation and handles

// The read size is a quarter of the ring's power of two, at least 2048; below 6144 bytes of ring, or
// with counts out of range, no stream is made. The overhead follows the real record sizes.
TEST(ChunkStream, CreationLimitsAndReadSize) {
    {
        StreamBlock block(4, 2, 2, 65536);
        ASSERT_NE(block.handle, 0);
        EXPECT_EQ(block.Header()->readSize, 16384);
        EXPECT_GE(STREAM_buffersize(block.handle), 65536);
        EXPECT_EQ(STREAM_state(block.handle), STREAM_STATE_IDLE);
    }
    {
        StreamBlock block(2, 1, 1, 6144);
        ASSERT_NE(block.handle, 0);
        EXPECT_EQ(block.Header()->readSize, 2048);
    }
    Testing::ReportCapture capture;
    {
        StreamBlock block(2, 1, 1, 6143);
        EXPECT_EQ(block.handle, 0);
    }
    EXPECT_TRUE(capture.Contains("leave no ring buffer"));
    // Each record array starts on 8 bytes.
    auto records = [](int count, std::size_t size) { return static_cast<int>((count * size + 7) / 8 * 8); };
    EXPECT_EQ(STREAM_overhead(3, 1, 1) - STREAM_overhead(2, 1, 1),
              records(3, sizeof(REQUESTSTRUCTtag)) - records(2, sizeof(REQUESTSTRUCTtag)));
    EXPECT_EQ(STREAM_overhead(2, 3, 1) - STREAM_overhead(2, 1, 1),
              records(3, sizeof(STREAMFILTERtag)) - records(1, sizeof(STREAMFILTERtag)));
    EXPECT_EQ(STREAM_overhead(2, 2, 2) - STREAM_overhead(2, 2, 1),
              records(2, sizeof(TAPSTRUCTtag)) - records(1, sizeof(TAPSTRUCTtag)));

    struct Counts {
        int requests, filters, taps;
    };
    for (const Counts c : {Counts{1, 1, 1}, Counts{257, 1, 1}, Counts{2, 0, 1}, Counts{2, 17, 1}, Counts{2, 2, 0},
                           Counts{2, 2, 3}}) {
        std::vector<u8> memory(100000);
        EXPECT_EQ(STREAM_create(c.requests, c.filters, c.taps, memory.data(), 100000), 0);
    }
}

// Tap handles name one stream and one tap; bad and dead handles make every call do nothing.
TEST(ChunkStream, HandlesAndBadHandles) {
    int dead = 0;
    {
        StreamBlock block(2, 3, 3, 8192);
        const int tap2 = STREAM_taphandle(block.handle, 2);
        EXPECT_NE(tap2, 0);
        EXPECT_NE(tap2, block.handle);
        EXPECT_EQ(STREAM_taphandle(tap2, 1), block.handle);
        EXPECT_EQ(STREAM_taphandle(block.handle, 4), 0);
        EXPECT_EQ(STREAM_taphandle(block.handle, 0), 0);
        EXPECT_EQ(STREAM_buffersize(tap2), STREAM_buffersize(block.handle));
        dead = tap2;
    }
    for (int handle : {0, -1, 1, 0x101, dead, dead + 1}) {
        EXPECT_EQ(STREAM_get(handle), nullptr);
        EXPECT_EQ(STREAM_queuemem(handle, &handle, 4, 0), 0);
        EXPECT_EQ(STREAM_state(handle), 0);
        EXPECT_EQ(STREAM_buffersize(handle), 0);
        STREAM_release(handle, nullptr);
        STREAM_kill(handle);
        STREAM_destroy(handle);
    }
}

// [SECTION] Memory sources

// Chunks go to the tap of the first matching filter, in order; the catch-all last filter takes the
// rest; discarded chunks are never seen; the end chunk ends the source.
TEST(ChunkStream, FiltersRouteChunksToTaps) {
    StreamBlock block(4, 3, 2, 8192);
    const int tap1 = block.handle;
    const int tap2 = STREAM_taphandle(block.handle, 2);
    STREAM_setfilter(tap1, 1, -1, 0x20, 2);
    STREAM_setfilter(tap1, 2, 0xFF, 0x44, STREAM_TAP_DISCARD);
    STREAM_setfilter(tap1, 3, 0xFF, 0, 2);  // refused: the last filter matches everything
    ChunkStreamWriter data;
    data.Chunk(0x10, "first").Chunk(0x20, "video").Chunk(0x1144, "skip me").Chunk(0x30, "other")
        .Chunk(0x20, "video 2").Chunk(kEnd, "");
    const std::string bytes = data.Build();
    ASSERT_NE(STREAM_queuemem(tap1, const_cast<char*>(bytes.data()), static_cast<int>(bytes.size()), kEnd), 0);

    EXPECT_EQ(STREAM_state(tap1), STREAM_STATE_IDLE);
    EXPECT_EQ(STREAM_gettable(tap2), 2 * 8 + 5 + 7);
    EXPECT_EQ(STREAM_isendofstream(tap1), 0);
    const std::vector<Received> one = Drain(tap1);
    const std::vector<Received> two = Drain(tap2);
    ASSERT_EQ(one.size(), 3u);
    EXPECT_EQ(one[0].payload, "first");
    EXPECT_EQ(one[0].size, 13u);  // the tap number no longer shows in the size
    EXPECT_EQ(one[1].payload, "other");
    EXPECT_EQ(one[2].id, kEnd);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].payload, "video");
    EXPECT_EQ(two[1].payload, "video 2");
    EXPECT_EQ(STREAM_isendofstream(tap2), 1);
    EXPECT_EQ(block.Header()->buffered, 0);
}

// After an end chunk the next source's first chunk lies on a 32-byte boundary; a memory block of 0
// bytes runs up to its end chunk, and what follows it is never parsed.
TEST(ChunkStream, NextSourceStartsAligned) {
    StreamBlock block(4, 1, 1, 8192);
    const std::string first = ChunkStreamWriter().Chunk(1, "thirteen byte").Chunk(kEnd, "").Build();
    const std::string second = ChunkStreamWriter().Chunk(2, "second").Chunk(kEnd, "").Chunk(3, "after the end").Build();
    ASSERT_NE(STREAM_queuemem(block.handle, const_cast<char*>(first.data()), static_cast<int>(first.size()), kEnd), 0);
    ASSERT_NE(STREAM_queuemem(block.handle, const_cast<char*>(second.data()), 0, kEnd), 0);
    const std::vector<Received> got = Drain(block.handle);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].address, reinterpret_cast<std::uintptr_t>(block.Header()->bufferStart));
    EXPECT_EQ(got[2].payload, "second");
    EXPECT_EQ(got[2].address - got[0].address, 32u);
    EXPECT_EQ(got[3].id, kEnd);
}

// A source whose chunk straddles the buffer's end continues at the ring base, its partial bytes
// copied there and a wrap marker left behind; every chunk comes out whole and in order.
TEST(ChunkStream, MemorySourceWrapsTheRing) {
    StreamBlock block(2, 1, 1, 6144);
    STREAMHEADERtag* h = block.Header();
    ChunkStreamWriter data;
    for (u32 i = 0; i < 40; ++i) {
        data.Filled(0x100 + i, 700 + 37 * (i % 5), i);
    }
    data.Chunk(kEnd, "");
    const std::string bytes = data.Build();
    ASSERT_NE(STREAM_queuemem(block.handle, const_cast<char*>(bytes.data()), static_cast<int>(bytes.size()), kEnd), 0);

    std::vector<Received> got;
    bool sawMarker = false;
    for (int guard = 0; guard < 1000 && got.size() < 41; ++guard) {
        STREAMCHUNKHDR* chunk = STREAM_get(block.handle);
        ASSERT_NE(chunk, nullptr);
        const u32 size = chunk->size;
        const u8* after = reinterpret_cast<const u8*>(chunk) + size;
        // A chunk followed by a wrap marker: the next one starts at the ring base.
        if (after + 8 <= h->bufferEnd && ChunkStreamWriter::IdOf(after) == STREAM_ID_WRAP &&
            ChunkStreamWriter::SizeOf(after) == 8) {
            sawMarker = true;
        }
        got.push_back({chunk->id, size, std::string(reinterpret_cast<const char*>(chunk) + 8, size - 8),
                       reinterpret_cast<std::uintptr_t>(chunk)});
        STREAM_release(block.handle, chunk);
    }
    ASSERT_EQ(got.size(), 41u);
    bool wrapped = false;
    for (u32 i = 0; i < 40; ++i) {
        EXPECT_EQ(got[i].id, 0x100 + i);
        EXPECT_EQ(got[i].payload, ChunkStreamWriter::Payload(0x100 + i, i, 700 + 37 * (i % 5) - 8)) << i;
        wrapped = wrapped || (i > 0 && got[i].address < got[i - 1].address);
    }
    EXPECT_TRUE(wrapped);
    EXPECT_TRUE(sawMarker);
    EXPECT_EQ(STREAM_isendofstream(block.handle), 1);
}

// Whatever the schedule of sources, holds and out-of-order releases, a chunk on a tap is never
// overwritten: the next source's 32-byte start must not pass the oldest byte still in use.
TEST(ChunkStream, HeldChunksSurviveAnySchedule) {
    class Consumer : public TarnTest::ChunkConsumer {
    public:
        explicit Consumer(int ring) : mBlock(4, 1, 1, ring) {}
        bool Queue(const std::string& source) override {
            return STREAM_queuemem(mBlock.handle, const_cast<char*>(source.data()), static_cast<int>(source.size()),
                                   TarnTest::kScheduleEnd) != 0;
        }
        bool Take(TarnTest::HeldChunk& chunk) override {
            STREAMCHUNKHDR* h = STREAM_get(mBlock.handle);
            chunk = {reinterpret_cast<const u8*>(h), h != nullptr ? static_cast<u32>(h->size) : 0, h};
            return h != nullptr;
        }
        void Give(const TarnTest::HeldChunk& chunk) override {
            STREAM_release(mBlock.handle, static_cast<STREAMCHUNKHDR*>(chunk.token));
        }
        bool Idle() override { return STREAM_isendofstream(mBlock.handle) == 1; }

    private:
        StreamBlock mBlock;
    };
    EXPECT_EQ(TarnTest::FailingSchedules(3000, [](int ring) { return std::make_unique<Consumer>(ring); }), "");
}

// Chunks smaller than their header or larger than the ring end their source with a diagnostic
// instead of hanging; a size of 16 MB or more is an end chunk of 8 bytes.
TEST(ChunkStream, CorruptChunksEndTheSource) {
    StreamBlock block(4, 1, 1, 6144);
    Testing::ReportCapture capture;
    const std::string zero = ChunkStreamWriter().Chunk(1, "ok").Raw(2, 0).Chunk(3, "never").Build();
    const std::string huge = ChunkStreamWriter().Raw(4, 6000, std::string(100, 'x')).Build();
    const std::string end16 = ChunkStreamWriter().Chunk(5, "five").Raw(6, 0x01000000).Chunk(7, "never").Build();
    for (const std::string* source : {&zero, &huge, &end16}) {
        ASSERT_NE(STREAM_queuemem(block.handle, const_cast<char*>(source->data()), static_cast<int>(source->size()), kEnd), 0);
    }
    const std::vector<Received> got = Drain(block.handle);
    std::vector<u32> ids;
    for (const Received& r : got) {
        ids.push_back(r.id);
    }
    EXPECT_EQ(ids, (std::vector<u32>{1, 5, 6}));
    EXPECT_TRUE(capture.Contains("cannot be streamed"));
}

// Cancelling a queued request frees it at once; killing discards every pending chunk.
TEST(ChunkStream, CancelQueuedAndKill) {
    StreamBlock block(4, 1, 1, 6144);
    ChunkStreamWriter big;
    for (u32 i = 0; i < 20; ++i) {
        big.Filled(1, 1000, i);
    }
    big.Chunk(kEnd, "");
    const std::string a = big.Build();
    const std::string b = ChunkStreamWriter().Chunk(2, "b").Chunk(kEnd, "").Build();
    const int idA = STREAM_queuemem(block.handle, const_cast<char*>(a.data()), static_cast<int>(a.size()), kEnd);
    const int idB = STREAM_queuemem(block.handle, const_cast<char*>(b.data()), static_cast<int>(b.size()), kEnd);
    ASSERT_NE(idA, 0);
    ASSERT_NE(idB, 0);
    EXPECT_NE(idA & ~0xFF, 0);
    // Nothing is released: the ring fills and the stream stalls on its full tap.
    EXPECT_EQ(STREAM_state(block.handle), STREAM_STATE_STALLED);
    EXPECT_EQ(TarnStream::RequestState(block.handle, idB), TarnStream::kRequestQueued);
    STREAM_cancelrequest(block.handle, idB);
    EXPECT_EQ(TarnStream::RequestState(block.handle, idB), 0);

    STREAMCHUNKHDR* held = STREAM_get(block.handle);
    ASSERT_NE(held, nullptr);
    EXPECT_GT(STREAM_gettable(block.handle), 0);
    STREAM_kill(block.handle);
    EXPECT_EQ(STREAM_gettable(block.handle), 0);
    EXPECT_EQ(STREAM_state(block.handle), STREAM_STATE_IDLE);
    EXPECT_EQ(STREAM_get(block.handle), nullptr);
    EXPECT_EQ(block.Header()->buffered, 0);
    STREAM_release(block.handle, held);  // freed by the kill already: ignored
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.Header()->P) % 32, 0u);

    // The stream takes new work after the kill.
    const int idC = STREAM_queuemem(block.handle, const_cast<char*>(b.data()), static_cast<int>(b.size()), kEnd);
    ASSERT_NE(idC, 0);
    const std::vector<Received> got = Drain(block.handle);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].payload, "b");
}

// The greedy flag follows the buffered bytes across the greedy level, in both directions.
TEST(ChunkStream, GreedyLevelSetsAndClearsTheFlag) {
    StreamBlock block(4, 1, 1, 8192);
    STREAMHEADERtag* h = block.Header();
    const std::string data = ChunkStreamWriter().Filled(1, 100, 0).Filled(1, 100, 1).Chunk(kEnd, "").Build();
    ASSERT_NE(STREAM_queuemem(block.handle, const_cast<char*>(data.data()), static_cast<int>(data.size()), kEnd), 0);
    EXPECT_EQ(h->buffered, 224);  // the end chunk reaches to the next 32-byte boundary
    STREAM_setgreedylevel(block.handle, 150);
    EXPECT_EQ(h->greedy, 0);
    STREAM_setgreedylevel(block.handle, 300);  // now below the level
    EXPECT_EQ(h->greedy, 1);
    STREAM_setgreedylevel(block.handle, 400);  // same side: nothing changes
    EXPECT_EQ(h->greedy, 1);
    STREAM_setgreedystate(block.handle, 0);
    STREAM_setgreedylevel(block.handle, 500);
    EXPECT_EQ(h->greedy, 0);
    STREAM_setgreedylevel(block.handle, 100);  // back above the level clears it
    EXPECT_EQ(h->greedy, 0);
    STREAM_setgreedylevel(block.handle, 250);
    EXPECT_EQ(h->greedy, 1);
    STREAM_setgreedylevel(block.handle, 100);
    EXPECT_EQ(h->greedy, 0);
    // A release that takes the buffered bytes below the level sets the flag.
    std::vector<Received> got;
    ASSERT_TRUE(TakeOne(block.handle, got));
    EXPECT_EQ(h->buffered, 124);
    EXPECT_EQ(h->greedy, 0);
    ASSERT_TRUE(TakeOne(block.handle, got));
    EXPECT_EQ(h->greedy, 1);
}

// [SECTION] File sources

class ChunkStreamFiles : public TarnTest::MemoryDeviceFixture {
protected:
    // A file of `count` chunks with this id, sizes cycling from `size`, and an end chunk.
    static std::string File(u32 id, int count, u32 size, std::vector<std::string>* payloads = nullptr) {
        ChunkStreamWriter w;
        for (int i = 0; i < count; ++i) {
            const u32 total = size + static_cast<u32>(i % 7) * 29;
            w.Filled(id, total, static_cast<u32>(i));
            if (payloads != nullptr) {
                payloads->push_back(ChunkStreamWriter::Payload(id, static_cast<u32>(i), total - 8));
            }
        }
        w.Chunk(kEnd, "");
        return w.Build();
    }
};

// A file much larger than the ring streams through it whole, wrapping many times; the end chunk of
// one file is followed by the next file read from the same open file at its own offset.
TEST_F(ChunkStreamFiles, FilesStreamThroughTheRing) {
    std::vector<std::string> expected;
    const std::string a = File(0xA, 120, 900, &expected);
    std::vector<std::string> expectedB;
    const std::string b = File(0xB, 5, 100, &expectedB);
    memory.AddFile("both", a + b);
    StreamBlock block(4, 1, 1, 6144);
    ASSERT_NE(STREAM_queuefile(block.handle, "mem:both", 0, kEnd), 0);
    ASSERT_NE(STREAM_queuefile(block.handle, "mem:both", static_cast<int>(a.size()), kEnd), 0);
    const std::vector<Received> got = Drain(block.handle);
    ASSERT_EQ(got.size(), 120u + 1 + 5 + 1);
    for (std::size_t i = 0; i < 120; ++i) {
        ASSERT_EQ(got[i].id, 0xAu);
        ASSERT_EQ(got[i].payload, expected[i]) << i;
    }
    EXPECT_EQ(got[120].id, kEnd);
    EXPECT_EQ(got[121].address % 32, 0u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(got[121 + i].payload, expectedB[i]);
    }
    EXPECT_EQ(memory.Log("open").size(), 1u);  // the same file is not opened again
    for (const std::string& read : memory.Log("read")) {
        EXPECT_NE(read.find("+2048"), std::string::npos) << read;
    }
}

// With nothing released the stream stalls once less than a read is free; a release that frees no
// space at R leaves it stalled; releasing in order resumes it and everything arrives intact.
TEST_F(ChunkStreamFiles, StallsOnAFullTapAndResumes) {
    std::vector<std::string> expected;
    memory.AddFile("f", File(1, 60, 600, &expected));
    StreamBlock block(2, 1, 1, 6144);
    ASSERT_NE(STREAM_queuefile(block.handle, "mem:f", 0, kEnd), 0);
    ASSERT_TRUE(WaitUntil([&] { return STREAM_state(block.handle) == STREAM_STATE_STALLED; }));
    const int pending = STREAM_gettable(block.handle);
    EXPECT_GT(pending, 6144 - 3 * 2048);

    STREAMCHUNKHDR* first = STREAM_get(block.handle);
    STREAMCHUNKHDR* second = STREAM_get(block.handle);
    ASSERT_NE(second, nullptr);
    const std::string secondPayload(reinterpret_cast<const char*>(second) + 8, second->size - 8);
    STREAM_release(block.handle, second);
    EXPECT_EQ(STREAM_state(block.handle), STREAM_STATE_STALLED);

    std::vector<Received> got;
    got.push_back({first->id, first->size, std::string(reinterpret_cast<const char*>(first) + 8, first->size - 8), 0});
    STREAM_release(block.handle, first);
    got.push_back({1, 0, secondPayload, 0});
    for (const Received& r : Drain(block.handle)) {
        got.push_back(r);
    }
    ASSERT_EQ(got.size(), 61u);
    for (std::size_t i = 0; i < 60; ++i) {
        ASSERT_EQ(got[i].payload, expected[i]) << i;
    }
}

// Raising the greedy level above the buffered bytes raises the queued read to the urgent priority;
// lowering it back clears the flag without touching the read.
TEST_F(ChunkStreamFiles, GreedyRaisesTheReadInFlight) {
    memory.AddFile("f", File(1, 60, 600));
    StreamBlock block(2, 1, 1, 6144);
    ASSERT_NE(STREAM_queuefile(block.handle, "mem:f", 0, kEnd), 0);
    ASSERT_TRUE(WaitUntil([&] { return STREAM_state(block.handle) == STREAM_STATE_STALLED; }));

    struct Probe {
        int tap;
        FILEDEVICE* device;
        std::vector<int> priorities;
        std::vector<int> greedy;

        void Record(STREAMHEADERtag* h) {
            TarnSystem::MutexLock lock(device->queueMutex);
            priorities.push_back(device->pending.head != nullptr ? device->pending.head->priority : -1);
            greedy.push_back(h->greedy);
        }
    } probe{block.handle, TarnFile::Internal::DeviceAt(2), {}, {}};
    // Inside the atomic section the device starts nothing worse than priority 10, so the read that a
    // release schedules stays queued where its priority can be seen.
    FILESYS_atomic(
        [](int, void* data) {
            auto* p = static_cast<Probe*>(data);
            STREAMHEADERtag* h = TarnStream::HeaderOf(p->tap);
            while (STREAM_state(p->tap) == STREAM_STATE_STALLED) {
                STREAMCHUNKHDR* chunk = STREAM_get(p->tap);
                if (chunk == nullptr) {
                    break;
                }
                STREAM_release(p->tap, chunk);
            }
            p->Record(h);
            STREAM_setgreedylevel(p->tap, 1 << 20);
            p->Record(h);
            STREAM_setgreedylevel(p->tap, 1 << 21);
            p->Record(h);
            STREAM_setgreedylevel(p->tap, 0);
            p->Record(h);
            return 0;
        },
        probe.device, 10, &probe);
    EXPECT_EQ(probe.priorities, (std::vector<int>{150, 50, 50, 50}));
    EXPECT_EQ(probe.greedy, (std::vector<int>{0, 1, 1, 0}));
    Drain(block.handle);
    EXPECT_EQ(STREAM_isendofstream(block.handle), 1);
}

// Cancelling a file mid-way removes its chunks still on the tap and stops its reading; the next
// file follows, and a file that cannot be opened is skipped.
TEST_F(ChunkStreamFiles, CancelMidFile) {
    std::vector<std::string> expectedB;
    memory.AddFile("a", File(0xA, 80, 500));
    memory.AddFile("b", File(0xB, 10, 300, &expectedB));
    StreamBlock block(4, 1, 1, 6144);
    const int idA = STREAM_queuefile(block.handle, "mem:a", 0, kEnd);
    const int idMissing = STREAM_queuefile(block.handle, "mem:missing", 0, kEnd);
    const int idB = STREAM_queuefile(block.handle, "mem:b", 0, kEnd);
    ASSERT_TRUE(WaitUntil([&] { return STREAM_state(block.handle) == STREAM_STATE_STALLED; }));
    std::vector<STREAMCHUNKHDR*> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(STREAM_get(block.handle));
        ASSERT_NE(held.back(), nullptr);
    }
    EXPECT_GT(STREAM_gettable(block.handle), 0);
    STREAM_cancelrequest(block.handle, idA);
    EXPECT_EQ(STREAM_gettable(block.handle), 0);
    EXPECT_EQ(TarnStream::RequestState(block.handle, idA), TarnStream::kRequestCancelled);
    for (STREAMCHUNKHDR* chunk : held) {
        EXPECT_EQ(chunk->id, 0xAu);
        STREAM_release(block.handle, chunk);
    }
    const std::vector<Received> got = Drain(block.handle);
    ASSERT_EQ(got.size(), 11u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(got[i].id, 0xBu);
        EXPECT_EQ(got[i].payload, expectedB[i]);
    }
    EXPECT_EQ(TarnStream::RequestState(block.handle, idMissing), 0);
    EXPECT_EQ(TarnStream::RequestState(block.handle, idA), 0);  // its data consumed, B started
    EXPECT_EQ(TarnStream::RequestState(block.handle, idB), TarnStream::kRequestDone);
    const std::vector<std::string> reads = memory.Log("read");
    std::size_t readsOfA = 0;
    for (const std::string& read : reads) {
        readsOfA += read.rfind("read a@", 0) == 0 ? 1 : 0;
    }
    EXPECT_LT(readsOfA * 2048, 80u * 500);  // A stopped early
}

// A file that cannot be opened is reported once however often it is asked for again in a row (a movie
// looped on a disc without it); another missing file is reported, and the first again after it.
TEST_F(ChunkStreamFiles, AMissingFileIsReportedOnceWhileItIsRetried) {
    memory.AddFile("b", File(0xB, 2, 100));
    StreamBlock block(8, 1, 1, 6144);
    Testing::ReportCapture capture;
    for (const char* name : {"mem:gone", "mem:gone", "mem:gone", "mem:other", "mem:gone", "mem:b"}) {
        ASSERT_NE(STREAM_queuefile(block.handle, name, 0, kEnd), 0) << name;
    }
    Drain(block.handle);
    const std::string text = capture.Text();
    const auto count = [&](const std::string& line) {
        std::size_t n = 0;
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("STREAM - WARNING cannot open mem:gone\n"), 2u) << text;
    EXPECT_EQ(count("STREAM - WARNING cannot open mem:other\n"), 1u) << text;
    EXPECT_EQ(count("cannot open mem:b"), 0u) << text;
}

// Destroying a stream in the middle of a file waits for the read in flight and closes the file.
TEST_F(ChunkStreamFiles, DestroyClosesTheFile) {
    memory.AddFile("f", File(1, 60, 600));
    {
        StreamBlock block(2, 1, 1, 6144);
        memory.Hold();
        ASSERT_NE(STREAM_queuefile(block.handle, "mem:f", 0, kEnd), 0);
        ASSERT_TRUE(memory.WaitHeld());
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            memory.Release();
        });
        STREAM_destroy(block.handle);
        release.join();
        EXPECT_EQ(STREAM_state(block.handle), 0);
        block.handle = 0;
    }
    EXPECT_EQ(memory.OpenFiles(), 0);
}

}  // namespace
