/*
 * Gives six small entity kinds their seed decoding, per-step work and registration. The Init
 * overrides that read a seed turn its big-endian fields into native members, and a missing seed
 * leaves those members as they were, while run-time state is reset either way. The splasher works
 * from its mailbox, the skinned object from a flag its Init arms, and the sky from a writer that
 * PreUpdate creates, SimUpdate feeds and DeInit destroys. The tables at the end tie each class to
 * its plugin members, seed fields and sizes, so a changed member or seed field has to be changed
 * there too.
 */
#include "hybrids/HybridLegacyKinds.h"

#include <cstddef>

#include "Vodez/Vodez.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/HybridKind.h"
#include "plugins/audio/PluginAudio.h"
#include "plugins/rfw/PluginBrisa.h"
#include "plugins/shared/VodezWriters.h"
#include "timetable_manager/TimeTableManager.h"

// [SECTION] Curve and path markers

void cHybridBezier::Init(HybridSeed* seed) {
    // Get converts the count and the address only, so the vectors stay in the entity file's data
    // and must outlive their use through the curve.
    if (seed != nullptr) {
        m_Bezier = static_cast<const HybridSeedBezier*>(seed)->m_Bezier.Get();
    }
}

void cHybridBezierDeviation::Init(HybridSeed* seed) {
    if (seed != nullptr) {
        const auto* own = static_cast<const HybridSeedBezierDeviation*>(seed);
        m_Deviation = own->mDeviation;
        m_NpcDeviation = own->mNpcDeviation;
    }
    // These two are reset outside the null check, so an entity made without a seed also starts at
    // parameter 0 with its first step still to come.
    m_TPath = 0.0f;
    m_FirstUpdate = 1;
}

// The flag reads 1 from Init until the first step has run, and 0 from then until the next Init.
void cHybridBezierDeviation::SimUpdate(const cTime&) { m_FirstUpdate = 0; }

void cHybridBezierNpcSpeed::Init(HybridSeed* seed) {
    if (seed != nullptr) {
        // The inner cast turns the big-endian field into a native word before it becomes the enum;
        // a stored 2 gives eBEZIER_NPC_SPEED_FAST.
        m_NpcSpeed = static_cast<EBezierNpcSpeed>(static_cast<u32>(static_cast<const HybridSeedBezierNpcSpeed*>(seed)->mNpcSpeed));
    }
    m_TValueOnSpline = 0.0f;
}

// [SECTION] Splash trigger

void cHybridSplasher::Init(HybridSeed* seed) {
    if (seed != nullptr) {
        mEffectPool = static_cast<const HybridSeedSplasher*>(seed)->mEffects;
    }
    mNextEffectIndex = 0;
    mSplashes = 0;
}

void cHybridSplasher::DeInit() { mMailBox.Deinit(); }

void cHybridSplasher::SimUpdate(const cTime&) {
    // Drains the whole mailbox in one step, so three entities entering together give three
    // splashes in that step.
    while (const cMailMessage* mail = mMailBox.GetMail()) {
        // The class ID and the size are both checked before the downcast, because a shorter
        // message would be read past its end.
        if (mail->muID == cTriggerMessage::suMailMessageClassID && mail->muSize >= sizeof(cTriggerMessage)) {
            const auto* trigger = static_cast<const cTriggerMessage*>(mail);
            if (trigger->m_MessageType == ENTER && trigger->m_HybridRef != nullptr) {
                TriggerSplash(*trigger->m_HybridRef);
            }
        }
        // Handled and ignored messages alike are deleted, and only after the last use of mail; a
        // message left in place would keep the loop from moving on.
        mMailBox.SetMailAsReadAndDelete();
    }
}

void cHybridSplasher::TriggerSplash(const Hybrid& entity) {
    const u32 count = mEffectPool.Count();
    // Tries each pool member at most once, starting where the last call stopped. With three
    // members and a next index of 2, the order is 2, 0, 1. An empty pool skips the loop, so the
    // modulo never divides by zero.
    for (u32 tried = 0; tried < count; ++tried) {
        const u32 index = mNextEffectIndex % count;
        // Moved on before the plugin check, so a member without an effect uses up its turn and is
        // not the first one tried next time.
        mNextEffectIndex = (index + 1) % count;
        Hybrid* effect = mEffectPool.At(index)->GetpHybrid();
        auto* brisa = static_cast<PluginBrisa*>(gHybridManager.GetpPlugin(effect, PluginBrisa::kKind));
        if (brisa == nullptr) {
            continue;
        }
        // The move comes before TurnOn, so the effect starts at the entering entity's place and
        // not where it last played.
        effect->mPosition.wa.x = entity.mPosition.wa.x;
        effect->mPosition.wa.z = entity.mPosition.wa.z;
        brisa->TurnOn();
        // The sound is optional: an effect without an audio plugin still counts as a splash.
        if (auto* audio = static_cast<PluginAudio*>(gHybridManager.GetpPlugin(effect, PluginAudio::kKind))) {
            audio->Play();
        }
        ++mSplashes;
        return;
    }
}

