#include <gtest/gtest.h>

#include <cstring>

#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "platform/console_memory.h"
#include "qd_core/ConstantStringBase.h"
#include "qd_core/MemoryStream.h"
#include "vantrel/GeneralAllocator.h"
#include "vantrel/HeapWalker.h"

namespace {

// Empty holders share one empty string; assignments copy and replace.
TEST(ConstantString, SharedEmptyAndCopies) {
    ConstantStringBase a;
    ConstantStringBase b;
    EXPECT_EQ(a.m_pData, ConstantStringBase::ms_NullString);
    EXPECT_EQ(a.m_pData, b.m_pData);
    EXPECT_TRUE(a.IsEmpty());

    const char text[] = "Krumple";
    a.Assign(text);
    EXPECT_NE(a.m_pData, text);
    EXPECT_STREQ(a.GetData(), "Krumple");
    a.Assign("");
    EXPECT_EQ(a.m_pData, ConstantStringBase::ms_NullString);
    a.Assign("again");
    a.Assign(nullptr);
    EXPECT_EQ(a.m_pData, ConstantStringBase::ms_NullString);

    a.Assign("self");
    a.Assign(a.GetData());
    EXPECT_STREQ(a.GetData(), "self");
    ConstantStringBase c(a);
    EXPECT_NE(c.m_pData, a.m_pData);
    b = c;
    EXPECT_STREQ(b.GetData(), "self");
}

// Copies come from the high end of the main heap and go back to it when replaced or destroyed.
TEST(ConstantString, CopiesLiveAtTheHighEndOfTheMainHeap) {
    Morwel::GlobalAllocator::ResetForTests();
    Platform::ConsoleMemoryReset();
    {
        ConstantStringBase a("Krumple");
        ASSERT_NE(Morwel::g_pAllocator, nullptr);
        EXPECT_TRUE(Platform::IsConsoleMemory(a.m_pData, 8));
        EXPECT_GT(static_cast<const void*>(a.m_pData), Morwel::g_pAllocator->GetHighFence());
        ConstantStringBase b("Torrel");
        EXPECT_LT(b.m_pData, a.m_pData);  // the high end fills downwards
        EXPECT_EQ(Zeph::Allocator::HeapWalker::Check(*Morwel::g_pAllocator).usedChunks, 2u);
        a.Assign("");
        EXPECT_EQ(Zeph::Allocator::HeapWalker::Check(*Morwel::g_pAllocator).usedChunks, 1u);
    }
    EXPECT_EQ(Zeph::Allocator::HeapWalker::Check(*Morwel::g_pAllocator).usedChunks, 0u);
    Morwel::GlobalAllocator::ResetForTests();
    Platform::ConsoleMemoryReset();
}

// A read ending exactly at the end succeeds; one byte more fails and leaves the head.
TEST(MemoryStreams, ReadsStopAtTheEnd) {
    const unsigned char data[] = {1, 2, 3, 4, 5};
    MemoryInputStream in(data, 5);
    unsigned char out[8] = {};
    EXPECT_EQ(in.Read(out, 2), 2);
    EXPECT_EQ(in.Read(static_cast<void*>(out + 2), 4), 0);
    EXPECT_EQ(in.BytesRead(), 2);
    EXPECT_EQ(in.Read(out + 2, 3), 3);
    EXPECT_EQ(std::memcmp(out, data, 5), 0);
    EXPECT_EQ(in.Read(out, 1), 0);
    EXPECT_EQ(in.Read(out, 0), 0);
    EXPECT_EQ(in.Read(out, -1), 0);
    EXPECT_EQ(in.BytesRead(), 5);
}

// A write that would overflow returns -1 and keeps the bytes already written.
TEST(MemoryStreams, WritesStopAtCapacity) {
    unsigned char buffer[6] = {};
    MemoryOutputStream out(buffer, 6);
    const unsigned char bytes[] = {9, 8, 7, 6};
    EXPECT_EQ(out.Write(bytes, 4), 0);
    EXPECT_EQ(out.Write(bytes, 3), -1);
    EXPECT_EQ(out.BytesWritten(), 4);
    EXPECT_EQ(out.Write(bytes, 2), 0);
    EXPECT_EQ(out.Write(bytes, -2), -1);
    EXPECT_EQ(out.GetWriteHead(), buffer + 6);
    const unsigned char expected[] = {9, 8, 7, 6, 9, 8};
    EXPECT_EQ(std::memcmp(buffer, expected, 6), 0);
}

// Over a null buffer the stream only counts, so it measures the serialised size.
TEST(MemoryStreams, NullBufferCounts) {
    MemoryOutputStream measure(nullptr, 0x7FFFFFFF);
    const unsigned char bytes[100] = {};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(measure.Write(bytes, 100), 0);
    }
    EXPECT_EQ(measure.BytesWritten(), 1000);
    EXPECT_EQ(measure.GetWriteHead(), nullptr);
    MemoryOutputStream small(nullptr, 10);
    EXPECT_EQ(small.Write(bytes, 11), -1);
    EXPECT_EQ(small.BytesWritten(), 0);
}

}  // namespace
