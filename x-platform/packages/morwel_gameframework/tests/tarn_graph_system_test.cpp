#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Allocator/TagValuePair.h"
#include "av/VidraSystem.h"
#include "framework/core/tarngraph/ShapeAlignedAllocator.h"
#include "framework/core/tarngraph/TarnGraphSystem.h"
#include "platform/console_memory.h"
#include "shape/TarnShape.h"

namespace {

using Morwel::Framework::SAA;
using Morwel::Framework::ShapeAlignedAllocator;
using Morwel::Framework::TarnGraphSystem;

// The movie library's hooks over a piece of console memory, recording every call.
struct MovieHooks {
    // The state is static because the hooks are installed as plain function pointers and get no
    // object to work on.
    static inline u8* sBase = nullptr;
    static inline u32 sUsed = 0;
    static inline u32 sSize = 0;
    // Makes Alloc refuse every request, though its size and tag are still noted.
    static inline bool sEmpty = false;
    static inline std::vector<int> sSizes;
    static inline std::vector<std::string> sTags;
    static inline std::vector<void*> sBlocks;
    static inline std::vector<void*> sFreed;

    static void* Alloc(const char* tag, int size, int, int, int) {
        sSizes.push_back(size);
        sTags.push_back(tag);
        // Blocks start 4 bytes past a 64-byte boundary, so every alignment has work to do.
        const u32 start = (sUsed + 63) / 64 * 64 + 4;
        // The first block starts at 4; after 232 bytes sUsed is 236, so the next starts at 256 + 4
        // = 260. A refused request leaves sUsed and sBlocks as they were.
        if (sEmpty || start + static_cast<u32>(size) > sSize) {
            return nullptr;
        }
        sUsed = start + static_cast<u32>(size);
        sBlocks.push_back(sBase + start);
        return sBase + start;
    }
    // Nothing is reused within a test: sUsed only grows until SetUp resets it.
    static void Free(void* block) { sFreed.push_back(block); }
};

class ShapeAllocatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        MovieHooks::sSize = 64 * 1024;
        // The piece must be console memory, since the allocator stores a block's address as a
        // 32-bit console address. Its 64-byte alignment is what puts blocks exactly 4 bytes past a
        // boundary.
        MovieHooks::sBase = static_cast<u8*>(OSAllocFromMEM2ArenaLo(MovieHooks::sSize, 64));
        MovieHooks::sUsed = 0;
        MovieHooks::sEmpty = false;
        MovieHooks::sSizes.clear();
        MovieHooks::sTags.clear();
        MovieHooks::sBlocks.clear();
        MovieHooks::sFreed.clear();
        // Must be copied before the hooks go in, or TearDown would restore the hooks themselves.
        mSaved = Vidra::vidra_sys;
        Vidra::vidra_sys.AllocMemFunc = &MovieHooks::Alloc;
        Vidra::vidra_sys.FreeMemFunc = &MovieHooks::Free;
        // Starts without a shape allocator, the one state in which the graph system installs its
        // own.
        TarnShape::GraphObject::SetAllocator(nullptr);
    }
    void TearDown() override {
        Vidra::vidra_sys = mSaved;
        TarnShape::GraphObject::SetAllocator(nullptr);
    }

private:
    Vidra::VIDRA_SYSTEM mSaved{};
};

// With no tags, 100 bytes take 100 + 128 + 4 from the hook and answer a multiple of 128 holding the
// raw block's console address just below; Free hands that raw block back.
TEST_F(ShapeAllocatorTest, DefaultAlignmentAndFree) {
    void* block = SAA.Alloc(100, Zeph::TagValuePair());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(MovieHooks::sSizes, std::vector<int>{232});
    EXPECT_EQ(MovieHooks::sTags, std::vector<std::string>{"Vidra::ShapeAlignedAllocator"});
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 128, 0u);
    u32 link = 0;
    std::memcpy(&link, static_cast<u8*>(block) - 4, 4);
    EXPECT_EQ(link, Platform::ToConsoleAddress(MovieHooks::sBlocks[0]));
    // The aligned block must still end inside the raw one. If sBase is a multiple of 128, raw is
    // at 4 and the block at 128, so it ends at 228, within 236.
    EXPECT_LE(static_cast<u8*>(block) + 100, static_cast<u8*>(MovieHooks::sBlocks[0]) + 232);
    SAA.Free(block, 0);
    EXPECT_EQ(MovieHooks::sFreed, std::vector<void*>{MovieHooks::sBlocks[0]});
    // Freeing null never reaches the hook, so the count stays at 1.
    SAA.Free(nullptr, 0);
    EXPECT_EQ(MovieHooks::sFreed.size(), 1u);
    // Both calls answer 1: the count does not move.
    EXPECT_EQ(SAA.AddRef(), 1);
    EXPECT_EQ(SAA.Release(), 1);
    EXPECT_EQ(ShapeAlignedAllocator::s_pInstance, &SAA);
}

