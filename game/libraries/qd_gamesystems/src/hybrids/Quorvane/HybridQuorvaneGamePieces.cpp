/*
 * Clones two kinds of game piece, loads a part's settings from its seed and describes six kinds to
 * the hybrid system. Cloning goes plugin by plugin into the destination object. The part's
 * defaults come from one function, used both by its registration record and by an Init without a
 * seed, so the two cannot drift apart. The records at the end join each kind's constructor, plugin
 * table, sizes and base ID; only the part has a seed type and attributes of its own.
 */
#include "hybrids/Quorvane/HybridQuorvaneGamePieces.h"

#include "hybrids/HybridClone.h"
#include "hybrids/HybridKind.h"

// All copying goes through the pointer the helper returns, not through destination. Each plugin is
// given its counterpart and the new owner. Only the plugins named here are copied, so one added to
// the class needs a line here as well as in the offset table.
void cHybridQuorvaneQuadrelChip::Clone(cHybridQuorvaneQuadrelChip* destination) const {
    cHybridQuorvaneQuadrelChip* fresh = HybridCloneDestination(destination, HybridCloneCreate::eSkip);
    m_Normal.Clone(&fresh->m_Normal, fresh);
    // Effects are copied slot by slot, so effect i of the copy matches effect i of the source.
    for (u32 i = 0; i < kEffects; ++i) {
        m_BrisaEffect[i].Clone(&fresh->m_BrisaEffect[i], fresh);
    }
    m_Fade.Clone(&fresh->m_Fade, fresh);
}

// Leaves the helper's creation argument at its default, where the chip asks for eSkip. The seven
// plugins copied are the seven in this kind's offset table, though in another order.
void cHybridQuorvaneGameShowBonusNode::Clone(cHybridQuorvaneGameShowBonusNode* destination) const {
    cHybridQuorvaneGameShowBonusNode* fresh = HybridCloneDestination(destination);
    mRevealEffect.Clone(&fresh->mRevealEffect, fresh);
    mDoubleScoreEffect.Clone(&fresh->mDoubleScoreEffect, fresh);
    mHalfScoreEffect.Clone(&fresh->mHalfScoreEffect, fresh);
    mNudgesEffect.Clone(&fresh->mNudgesEffect, fresh);
    mQuicksandEffect.Clone(&fresh->mQuicksandEffect, fresh);
    mHighlightGroper.Clone(&fresh->mHighlightGroper, fresh);
    mRender.Clone(&fresh->mRender, fresh);
}

namespace {

constexpr u32 kSurjoScore = 100;
// Matched by position to the pointer list in HybridSeedSurjoPart_Init: the third value, 90, goes
// to m_MaxRotation and the last, 0.3, to m_JumpDelay. Reordering one list without the other would
// compile and mix up the settings.
constexpr f32 kSurjoDefaults[] = {1.0f, 1.2f, 90.0f, 30.0f, 0.5f, 15.0f, 0.5f, 1.5f, 0.3f};
constexpr u32 kSurjoOutlineCount = 8;
constexpr f32 kSurjoExtractionSpeed = 10.0f;
constexpr f32 kSurjoExtractionDuration = 15.0f;

}  // namespace

// Writes every field that the part's Init reads, so a seed filled here is complete.
void HybridSeedSurjoPart_Init(HybridSeed* seed) {
    auto* own = static_cast<HybridSeedSurjoPart*>(seed);
    own->m_Score = kSurjoScore;
    // Pointers to the seed's big-endian fields let one loop fill them, with the field type doing
    // the byte order conversion on assignment.
    Zeph::Endian::BigF32* floats[] = {&own->m_PartScale,         &own->m_OutlineScale,      &own->m_MaxRotation,
                                      &own->m_RotationStep,      &own->m_PositionStep,      &own->m_RotationTolerance,
                                      &own->m_PositionTolerance, &own->m_GraspTolerance,    &own->m_JumpDelay};
    // The 9 is the length of both lists; a new float setting needs an entry in each and a higher
    // limit.
    for (u32 i = 0; i < 9; ++i) {
        *floats[i] = kSurjoDefaults[i];
    }
    own->m_OutlineCount = kSurjoOutlineCount;
    own->m_ExtractionSpeed = kSurjoExtractionSpeed;
    own->m_ExtractionDuration = kSurjoExtractionDuration;
}

