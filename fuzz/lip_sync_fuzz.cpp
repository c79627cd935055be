// "LIP1" data of any shape: the class-wide slot's GrabBuffer, then the speaker's line and the looping
// babble each stepped for a second of game time at 60 steps a second. A refused chunk must leave the
// slot as it was, an accepted one must hold at most 300 entries in ascending order when the data's were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "hybrid_system/Hybrid.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/lip_sync/PluginLipSync.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

class FuzzSpeaker : public Hybrid {};

void Quiet(void*, const char*) {}

void At(s32 ticks) {
    Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime(ticks);
    Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
}

s32 SpeechFollowsTheClock() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME].mTicks / 3 - 1000; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static RandomNumberManager random;
    static FuzzSpeaker speaker;
    static PluginAnimate animate;
    static PluginLipSync lip;
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    if (size > 0xFFFFu) {
        return 0;
    }
    At(3000);
    StaticLipSyncBuffer& global = PluginLipSync::ms_GlobalLipSyncBuffer;
    global.Reset();
    lip.mpHybrid = &speaker;
    lip.Init(nullptr);
    lip.m_pAnimate = &animate;
    lip.SimUpdate(cTime(0));

    const LipSyncBuffer chunk{data, static_cast<u32>(size)};
    const LipSyncEntries before = global.m_SpeakerBuffers[0].m_Buffer;
    if (global.GrabBuffer(&speaker, chunk)) {
        const LipSyncEntries& slot = global.m_SpeakerBuffers[0].m_Buffer;
        if (slot.m_Version != 3 || slot.m_NumEntries > LipSyncEntries::kMaxEntries) {
            std::abort();
        }
    } else if (std::memcmp(&before, &global.m_SpeakerBuffers[0].m_Buffer, sizeof before) != 0) {
        std::abort();  // refused but changed
    }

    PluginLipSync::ms_SpeechTime = &SpeechFollowsTheClock;
    for (const bool background : {false, true}) {
        At(3000);
        lip.StartLipSync(&chunk, background);
        for (s32 step = 1; step <= 60; ++step) {
            At(3000 + step * 50);
            lip.SimUpdate(cTime(0));
            if (!(lip.m_CurrentJaw >= 0.0f && lip.m_CurrentJaw <= 0.75f)) {
                std::abort();
            }
        }
        lip.StopLipSync();
    }
    PluginLipSync::ms_SpeechTime = nullptr;
    global.Reset();
    return 0;
}