// Alignment and offset tags place block + offset on the alignment; both 0 give raw + 4; a hook
// without memory gives null and nothing is written.
TEST_F(ShapeAllocatorTest, AlignmentOffsetAndNoMemory) {
    const Zeph::TagValuePair offset(Zeph::kTagAlignmentOffset, 8u);
    Zeph::TagValuePair tags(Zeph::kTagAlignment, 32u);
    // The tags are chained by pointer, so offset has to live until Alloc returns.
    tags.mNext = &offset;
    void* block = SAA.Alloc(100, tags);
    ASSERT_NE(block, nullptr);
    // With raw at 4 the link needs the block at 8 or later; the first place that fits is 24, as 24
    // + 8 = 32.
    EXPECT_EQ((reinterpret_cast<std::uintptr_t>(block) + 8) % 32, 0u);
    EXPECT_EQ(MovieHooks::sSizes.back(), 100 + 32 + 8 + 4);
    EXPECT_GE(static_cast<u8*>(block), static_cast<u8*>(MovieHooks::sBlocks.back()) + 4);

    const Zeph::TagValuePair noOffset(Zeph::kTagAlignmentOffset, 0u);
    Zeph::TagValuePair none(Zeph::kTagAlignment, 0u);
    none.mNext = &noOffset;
    void* plain = SAA.Alloc(10, none);
    // Without alignment only the 4 link bytes are added, so 10 bytes ask for 14.
    EXPECT_EQ(plain, static_cast<u8*>(MovieHooks::sBlocks.back()) + 4);
    EXPECT_EQ(MovieHooks::sSizes.back(), 14);

    MovieHooks::sEmpty = true;
    EXPECT_EQ(SAA.Alloc(100, Zeph::TagValuePair()), nullptr);
    // Here the hook itself is absent, not just out of memory; the answer is null as well.
    Vidra::vidra_sys.AllocMemFunc = nullptr;
    EXPECT_EQ(SAA.Alloc(100, Zeph::TagValuePair()), nullptr);
}

// Counts references without ever deleting itself, so it can live on the stack. Its Alloc gives
// null, so a shape could not come from it.
class CountingAllocator final : public Zeph::Allocator::IAllocator {
public:
    void* Alloc(u32, const Zeph::TagValuePair&) override { return nullptr; }
    void Free(void*, u32) override {}
    s32 AddRef() override { return ++refs; }
    s32 Release() override { return --refs; }
    int refs = 1;
};

// The graph system keeps a reference on its allocator and installs the shape-aligned allocator only
// when the shape library has none; a shape made afterwards comes from the movie hooks.
TEST_F(ShapeAllocatorTest, GraphSystemInstallsTheShapeAllocator) {
    CountingAllocator global;
    {
        // The inner scope ends the graph system early, so the dropped reference and cleared
        // singleton can be checked below.
        TarnGraphSystem graph(&global);
        EXPECT_EQ(TarnGraphSystem::GetSingletonPtr(), &graph);
        EXPECT_EQ(graph.m_pAllocator, &global);
        EXPECT_EQ(global.refs, 2);
        EXPECT_EQ(TarnShape::GraphObject::GetAllocator(), &SAA);

        TarnShape::CreateStruct create;
        create.mElementMask = TarnShape::kElementTexture;
        create.mTexelType = 28;
        create.mWidth = 64;
        create.mHeight = 32;
        TarnShape::Shape* shape = TarnShape::Shape::Create(create, 0);
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(shape) % 32, 0u);
        // The same sum as for tagged requests: the shape's own size, 32 and 32 for alignment and
        // offset, and 4 for the link.
        EXPECT_EQ(MovieHooks::sSizes.back(), TarnShape::Shape::GetCreateSize(create) + 32 + 32 + 4);
        TarnShape::ShapeElement::Destroy(shape);
        EXPECT_EQ(MovieHooks::sFreed.size(), 1u);
    }
    EXPECT_EQ(global.refs, 1);
    EXPECT_EQ(TarnGraphSystem::GetSingletonPtr(), nullptr);

    CountingAllocator other;
    // Set before the graph system is built, which must then leave it in place.
    TarnShape::GraphObject::SetAllocator(&other);
    TarnGraphSystem graph(&global);
    EXPECT_EQ(TarnShape::GraphObject::GetAllocator(), &other);
}

}  // namespace
