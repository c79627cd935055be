#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "Kettra/Common/DefaultIAllocator.h"
#include "Kettra/Common/GlobalTempBuffer.h"
#include "Kettra/Common/String.h"

namespace {

// A parent that serves from the host heap and records every request.
class CountingParent final : public Zeph::Allocator::IAllocator {
public:
    void* Alloc(u32 size, const Zeph::TagValuePair& options) override {
        ++allocs;
        lastSize = size;
        const Zeph::TagValuePair* name = Zeph::FindTag(options, Zeph::kTagAllocationName);
        lastName = name != nullptr ? name->GetString() : "";
        if (failNext) {
            failNext = false;
            return nullptr;
        }
        void* block = std::malloc(size);
        live.insert(block);
        return block;
    }
    void Free(void* block, u32) override {
        if (block != nullptr) {
            EXPECT_EQ(live.erase(block), 1u);
            std::free(block);
        }
    }
    s32 AddRef() override { return ++refs; }
    s32 Release() override { return --refs; }

    int allocs = 0;
    u32 lastSize = 0;
    std::string lastName;
    bool failNext = false;
    s32 refs = 0;
    std::set<void*> live;
};

class StringPool : public ::testing::Test {
protected:
    void SetUp() override {
        StringAllocator::s_stringAllocator._Shutdown(&StringAllocator::DefaultLeakReportFN);
        StringAllocator::Initialize(&parent, 256, 16384);
    }
    void TearDown() override {
        StringAllocator::s_stringAllocator._Shutdown(&StringAllocator::DefaultLeakReportFN);
        EXPECT_TRUE(parent.live.empty());
        EXPECT_EQ(parent.refs, 0);
    }
    CountingParent parent;
};

// Five buckets of 16 to 256 bytes; their array is named after the set-up.
TEST_F(StringPool, BucketsFromLargestPooledSize) {
    const StringAllocator& pool = StringAllocator::s_stringAllocator;
    ASSERT_EQ(pool.m_nBuckets, 5u);
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_EQ(pool.m_bucketArr[i].allocSize, 16u << i);
        EXPECT_EQ(pool.m_bucketArr[i].numPoolEntries, 16384u / (16u << i));
    }
    EXPECT_EQ(parent.lastName, "StringAllocator::_Initialize");
    EXPECT_EQ(parent.refs, 1);
}

// Granted sizes: the NUL needs room, so 15 characters fit 16 and 16 need 32; 256 go to the parent.
TEST_F(StringPool, GrantedSizes) {
    struct Case {
        std::size_t length;
        u32 allocLen;
    };
    for (const Case& c : {Case{3, 16}, Case{15, 16}, Case{16, 32}, Case{255, 256}, Case{256, 257}}) {
        const std::string text(c.length, 'q');
        String s(text.c_str());
        EXPECT_EQ(s.m_len, c.length);
        EXPECT_EQ(s.m_allocLen, c.allocLen) << c.length;
        EXPECT_STREQ(s.m_pCStr, text.c_str());
    }
    EXPECT_EQ(parent.lastName, "StringAllocator::_Alloc");
    EXPECT_EQ(parent.lastSize, 257u);
}

// One pool block per bucket serves many strings, chained in address order; freed entries are reused.
TEST_F(StringPool, PoolBlocksAreCarvedAndReused) {
    const int before = parent.allocs;
    char* first;
    {
        String a("abc");
        String b("def");
        first = a.m_pCStr;
        EXPECT_EQ(b.m_pCStr, a.m_pCStr + 16);
        EXPECT_EQ(parent.allocs, before + 1);
        EXPECT_EQ(parent.lastSize, 16384u + sizeof(StringAllocator::CharDataPool));
    }
    String c("xyz");
    EXPECT_EQ(c.m_pCStr, first);
    EXPECT_EQ(parent.allocs, before + 1);
}

// Appending: empty strings behave like construction, an exact fill moves to a bigger block.
TEST_F(StringPool, AppendGrowth) {
    String s(nullptr);
    EXPECT_EQ(s.m_pCStr, nullptr);
    s.append("0123456789");
    EXPECT_EQ(s.m_allocLen, 16u);
    s.append("abcd");  // 14 < 16: in place
    EXPECT_EQ(s.m_allocLen, 16u);
    char* inPlace = s.m_pCStr;
    s.append("EF");  // 16 == 16: the NUL needs a bigger block
    EXPECT_NE(s.m_pCStr, inPlace);
    EXPECT_EQ(s.m_allocLen, 32u);
    EXPECT_STREQ(s.c_str(), "0123456789abcdEF");
    s.append("").append(nullptr);
    EXPECT_EQ(s.m_len, 16u);
    s.downcase();
    EXPECT_STREQ(s.c_str(), "0123456789abcdef");

    String part;
    part.Construct("chapter01.str", 9);
    EXPECT_STREQ(part.c_str(), "chapter01");
    String copy(part);
    EXPECT_NE(copy.m_pCStr, part.m_pCStr);
    EXPECT_STREQ(copy.c_str(), "chapter01");
    part.Construct("x", 0);
    EXPECT_EQ(part.m_pCStr, nullptr);
}

