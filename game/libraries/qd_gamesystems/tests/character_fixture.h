#pragma once
// Characters for tests: an entity type with the plugins the character systems drive (animation, three
// value writers, skinned render, two subordinates, physics) and a classifier that names every entity of
// that type a character.
#include "hybrid_fixture.h"
#include "hybrids/Characters.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/render/PluginRender.h"

namespace CharacterTest {

class TestCharacter : public Hybrid {
public:
    PluginAnimate mAnimate;
    PluginRenderSkinned mSkinned;
    PluginRenderSkinnedSubordinate mHead;
    PluginRenderSkinnedSubordinate mHair;
    PluginPhysics mPhysics;
    Hybrid* mpSittingClone = nullptr;

    static inline u32 mBaseID = 0;
    static HybridPluginOffset sOffsets[6];
    static HybridInfo sInfo;
};

inline HybridPluginOffset TestCharacter::sOffsets[6] = {
    HybridPluginEntry(offsetof(TestCharacter, mAnimate), ePLUGIN_ANIMATE),
    HybridPluginEntry(offsetof(TestCharacter, mSkinned), ePLUGIN_RENDER_SKINNED),
    HybridPluginEntry(offsetof(TestCharacter, mHead), ePLUGIN_RENDER_SKINNED_SUBORDINATE),
    HybridPluginEntry(offsetof(TestCharacter, mHair), ePLUGIN_RENDER_SKINNED_SUBORDINATE),
    HybridPluginEntry(offsetof(TestCharacter, mPhysics), ePLUGIN_PHYSICS),
    kHybridPluginTableEnd,
};
inline HybridInfo TestCharacter::sInfo{"HybridTestCharacter", HybridConstruct<TestCharacter>, sOffsets, &mBaseID,
                                       sizeof(TestCharacter), sizeof(HybridSeed), nullptr, nullptr};

inline bool IsTestCharacter(const Hybrid* entity) { return entity->mTypeID == TestCharacter::mBaseID; }
inline Hybrid* TestSittingClone(Hybrid* entity) {
    return IsTestCharacter(entity) ? static_cast<TestCharacter*>(entity)->mpSittingClone : nullptr;
}

class CharacterFixture : public HybridTest::HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        SetCharacterClassifier({&IsTestCharacter, &TestSittingClone});
    }
    void TearDown() override {
        SetCharacterClassifier({});
        HybridFixture::TearDown();
    }
    void RegisterTypes() override {
        HybridFixture::RegisterTypes();
        TestCharacter::sInfo.Register();
    }

    // A live character standing at (x, 0, z): a body box 0.6 wide and 1.8 high, head bone 14 at 1.6,
    // hand bones 5 and 6 at 1.0 left and right, neck 12 at 1.4 and chest 10 at 1.2.
    TestCharacter* Character(const char* name, float x, float z) {
        TestCharacter* character = HybridTest::MakeLiveEntity<TestCharacter>(name);
        character->mPosition.SetAxisW(cVector(x, 0.0f, z, 1.0f));
        character->mPhysics.mBodyMin = cVector(-0.3f, 0.0f, -0.3f);
        character->mPhysics.mBodyMax = cVector(0.3f, 1.8f, 0.3f);
        character->mAnimate.SetBoneWorldPosition(14, cVector(x, 1.6f, z));
        character->mAnimate.SetBoneWorldPosition(5, cVector(x - 0.25f, 1.0f, z));
        character->mAnimate.SetBoneWorldPosition(6, cVector(x + 0.25f, 1.0f, z));
        character->mAnimate.SetBoneWorldPosition(12, cVector(x, 1.4f, z));
        character->mAnimate.SetBoneWorldPosition(10, cVector(x, 1.2f, z));
        return character;
    }
};

}  // namespace CharacterTest
