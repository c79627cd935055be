/*
 * Describes the party game's props to the hybrid system and gives behaviour to the two that need
 * it. For each prop a plugin table records where its plugins sit inside the object, and a
 * HybridInfo ties that table to the name, the constructor, the object and seed sizes and, for some
 * props, a table of named seed attributes. Values named in those attribute tables land in the
 * seed, which Init then reads. The looping prop keeps its animation name from there and polls its
 * animate plugin each update, while the physics prop decides once, in Init, whether to start off.
 */
#include "hybrids/Quorvane/HybridQuorvaneProps.h"

#include "hybrids/HybridKind.h"

// Keeps the pointer found in the seed rather than a copy of the text, so the loaded data must stay
// in memory as long as the prop may restart its animation. Setting m_FirstUpdate again makes the
// next start a first one, also after a repeated Init.
void cHybridQuorvaneAnimatedLoopingEntity::Init(HybridSeed* seed) {
    m_AnimationState = seed != nullptr ? static_cast<HybridSeedQuorvaneAnimatedLoopingEntity*>(seed)->m_AnimationState.Get()
                                       : nullptr;
    m_FirstUpdate = true;
}

// Polls for completion instead of being called back. Nothing is started while the plugin is still
// busy, so even the first start waits until the plugin reports complete.
void cHybridQuorvaneAnimatedLoopingEntity::SimUpdate(const cTime&) {
    if (!m_Animate.IsAnimationComplete()) {
        return;
    }
    // A record without "AnimationState" names no animation: nothing is asked for.
    if (m_AnimationState != nullptr) {
        // The second argument is false for the first start and true for later ones, which makes
        // the first snap and the rest blend. The callback is empty because the next completion is
        // found by the poll above.
        m_Animate.StartAnimationByName(m_AnimationState, !m_FirstUpdate, false, Callback0<void>());
    }
    // Reached only after a completed animation, so updates that return early leave the first start
    // still pending.
    m_FirstUpdate = false;
}

// Uses the seed's flags word as an on/off switch: zero switches the prop off, any other value
// leaves it as it is. Without a seed nothing is changed, so such a prop is not switched off here.
void cHybridQuorvanePhysicsObject::Init(HybridSeed* seed) {
    if (seed == nullptr) {
        return;
    }
    // The base has copied the word into the entity's flags already; clearing it in the seed leaves them.
    if (seed->mFlags == 0u) {
        SetOff(1);
    }
    // Has to follow the test above; cleared earlier, the word would read as zero and every seeded
    // prop would start off.
    seed->mFlags = 0u;
}

