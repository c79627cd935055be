// The seated clone of older level data: its registration as entity files see it, how clones join
// their chief and keep their place beside the leader, and how the links are let go.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "head_manager/HeadManager.h"
#include "hybrid_fixture.h"
#include "hybrids/Characters.h"
#include "hybrids/HybridSittingClone.h"
#include "testing/entity_file_writer.h"

namespace {

using namespace HybridTest;
using Testing::EntityFileWriter;

constexpr const char* kChiefField = "Sitting Clone we clone animations from";

class SittingCloneTest : public HybridFixture {
protected:
    void RegisterTypes() override { HybridRegisterTypeList(); }

    cHybridSittingClone* Load(EntityFileWriter& writer, const char* name) {
        const std::vector<u8> bytes = writer.Name(name).Build();
        auto* data = static_cast<char*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()), 4));
        std::memcpy(data, bytes.data(), bytes.size());
        if (!gHybridAssetHandler.Init(data, static_cast<u32>(bytes.size()), nullptr)) {
            return nullptr;
        }
        gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
        return cHybridSittingClone::GetSittingClone(gHybridManager.GetpHybridFromEntityName(name, 0));
    }
    cHybridSittingClone* Clone(const char* name, float x, float z, const char* chief) {
        EntityFileWriter writer("HybridSittingClone");
        writer.Translation(x, 0.0f, z);
        if (chief != nullptr) {
            writer.Words(kChiefField, {EntityFileWriter::Hash(chief), 0, 0, 0});
        }
        return Load(writer, name);
    }
    void Step() {
        Morwel::Clocks::m_GameClock[0] = Morwel::Clocks::m_GameClock[0] + cTime(120);
        gHybridManager.SimUpdate(Morwel::Clocks::m_GameClock[0]);
    }
};

// Its plugins in slot order, each registered, and its one field, a 16-byte identifier.
TEST_F(SittingCloneTest, Registration) {
    const HybridInfo* info = gHybridManager.GetpHybridInfoByNameHash(EntityFileWriter::Hash("HybridSittingClone"));
    ASSERT_NE(info, nullptr);
    const std::vector<u32> kinds = {4, 5, 5, 5, 5, 5, 8, 0, 10, 13, 106, 58, 1, 1, 1, 1, 63};
    ASSERT_EQ(info->mPlugInCount, kinds.size());
    EXPECT_EQ(info->mpRefusedPlugin, nullptr);
    for (u32 slot = 0; slot < kinds.size(); ++slot) {
        EXPECT_EQ(info->mpOffsets[slot].Kind(), kinds[slot]) << "slot " << slot;
        const HybridPluginInfo* plugin = gHybridManager.GetpPluginInfo(info->mpOffsets[slot].PluginTypeID());
        ASSERT_NE(plugin, nullptr) << "slot " << slot;
        EXPECT_EQ(plugin->mEnum, kinds[slot]);
    }
    ASSERT_NE(info->mpAttributeTable, nullptr);
    ASSERT_EQ(info->mpAttributeTable->mEntryCount, 1u);
    EXPECT_STREQ(info->mpAttributeTable->mpEntries[0].mpName, kChiefField);
    EXPECT_EQ(info->mpAttributeTable->mpEntries[0].mTypeSize, 16u);
}

// A clone joins its chief's list and keeps, in the leader's space, the offset it had when it joined:
// the chief turned a quarter about y and moved to x 10 carries the clone at (2, 0, 1) from it to
// 2 x (0, 0, -1) + 1 x (1, 0, 0) + (10, 0, 0) = (11, 0, -2).
TEST_F(SittingCloneTest, FollowerKeepsItsPlaceBesideTheLeader) {
    cHybridSittingClone* chief = Clone("Chief", 0.0f, 0.0f, nullptr);
    cHybridSittingClone* follower = Clone("Follower", 2.0f, 1.0f, "Chief");
    ASSERT_NE(chief, nullptr);
    ASSERT_NE(follower, nullptr);
    EXPECT_EQ(follower->m_pChiefFriend, chief);
    EXPECT_EQ(chief->m_pNext, follower);
    EXPECT_TRUE(chief->m_LeadClone);
    EXPECT_EQ(chief->m_pChiefFriend, nullptr);

    Step();
    EXPECT_EQ(follower->m_pCurrentLeader, chief);
    EXPECT_TRUE(follower->m_Animate.m_ClonedAnimations);
    EXPECT_FALSE(follower->m_Animate.m_EnableViewConeCulling);
    EXPECT_EQ(follower->m_InitialisationFrames, 1u);

    chief->mPosition = cMatrix(cVector(0.0f, 0.0f, -1.0f, 0.0f), cVector(0.0f, 1.0f, 0.0f, 0.0f),
                               cVector(1.0f, 0.0f, 0.0f, 0.0f), cVector(10.0f, 0.0f, 0.0f, 1.0f));
    Step();
    const cVector at = follower->mPosition.GetAxisW();
    EXPECT_NEAR(at.x, 11.0f, 1e-5f);
    EXPECT_NEAR(at.y, 0.0f, 1e-5f);
    EXPECT_NEAR(at.z, -2.0f, 1e-5f);
    EXPECT_NEAR(follower->mPosition.GetAxisX().z, -1.0f, 1e-5f) << "the clone turns with its leader";
}

