/*
 * Registers the hanging cloth entity and runs its furl cycle. Init turns the seed into a starting
 * state, and SimUpdate then decides when to furl, finds the corner bones once the skeleton has a
 * view, and hands over to UpdateFurl, which pins those corners through the verlet plugin. Unfurl
 * lets the corners go and sets the time that SimUpdate later compares with its own clock.
 */
#include "hybrids/HybridHangingCloth.h"

#include "Common/PlatformTrace.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrids/HybridKind.h"

namespace {

using Seed = cHybridHangingClothSeed;
using Cloth = cHybridHangingCloth;

constinit auto gHybridHangingClothOffsetEntries = HybridPluginTable<3>({
    {offsetof(Cloth, m_RenderSkinned), ePLUGIN_RENDER_SKINNED},
    {offsetof(Cloth, m_Animate), ePLUGIN_ANIMATE},
    {offsetof(Cloth, m_Verlet), ePLUGIN_VERLET},
});

constexpr HybridAttributeEntry kHybridHangingClothMetaTags[] = {
    {4, 0, offsetof(Seed, m_StartFurled), 0, "Start Furled"},
    {16, 0, offsetof(Seed, m_ClothToUnfurl), 1, "Cloth to unfurl when hit"},
    {16, 0, offsetof(Seed, m_CrestAttached), 2, "Crest Attached"},
    {},
};
constexpr HybridAttributeTable kHybridHangingClothAttributeTable(kHybridHangingClothMetaTags);

// Indexed by FurlState, so the order must follow the enum values 0, 1, 2.
const char* const kFurlStateNames[] = {"UNFURLED", "FURLING", "FURLED"};

}  // namespace

constinit HybridInfo gHybridHangingClothInfo("HybridHangingCloth", HybridConstruct<Cloth>,
                                             gHybridHangingClothOffsetEntries.data(), &Cloth::mBaseID, sizeof(Cloth),
                                             sizeof(Seed), &kHybridHangingClothAttributeTable, &Cloth::SeedDefaults);

void cHybridHangingCloth::SeedDefaults(HybridSeed* seed) {
    auto* own = static_cast<Seed*>(seed);
    own->m_StartFurled = 0;
    own->m_ClothToUnfurl.Set(ResourceIdentifier{});
}

void cHybridHangingCloth::Init(HybridSeed* seed) {
    const auto* own = static_cast<const Seed*>(seed);
    SetCharacterInterest();
    m_ClothToUnfurl.Register(own != nullptr ? static_cast<u32>(own->m_ClothToUnfurl.m_Data[0]) : 0u);
    m_CrestAttached.Register(own != nullptr ? static_cast<u32>(own->m_CrestAttached.m_Data[0]) : 0u);
    m_StartFurled = own != nullptr && static_cast<u32>(own->m_StartFurled) != 0;
    // Set directly rather than through SetFurlState, so the starting state is not counted as a
    // furl change. A null seed gives an unfurled cloth.
    m_FurlState = m_StartFurled ? FURLED : UNFURLED;
    m_FurlStartTime = cTime(0);
    m_TimeToFurlUpAgain = cTime(0);
    m_BoneIndexCornerA = -1;
    m_BoneIndexCornerB = -1;
    PlatformTrace("Hanging cloth %s: starts %s\n", mpEntityName != nullptr ? mpEntityName : "?", kFurlStateNames[m_FurlState]);
}

void cHybridHangingCloth::SetFurlState(FurlState state) {
    if (state == m_FurlState) {
        return;
    }
    m_FurlState = state;
    ++ms_Counters.mFurlChanges;
    PlatformTrace("Hanging cloth %s: %s\n", mpEntityName != nullptr ? mpEntityName : "?", kFurlStateNames[state]);
}

void cHybridHangingCloth::SimUpdate(const cTime& now) {
    // Only a cloth that started furled gets past this test. Furling starts with elapsed time 0, so
    // this step's overrides have weight 0 and the corners do not jump.
    if (m_StartFurled && m_TimeToFurlUpAgain < now && m_FurlState == UNFURLED) {
        SetFurlState(FURLING);
        m_FurlStartTime = now;
    }
    // Waits for the view, since the corner indices stay at -1 until then and UpdateFurl does
    // nothing.
    if (m_Animate.GetView() != nullptr && m_Animate.m_CurrentAnimation == -1) {
        m_Animate.StartAnimationByName(kStaticAnimation, true, false, Callback0<void>());
        PluginAnimate::BoneIdentifier bone;
        m_Animate.GetBoneIdFromName(kCornerBoneA, bone);
        m_BoneIndexCornerA = bone.m_Index;
        m_Animate.GetBoneIdFromName(kCornerBoneB, bone);
        m_BoneIndexCornerB = bone.m_Index;
        if (Hybrid* crest = m_CrestAttached.GetpHybrid()) {
            // Rows -Y, -X, -Z, hung 0.85 up the bone and 0.1 behind it.
            const cMatrix offset(cVector(0.0f, -1.0f, 0.0f, 0.0f), cVector(-1.0f, 0.0f, 0.0f, 0.0f),
                                 cVector(0.0f, 0.0f, -1.0f, 0.0f), cVector(0.0f, 0.85f, -0.1f, 1.0f));
            m_Animate.AttachHybrid(crest, kCrestBone, false, &offset);
        }
    }
    // Runs after the bone lookup, so a cloth that starts furled is pinned at full weight in the
    // step that finds its corners.
    UpdateFurl(now);
}

void cHybridHangingCloth::Unfurl() {
    if (m_FurlState == UNFURLED) {
        return;
    }
    const cTime clock = Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline];
    // Ticks run at 3000 a second: unfurled at 10 s, 30000 + 15000 gives 45000, and furling starts
    // on the first step past 15 s.
    m_TimeToFurlUpAgain = cTime::FromMilliseconds(clock.Milliseconds()) + cTime(kFurlAgainTicks);
    m_Verlet.RemoveParicleOverride(m_BoneIndexCornerA);
    m_Verlet.RemoveParicleOverride(m_BoneIndexCornerB);
    SetFurlState(UNFURLED);
}
