// The UI engine's foundation: name hashes, intrusive and reference lists, record and slot pools, the
// bounded text stream, and the maths and colour values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FEngModule/FEng/FEMath.h"
#include "FEngModule/FEng/FEPools.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"

namespace {

// Opens the engine's memory pool on the global allocator for each test and closes it afterwards.
// Each test must hand back its data slots, because tear-down expects no slot pool to be left
// before it closes the memory.
class FoundationTest : public ::testing::Test {
protected:
    void SetUp() override { InitFEngMemoryPool(Morwel::GlobalAllocator::GetSingleton()); }
    void TearDown() override {
        EXPECT_EQ(ObjDataPool.GetPools().numElements, 0u);
        CloseFEngMemoryPool();
    }
};

struct PooledRecord : FEMinNode {
    explicit PooledRecord(int v = 7) : value(v) {}
    // Being noexcept, this may return null, and the new expression then yields null without
    // running the constructor. The size is ignored, so a derived type with more members would not
    // fit its slot.
    static void* operator new(std::size_t) noexcept { return Pool.Alloc(); }
    static void operator delete(void* record) noexcept { Pool.Free(record); }
    static ObjectPool<PooledRecord, 32> Pool;
    int value;
};
// Defined outside the struct, where the record type is complete. With constinit the pool is ready
// before any dynamic initialisation, so the order of start-up code doesn't matter.
constinit ObjectPool<PooledRecord, 32> PooledRecord::Pool;

TEST(FEHashTest, KnownValues) {
    // The hash starts at 0xFFFFFFFF and takes hash * 33 + byte for each character, modulo 2^32.
    // For "abc" that gives 64, 2210 and 73029, which is 0x00011D45. Empty and null text leave the
    // start value, and the upper variant folds a to z first.
    const struct {
        const char* text;
        u32 hash;
        u32 upper;
    } cases[] = {
        {"abc", 0x00011D45, 0x000090E5}, {"ABC", 0x000090E5, 0x000090E5}, {"", 0xFFFFFFFF, 0xFFFFFFFF},
        {nullptr, 0xFFFFFFFF, 0xFFFFFFFF}, {"CONTINUE", 0xDE02CF84, 0xDE02CF84}, {"BACK", 0x001335F0, 0x001335F0},
        {"INIT", 0x001744B3, 0x001744B3}, {"__WHITE", 0x8883DB3E, 0x8883DB3E},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FEHash(c.text), c.hash) << (c.text ? c.text : "null");
        EXPECT_EQ(FEHashUpper(c.text), c.upper) << (c.text ? c.text : "null");
    }
    // Bytes from 0x80 up add as unsigned and are not folded.
    EXPECT_EQ(FEHash("\xE9"), 0xFFFFFFFFu * 33u + 0xE9u);
    // The byte 0xE9 counts as 233, so the hash is -33 + 233 = 200; read as a signed char it would
    // add -23 instead.
    EXPECT_EQ(FEHashUpper("\xE9"), FEHash("\xE9"));
}

TEST_F(FoundationTest, ListLinksAndSwap) {
    FEMinList list;
    // The nodes are locals declared after the list and so destroyed before it, which is why all
    // three have to be unlinked by the end.
    FEMinNode a, b, c;
    EXPECT_EQ(a.next, FENoLink());
    // A null predecessor means insertion at the head; otherwise the node goes in right after the
    // one given.
    list.AddNode(nullptr, &a);
    EXPECT_EQ(list.head, &a);
    EXPECT_EQ(list.tail, &a);
    EXPECT_EQ(list.numElements, 1u);
    list.AddNode(&a, &c);
    list.AddNode(&a, &b);
    // Adding a null node is ignored, and the count stays at three.
    list.AddNode(&a, nullptr);
    ASSERT_EQ(list.numElements, 3u);
    EXPECT_EQ(list.FindNode(1), &b);
    EXPECT_EQ(list.FindNode(3), nullptr);
    EXPECT_EQ(list.tail, &c);

    // The order goes from a b c to c b a, then c a b after the neighbours swap, and b c a after
    // the move to the head. Head, tail and neighbours need separate relinking, so each case is
    // covered.
    list.Swap(&a, &c);  // apart
    EXPECT_EQ(list.head, &c);
    EXPECT_EQ(list.tail, &a);
    list.Swap(&b, &a);  // neighbours
    EXPECT_EQ(list.FindNode(1), &a);
    EXPECT_EQ(list.tail, &b);
    list.Swap(nullptr, &b);  // to the head
    EXPECT_EQ(list.head, &b);

    EXPECT_EQ(list.RemHead(), &b);
    EXPECT_EQ(b.next, FENoLink());
    EXPECT_EQ(b.prev, FENoLink());
    list.RemNode(&c);
    list.RemNode(&a);
    EXPECT_EQ(list.numElements, 0u);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.RemNode(nullptr), nullptr);
}

