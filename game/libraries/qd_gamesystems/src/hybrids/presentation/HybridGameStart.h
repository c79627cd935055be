#pragma once
// "HybridGameStart": a start-of-level controller. While its waiting flag is raised it holds the screen
// black and the game's audio paused until the level has run a few steps and streaming has been idle for
// a while (or a time-out has passed on the wall clock), then fades up over half a second. The game
// start last initialised is gHybridGameStart for as long as it exists. Main thread only.
#include "Common/Endian.h"
#include "Maths/cTime.h"
#include "hybrid_system/Hybrid.h"

struct HybridSeedGameStart : HybridSeed {
    Zeph::Endian::BigF32 mFadeUpTime;       // "FadeUpTime": seconds; kept, the fade-up is always 0.5 s
    Zeph::Endian::BigU32 mStartUpFrameNum;  // "StartUpFrameNum": steps to wait at least
    Zeph::Endian::BigU32 mIdleFrameNum;     // "IdleFrameNum": streaming idle frames to wait for
    Zeph::Endian::BigF32 mTimeOut;          // "TimeOut": seconds; 0 waits without limit
};

class cHybridGameStart : public Hybrid {
public:
    static constexpr f32 kFadeUpSeconds = 0.5f;
    static constexpr s32 kPauseFadeMs = 30;
    static constexpr s32 kUnPauseFadeMs = 1000;

    ~cHybridGameStart() override { Forget(); }
    void Init(HybridSeed* seed) override;
    void DeInit() override { Forget(); }
    void SimUpdate(const cTime& time) override;

    f32 mFadeUpTime = 0.0f;
    s32 mStartUpFrameNum = 0;
    s32 mIdleFrameNum = 0;
    f32 mTimeOut = 0.0f;
    bool mWaitingToStart = false;
    bool mWaitingToStartTimeValid = false;
    cTime mWaitingToStartTime{0};
    s32 mWaitingToStartFrameNum = 0;
    bool mAudioPaused = false;

    static inline u32 mBaseID = 0;

private:
    // Readers of gHybridGameStart must never see an entity that has gone.
    void Forget();
};

inline constinit cHybridGameStart* gHybridGameStart = nullptr;

extern constinit HybridInfo gHybridGameStartInfo;
