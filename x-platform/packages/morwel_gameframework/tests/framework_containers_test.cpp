#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "framework/core/containers/HashTable.h"
#include "framework/core/memory/FastPoolAllocator.h"
#include "framework/core/memory/FrameworkHeap.h"

namespace {

using Morwel::Framework::FastPoolAllocator;
using Morwel::Framework::SpecialPoolAllocatorWrapper;
using Morwel::Framework::HashTableDetail::next_power_of_two;

// Keys are texts; the hash is the key's number, so tests choose which bucket a key lands in.
struct NumberHash {
    u32 operator()(const char* key) const { return static_cast<u32>(std::stoul(key)); }
};
using Table = Morwel::Framework::HashTable<const char*, int, NumberHash, Morwel::Framework::TextEqual, SpecialPoolAllocatorWrapper>;

class HashTableTest : public ::testing::Test {
protected:
    HashTableTest() {
        for (int i = 0; i < 80; ++i) {
            keys.push_back(std::to_string(i * 1000 + 7));
        }
    }
    const char* Key(int i) const { return keys[static_cast<std::size_t>(i)].c_str(); }

    std::vector<std::string> keys;
    SpecialPoolAllocatorWrapper pool{64, sizeof(Table::Node), "test::HashTable", Morwel::Framework::FrameworkGlobalHeap()};
    Table table{pool, 64};
};

// The smallest power of two not below n.
TEST(HashTableDetail, NextPowerOfTwo) {
    const struct {
        u32 n, expected;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {64, 64}, {65, 128}, {0x80000000u, 0x80000000u}, {0x80000001u, 0x80000000u}};
    for (const auto& c : cases) {
        EXPECT_EQ(next_power_of_two(c.n), c.expected) << c.n;
    }
}

// Message names hash with FNV-1, bytes above 0x7F sign-extended before the XOR.
TEST(HashTableDetail, Fnv1SignExtendsHighBytes) {
    EXPECT_EQ(Morwel::Framework::FNV1Hash(""), 0x811C9DC5u);
    EXPECT_EQ(Morwel::Framework::FNV1Hash("a"), 0x050C5D7Eu);
    // 0x811C9DC5 x 0x01000193 = 0x050C5D1F; XOR with 0xFFFFFFE9 (the byte 0xE9 sign-extended).
    EXPECT_EQ(Morwel::Framework::FNV1Hash("\xE9"), 0x050C5D1Fu ^ 0xFFFFFFE9u);
}

// The bucket count goes 16, 32, 64 at the 1st, 17th and 33rd insertion, and every key stays findable.
TEST_F(HashTableTest, BucketCountGrowsWithSize) {
    EXPECT_EQ(table.bucket_count(), 0u);
    EXPECT_EQ(table.find(Key(0)), nullptr);
    for (int i = 0; i < 40; ++i) {
        ASSERT_NE(table.insert(Key(i), i), nullptr);
        const u32 expected = i < 16 ? 16 : i < 32 ? 32 : 64;
        EXPECT_EQ(table.bucket_count(), expected) << "after insertion " << i + 1;
    }
    EXPECT_EQ(table.bucket_capacity(), 64u);
    for (int i = 0; i < 40; ++i) {
        Table::Node* node = table.find(Key(i));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->value, i);
    }
}

// Shrinking: 64 buckets halve when the size falls from 17 to 16; 16 buckets never shrink.
TEST_F(HashTableTest, BucketCountShrinksButNotBelowSixteen) {
    for (int i = 0; i < 33; ++i) {
        table.insert(Key(i), i);
    }
    ASSERT_EQ(table.bucket_count(), 64u);
    for (int i = 32; i >= 17; --i) {
        table.erase(table.find(Key(i)));
        EXPECT_EQ(table.bucket_count(), 64u);
    }
    table.erase(table.find(Key(16)));
    EXPECT_EQ(table.size(), 16u);
    EXPECT_EQ(table.bucket_count(), 32u);
    for (int i = 15; i >= 0; --i) {
        table.erase(table.find(Key(i)));
    }
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.bucket_count(), 16u);
}

