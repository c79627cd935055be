#pragma once
// The playback wrapper between the movie controller and the movie player: one global instance makes
// the player for a request, takes the render state over while the movie plays (a frame every
// television refresh, no display-rate limit, no anti-aliasing, model-instance module disabled, and
// unless the movie overlays live play ("OCC_" in its streamed name) the skin and effects modules too),
// draws one picture per rendered frame and gives everything back when stopped.
// Main thread only.
#include "Maths/cVector.h"
#include "platform/types.h"
#include "av/AVPlayer.h"
#include "vd/VideoDriver.h"

namespace Vidra {

// What the wrapper is asked to play.
struct SPlayBackConfig {
    AV_PLAYER::LOAD_ENUM loadMode = AV_PLAYER::STREAM;
    const char* videoFile = nullptr;  // STREAM
    struct {
        const void* data = nullptr;  // FROM_MEM
        u32 size = 0;
    } Memory;
    const char* audioFile = nullptr;
    VD_TEXTURE_FORMAT texformat = VD_TEX_DEFAULT;
    const char* subtitleFile = nullptr;
    bool subtitlestatus = false;
    const char* pRenderGroup = nullptr;
    s32 iRenderLayerIndex = 0;
    iAV_PLAYER_ExternalAudioSync* pExternalAudioSync = nullptr;
};

// Processor-time measurement of one step; nothing reads the results.
class CPUTimer {
public:
    void Start();
    void Stop();

    s32 m_StartCycle = 0;
    s32 m_ElapsedCycles = 0;
    f32 m_ElapsedMs = 0.0f;
    u64 m_ClockRate = 0;
    f32 m_CyclesToMs = 0.0f;
};

// One playback that showed its first picture, for the run report: the movie's name (its file name
// without folder and extension; "memory" for a movie block) and what the player did.
struct SMPlayerRecord {
    char name[32] = {};
    AV_PLAYER_STATS stats;
};

class SMPlayer {
public:
    static constexpr u32 kMaxRecords = 16;
    static constexpr u32 kVideoBufferBytes = 0x140000;
    static constexpr u32 kAudioBufferBytes = 0x32000;
    static constexpr s32 kLatencyMs = 33;

    // Makes the player and, when its first picture comes, takes the render state over.
    void Play(const SPlayBackConfig& config);
    // One movie step; false once no movie plays (the playback is then released as by Stop).
    bool Process();
    // Draws the current picture over the active render region (letterboxed on a 4:3 television until
    // the boot-up flow's legal movie has passed).
    void RenderUpdate();
    // Waits for the graphics processor, releases the driver and the player, and gives the render state
    // back when this playback had started.
    void Stop();
    bool IsMoviePlaying() const { return mIsMoviePlaying; }

    AV_PLAYER* mAVPlayer = nullptr;
    FRAME* mCurFrame = nullptr;
    SHADERCORESUBTITLE mVDs;
    bool reDraw = false;
    bool mHeldAcrossPasses = false;  // fast-forward: the next picture is not yet due
    bool mIsMoviePlaying = false;
    bool mOldMaxDisplayRateEnable = false;
    s32 mOldMaxDisplayRate = 0;
    f32 longestFrameTime = 0.0f, avgFrameRate = 0.0f, frameTime = 0.0f, totalTime = 0.0f, playbackTime = 0.0f;
    s32 longestFrame = 0, frames = 0, playbackStartTick = 0, playbackEndTick = 0;
    CPUTimer frameTimer;
    CPUTimer decodeTimer;
    s32 savedAntiAliasMode = 0;
    bool mStarted = false;  // the first picture came: the render state was taken over
    // The playbacks of the run, oldest first; those past kMaxRecords are only counted.
    SMPlayerRecord mRecords[kMaxRecords];
    u32 mRecordCount = 0;
    u32 mPlaybacks = 0;

    // Shared by successive playbacks.
    static VIDEO_DRIVER* mVD;
    static AV_SUBTITLE* mLastSubtitle;

    // Tests: makes the players in place of the movie library (null: the library's own).
    using PlayerFactory = AV_PLAYER* (*)(const SPlayBackConfig& config);
    static PlayerFactory s_pPlayerFactory;

private:
    AV_PLAYER* CreatePlayer(const SPlayBackConfig& config);
};

extern SMPlayer gSMPlayer;

}  // namespace Vidra

// The legal movie has finished: until then movies are letterboxed on a 4:3 television. Set by the
// game's boot-up flow; false at program start.
extern bool g_ifPassFirstTwoMovie;
