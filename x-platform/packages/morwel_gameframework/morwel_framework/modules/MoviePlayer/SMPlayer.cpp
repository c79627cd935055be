/*
 * Plays one movie at a time through a global wrapper that owns the player, the current frame and
 * the shared video driver. Play creates the player, fetches a first picture and only then changes
 * the clocks, display rate, module flags and anti-aliasing. Process then draws the current
 * picture, fetches the next one and waits until it is due, while RenderUpdate places the driver's
 * quad on the active region. When the pictures run out, the following Process call runs Stop,
 * which waits for rendering, frees the objects and restores the render state if mStarted says it
 * was taken.
 */
#include "modules/MoviePlayer/SMPlayer.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "Brisa/cBrisaModule.h"
#include "Models/cModelInstanceManager.h"
#include "Models/cModelSkinManager.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Screen.h"
#include "av/VidraSystem.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "framework/toolkits/time/Clocks.h"
#include "platform/fast_forward.h"
#include "platform/os.h"
#include "thread/thread.h"

bool g_ifPassFirstTwoMovie = false;

namespace Vidra {

SMPlayer gSMPlayer;
VIDEO_DRIVER* SMPlayer::mVD = nullptr;
AV_SUBTITLE* SMPlayer::mLastSubtitle = nullptr;
SMPlayer::PlayerFactory SMPlayer::s_pPlayerFactory = nullptr;

namespace {

// A render step of `refreshes` television refresh periods, in the clocks' fixed-point milliseconds.
Morwel::Clocks::TimeStamp RefreshPeriods(f32 refreshes) {
    // At 60 Hz one period is 16.667 ms: whole is 16, fraction is 0.6667 * 65536 = 43690, and the
    // result is (16 << 16) | 43690. The fraction stays below 65536, so the OR cannot disturb the
    // whole milliseconds.
    const f32 ms = refreshes * 1000.0f / Screen::m_TVSystemRefreshRate;
    const s64 whole = static_cast<s64>(ms);
    const s64 fraction = static_cast<s64>((ms - static_cast<f32>(whole)) * 65536.0f);
    return Morwel::Clocks::TimeStamp::FromTicks((whole << 16) | fraction);
}

void RecordName(SMPlayerRecord& record, const char* file) {
    if (file == nullptr) {
        std::snprintf(record.name, sizeof record.name, "memory");
        return;
    }
    const char* base = file;
    for (const char* at = file; *at != '\0'; ++at) {
        if (*at == '/' || *at == '\\') base = at + 1;
    }
    // The dot is searched from the base name, so dots in folder names do not count.
    // "a.b/clip.one.vid" gives "clip.one", and a name without a dot is kept whole. Names over 31
    // characters are cut by snprintf.
    const char* dot = std::strrchr(base, '.');
    const int length = static_cast<int>(dot != nullptr ? dot - base : static_cast<std::ptrdiff_t>(std::strlen(base)));
    std::snprintf(record.name, sizeof record.name, "%.*s", length, base);
}

}  // namespace

// [SECTION] Timers

void CPUTimer::Start() {
    // The processor's clock rate leads the platform's processor record (which reads as zero here).
    m_ClockRate = 0;
    if (const CPUINFO* info = CPU_getinfo()) {
        std::memcpy(&m_ClockRate, info->bytes, sizeof m_ClockRate);
    }
    // A clock rate of zero gives a factor of zero instead of a division by zero; Start and Stop
    // then compute zero cycles as well.
    m_CyclesToMs = m_ClockRate != 0 ? 1000.0f / static_cast<f32>(m_ClockRate) : 0.0f;
    const u64 timeBase = static_cast<u64>(OSGetTime());
    m_StartCycle = static_cast<s32>(static_cast<u32>(timeBase * m_ClockRate / OS_TIMER_CLOCK));
}

// Needs an earlier Start, whose clock rate, start cycle and conversion factor it reuses.
void CPUTimer::Stop() {
    const u64 timeBase = static_cast<u64>(OSGetTime());
    const s32 now = static_cast<s32>(static_cast<u32>(timeBase * m_ClockRate / OS_TIMER_CLOCK));
    m_ElapsedCycles = now - m_StartCycle;
    m_ElapsedMs = static_cast<f32>(m_ElapsedCycles) * m_CyclesToMs;
}

// [SECTION] Playback

AV_PLAYER* SMPlayer::CreatePlayer(const SPlayBackConfig& config) {
    // An installed factory replaces every load mode below, including those that would give null.
    if (s_pPlayerFactory != nullptr) {
        return s_pPlayerFactory(config);
    }
    switch (config.loadMode) {
        case AV_PLAYER::FROM_MEM:
            // A movie in memory plays without sound.
            return new ("Vidra::SMPlayer") AV_PLAYER(config.Memory.data, config.Memory.size, kVideoBufferBytes, nullptr,
                                                     0, 0, AV_PLAYER::FROM_MEM, AV_PLAYER::SOUND_OFF);
        case AV_PLAYER::STREAM:
            // Without a separate audio file the player opens the video file alone with sound on.
            // Only this branch passes on the external audio sync.
            if (config.audioFile == nullptr || config.audioFile[0] == '\0') {
                return new ("Vidra::Dynamic::AV_PLAYER") AV_PLAYER(config.videoFile, kVideoBufferBytes, AV_PLAYER::STREAM,
                                                                   AV_PLAYER::SOUND_ON, config.pExternalAudioSync);
            }
            return new ("Vidra::Dynamic::AV_PLAYER") AV_PLAYER(config.videoFile, kVideoBufferBytes, config.audioFile,
                                                               kAudioBufferBytes, AV_PLAYER::STREAM, AV_PLAYER::SOUND_ON);
        default:
            return nullptr;
    }
}

void SMPlayer::Play(const SPlayBackConfig& config) {
    longestFrameTime = avgFrameRate = frameTime = totalTime = playbackTime = 0.0f;
    longestFrame = frames = playbackStartTick = playbackEndTick = 0;

    // A player left from an earlier request is never reused.
    delete mAVPlayer;
    mAVPlayer = CreatePlayer(config);
    if (mAVPlayer == nullptr) {
        return;
    }
    mCurFrame = mAVPlayer->GetFirstFrame(1, kLatencyMs);
    // For a fresh playback nothing global has changed yet and mStarted is still false. The player
    // stays allocated until the next Process call finds no movie playing and runs Stop.
    if (mCurFrame == nullptr) {
        return;
    }
    mAVPlayer->Pause();
    // Stop nulls mVD, so a driver is still present only when Play follows another Play without a
    // Stop between them. It is then given the new decoder instead of a second driver being made.
    if (mVD == nullptr) {
        mVD = SHADERCORE_VD_create(mAVPlayer->m_pdecoder, mCurFrame, config.pRenderGroup, config.iRenderLayerIndex,
                                   config.texformat);
    } else {
        mVD->ConstructInplace(mAVPlayer->m_pdecoder);
    }
    // A frame at every television refresh while the movie plays.
    Morwel::Clocks::Dispatcher::mSteps[1] = RefreshPeriods(1.0f);
    // The old limit must be saved before SetMaxDisplayRate changes it, because Stop hands these
    // two values back.
    mOldMaxDisplayRateEnable = Scene::MaxDisplayRate_Enable;
    mOldMaxDisplayRate = static_cast<s32>(Scene::MaxDisplayRate);
    Scene::SetMaxDisplayRate(false, 1);

    cModelInstanceManager::mSingleton.mIsModuleDisabled = true;
    // The match is case-sensitive and looks at the whole path, so a folder name containing the tag
    // counts too.
    const bool overlay = config.loadMode == AV_PLAYER::STREAM && config.videoFile != nullptr &&
                         std::strstr(config.videoFile, "OCC_") != nullptr;
    if (!overlay) {
        cModelSkinManager::mSingleton.mIsModuleDisabled = true;
        cBrisaModule::mSingleton.mIsModuleDisabled = true;
    }
    mAVPlayer->UnPause();
    if (mRecordCount < kMaxRecords) {
        SMPlayerRecord& record = mRecords[mRecordCount++];
        record = SMPlayerRecord{};
        RecordName(record, config.loadMode == AV_PLAYER::FROM_MEM ? nullptr : config.videoFile);
    }
    ++mPlaybacks;
    savedAntiAliasMode = Scene::s_AntiAlias;
    Scene::s_AntiAlias = ANTIALIAS_NONE;
    mStarted = true;
    mIsMoviePlaying = true;
}

bool SMPlayer::Process() {
    frameTimer.Start();
    // This is also how a movie ends: the pass that gets no further frame clears mIsMoviePlaying
    // but still returns true, and the next pass releases everything here and returns false.
    if (!mIsMoviePlaying || mAVPlayer == nullptr) {
        Stop();
        return false;
    }
    // In fast-forward each pass moves the virtual clock one retrace, and holding the main thread would move
    // it further and shift every later pass (and the times the game reads, which seed its random numbers):
    // the hold spans passes instead, each running the due sync tasks as the hold does and showing the last
    // picture again until the next is due.
    if (mHeldAcrossPasses) {
        SYNCTASK_run();
        if (!mAVPlayer->IsTimeForDecode() && !mAVPlayer->IsPaused() && mAVPlayer->IsAudioStarted()) {
            if (mVD != nullptr) {
                mVD->ReDraw();
            }
            return true;
        }
        mHeldAcrossPasses = false;
    }
    // reDraw means mCurFrame was already drawn and has not been replaced, as during a pause or
    // while waiting for sound, so the driver repeats its picture and the subtitle is left alone.
    if (reDraw) {
        if (mVD != nullptr) {
            mVD->ReDraw();
        }
    } else if (mCurFrame != nullptr) {
        AV_SUBTITLE* subtitle = mAVPlayer->GetSubtitle();
        if (subtitle != mLastSubtitle) {
            mVDs.SetCurrentSubtitle(subtitle);
            mLastSubtitle = subtitle;
        }
        if (mVD != nullptr) {
            mVD->Draw(mCurFrame);
        }
    }
    // Returning before GetFrame keeps mCurFrame, so playback resumes from the same picture.
    if (mAVPlayer->IsPaused()) {
        reDraw = true;
        return true;
    }
    if (!mAVPlayer->IsAudioStarted() && !mAVPlayer->IsAudioFinished()) {
        reDraw = true;  // the first picture waits for the sound
        return true;
    }
    if (mCurFrame == nullptr) {
        reDraw = true;
        mIsMoviePlaying = false;
        return true;
    }
    // The driver completes the current picture before GetFrame replaces mCurFrame.
    if (mVD != nullptr) {
        mVD->CompleteDraw();
    }
    decodeTimer.Start();
    mCurFrame = mAVPlayer->GetFrame(mAVPlayer->m_GoalFrame);
    if (mCurFrame == nullptr) {
        mIsMoviePlaying = false;
    }
    decodeTimer.Stop();
    // The main thread is held here, running the due sync tasks, until the next picture is due.
    mHeldAcrossPasses = Platform::FastForwardRunning();
    // A pause, or sound that is no longer started, also ends the wait, so a sync task that pauses
    // the movie does not leave the main thread stuck here. In fast-forward the loop is skipped and
    // the check at the top of Process takes its place.
    while (!mHeldAcrossPasses && !mAVPlayer->IsTimeForDecode() && !mAVPlayer->IsPaused() && mAVPlayer->IsAudioStarted()) {
        SYNCTASK_run();
        THREAD_yield(1);
    }
    reDraw = false;
    return true;
}

void SMPlayer::RenderUpdate() {
    const s32 region = RenderRegionManager::active_RenderRegion;
    if (mVD == nullptr || region < 0 || region >= static_cast<s32>(RenderRegionManager::kMaxRegions)) {
        return;
    }
    // The quad is a 2-D primitive, in the region's virtual units: its pixel size would cover only part of a
    // widescreen region's 2-D space.
    const f32 width = static_cast<f32>(RenderRegionManager::RenderRegionList[region].VirtualWidth);
    const f32 height = static_cast<f32>(RenderRegionManager::RenderRegionList[region].VirtualHeight);
    f32 top = 0.0f;
    f32 bottom = height;
    // Keeping the middle three quarters of the height turns 4:3 into 16:9. With a virtual height
    // of 480 the picture runs from 60 to 420.
    if (Screen::m_TVAspectType == eTVASPECT_4_3 && !g_ifPassFirstTwoMovie) {
        top = 0.125f * height;
        bottom = 0.875f * height;
    }
    // The corners go bottom left, top left, top right, bottom right.
    mVD->Render(cVector(0.0f, bottom, 0.0f, 0.0f), cVector(0.0f, top, 0.0f, 0.0f), cVector(width, top, 0.0f, 0.0f),
                cVector(width, bottom, 0.0f, 0.0f));
}

void SMPlayer::Stop() {
    // Rendering must finish before the driver and player it may be using are deleted.
    Scene::WaitRender(true);
    // The statistics have to be read before the player is deleted. From the 17th playback on no
    // record was added, and the mPlaybacks test keeps the 16th record from being overwritten.
    if (mStarted && mAVPlayer != nullptr && mPlaybacks <= kMaxRecords && mRecordCount > 0) {
        mRecords[mRecordCount - 1].stats = mAVPlayer->Stats();
    }
    if (!vidra_sys.m_VideoMemoryLock) {
        delete mVD;
    }
    mVD = nullptr;
    delete mAVPlayer;
    mAVPlayer = nullptr;
    mCurFrame = nullptr;
    mIsMoviePlaying = false;
    reDraw = false;
    mHeldAcrossPasses = false;
    // A playback that never showed a picture, or a repeated Stop, ends here, so stale saved values
    // are not written to the scene.
    if (!mStarted) {
        return;
    }
    mStarted = false;
    Scene::SetMaxDisplayRate(mOldMaxDisplayRateEnable, mOldMaxDisplayRate);
    // Uses the display rate as it stands after the restore above: a rate of 2 at 60 Hz gives steps
    // of about 33.3 ms.
    Morwel::Clocks::Dispatcher::mSteps[1] = RefreshPeriods(static_cast<f32>(Scene::MaxDisplayRate));
    // These flags are simply cleared, not restored from saved values as the display rate and
    // anti-aliasing are.
    cBrisaModule::mSingleton.mIsModuleDisabled = false;
    cModelSkinManager::mSingleton.mIsModuleDisabled = false;
    cModelInstanceManager::mSingleton.mIsModuleDisabled = false;
    Scene::s_AntiAlias = static_cast<eAntiAlias>(savedAntiAliasMode);
}

}  // namespace Vidra
