#pragma once
// Characters for tests: an entity type with the plugins the character systems drive (animation, skinned
// render, five subordinates for head, hair, torso, sleeves and trimmings, three value writers, the
// information plugin, physics) and a classifier that names every entity of that type a character.
#include "clothing_manager/ClothingManager.h"
#include "head_manager/HeadManager.h"
#include "hybrid_fixture.h"
#include "hybrids/Characters.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/groper/PluginGroper.h"
#include "plugins/information/PluginInformation.h"
#include "plugins/render/PluginRender.h"
#include "test_entity_type.h"

namespace CharacterTest {

class TestCharacter : public TestEntityType<TestCharacter> {
public:
    PluginAnimate mAnimate;
    PluginRenderSkinned mSkinned;
    PluginRenderSkinnedSubordinate mHead;
    PluginRenderSkinnedSubordinate mHair;
    PluginRenderSkinnedSubordinate mTorso;
    PluginRenderSkinnedSubordinate mArms;
    PluginRenderSkinnedSubordinate mTrimmings;
    PluginGroper mFaceTexture;
    PluginGroper mHairTexture;
    PluginGroper mHandTexture;
    PluginInformation mInformation;
    PluginPhysics mPhysics;
    Hybrid* mpSittingClone = nullptr;

    static constexpr const char* kTypeName = "HybridTestCharacter";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(TestCharacter, mAnimate), ePLUGIN_ANIMATE),
            HybridPluginEntry(offsetof(TestCharacter, mSkinned), ePLUGIN_RENDER_SKINNED),
            HybridPluginEntry(offsetof(TestCharacter, mHead), ePLUGIN_RENDER_SKINNED_SUBORDINATE),
            HybridPluginEntry(offsetof(TestCharacter, mHair), ePLUGIN_RENDER_SKINNED_SUBORDINATE),
            HybridPluginEntry(offsetof(TestCharacter, mTorso), ePLUGIN_RENDER_SKINNED_SUBORDINATE),
            HybridPluginEntry(offsetof(TestCharacter, mArms), ePLUGIN_RENDER_SKINNED_SUBORDINATE),
            HybridPluginEntry(offsetof(TestCharacter, mTrimmings), ePLUGIN_RENDER_SKINNED_SUBORDINATE),
            HybridPluginEntry(offsetof(TestCharacter, mFaceTexture), ePLUGIN_GROPER),
            HybridPluginEntry(offsetof(TestCharacter, mHairTexture), ePLUGIN_GROPER),
            HybridPluginEntry(offsetof(TestCharacter, mHandTexture), ePLUGIN_GROPER),
            HybridPluginEntry(offsetof(TestCharacter, mInformation), ePLUGIN_INFORMATION),
            HybridPluginEntry(offsetof(TestCharacter, mPhysics), ePLUGIN_PHYSICS),
        };
    }
};


inline bool IsTestCharacter(const Hybrid* entity) { return entity->mTypeID == TestCharacter::mBaseID; }
inline Hybrid* TestSittingClone(Hybrid* entity) {
    return IsTestCharacter(entity) ? static_cast<TestCharacter*>(entity)->mpSittingClone : nullptr;
}

class CharacterFixture : public HybridTest::HybridFixture {
protected:
    // Entity memory is wiped between tests without DeInit, so the sources entities registered go too.
    void SetUp() override {
        HybridFixture::SetUp();
        SetCharacterClassifier({&IsTestCharacter, &TestSittingClone});
        gHeadManager.RemoveGenericHeadSource();
        gClothingManager.SetGenericClothingSource(nullptr);
    }
    void TearDown() override {
        gHeadManager.RemoveGenericHeadSource();
        gClothingManager.SetGenericClothingSource(nullptr);
        SetCharacterClassifier({});
        HybridFixture::TearDown();
    }
    void RegisterTypes() override {
        HybridFixture::RegisterTypes();
        TestCharacter::sInfo.Register();
    }

    // An entity file in console memory, loaded as a stream loads it.
    static char* LoadEntityFile(const std::vector<u8>& bytes) {
        auto* data = static_cast<char*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()), 4));
        std::memcpy(data, bytes.data(), bytes.size());
        EXPECT_TRUE(gHybridAssetHandler.Init(data, static_cast<u32>(bytes.size()), nullptr));
        return data;
    }
    // Unloads the entity file of the named entity.
    static bool UnloadEntityFile(char* data, const char* name) {
        cRillFileIdentifier id;
        id.SetFileName(name, "Entity");
        return gHybridAssetHandler.DeInit(data, 0, &id);
    }

    // A live character standing at (x, 0, z): a body box 0.6 wide and 1.8 high. Without character
    // variables its cached bones all stand at its origin.
    TestCharacter* Character(const char* name, float x, float z) {
        TestCharacter* character = HybridTest::MakeLiveEntity<TestCharacter>(name);
        character->mPosition.SetAxisW(cVector(x, 0.0f, z, 1.0f));
        character->mPhysics.m_Attributes.m_Type = BOX;
        character->mPhysics.m_Attributes.m_Size = cVector(0.6f, 1.8f, 0.6f, 0.0f);
        character->mPhysics.m_Attributes.m_OriginAtBase = true;
        character->mPhysics.SetUpRigidBody();
        return character;
    }
};

}  // namespace CharacterTest
