#pragma once
// The movie player as its host, the movie controller, drives it: create, ask for the first picture,
// fetch pictures as they fall due, pause, set the volume, destroy.
// No picture decoder is built yet: a player opens its sources but yields no picture, so every movie
// ends before its first frame (GetFirstFrame answers null). The functions are virtual so that a
// controller can be exercised with a player of its own.
#include "decoder/Decoder.h"
#include "platform/types.h"

namespace Vidra {

struct AV_SUBTITLE;

// An optional sound clock supplied by the caller (a cutscene's own sound).
class iAV_PLAYER_ExternalAudioSync {
public:
    virtual ~iAV_PLAYER_ExternalAudioSync() = default;
    virtual bool IsAudioStarted() = 0;
    virtual bool IsAudioFinished() = 0;
};

class AV_PLAYER {
public:
    enum LOAD_ENUM : s32 { STREAM = 0, PRELOAD = 1, FROM_MEM = 2 };
    enum SOUND_ENUM : s32 { SOUND_ON = 0, SOUND_OFF = 1 };

    // One file holding pictures and sound.
    AV_PLAYER(const char* file, u32 bufferSize, LOAD_ENUM load, SOUND_ENUM sound, iAV_PLAYER_ExternalAudioSync* sync);
    // A picture file and a separate sound file.
    AV_PLAYER(const char* videoFile, u32 videoBufferSize, const char* audioFile, u32 audioBufferSize, LOAD_ENUM load,
              SOUND_ENUM sound);
    // Data in memory (null sound data: one source).
    AV_PLAYER(const void* videoData, u32 videoDataSize, u32 videoBufferSize, const void* audioData, u32 audioDataSize,
              u32 audioBufferSize, LOAD_ENUM load, SOUND_ENUM sound);
    virtual ~AV_PLAYER() = default;
    AV_PLAYER(const AV_PLAYER&) = delete;
    AV_PLAYER& operator=(const AV_PLAYER&) = delete;

    // Starts the streams, decoder and sound; the first picture, or null when the movie cannot start.
    virtual FRAME* GetFirstFrame(u32 maxFramesOutstanding, s32 latencyMs);
    // The next picture to show; null at the end of the movie.
    virtual FRAME* GetFrame(f32 goalFrame);
    // True when a newer picture is due (sets m_GoalFrame).
    virtual bool IsTimeForDecode();
    // True without an external sound clock, or when it reports started.
    virtual bool IsAudioStarted();
    // True without sound.
    virtual bool IsAudioFinished();
    virtual AV_SUBTITLE* GetSubtitle() { return nullptr; }
    virtual void Pause() { m_bPaused = true; }
    virtual void UnPause() { m_bPaused = false; }
    virtual bool IsPaused() const { return m_bPaused; }
    // 0 to 127; the volume itself without a sound player.
    virtual s32 SetVol(u32 volume);

    LOAD_ENUM m_LoadMode;
    SOUND_ENUM m_SndMode;
    iAV_PLAYER_ExternalAudioSync* m_pExternalAudioSync = nullptr;
    DECODER* m_pdecoder = nullptr;
    f32 m_GoalFrame = 0.0f;
    bool m_bPaused = false;
    u32 m_Volume = 127;

protected:
    // For players made by tests.
    AV_PLAYER(LOAD_ENUM load, SOUND_ENUM sound) : m_LoadMode(load), m_SndMode(sound) {}
};

}  // namespace Vidra
