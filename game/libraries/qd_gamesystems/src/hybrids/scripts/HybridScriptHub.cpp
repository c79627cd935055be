/*
 * Has one named character play one named motion after a wait, both taken from the entity's seed.
 * Init copies and bounds the seed values, and Update fixes the start time on its first useful
 * step, waits for it, then tries PlayMotion once a step until it succeeds. After that
 * m_MotionStarted keeps Update idle until Init runs again.
 */
#include "hybrids/scripts/HybridScriptHub.h"

#include <cmath>

#include "Common/PlatformTrace.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/HybridKind.h"
#include "plugins/agent_manager/PluginAgentAnimPlayer.h"

namespace {

using Seed = HybridSeedScriptHub;
using Script = cHybridScriptHub;

// A wait past an hour is taken as an hour, and one that is not a number as none.
constexpr f32 kLongestDelaySeconds = 3600.0f;

constinit auto gHybridScriptHubOffsetEntries = HybridPluginTable<0>({});

constexpr HybridAttributeEntry gHybridScriptHubMetaTags[] = {
    {16, 0, offsetof(Seed, m_Actor), 0, "Actor"},
    {4, 1, offsetof(Seed, m_Motion), 1, "Motion"},
    {4, 0, offsetof(Seed, m_Delay), 2, "Delay"},
    {4, 0, offsetof(Seed, m_Loop), 3, "Loop"},
    {},
};
constexpr HybridAttributeTable gHybridScriptHubAttributeTable(gHybridScriptHubMetaTags);

}  // namespace

constinit HybridInfo gHybridScriptHubInfo("HybridScriptHub", HybridConstruct<Script>, gHybridScriptHubOffsetEntries.data(),
                                          &Script::mBaseID, sizeof(Script), sizeof(Seed), &gHybridScriptHubAttributeTable,
                                          nullptr);

void cHybridScriptHub::Init(HybridSeed* seed) {
    cHybridScriptBase::Init(seed);
    // The step flags are cleared so that an entity initialised again waits and plays afresh. With
    // a null seed m_Motion stays null, and Update then returns at once.
    m_Stepping = false;
    m_MotionStarted = false;
    m_Motion = nullptr;
    m_DelaySeconds = 0.0f;
    m_Loop = false;
    const auto* own = static_cast<const Seed*>(seed);
    if (own == nullptr) {
        return;
    }
    if (const u32 actor = own->m_Actor.m_Data[0]; actor != 0) {
        m_Actor.Register(actor);
    }
    m_Motion = own->m_Motion.Get();
    const f32 delay = own->m_Delay;
    // The NaN test is needed because fmin returns its other operand for a NaN, which would turn a
    // bad delay into a full hour. A delay of -2 gives 0, and 5000 gives 3600.
    m_DelaySeconds = std::isnan(delay) || delay < 0.0f ? 0.0f : std::fmin(delay, kLongestDelaySeconds);
    m_Loop = static_cast<u32>(own->m_Loop) != 0u;
}

void cHybridScriptHub::Update(const cTime& now) {
    if (m_MotionStarted || m_Motion == nullptr || m_Actor.GetHash() == 0) {
        return;
    }
    if (!m_Stepping) {
        m_Stepping = true;
        // The cap on the delay keeps this product at 3,600,000 or less, well inside an s32. A
        // delay of 1.5 seconds becomes 1500.
        m_StartAt = now + cTime::FromMilliseconds(static_cast<s32>(m_DelaySeconds * 1000.0f));
    }
    // The difference is tested by sign, so a zero delay goes on to ask for the motion in this same
    // step.
    if ((now - m_StartAt).mTicks < 0) {
        return;
    }
    m_MotionStarted = PlayMotion();
    if (m_MotionStarted) {
        PlatformTrace("Hub script %s: %s plays %s\n", mpEntityName != nullptr ? mpEntityName : "?",
                      m_Actor.GetpHybrid()->mpEntityName != nullptr ? m_Actor.GetpHybrid()->mpEntityName : "?", m_Motion);
    }
}

bool cHybridScriptHub::PlayMotion() {
    auto* player = static_cast<PluginAgentAnimPlayer*>(
        gHybridManager.GetpPlugin(m_Actor.GetpHybrid(), PluginAgentAnimPlayer::kKind));
    // The player takes a name its character does not know as a cancel: ask only once it is known.
    if (player == nullptr || player->GetAnimID(m_Motion) < 0) {
        return false;
    }
    return player->PlayAnimByName(m_Motion, m_Loop, false, false, nullptr);
}
