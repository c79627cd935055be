#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "file/TarnFileStream.h"
#include "filesys_fixture.h"
#include "held_chunk_schedules.h"
#include "memory_driver.h"
#include "testing/chunk_stream_writer.h"
#include "testing/report_capture.h"
#include "testing/wait_until.h"

namespace {

using TarnFile::Stream;
using Testing::WaitUntil;

// A stream in its own block, destroyed with it.
class FileStreamBlock {
public:
    FileStreamBlock(int requests, int filters, int taps, int descriptors, int ring)
        : mBytes(static_cast<std::size_t>(Stream::GetOverhead(requests, filters, taps, descriptors) + ring)) {
        stream = Stream::Create(requests, filters, taps, descriptors, mBytes.data(), static_cast<int>(mBytes.size()));
    }
    ~FileStreamBlock() {
        if (stream != nullptr) {
            stream->Destroy();
        }
    }
    FileStreamBlock(const FileStreamBlock&) = delete;
    FileStreamBlock& operator=(const FileStreamBlock&) = delete;

    Stream* stream = nullptr;

private:
    std::vector<u8> mBytes;
};

// Lines ending in '\n' are chunks; the text "LAST\n" is the request's last one.
Stream::ParseReturnValue ParseLines(void* data, u32 bytes, int, void* context, Stream::FilterFunction filter,
                                    void* filterData, u32* chunkBytes) {
    ++*static_cast<int*>(context);
    const auto* text = static_cast<const char*>(data);
    const void* newline = std::memchr(text, '\n', bytes);
    if (newline == nullptr || (filter != nullptr && !filter(data, filterData))) {
        return Stream::kParseNone;
    }
    *chunkBytes = static_cast<u32>(static_cast<const char*>(newline) - text) + 1;
    return *chunkBytes == 5 && std::memcmp(text, "LAST\n", 5) == 0 ? Stream::kParseLast : Stream::kParseChunk;
}

bool StartsWith(void* data, void* letter) {
    return *static_cast<const char*>(data) == *static_cast<const char*>(letter);
}

std::string Text(const Stream::Descriptor* d) {
    return std::string(reinterpret_cast<const char*>(d->data), d->length);
}

std::vector<std::string> DrainTap(Stream* s, int tap, int ms = 10000) {
    std::vector<std::string> out;
    WaitUntil([&] {
        while (Stream::Descriptor* d = s->Get(tap)) {
            out.push_back(Text(d));
            s->Release(d);
        }
        return s->IsEndOfStream(tap);
    }, ms);
    return out;
}

// The request's parse callback finds the chunks, asked once per filter entry with that entry's
// filter; the rest of an ended source is a last chunk on tap 1; a last chunk ends its request.
TEST(TarnFileStream, ParseCallbackFindsAndRoutesChunks) {
    FileStreamBlock block(4, 2, 2, 16, 8192);
    Stream* s = block.stream;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetReadSize(), 2048);
    char video = 'V';
    ASSERT_TRUE(s->SetFilter(1, &StartsWith, &video, 2));
    int calls = 0;
    const std::string first = "alpha\nVideo one\nbeta\nVideo two\ntail without newline";
    const std::string second = "one\nLAST\nnever seen\n";
    const int idFirst = s->QueueMemory(first.data(), static_cast<int>(first.size()), &ParseLines, &calls);
    const int idSecond = s->QueueMemory(second.data(), static_cast<int>(second.size()), &ParseLines, &calls);
    ASSERT_NE(idFirst, 0);
    ASSERT_NE(idSecond, 0);
    EXPECT_EQ(s->GetState(), Stream::kIdle);
    EXPECT_EQ(s->GetRequestState(idFirst), 3);
    EXPECT_FALSE(s->SetFilter(3, nullptr, nullptr, 1));

    Stream::Descriptor* d = s->Get(2);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Text(d), "Video one\n");
    EXPECT_EQ(d->requestId, idFirst);
    EXPECT_EQ(d->state, Stream::kTaken);
    s->Release(d);
    EXPECT_EQ(DrainTap(s, 2), (std::vector<std::string>{"Video two\n"}));
    const std::vector<std::string> one = DrainTap(s, 1);
    EXPECT_EQ(one, (std::vector<std::string>{"alpha\n", "beta\n", "tail without newline", "one\n", "LAST\n"}));
    EXPECT_GT(calls, 10);
}