// A given seed is used exactly as it is, with no defaults mixed in. Without one, the part gets the
// standard values, such as a score of 100 and a maximum rotation of 90.
void cHybridSurjoPart::Init(HybridSeed* seed) {
    // Declared at function level because the reference below may refer to it until the last field
    // is read. It is filled only when there is no seed.
    alignas(16) HybridSeedSurjoPart defaults{};
    if (seed == nullptr) {
        HybridSeedSurjoPart_Init(&defaults);
    }
    // Both arms name existing objects, so the reference binds to one of them without copying the
    // seed, and the reads below need no further null test.
    const HybridSeedSurjoPart& own = seed != nullptr ? *static_cast<const HybridSeedSurjoPart*>(seed) : defaults;
    m_Score = own.m_Score;
    m_PartScale = own.m_PartScale;
    m_OutlineScale = own.m_OutlineScale;
    m_MaxRotation = own.m_MaxRotation;
    m_RotationStep = own.m_RotationStep;
    m_PositionStep = own.m_PositionStep;
    m_RotationTolerance = own.m_RotationTolerance;
    m_PositionTolerance = own.m_PositionTolerance;
    m_GraspTolerance = own.m_GraspTolerance;
    m_JumpDelay = own.m_JumpDelay;
    m_OutlineCount = own.m_OutlineCount;
    m_ExtractionSpeed = own.m_ExtractionSpeed;
    m_ExtractionDuration = own.m_ExtractionDuration;
}

namespace {

using Chip = cHybridQuorvaneQuadrelChip;
using Node = cHybridQuorvaneGameShowBonusNode;
using Wheel = cHybridQuorvaneGameShowWhirligo;
using Theme = cHybridQuorvaneGameShowTheme;
using Toy = cHybridQuorvaneVimboDevice;
using Part = HybridSeedSurjoPart;

// The 12 counts plugins, not rows: one render, kEffects effects and one fade. It has to change
// along with kEffects. The array row gives the element count and the stride from one effect to the
// next.
constinit auto gHybridQuorvaneQuadrelChipOffsetEntries = HybridPluginTable<12>({
    {offsetof(Chip, m_Normal), ePLUGIN_RENDER},
    {offsetof(Chip, m_BrisaEffect), ePLUGIN_BRISA, Chip::kEffects, sizeof(PluginBrisa)},
    {offsetof(Chip, m_Fade), ePLUGIN_FADE},
});
constinit auto gHybridQuorvaneGameShowBonusNodeOffsetEntries = HybridPluginTable<7>({
    {offsetof(Node, mRender), ePLUGIN_RENDER},
    {offsetof(Node, mRevealEffect), ePLUGIN_BRISA},
    {offsetof(Node, mDoubleScoreEffect), ePLUGIN_BRISA},
    {offsetof(Node, mHalfScoreEffect), ePLUGIN_BRISA},
    {offsetof(Node, mNudgesEffect), ePLUGIN_BRISA},
    {offsetof(Node, mQuicksandEffect), ePLUGIN_BRISA},
    {offsetof(Node, mHighlightGroper), ePLUGIN_GROPER},
});
// Two single plugins plus kSpinEffects effects must come to 8.
constinit auto gHybridQuorvaneGameShowWhirligoOffsetEntries = HybridPluginTable<8>({
    {offsetof(Wheel, m_RenderSkinned), ePLUGIN_RENDER_SKINNED},
    {offsetof(Wheel, m_Animate), ePLUGIN_ANIMATE},
    {offsetof(Wheel, m_SpinEffect), ePLUGIN_BRISA, Wheel::kSpinEffects, sizeof(PluginBrisa)},
});
// Shows the count plainly: two rows but three plugins, one render and two gropers.
constinit auto gHybridQuorvaneGameShowThemeOffsetEntries = HybridPluginTable<3>({
    {offsetof(Theme, m_Render), ePLUGIN_RENDER},
    {offsetof(Theme, m_Gropers), ePLUGIN_GROPER, 2, sizeof(PluginGroper)},
});
constinit auto gHybridQuorvaneVimboDeviceOffsetEntries = HybridPluginTable<4>({
    {offsetof(Toy, m_RenderSkinned), ePLUGIN_RENDER_SKINNED},
    {offsetof(Toy, m_Animate), ePLUGIN_ANIMATE},
    {offsetof(Toy, m_BodyGroper), ePLUGIN_GROPER},
    {offsetof(Toy, m_CentreButtonGroper), ePLUGIN_GROPER},
});
constinit auto gHybridSurjoPartOffsetEntries = HybridPluginTable<0>({});

// Fields 1 to 9 follow the order of kSurjoDefaults, one place further on: MaxRotation is field 3
// and its default is the third value, at index 2. Offsets point into the seed, so editing an
// attribute there reaches a part through Init.
constexpr HybridAttributeEntry gHybridSurjoPartMetaTags[] = {
    {4, 0, offsetof(Part, m_Score), 0, "Score"},
    {4, 0, offsetof(Part, m_PartScale), 1, "PartScale"},
    {4, 0, offsetof(Part, m_OutlineScale), 2, "OutlineScale"},
    {4, 0, offsetof(Part, m_MaxRotation), 3, "MaxRotation"},
    {4, 0, offsetof(Part, m_RotationStep), 4, "RotationStep"},
    {4, 0, offsetof(Part, m_PositionStep), 5, "PositionStep"},
    {4, 0, offsetof(Part, m_RotationTolerance), 6, "RotationTolerance"},
    {4, 0, offsetof(Part, m_PositionTolerance), 7, "PositionTolerance"},
    {4, 0, offsetof(Part, m_GraspTolerance), 8, "GraspTolerance"},
    {4, 0, offsetof(Part, m_JumpDelay), 9, "JumpDelay"},
    {4, 0, offsetof(Part, m_OutlineCount), 10, "OutlineCount"},
    {4, 0, offsetof(Part, m_ExtractionSpeed), 11, "ExtractionSpeed"},
    {4, 0, offsetof(Part, m_ExtractionDuration), 12, "ExtractionDuration"},
    {},
};
constexpr HybridAttributeTable gHybridSurjoPartAttributeTable(gHybridSurjoPartMetaTags);

}  // namespace

