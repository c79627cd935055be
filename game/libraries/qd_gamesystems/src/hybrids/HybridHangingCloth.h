#pragma once
// "HybridHangingCloth": a banner or curtain, a skinned mesh whose bones the verlet plugin's cloth
// drives, optionally carrying a crest entity on one bone and optionally furled: its two bottom corners
// ("joint06" and "joint11") pulled up to fixed points of the entity's frame. Furling takes six seconds:
// the corners' particles are overridden, sideways and in depth at once and in height after 0.75 s, the
// overrides fading in over the first 0.2 s. A cloth that starts furled furls again 5 s after each
// Unfurl. A corner bone the skeleton lacks leaves the corners without overrides.
// Main thread only.
#include <algorithm>

#include "Common/Endian.h"
#include "Maths/cMatrix.h"
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/Hybrid.h"
#include "plugins/animate/CharacterAnimVars.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/render/PluginRenderSkinned.h"
#include "plugins/shared/ResourceIdentifier.h"
#include "plugins/verlet/PluginVerlet.h"
#include "qd_maths/maths_extension.h"

struct cHybridHangingClothSeed : HybridSeed {
    Zeph::Endian::BigU32 m_StartFurled;    // "Start Furled": non-zero starts furled
    ResourceIdentifierBE m_ClothToUnfurl;  // "Cloth to unfurl when hit": another cloth entity
    ResourceIdentifierBE m_CrestAttached;  // "Crest Attached": the entity hung on the crest bone
};

// What the program's report counts of every cloth.
struct HangingClothCounters {
    u32 mFurlChanges = 0;
    u32 mOverridesSet = 0;
};

class cHybridHangingCloth : public Hybrid {
public:
    enum FurlState : u32 { UNFURLED = 0, FURLING = 1, FURLED = 2 };

    static constexpr const char* kCornerBoneA = "joint06";
    static constexpr const char* kCornerBoneB = "joint11";
    static constexpr const char* kCrestBone = "joint05";
    static constexpr const char* kStaticAnimation = "_A_Static";
    static constexpr f32 kFurlSeconds = 6.0f;
    static constexpr f32 kFadeInSeconds = 0.2f;
    static constexpr f32 kHeightDelaySeconds = 0.75f;
    static constexpr s32 kFurlAgainTicks = 15000;  // 5 s
    // The corners' furled places in the entity's frame.
    static constexpr f32 kFurledA[3] = {-0.9f, 2.0f, 0.75f};
    static constexpr f32 kFurledB[3] = {0.9f, 2.0f, 0.75f};

    void Init(HybridSeed* seed) override;
    void SimUpdate(const cTime& now) override;

    void UpdateFurl(const cTime& now) { UpdateFurlWith(m_Verlet, now); }
    // The furl step against any verlet that answers particle positions and takes overrides.
    template <class Verlet>
    void UpdateFurlWith(Verlet& verlet, const cTime& now);
    // Releases the corners; a cloth that starts furled furls again 5 s later.
    void Unfurl();

    static void SeedDefaults(HybridSeed* seed);

    PluginRenderSkinned m_RenderSkinned;
    PluginAnimate m_Animate;
    PluginVerlet m_Verlet;
    CharacterAnimVars m_CharAnimVars;
    HybridRef m_ClothToUnfurl;
    HybridRef m_CrestAttached;
    s32 m_BoneIndexCornerA = -1;
    s32 m_BoneIndexCornerB = -1;
    FurlState m_FurlState = UNFURLED;
    cTime m_FurlStartTime = cTime(0);
    cTime m_TimeToFurlUpAgain = cTime(0);
    bool m_StartFurled = false;

    static inline u32 mBaseID = 0;

    static inline HangingClothCounters ms_Counters{};

private:
    void SetFurlState(FurlState state);
};

template <class Verlet>
void cHybridHangingCloth::UpdateFurlWith(Verlet& verlet, const cTime& now) {
    // Without both corners there is no particle to act on.
    if (m_FurlState == UNFURLED || m_BoneIndexCornerA < 0 || m_BoneIndexCornerB < 0) {
        return;
    }
    const s32 corners[2] = {m_BoneIndexCornerA, m_BoneIndexCornerB};
    const f32* furled[2] = {kFurledA, kFurledB};
    cVector targets[2] = {cVector(kFurledA[0], kFurledA[1], kFurledA[2], 0.0f),
                          cVector(kFurledB[0], kFurledB[1], kFurledB[2], 0.0f)};
    f32 weight = 1.0f;
    if (m_FurlState == FURLING) {
        const f32 e = static_cast<f32>((now - m_FurlStartTime).mTicks) / 3000.0f;
        weight = e <= 0.0f ? 0.0f : e < kFadeInSeconds ? e / kFadeInSeconds : 1.0f;
        if (e < kFurlSeconds) {
            const f32 a = SCurve(std::clamp(e / kFurlSeconds, 0.0f, 1.0f));
            const f32 b = SCurve(std::clamp((e - kHeightDelaySeconds) / (kFurlSeconds - kHeightDelaySeconds), 0.0f, 1.0f));
            const cMatrix& frame = mPosition;
            for (int c = 0; c < 2; ++c) {
                const cVector& world = verlet.GetCurrentPositionWS(corners[c]);
                const cVector p(world.x - frame.wa.x, world.y - frame.wa.y, world.z - frame.wa.z, 0.0f);
                const f32 x = p.x * frame.xa.x + p.y * frame.xa.y + p.z * frame.xa.z;
                const f32 y = p.x * frame.ya.x + p.y * frame.ya.y + p.z * frame.ya.z;
                const f32 z = p.x * frame.za.x + p.y * frame.za.y + p.z * frame.za.z;
                targets[c] = cVector(Lerp(x, furled[c][0], a), Lerp(y, furled[c][1], b), Lerp(z, furled[c][2], a), 0.0f);
            }
        } else {
            weight = 1.0f;
            SetFurlState(FURLED);
        }
    }
    for (int c = 0; c < 2; ++c) {
        cMatrix pin(cVector(1.0f, 0.0f, 0.0f, 0.0f), cVector(0.0f, 1.0f, 0.0f, 0.0f), cVector(0.0f, 0.0f, 1.0f, 0.0f),
                    cVector(targets[c].x, targets[c].y, targets[c].z, 1.0f));
        verlet.SetParticleOverride(corners[c], pin, weight);
    }
    ms_Counters.mOverridesSet += 2;
}

extern constinit HybridInfo gHybridHangingClothInfo;