// [SECTION] Self-switching object

void cHybridTrinityObject::Init(HybridSeed*) {
    m_TurnOff = true;
    mbDontSleep = 1;
}

void cHybridTrinityObject::SimUpdate(const cTime&) {
    // Init arms the flag and the first step clears it, so SetOff is requested once per Init and
    // later steps return here.
    if (!m_TurnOff) {
        return;
    }
    m_TurnOff = false;
    mAnimate.m_ResetGmRotScale = false;
    SetOff(1);
}

// [SECTION] Time-of-day sky

namespace {

cMatrix ScrollMatrix(float x) {
    cMatrix m;
    m.BuildIdentity();
    m.wa.x = x;
    return m;
}

// Returns a reference to the active timeline's clock, so a time that must outlast the step has to
// be copied, as m_LastUpdateTime does.
const cTime& GameClock() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline]; }

}  // namespace

void cHybridTimeOfDaySky::Init(HybridSeed*) {
    mp_TimeOfDay_UV = nullptr;
    m_LastNormalisedTimeOfDay = 0.0f;
    m_LastUpdateTime = GameClock();
}

void cHybridTimeOfDaySky::PreUpdate() {
    // Runs after Init has cleared the pointer; the writer starts at the current game time and
    // belongs to this entity until DeInit.
    mp_TimeOfDay_UV = VODEZ::WriterCreate(nullptr, m_SkyModel.GetNodeName_Static(), "UV_MATRIX", "cMatrix", GameClock(), 0, 1, 0);
}

void cHybridTimeOfDaySky::SimUpdate(const cTime&) {
    const float t = gTimeTableManager.GetCurrentNormalisedTime();
    const cTime& now = GameClock();
    if (mp_TimeOfDay_UV != nullptr) {
        // A smaller time than last step's is taken as a new day. Going from 0.98 to 0.02 first
        // writes -0.02 at the old time, then 0.02 now, a step of 0.04 forwards instead of 0.96
        // backwards.
        if (t < m_LastNormalisedTimeOfDay) {
            const cMatrix wrapped = ScrollMatrix(m_LastNormalisedTimeOfDay - 1.0f);
            VODEZ::WriterUpdate(mp_TimeOfDay_UV, &wrapped, m_LastUpdateTime);
        }
        const cMatrix current = ScrollMatrix(t);
        VODEZ::WriterUpdate(mp_TimeOfDay_UV, &current, now);
    }
    // Stored even when there is no writer, so the pair always describes the latest step.
    m_LastNormalisedTimeOfDay = t;
    m_LastUpdateTime = now;
}

void cHybridTimeOfDaySky::DeInit() {
    if (mp_TimeOfDay_UV != nullptr) {
        VODEZ::WriterDestroy(mp_TimeOfDay_UV, GameClock());
        // Clearing the pointer keeps a second DeInit from destroying the writer twice.
        mp_TimeOfDay_UV = nullptr;
    }
}

// [SECTION] Registration