TEST_F(FoundationTest, NamedNodesFindByHashAndCaselessName) {
    FEList list;
    auto* unnamed = new FENode;
    auto* node = new FENode;
    ASSERT_TRUE(node->SetName("Main Menu"));
    EXPECT_EQ(node->nameHash, FEHashUpper("MAIN MENU"));
    list.AddTail(unnamed);
    list.AddTail(node);
    EXPECT_EQ(list.FindNode("main menu"), node);
    EXPECT_EQ(list.FindNode("Other"), nullptr);
    // A null name finds the node that was never named.
    EXPECT_EQ(list.FindNode(static_cast<const char*>(nullptr)), unnamed);
    EXPECT_FALSE(unnamed->SetName(nullptr));
    EXPECT_EQ(unnamed->nameHash, 0xFFFFFFFFu);
}

TEST_F(FoundationTest, RecordPoolsGrowAndReleaseBlocks) {
    std::vector<PooledRecord*> records;
    // A block holds 32 records, so the 33rd opens a second block, and deleting that one record
    // releases the block again.
    for (int i = 0; i < 33; ++i) {
        records.push_back(new PooledRecord(i));
    }
    EXPECT_EQ(PooledRecord::Pool.GetNumBlocks(), 2u);
    EXPECT_EQ(records[32]->value, 32);
    delete records.back();
    records.pop_back();
    EXPECT_EQ(PooledRecord::Pool.GetNumBlocks(), 1u);
    // A freed record is reused before a new block is made.
    PooledRecord* freed = records[5];
    delete freed;
    records[5] = new PooledRecord;
    EXPECT_EQ(PooledRecord::Pool.GetNumBlocks(), 1u);
    for (PooledRecord* r : records) {
        delete r;
    }
    EXPECT_EQ(PooledRecord::Pool.GetNumBlocks(), 0u);
    PooledRecord outside;
    PooledRecord::Pool.Free(&outside);  // no block owns it: ignored
    EXPECT_EQ(PooledRecord::Pool.GetNumBlocks(), 0u);
}

TEST_F(FoundationTest, DataPoolPacksExactSizesInSlotNodes) {
    // Sizes are pooled exactly: 84 and 68 bytes get a pool each. A pool grows by nodes of 32
    // slots, so 33 allocations need two nodes.
    EXPECT_EQ(ObjDataPool.Alloc(0), nullptr);
    std::vector<void*> blocks;
    for (int i = 0; i < 33; ++i) {
        blocks.push_back(ObjDataPool.Alloc(84));
        ASSERT_NE(blocks.back(), nullptr);
    }
    void* other = ObjDataPool.Alloc(68);
    ASSERT_EQ(ObjDataPool.GetPools().numElements, 2u);
    FESlotPool* pool84 = ObjDataPool.FindPool(84);
    ASSERT_NE(pool84, nullptr);
    EXPECT_EQ(pool84->Slots.numElements, 2u);
    // Slots of a node are consecutive.
    EXPECT_EQ(static_cast<char*>(blocks[1]) - static_cast<char*>(blocks[0]), 84);
    // This was the only slot in use in the second node, so the node goes with it.
    ObjDataPool.Free(blocks[32]);
    EXPECT_EQ(pool84->Slots.numElements, 1u);
    // The lowest clear bit is reused.
    ObjDataPool.Free(blocks[9]);
    EXPECT_EQ(ObjDataPool.Alloc(84), blocks[9]);
    // The last of these frees empties the pool, which then disappears, so pool84 must not be used
    // after the loop.
    for (int i = 0; i < 32; ++i) {
        ObjDataPool.Free(blocks[i]);
    }
    EXPECT_EQ(ObjDataPool.FindPool(84), nullptr);
    ObjDataPool.Free(other);
    ObjDataPool.Free(nullptr);
}