// Links never outlive their entities: a follower that goes leaves the list, a chief that goes releases
// its followers, which then stay where they are.
TEST_F(SittingCloneTest, LinksAreLetGo) {
    cHybridSittingClone* chief = Clone("Chief", 0.0f, 0.0f, nullptr);
    cHybridSittingClone* first = Clone("First", 1.0f, 0.0f, "Chief");
    cHybridSittingClone* second = Clone("Second", 2.0f, 0.0f, "Chief");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(chief->m_pNext, second);
    EXPECT_EQ(second->m_pNext, first);

    gHybridManager.HybridDestroy(second);
    EXPECT_EQ(chief->m_pNext, first);
    EXPECT_TRUE(chief->m_LeadClone);

    Step();
    gHybridManager.HybridDestroy(chief);
    EXPECT_EQ(first->m_pChiefFriend, nullptr);
    EXPECT_EQ(first->m_pCurrentLeader, nullptr);
    EXPECT_FALSE(first->m_FollowingTheLeader);
    Step();
    EXPECT_NEAR(first->mPosition.GetAxisW().x, 1.0f, 1e-5f);
}

// A clone naming itself or an unknown chief follows nobody and stays put.
TEST_F(SittingCloneTest, NoChiefNoFollowing) {
    cHybridSittingClone* self = Clone("Self", 3.0f, 0.0f, "Self");
    cHybridSittingClone* lost = Clone("Lost", 4.0f, 0.0f, "Nobody");
    ASSERT_NE(lost, nullptr);
    Step();
    EXPECT_EQ(self->m_pChiefFriend, nullptr);
    EXPECT_EQ(lost->m_pChiefFriend, nullptr);
    EXPECT_FALSE(self->m_LeadClone);
    EXPECT_NEAR(lost->mPosition.GetAxisW().x, 4.0f, 1e-5f);
}

// The character query answers from the seated-clone kind: a seated clone is its own, so the generic
// look it asks for is kept in the look's clone field; an entity of another kind and no entity have none.
// An installed classifier that answers for clones answers instead.
TEST_F(SittingCloneTest, GetSittingCloneAnswersFromTheKind) {
    cHybridSittingClone* seated = Clone("Seated", 0.0f, 0.0f, nullptr);
    ASSERT_NE(seated, nullptr);
    // Without the first head the source waits for no model data.
    EntityFileWriter headsFile("HybridGenericHeads");
    headsFile.Words("Head_1", {0xBB000000u, 0, 0, 0});
    for (int style = 0; style < cHybridGenericHeads::HAIRSTYLE_COUNT; ++style) {
        headsFile.Words("Hair_" + std::to_string(style), {0xCC000000u + static_cast<u32>(style), 0, 0, 0});
    }
    const std::vector<u8> bytes = headsFile.Name("Heads").Build();
    auto* data = static_cast<char*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()), 4));
    std::memcpy(data, bytes.data(), bytes.size());
    ASSERT_TRUE(gHybridAssetHandler.Init(data, static_cast<u32>(bytes.size()), nullptr));
    gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
    auto* heads = static_cast<cHybridGenericHeads*>(gHybridManager.GetpHybridFromEntityName("Heads", 0));
    ASSERT_NE(heads, nullptr);
    ASSERT_EQ(heads->mTypeID, cHybridGenericHeads::mBaseID);

    EXPECT_EQ(GetSittingClone(seated), seated);
    EXPECT_EQ(GetSittingClone(heads), nullptr) << "another kind";
    EXPECT_EQ(GetSittingClone(nullptr), nullptr);

    // The clone's look is kept in the clone field, the other kind's in the character field.
    const auto wornBy = [&](Hybrid& wearer, bool clone) {
        for (u32 i = 0; i < heads->m_LastHeadEntryIx; ++i) {
            if (heads->m_UniqueHeadEntries[i].IsMatchingId(wearer, clone)) {
                return static_cast<s32>(i);
            }
        }
        return -1;
    };
    GenericHeadResultSet look;
    heads->RequestHeadData(*seated, look, cHybridGenericHeads::ForceGenericHeadAttributes{});
    EXPECT_GE(wornBy(*seated, true), 1);
    EXPECT_EQ(wornBy(*seated, false), -1);
    heads->RequestHeadData(*heads, look, cHybridGenericHeads::ForceGenericHeadAttributes{});
    EXPECT_GE(wornBy(*heads, false), 1);
    EXPECT_EQ(wornBy(*heads, true), -1);

    SetCharacterClassifier({nullptr, [](Hybrid*) -> Hybrid* { return nullptr; }});
    EXPECT_EQ(GetSittingClone(seated), nullptr) << "the installed classifier answers";
    SetCharacterClassifier({nullptr, nullptr});
    EXPECT_EQ(GetSittingClone(seated), seated) << "a classifier without a clone query leaves it to the kind";
    SetCharacterClassifier({});
    gHeadManager.RemoveGenericHeadSource();
}

}  // namespace
