#pragma once
// Scripted remote histories for the toy's gesture tests, read through the real motion module: remote 0
// is connected, its history is written oldest sample first, and the game clock is set by hand.
#include <gtest/gtest.h>

#include <vector>

#include "Games/Vimbo/VimboComponent.h"
#include "Maths/cTime.h"
#include "Revolution/PlatformPadManager.h"
#include "Wii/Motion.h"
#include "framework/toolkits/time/Clocks.h"

struct VimboSample {
    f32 x, y, z;
};

class VimboMotionTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformPadManager::ResetForTests();
        Wii::gMotion.Init();
        PlatformPadManager::cType[0] = 0;
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        SetClockMs(1000);
    }
    void TearDown() override {
        PlatformPadManager::ResetForTests();
        Wii::gMotion.Init();
    }
    static void SetClockMs(s32 ms) {
        mNowMs = ms;
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(ms);
    }
    static void AdvanceMs(s32 ms) { SetClockMs(mNowMs + ms); }
    // Remote 0's history, oldest first; older entries keep the first sample.
    static void History(const std::vector<VimboSample>& oldestFirst) {
        cVector* history = Wii::gMotion.mData[0].remoteHistory;
        const size_t n = oldestFirst.size();
        for (u32 i = 0; i < Wii::Motion::kHistory; ++i) {
            const VimboSample& s = i < n ? oldestFirst[n - 1 - i] : oldestFirst.front();
            history[i] = cVector(s.x, s.y, s.z, 0.0f);
        }
    }
    static void Hold(VimboSample s) { History({s}); }
    static void Disconnect() { PlatformPadManager::cType[0] = PlatformPadManager::kKindDisconnected; }

    static inline s32 mNowMs = 0;
};

// What components reported.
struct VimboReports {
    struct Report {
        VimboComponent::ComponentType type;
        VimboComponent::ResponseQuality quality;
        s32 numElements;
    };
    static void On(VimboReports* self, const VimboComponent::ActionResponse& r) {
        self->reports.push_back({r.comp.GetType(), r.quality, r.numElements});
    }
    VimboComponent::ActionCallback Callback() { return MakeCallback(&VimboReports::On, this); }

    std::vector<Report> reports;
};