namespace {

using Character = cHybridQuorvaneCharacter;
using Animated = cHybridQuorvaneAnimatedEntity;
using AnimatedGroper = cHybridQuorvaneAnimatedGroper;
using Looping = cHybridQuorvaneAnimatedLoopingEntity;
using SimpleAnim = cHybridQuorvaneSimpleAnim;
using RenderFade = cHybridQuorvaneRenderFade;
using RenderGroper = cHybridQuorvaneRenderGroper;
using PhysicsObject = cHybridQuorvanePhysicsObject;

// The table size counts plugins, not rows: 1 skinned render, 12 subordinates and 1 animate make
// 14. The subordinate row covers its whole array by giving a count and the size of one element, so
// a change to kSubordinates must also change the 14.
constinit auto gHybridQuorvaneCharacterOffsetEntries = HybridPluginTable<14>({
    {offsetof(Character, m_RenderSkinned), ePLUGIN_RENDER_SKINNED},
    {offsetof(Character, m_RenderSkinnedSubordinate), ePLUGIN_RENDER_SKINNED_SUBORDINATE, Character::kSubordinates,
     sizeof(PluginRenderSkinnedSubordinate)},
    {offsetof(Character, m_Animate), ePLUGIN_ANIMATE},
});
constinit auto gHybridQuorvaneAnimatedEntityOffsetEntries = HybridPluginTable<2>({
    {offsetof(Animated, m_RenderSkinned), ePLUGIN_RENDER_SKINNED},
    {offsetof(Animated, m_Animate), ePLUGIN_ANIMATE},
});
constinit auto gHybridQuorvaneAnimatedGroperOffsetEntries = HybridPluginTable<3>({
    {offsetof(AnimatedGroper, m_RenderSkinned), ePLUGIN_RENDER_SKINNED},
    {offsetof(AnimatedGroper, m_Animate), ePLUGIN_ANIMATE},
    {offsetof(AnimatedGroper, m_Groper), ePLUGIN_GROPER},
});
// Lists the same plugin kinds as the animated entity, but the offsets must come from this class,
// whose members are laid out separately.
constinit auto gHybridQuorvaneAnimatedLoopingEntityOffsetEntries = HybridPluginTable<2>({
    {offsetof(Looping, m_RenderSkinned), ePLUGIN_RENDER_SKINNED},
    {offsetof(Looping, m_Animate), ePLUGIN_ANIMATE},
});
constinit auto gHybridQuorvaneSimpleAnimOffsetEntries = HybridPluginTable<2>({
    {offsetof(SimpleAnim, mRender), ePLUGIN_RENDER},
    {offsetof(SimpleAnim, mAnim), ePLUGIN_ANIM},
});
constinit auto gHybridQuorvaneRenderFadeOffsetEntries = HybridPluginTable<2>({
    {offsetof(RenderFade, mRender), ePLUGIN_RENDER},
    {offsetof(RenderFade, mFade), ePLUGIN_FADE},
});
constinit auto gHybridQuorvaneRenderGroperOffsetEntries = HybridPluginTable<2>({
    {offsetof(RenderGroper, mRender), ePLUGIN_RENDER},
    {offsetof(RenderGroper, mGroper), ePLUGIN_GROPER},
});
// The six gropers are separate members, not an array, so each has its own row: 1 render, 6 gropers
// and 1 physics give 8.
constinit auto gHybridQuorvanePhysicsObjectOffsetEntries = HybridPluginTable<8>({
    {offsetof(PhysicsObject, m_Render), ePLUGIN_RENDER},
    {offsetof(PhysicsObject, m_Groper1), ePLUGIN_GROPER},
    {offsetof(PhysicsObject, m_Groper2), ePLUGIN_GROPER},
    {offsetof(PhysicsObject, m_Groper3), ePLUGIN_GROPER},
    {offsetof(PhysicsObject, m_Groper4), ePLUGIN_GROPER},
    {offsetof(PhysicsObject, m_Groper5), ePLUGIN_GROPER},
    {offsetof(PhysicsObject, m_Groper6), ePLUGIN_GROPER},
    {offsetof(PhysicsObject, m_Physics), ePLUGIN_PHYSICS},
});

// The offset points into the HybridSeed base, so this one table serves props that have no seed
// type of their own; the character and the animated entity share it. The empty row closes the list
// and must stay last.
constexpr HybridAttributeEntry gHybridFilterFlagsMetaTags[] = {
    {4, 0, offsetof(HybridSeed, mFlags), 0, "FilterFlags"},
    {},
};
constexpr HybridAttributeTable gHybridFilterFlagsAttributeTable(gHybridFilterFlagsMetaTags);

// The second column is 1 here, where the rows for plain words have 0: this member is a 32-bit
// pointer to text, not a number.
constexpr HybridAttributeEntry gHybridQuorvaneAnimatedLoopingEntityMetaTags[] = {
    {4, 1, offsetof(HybridSeedQuorvaneAnimatedLoopingEntity, m_AnimationState), 0, "AnimationState"},
    {},
};
constexpr HybridAttributeTable gHybridQuorvaneAnimatedLoopingEntityAttributeTable(
    gHybridQuorvaneAnimatedLoopingEntityMetaTags);

// "Start On" goes into the same base word that other props expose as "FilterFlags"; the physics
// prop's Init reads it there as its switch.
constexpr HybridAttributeEntry gHybridQuorvanePhysicsObjectMetaTags[] = {
    {4, 0, offsetof(HybridSeed, mFlags), 0, "Start On"},
    {},
};
constexpr HybridAttributeTable gHybridQuorvanePhysicsObjectAttributeTable(gHybridQuorvanePhysicsObjectMetaTags);

}  // namespace