TEST_F(FoundationTest, MallocWithoutAllocatorFails) {
    CloseFEngMemoryPool();
    EXPECT_EQ(FEngMalloc(16), nullptr);
    // The pool is opened again because tear-down closes it.
    InitFEngMemoryPool(Morwel::GlobalAllocator::GetSingleton());
    void* block = FEngMalloc(16);
    EXPECT_NE(block, nullptr);
    FEngFree(block);
    FEngFree(nullptr);
}

TEST(FEMemStreamTest, NeverWritesTheLastByteAndMeasures) {
    char buffer[4] = {'x', 'x', 'x', 'x'};
    FEMemStream full(buffer, 4);
    // Four characters would fill the last byte, so nothing is copied, yet Pos still moves on by
    // four.
    full << "abcd";
    EXPECT_EQ(full.Pos, 4u);
    EXPECT_EQ(buffer[0], 'x');

    FEMemStream fits(buffer, 4);
    fits << "ab" << 'c';
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(buffer[3], 'x');

    // Without a buffer the stream only counts: three characters and five digits make 8, so the
    // zero is expected to add nothing.
    FEMemStream measure;
    measure << "id=" << 40960u << 0u;
    EXPECT_EQ(measure.Pos, 8u);

    // The stream adds no terminator; the zeroed array supplies it.
    char number[16] = {};
    FEMemStream digits(number, sizeof(number));
    digits << 1234567890u;
    EXPECT_STREQ(number, "1234567890");
}

TEST(FEColorTest, PackingClampingAndModulate) {
    const FEColor c(0x80FF0010u);
    EXPECT_EQ(c.a, 128);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 16);
    EXPECT_EQ(c.Packed(), 0x80FF0010u);

    // The constructor takes blue, green, red, alpha: -5 is clamped to 0 and 300 to 255 when
    // packing. Arithmetic keeps values out of range, as the -10 below shows.
    EXPECT_EQ(FEColor(0, -5, 300, 255).Packed(), 0xFFFF0000u);
    EXPECT_EQ((FEColor(10, 10, 10, 10) - FEColor(20, 0, 0, 0)).b, -10);

    // A factor of 255 leaves a channel as it is and 0 clears it. The last row shows that results
    // are kept within 0 to 255.
    const struct {
        FEColor a, b, expected;
    } modulate[] = {
        {{255, 255, 255, 255}, {128, 128, 128, 255}, {128, 128, 128, 255}},
        {{255, 0, 0, 255}, {128, 255, 255, 255}, {128, 0, 0, 255}},
        {{300, -20, 100, 255}, {255, 255, 255, 0}, {255, 0, 100, 0}},
    };
    for (const auto& m : modulate) {
        FEColor out = m.a;
        out.Modulate(m.b);
        EXPECT_EQ(out, m.expected);
    }
}

TEST(FEMathTest, MatricesAndQuads) {
    FEMatrix4 identity;
    FEQuaternion{0, 0, 0, 1}.GetMatrix(&identity);
    FEMatrix4 expected;
    expected.Identify();
    // The loop walks on from m11, so the matrix has to stay sixteen floats in a row.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ((&identity.m11)[i], (&expected.m11)[i]);
    }

    FEMatrix4 scale;
    scale.Identify();
    scale.m11 = 2.0f;
    scale.m22 = 2.0f;
    FEMatrix4 move;
    move.Identify();
    move.m41 = 10.0f;
    // b first, then a: scaled, then moved.
    FEMatrix4 product;
    FEMultMatrix(&product, &move, &scale);
    FEVector3 p{1, 1, 0};
    // Scaling first gives 1 * 2 + 10 = 12; moving first would give (1 + 10) * 2 = 22. The point is
    // both input and output here.
    FEMultMatrix(&p, &product, &p);
    EXPECT_FLOAT_EQ(p.x, 12.0f);
    EXPECT_FLOAT_EQ(p.y, 2.0f);
    // Aliased output.
    FEMultMatrix(&move, &move, &scale);
    EXPECT_FLOAT_EQ(move.m41, 10.0f);
    EXPECT_FLOAT_EQ(move.m11, 2.0f);

    FEQuad quad{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}};
    // The unit square's x range of 0 to 1 becomes 10 to 12, and its top edge goes from 1 to 2.
    quad.MultMatrix(&product);
    EXPECT_FLOAT_EQ(quad.GetMinX(), 10.0f);
    EXPECT_FLOAT_EQ(quad.GetMaxX(), 12.0f);
    EXPECT_FLOAT_EQ(quad.GetMaxY(), 2.0f);
}

}  // namespace