// With every descriptor taken the stream stalls; a release resumes it where it stopped.
TEST(TarnFileStream, NoFreeDescriptorStalls) {
    FileStreamBlock block(2, 1, 1, 3, 8192);
    Stream* s = block.stream;
    std::string text;
    for (int i = 0; i < 10; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    int calls = 0;
    ASSERT_NE(s->QueueMemory(text.data(), static_cast<int>(text.size()), &ParseLines, &calls), 0);
    EXPECT_EQ(s->GetState(), Stream::kStalled);
    std::vector<Stream::Descriptor*> held;
    while (Stream::Descriptor* d = s->Get(1)) {
        held.push_back(d);
    }
    ASSERT_EQ(held.size(), 3u);
    s->Release(held[1]);  // not the oldest: nothing returns to the pool yet
    EXPECT_EQ(s->GetState(), Stream::kStalled);
    s->Release(held[0]);
    s->Release(held[2]);
    std::vector<std::string> lines = {"line 0\n", "line 1\n", "line 2\n"};
    for (const std::string& line : DrainTap(s, 1)) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[9], "line 9\n");
}

// A source that never yields a chunk ends once the ring could hold no more of it, and a parse that
// reports a chunk beyond its data ends the source; neither hangs the stream.
TEST(TarnFileStream, UnparsableSourcesEnd) {
    FileStreamBlock block(4, 1, 1, 4, 6144);
    Stream* s = block.stream;
    Testing::ReportCapture capture;
    const std::string noLines(20000, 'x');
    auto liar = [](void*, u32 bytes, int, void*, Stream::FilterFunction, void*, u32* chunkBytes) {
        *chunkBytes = bytes + 1;
        return Stream::kParseChunk;
    };
    int calls = 0;
    const std::string after = "after\n";
    ASSERT_NE(s->QueueMemory(noLines.data(), static_cast<int>(noLines.size()), &ParseLines, &calls), 0);
    ASSERT_NE(s->QueueMemory(after.data(), 6, liar, nullptr), 0);
    ASSERT_NE(s->QueueMemory(after.data(), 6, &ParseLines, &calls), 0);
    EXPECT_EQ(DrainTap(s, 1), (std::vector<std::string>{"after\n"}));
    EXPECT_TRUE(capture.Contains("no chunk in"));
    EXPECT_TRUE(capture.Contains("outside the data"));
}

// Whatever the schedule of sources, holds and out-of-order releases, a descriptor's data is never
// overwritten while it is held, also when the next request's 32-byte start lands just before it.
TEST(TarnFileStream, HeldChunksSurviveAnySchedule) {
    class Consumer : public TarnTest::ChunkConsumer {
    public:
        explicit Consumer(int ring) : mBlock(4, 1, 1, 64, ring) {}
        bool Queue(const std::string& source) override {
            return mBlock.stream->QueueMemory(source.data(), static_cast<int>(source.size()), nullptr, nullptr) != 0;
        }
        bool Take(TarnTest::HeldChunk& chunk) override {
            Stream::Descriptor* d = mBlock.stream->Get(1);
            chunk = {d != nullptr ? d->data : nullptr, d != nullptr ? d->length : 0, d};
            return d != nullptr;
        }
        void Give(const TarnTest::HeldChunk& chunk) override {
            mBlock.stream->Release(static_cast<Stream::Descriptor*>(chunk.token));
        }
        bool Idle() override { return mBlock.stream->IsEndOfStream(1); }

    private:
        FileStreamBlock mBlock;
    };
    EXPECT_EQ(TarnTest::FailingSchedules(3000, [](int ring) { return std::make_unique<Consumer>(ring); }), "");
}

using TarnFileStreamFiles = TarnTest::MemoryDeviceFixture;

