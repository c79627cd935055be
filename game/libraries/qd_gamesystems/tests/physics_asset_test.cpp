// Physics asset blocks: the object each block gives its clients, kept beside the block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kv/collision/Aggregate.h"
#include "kv/collision/ClusteredMesh.h"
#include "plugins/physics/PhysicsAssetBlocks.h"
#include "testing/physics_asset_writer.h"

namespace {

using Testing::PhysicsAssetWriter;

class PhysicsAssetBlocksTest : public ::testing::Test {
protected:
    void SetUp() override { kv::collision::InitializeVTables(); }
    void TearDown() override { cPhysicsAssetBlocks::ResetForTests(); }

    static Testing::ClusteredMeshWriter::Mesh Floor() { return PhysicsAssetWriter::Floor(2.0f, 0.0f, 1.0f); }
    static void Put(std::vector<u8>& block, u32 at, const char (&bytes)[5]) { std::memcpy(block.data() + at, bytes, 4); }
};

// Both versions give the object of their kind, parsed once per block and shared by later clients; the
// block's bytes are never written.
TEST_F(PhysicsAssetBlocksTest, BothVersionsGiveTheirObjectOnceAndLeaveTheBlockAsItIs) {
    for (u32 version : {0u, 1u}) {
        SCOPED_TRACE(version);
        for (bool mesh : {true, false}) {
            std::vector<u8> block = mesh ? PhysicsAssetWriter(version).Mesh(Floor())
                                         : PhysicsAssetWriter(version).Prop(PhysicsAssetWriter::Box(0.5f, 1.0f, 0.25f));
            const std::vector<u8> before = block;
            const auto* first = cPhysicsAssetBlocks::Acquire(block.data(), u32(block.size()));
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->mKind, mesh ? cPhysicsAssetBlocks::kKindClusteredMesh : cPhysicsAssetBlocks::kKindSimpleMappedArray);
            if (mesh) {
                ASSERT_NE(first->Mesh(), nullptr);
                EXPECT_EQ(first->Mesh()->mNumUnits, 16u);
            } else {
                ASSERT_NE(first->Props(), nullptr);
                EXPECT_EQ(first->Props()->m_numVolumes, 1u);
            }
            const auto* second = cPhysicsAssetBlocks::Acquire(block.data(), u32(block.size()));
            EXPECT_EQ(second, first);
            EXPECT_EQ(second->mPayload.Object(), first->mPayload.Object()) << "the second client shares the object";
            EXPECT_EQ(first->mClients, 2u);
            EXPECT_EQ(block, before);
            cPhysicsAssetBlocks::Release(block.data());
            EXPECT_EQ(cPhysicsAssetBlocks::Find(block.data()), first) << "one client still holds it";
            cPhysicsAssetBlocks::Release(block.data());
            EXPECT_EQ(cPhysicsAssetBlocks::Find(block.data()), nullptr);
            // Unloaded once more: nothing left to let go of.
            cPhysicsAssetBlocks::Release(block.data());
            EXPECT_EQ(cPhysicsAssetBlocks::Count(), 0u);
        }
    }
}

// A fresh file may begin with any bytes: "KV+" and a zero byte there, with an address after it, is read
// like any other file. "KVC" and a zero byte is the file's own mark and is kept for the unload.
TEST_F(PhysicsAssetBlocksTest, FileMarksNameNoMemory) {
    for (u32 version : {0u, 1u}) {
        std::vector<u8> block = PhysicsAssetWriter(version).Marker("KV+\0").Mesh(Floor());
        if (version == 1) {
            const u8 address[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 1};
            std::memcpy(block.data() + 8, address, 8);
        }
        const auto* entry = cPhysicsAssetBlocks::Acquire(block.data(), u32(block.size()));
        ASSERT_NE(entry, nullptr) << version;
        EXPECT_NE(entry->Mesh(), nullptr);
        EXPECT_FALSE(entry->mForeignMark);
        cPhysicsAssetBlocks::Release(block.data());
    }
    std::vector<u8> foreign = PhysicsAssetWriter(1).Marker("KVC\0").Prop(PhysicsAssetWriter::Box(1, 1, 1));
    const auto* entry = cPhysicsAssetBlocks::Acquire(foreign.data(), u32(foreign.size()));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->mForeignMark);
}

// Blocks that give no object: no entry, so the next client tries again.
TEST_F(PhysicsAssetBlocksTest, RefusedBlocksGiveNothing) {
    const std::vector<u8> good0 = PhysicsAssetWriter(0).BuildArea(16).Mesh(Floor());
    const std::vector<u8> good1 = PhysicsAssetWriter(1).Mesh(Floor());
    // Version 0 payload offsets: L at 8, the build area from 12, the stream head at 12 + L.
    constexpr u32 kStream = 12 + 16;
    struct Case {
        const char* what;
        std::vector<u8> block;
    };
    std::vector<Case> cases;
    cases.push_back({"version 2", PhysicsAssetWriter(2).Mesh(Floor())});
    cases.push_back({"no \"BNRY\"", good0});
    Put(cases.back().block, kStream, "BNRX");
    cases.push_back({"stream version 3", good0});
    Put(cases.back().block, kStream + 4, "\0\0\0\3");
    cases.push_back({"no \"LTLE\"", good0});
    Put(cases.back().block, kStream + 8, "BTBE");
    cases.push_back({"cut inside the stream head", std::vector<u8>(good0.begin(), good0.begin() + kStream + 6)});
    cases.push_back({"shorter than the head", std::vector<u8>(good0.begin(), good0.begin() + 7)});
    cases.push_back({"no room for L", std::vector<u8>(good0.begin(), good0.begin() + 10)});
    cases.push_back({"L past the block", good0});
    Put(cases.back().block, 8, "\0\1\0\0");
    cases.push_back({"image cut short", std::vector<u8>(good1.begin(), good1.begin() + 40)});
    cases.push_back({"bad image magic", good1});
    Put(cases.back().block, 16, "\xB8\xEF\x44\xFF");
    cases.push_back({"one table entry", good1});
    Put(cases.back().block, 16 + 16, "\0\0\0\1");
    cases.push_back({"table entry past the image", good1});
    Put(cases.back().block, 16 + 24, "\0\1\0\0");
    cases.push_back({"no object (kind 2)", PhysicsAssetWriter(1).Empty()});
    cases.push_back({"no object in a stream (kind 2)", PhysicsAssetWriter(0).Empty()});
    for (Case& c : cases) {
        EXPECT_EQ(cPhysicsAssetBlocks::Acquire(c.block.data(), u32(c.block.size())), nullptr) << c.what;
        EXPECT_EQ(cPhysicsAssetBlocks::Find(c.block.data()), nullptr) << c.what;
        EXPECT_EQ(cPhysicsAssetBlocks::Count(), 0u) << c.what;
    }
}

// A simple mapped array without volumes still loads; the clients put their small box in its place.
TEST_F(PhysicsAssetBlocksTest, AnEmptyPropLoads) {
    for (u32 version : {0u, 1u}) {
        std::vector<u8> block = PhysicsAssetWriter(version).Prop(Testing::PropModel{});
        const auto* entry = cPhysicsAssetBlocks::Acquire(block.data(), u32(block.size()));
        ASSERT_NE(entry, nullptr) << version;
        ASSERT_NE(entry->Props(), nullptr);
        EXPECT_EQ(entry->Props()->m_numVolumes, 0u);
        cPhysicsAssetBlocks::Release(block.data());
    }
}

}  // namespace