namespace {

// Zero members still give an array of one element, the end row. Each of the three kinds without
// plugins has its own table.
constinit auto gNoPlugins = HybridPluginTable<0>({});
constinit auto gNoPluginsDeviation = HybridPluginTable<0>({});
constinit auto gNoPluginsSpeed = HybridPluginTable<0>({});
constinit auto gSplasherPlugins = HybridPluginTable<1>({{offsetof(cHybridSplasher, mTriggerBox), ePLUGIN_TRIGGER}});
// The 6 must equal the number of runs below, each holding one member; adding a plugin without
// raising it stops the build.
constinit auto gTrinityPlugins = HybridPluginTable<6>({
    {offsetof(cHybridTrinityObject, mRenderSkinned), ePLUGIN_RENDER_SKINNED},
    {offsetof(cHybridTrinityObject, mSubordinate), ePLUGIN_RENDER_SKINNED_SUBORDINATE},
    {offsetof(cHybridTrinityObject, mAnimate), ePLUGIN_ANIMATE},
    {offsetof(cHybridTrinityObject, mVerlet), ePLUGIN_VERLET},
    {offsetof(cHybridTrinityObject, mLipSync), ePLUGIN_LIP_SYNC},
    {offsetof(cHybridTrinityObject, mGroper), ePLUGIN_GROPER},
});
constinit auto gSkyPlugins = HybridPluginTable<1>({{offsetof(cHybridTimeOfDaySky, m_SkyModel), ePLUGIN_MODEL}});

// The 8 is the size of HybridCurveField: a four-byte count and a four-byte address.
constexpr HybridAttributeEntry kBezierMetaTags[] = {
    {8, 0, offsetof(HybridSeedBezier, m_Bezier), 0, "Bezier", eHYBRIDFIELD_VECTORS},
    {},
};
constexpr HybridAttributeTable kBezierAttributeTable(kBezierMetaTags);

// The rows follow the seed's field order, NPC value first, while the entity declares the two the
// other way round; Init copies them by name, so the orders may differ.
constexpr HybridAttributeEntry kDeviationMetaTags[] = {
    {4, 0, offsetof(HybridSeedBezierDeviation, mNpcDeviation), 0, "NPC Deviation"},
    {4, 0, offsetof(HybridSeedBezierDeviation, mDeviation), 1, "Deviation"},
    {},
};
constexpr HybridAttributeTable kDeviationAttributeTable(kDeviationMetaTags);

constexpr HybridAttributeEntry kNpcSpeedMetaTags[] = {
    {4, 0, offsetof(HybridSeedBezierNpcSpeed, mNpcSpeed), 0, "NpcSpeed"},
    {},
};
constexpr HybridAttributeTable kNpcSpeedAttributeTable(kNpcSpeedMetaTags);

constexpr HybridAttributeEntry kSplasherMetaTags[] = {
    {8, 0, offsetof(HybridSeedSplasher, mEffects), 0, "Effects"},
    {},
};
constexpr HybridAttributeTable kSplasherAttributeTable(kSplasherMetaTags);

constexpr HybridAttributeEntry kTrinityMetaTags[] = {
    {4, 0, offsetof(HybridSeedTrinityObject, mIdentifier), 0, "Identifier"},
    {},
};
constexpr HybridAttributeTable kTrinityAttributeTable(kTrinityMetaTags);

}  // namespace

// Takes the address of mBaseID and not its value, which is still kHybridNoTypeIndex at this point.
// The seed size must be that of the struct Init casts to.
constinit HybridInfo gHybridBezierInfo("HybridBezier", HybridConstruct<cHybridBezier>, gNoPlugins.data(), &cHybridBezier::mBaseID,
                                       sizeof(cHybridBezier), sizeof(HybridSeedBezier), &kBezierAttributeTable, nullptr);
constinit HybridInfo gHybridBezierDeviationInfo("HybridBezierDeviation", HybridConstruct<cHybridBezierDeviation>,
                                                gNoPluginsDeviation.data(), &cHybridBezierDeviation::mBaseID,
                                                sizeof(cHybridBezierDeviation), sizeof(HybridSeedBezierDeviation),
                                                &kDeviationAttributeTable, nullptr);
constinit HybridInfo gHybridBezierNpcSpeedInfo("HybridBezierNpcSpeed", HybridConstruct<cHybridBezierNpcSpeed>,
                                               gNoPluginsSpeed.data(), &cHybridBezierNpcSpeed::mBaseID,
                                               sizeof(cHybridBezierNpcSpeed), sizeof(HybridSeedBezierNpcSpeed),
                                               &kNpcSpeedAttributeTable, nullptr);
constinit HybridInfo gHybridSplasherInfo("HybridSplasher", HybridConstruct<cHybridSplasher>, gSplasherPlugins.data(),
                                         &cHybridSplasher::mBaseID, sizeof(cHybridSplasher), sizeof(HybridSeedSplasher),
                                         &kSplasherAttributeTable, nullptr);
constinit HybridInfo gHybridTrinityObjectInfo("HybridTrinityObject", HybridConstruct<cHybridTrinityObject>, gTrinityPlugins.data(),
                                              &cHybridTrinityObject::mBaseID, sizeof(cHybridTrinityObject),
                                              sizeof(HybridSeedTrinityObject), &kTrinityAttributeTable, nullptr);
// Init reads nothing from the seed, so the plain HybridSeed size and no attribute table are
// enough.
constinit HybridInfo gHybridTimeOfDaySkyInfo("HybridTimeOfDaySky", HybridConstruct<cHybridTimeOfDaySky>, gSkyPlugins.data(),
                                             &cHybridTimeOfDaySky::mBaseID, sizeof(cHybridTimeOfDaySky), sizeof(HybridSeed),
                                             nullptr, nullptr);