// Constructing over an earlier text returns its block to the pool, also when the new text is part of it.
TEST_F(StringPool, ConstructReplacesEarlierText) {
    String s("chapter01_zone");
    char* const first = s.m_pCStr;
    s.Construct(s.c_str() + 8, 6);
    EXPECT_STREQ(s.c_str(), "1_zone");
    EXPECT_NE(s.m_pCStr, first);
    String reuse("abc");
    EXPECT_EQ(reuse.m_pCStr, first);  // the old block is the free list's head again
    s.Construct("x", 0);
    EXPECT_EQ(s.m_pCStr, nullptr);
    EXPECT_EQ(s.m_allocLen, 0u);
    String again("def");
    EXPECT_EQ(again.m_pCStr, first + 16);
}

// A parent out of memory leaves an empty string, not a crash.
TEST_F(StringPool, ParentFailureGivesEmptyString) {
    parent.failNext = true;
    String s("needs a pool block");
    EXPECT_EQ(s.m_pCStr, nullptr);
    EXPECT_EQ(s.m_len, 0u);
    EXPECT_STREQ(s.c_str(), "");
}

// A largest pooled size that is not a power of two sends what no bucket holds to the parent.
TEST(StringPoolShape, UnevenLargestSize) {
    CountingParent parent;
    StringAllocator pool;
    pool._Initialize(&parent, 300, 1024);
    EXPECT_EQ(pool.m_nBuckets, 5u);
    u32 size = 280;
    char* block = pool._Alloc(size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 281u);
    pool._Free(block, size);
    pool._Shutdown(&StringAllocator::DefaultLeakReportFN);
    EXPECT_TRUE(parent.live.empty());
}

// The first string that needs storage sets the pool up on the default allocator.
TEST(StringPoolDefault, InitialisesOnFirstUse) {
    StringAllocator::s_stringAllocator._Shutdown(&StringAllocator::DefaultLeakReportFN);
    String s("hello");
    EXPECT_EQ(StringAllocator::s_stringAllocator.m_pAllocator, Kettra::Common::DefaultIAllocator::GetSingletonPtr());
    EXPECT_EQ(s.m_allocLen, 16u);
}

// Bare file names from paths.
TEST(TextFunctions, TrimNameFromPath) {
    struct Case {
        const char* path;
        const char* name;
    };
    const std::string longName(70, 'n');
    const Case cases[] = {
        {"dir/sub\\name.ext", "name"}, {"plain", "plain"},   {"/root.txt", "/root"}, {"a/b/", ""},
        {"", ""},                      {".hidden", ""},      {"x\\y.z.w", "y"},
    };
    char out[58];
    for (const Case& c : cases) {
        EXPECT_STREQ(TrimNameFromPath(c.path, out), c.name) << c.path;
    }
    EXPECT_EQ(std::strlen(TrimNameFromPath(longName.c_str(), out)), 57u);
    std::strcpy(out, "stale");
    EXPECT_STREQ(TrimNameFromPath(nullptr, out), "");
}

// The SDBM hash of known bytes; nothing to hash gives 0.
TEST(TextFunctions, HashMemSdbm) {
    EXPECT_EQ(Kettra::Common::HashMem_SDBM("abc", 3), 0x3025F862u);
    EXPECT_EQ(Kettra::Common::HashMem_SDBM("abc", 0), 0u);
    EXPECT_EQ(Kettra::Common::HashMem_SDBM("abc", -1), 0u);
    EXPECT_EQ(Kettra::Common::HashMem_SDBM(nullptr, 5), 0u);
    const unsigned char high[] = {0xFF};
    EXPECT_EQ(Kettra::Common::HashMem_SDBM(high, 1), 0xFFu);
}

// The temporary buffer registers as the singleton and starts empty.
TEST(GlobalTempBufferTest, SingletonStartsEmpty) {
    {
        GlobalTempBuffer buffer;
        ASSERT_EQ(GlobalTempBuffer::GetInstance(), &buffer);
        EXPECT_EQ(buffer.m_pBuffer, nullptr);
        EXPECT_EQ(buffer.m_ClientCount, 0u);
        EXPECT_FALSE(buffer.m_Locked);
    }
    EXPECT_EQ(GlobalTempBuffer::GetInstance(), nullptr);
}

}  // namespace