// Uses the plain HybridSeed with no attribute table and no defaults function, as do the next four
// kinds: they take no settings of their own from a seed.
constinit HybridInfo gHybridQuorvaneQuadrelChipInfo("HybridQuorvaneQuadrelChip", HybridConstruct<Chip>,
                                                    gHybridQuorvaneQuadrelChipOffsetEntries.data(), &Chip::mBaseID,
                                                    sizeof(Chip), sizeof(HybridSeed), nullptr, nullptr);
constinit HybridInfo gHybridQuorvaneGameShowBonusNodeInfo("HybridQuorvaneGameShowBonusNode", HybridConstruct<Node>,
                                                          gHybridQuorvaneGameShowBonusNodeOffsetEntries.data(),
                                                          &Node::mBaseID, sizeof(Node), sizeof(HybridSeed), nullptr,
                                                          nullptr);
constinit HybridInfo gHybridQuorvaneGameShowWhirligoInfo("HybridQuorvaneGameShowWhirligo", HybridConstruct<Wheel>,
                                                         gHybridQuorvaneGameShowWhirligoOffsetEntries.data(),
                                                         &Wheel::mBaseID, sizeof(Wheel), sizeof(HybridSeed), nullptr,
                                                         nullptr);
constinit HybridInfo gHybridQuorvaneGameShowThemeInfo("HybridQuorvaneGameShowTheme", HybridConstruct<Theme>,
                                                      gHybridQuorvaneGameShowThemeOffsetEntries.data(), &Theme::mBaseID,
                                                      sizeof(Theme), sizeof(HybridSeed), nullptr, nullptr);
constinit HybridInfo gHybridQuorvaneVimboDeviceInfo("HybridQuorvaneVimboDevice", HybridConstruct<Toy>,
                                                    gHybridQuorvaneVimboDeviceOffsetEntries.data(), &Toy::mBaseID,
                                                    sizeof(Toy), sizeof(HybridSeed), nullptr, nullptr);
// Passes the size of the part's own seed type, which must be the type that Init casts to, and the
// same defaults function that Init falls back on.
constinit HybridInfo gHybridSurjoPartInfo("HybridSurjoPart", HybridConstruct<cHybridSurjoPart>,
                                          gHybridSurjoPartOffsetEntries.data(), &cHybridSurjoPart::mBaseID,
                                          sizeof(cHybridSurjoPart), sizeof(HybridSeedSurjoPart),
                                          &gHybridSurjoPartAttributeTable, HybridSeedSurjoPart_Init);