// These infos are constant-initialised, so they are complete before any dynamic initialisation
// runs. They stand outside the unnamed namespace because the header declares them extern. The type
// number is passed by address, not by value.
constinit HybridInfo gHybridQuorvaneCharacterInfo("HybridQuorvaneCharacter", HybridConstruct<Character>,
                                                  gHybridQuorvaneCharacterOffsetEntries.data(), &Character::mBaseID,
                                                  sizeof(Character), sizeof(HybridSeed),
                                                  &gHybridFilterFlagsAttributeTable, nullptr);
constinit HybridInfo gHybridQuorvaneAnimatedEntityInfo("HybridQuorvaneAnimatedEntity", HybridConstruct<Animated>,
                                                       gHybridQuorvaneAnimatedEntityOffsetEntries.data(),
                                                       &Animated::mBaseID, sizeof(Animated), sizeof(HybridSeed),
                                                       &gHybridFilterFlagsAttributeTable, nullptr);
constinit HybridInfo gHybridQuorvaneAnimatedGroperInfo("HybridQuorvaneAnimatedGroper", HybridConstruct<AnimatedGroper>,
                                                       gHybridQuorvaneAnimatedGroperOffsetEntries.data(),
                                                       &AnimatedGroper::mBaseID, sizeof(AnimatedGroper),
                                                       sizeof(HybridSeed), nullptr, nullptr);
// The seed size must be that of the derived seed, because Init casts to it and reads
// m_AnimationState, which lies beyond the HybridSeed base.
constinit HybridInfo gHybridQuorvaneAnimatedLoopingEntityInfo(
    "HybridQuorvaneAnimatedLoopingEntity", HybridConstruct<Looping>, gHybridQuorvaneAnimatedLoopingEntityOffsetEntries.data(),
    &Looping::mBaseID, sizeof(Looping), sizeof(HybridSeedQuorvaneAnimatedLoopingEntity),
    &gHybridQuorvaneAnimatedLoopingEntityAttributeTable, nullptr);
constinit HybridInfo gHybridQuorvaneSimpleAnimInfo("HybridQuorvaneSimpleAnim", HybridConstruct<SimpleAnim>,
                                                   gHybridQuorvaneSimpleAnimOffsetEntries.data(), &SimpleAnim::mBaseID,
                                                   sizeof(SimpleAnim), sizeof(HybridSeed), nullptr, nullptr);
constinit HybridInfo gHybridQuorvaneRenderFadeInfo("HybridQuorvaneRenderFade", HybridConstruct<RenderFade>,
                                                   gHybridQuorvaneRenderFadeOffsetEntries.data(), &RenderFade::mBaseID,
                                                   sizeof(RenderFade), sizeof(HybridSeed), nullptr, nullptr);
constinit HybridInfo gHybridQuorvaneRenderGroperInfo("HybridQuorvaneRenderGroper", HybridConstruct<RenderGroper>,
                                                     gHybridQuorvaneRenderGroperOffsetEntries.data(),
                                                     &RenderGroper::mBaseID, sizeof(RenderGroper), sizeof(HybridSeed),
                                                     nullptr, nullptr);
constinit HybridInfo gHybridQuorvanePhysicsObjectInfo("HybridQuorvanePhysicsObject", HybridConstruct<PhysicsObject>,
                                                      gHybridQuorvanePhysicsObjectOffsetEntries.data(),
                                                      &PhysicsObject::mBaseID, sizeof(PhysicsObject), sizeof(HybridSeed),
                                                      &gHybridQuorvanePhysicsObjectAttributeTable, nullptr);