// Files of chunk-stream data stream through a small ring with the built-in parse, wrapping many
// times; each request's data begins on a 32-byte boundary.
TEST_F(TarnFileStreamFiles, FilesWrapTheRing) {
    Testing::ChunkStreamWriter a;
    std::vector<std::string> expected;
    for (u32 i = 0; i < 90; ++i) {
        const u32 size = 300 + 41 * (i % 9);
        a.Filled(7, size, i);
        expected.push_back(Testing::ChunkStreamWriter::Payload(7, i, size - 8));
    }
    memory.AddFile("a", a.Build());
    memory.AddFile("b", Testing::ChunkStreamWriter().Chunk(8, "bee").Build());
    FileStreamBlock block(4, 1, 1, 8, 6144);
    Stream* s = block.stream;
    ASSERT_NE(s->QueueFile("mem:a", 0, nullptr, nullptr), 0);
    const int idB = s->QueueFile("mem:b", 0, nullptr, nullptr);
    ASSERT_NE(idB, 0);
    std::vector<std::string> got;
    const u8* firstOfB = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        while (Stream::Descriptor* d = s->Get(1)) {
            got.push_back(Text(d).substr(8));
            if (d->requestId == idB) {
                firstOfB = d->data;
            }
            s->Release(d);
        }
        return s->IsEndOfStream(1);
    }));
    ASSERT_EQ(got.size(), 91u);
    for (std::size_t i = 0; i < 90; ++i) {
        ASSERT_EQ(got[i], expected[i]) << i;
    }
    EXPECT_EQ(got[90], "bee");
    ASSERT_NE(firstOfB, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(firstOfB) % 32, 0u);
    EXPECT_EQ(memory.Log("open").size(), 2u);
}

// Cancelling a request mid-file releases its pending descriptors, resumes the stalled stream and
// lets the next file through; a file that cannot be opened is skipped.
TEST_F(TarnFileStreamFiles, CancelMidFile) {
    Testing::ChunkStreamWriter a;
    for (u32 i = 0; i < 80; ++i) {
        a.Filled(1, 500, i);
    }
    memory.AddFile("a", a.Build());
    memory.AddFile("b", Testing::ChunkStreamWriter().Chunk(2, "b1").Chunk(2, "b2").Build());
    FileStreamBlock block(4, 1, 1, 32, 6144);
    Stream* s = block.stream;
    const int idA = s->QueueFile("mem:a", 0, nullptr, nullptr);
    const int idMissing = s->QueueFile("mem:missing", 0, nullptr, nullptr);
    const int idB = s->QueueFile("mem:b", 0, nullptr, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return s->GetState() == Stream::kStalled; }));
    Stream::Descriptor* held = s->Get(1);
    ASSERT_NE(held, nullptr);
    EXPECT_GT(s->GetPending(1), 0);
    s->CancelRequest(idA);
    EXPECT_EQ(s->GetPending(1), 0);
    EXPECT_EQ(s->GetRequestState(idA), 4);
    s->Release(held);
    std::vector<std::string> got;
    for (const std::string& chunk : DrainTap(s, 1)) {
        got.push_back(chunk.substr(8));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"b1", "b2"}));
    EXPECT_EQ(s->GetRequestState(idMissing), 0);  // dropped when its open failed
    EXPECT_EQ(s->GetRequestState(idB), 3);
}

// Destroy waits for the read in flight and closes the file.
TEST_F(TarnFileStreamFiles, DestroyClosesTheFile) {
    Testing::ChunkStreamWriter a;
    for (u32 i = 0; i < 40; ++i) {
        a.Filled(1, 500, i);
    }
    memory.AddFile("a", a.Build());
    {
        FileStreamBlock block(2, 1, 1, 8, 6144);
        memory.Hold();
        ASSERT_NE(block.stream->QueueFile("mem:a", 0, nullptr, nullptr), 0);
        ASSERT_TRUE(memory.WaitHeld());
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            memory.Release();
        });
        block.stream->Destroy();
        block.stream = nullptr;
        release.join();
    }
    EXPECT_EQ(memory.OpenFiles(), 0);
}

}  // namespace