// Keys whose hashes share the low bits share a bucket; each is found, and removing one keeps the other.
TEST_F(HashTableTest, CollidingKeysShareABucket) {
    const char* a = "5";
    const char* b = "21";  // 5 + 16: same bucket of 16
    const char* c = "37";
    table.insert(a, 1);
    table.insert(b, 2);
    table.insert(c, 3);
    EXPECT_EQ(&table.getBucket(5), &table.getBucket(21));
    EXPECT_EQ(table.find(a)->value, 1);
    EXPECT_EQ(table.find(b)->value, 2);
    table.erase(table.find(c));  // the bucket's first node: the entry moves to the next node
    EXPECT_EQ(table.find(c), nullptr);
    EXPECT_EQ(table.find(a)->value, 1);
    EXPECT_EQ(table.find(b)->value, 2);
    EXPECT_EQ(table.find("53"), nullptr);  // same bucket, not present
}

// Nodes of one bucket are adjacent in the list and buckets appear in index order.
TEST_F(HashTableTest, ListKeepsBucketsContiguous) {
    for (const char* key : {"3", "1", "19", "2", "17", "35"}) {
        table.insert(key, 0);
    }
    std::vector<u32> buckets;
    table.for_each([&](const Table::Node& node) { buckets.push_back(node.hash & 15u); });
    EXPECT_EQ(buckets, (std::vector<u32>{1, 1, 2, 3, 3, 3}));
}

// When the node pool is empty, insertion fails and the table is unchanged.
TEST(HashTablePool, ExhaustedNodePoolRefusesInsertion) {
    SpecialPoolAllocatorWrapper pool{2, sizeof(Table::Node), "test::Tiny", Morwel::Framework::FrameworkGlobalHeap()};
    Table table{pool, 64};
    Morwel::PlatformTraceCapture trace;
    EXPECT_NE(table.insert("1", 1), nullptr);
    EXPECT_NE(table.insert("2", 2), nullptr);
    EXPECT_EQ(table.insert("3", 3), nullptr);
    EXPECT_EQ(table.size(), 2u);
    EXPECT_TRUE(trace.Contains("test::Tiny exhausted"));
}

// An empty fast pool answers null and reports; released blocks are handed out again, last freed first.
TEST(FastPool, AllocatesUntilEmptyThenReportsNull) {
    FastPoolAllocator pool(3, 24, "test::Pool", Morwel::Framework::FrameworkGlobalHeap());
    Morwel::PlatformTraceCapture trace;
    void* a = pool.allocate();
    void* b = pool.allocate();
    void* c = pool.allocate();
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 24);
    EXPECT_TRUE(pool.empty());
    EXPECT_EQ(pool.allocate(), nullptr);
    EXPECT_TRUE(trace.Contains("FastPoolAllocator::allocate - WARNING pool test::Pool exhausted"));
    EXPECT_TRUE(pool.deallocate(b));
    EXPECT_TRUE(pool.deallocate(a));
    EXPECT_EQ(pool.allocate(), a);
    EXPECT_EQ(pool.allocate(), b);
    pool.deallocate(a);
    pool.deallocate(b);
    pool.deallocate(c);
}

// A block that is not the pool's is refused, and a misaligned one too.
TEST(FastPool, RefusesForeignBlocks) {
    FastPoolAllocator pool(2, 16, "test::Pool", Morwel::Framework::FrameworkGlobalHeap());
    int local = 0;
    Morwel::PlatformTraceCapture trace;
    EXPECT_FALSE(pool.deallocate(&local));
    char* a = static_cast<char*>(pool.allocate());
    EXPECT_FALSE(pool.deallocate(a + 4));
    EXPECT_TRUE(trace.Contains("block not from pool test::Pool"));
    EXPECT_TRUE(pool.deallocate(a));
}

// Requests of the node size come from the pool; other sizes from the heap, which the pool never counts.
TEST(SpecialPool, RoutesBySize) {
    SpecialPoolAllocatorWrapper pool(1, 40, "test::Special", Morwel::Framework::FrameworkGlobalHeap());
    void* node = pool.allocate(40);
    EXPECT_TRUE(pool.pool().owns(node));
    EXPECT_EQ(pool.size(), 1u);
    void* other = pool.allocate(128);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(pool.pool().owns(other));
    EXPECT_EQ(pool.size(), 1u);
    pool.deallocate(other, 128);
    pool.deallocate(node, 40);
    EXPECT_EQ(pool.size(), 0u);
}

}  // namespace
