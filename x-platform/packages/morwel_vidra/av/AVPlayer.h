#pragma once
// The movie player as its host, the movie controller, drives it: create, ask for the first frame,
// fetch pictures as they fall due, pause, set the volume, destroy.
//  - One runtime stream (or two, with a separate sound source) reads the movie into a ring buffer and
//    sorts its chunks: "M..." picture chunks to the picture tap, "SC.." sound chunks to the sound tap
//    (discarded with sound off). Pictures go to the decoder; sound plays as a streamed channel held
//    silent until the first picture is up.
//  - The movie clock is milliseconds since the first picture, pulled toward the sound's own clock (or
//    the host's, through iAV_PLAYER_ExternalAudioSync) by a filtered error: a correction of an eighth
//    of the error whenever it passes 264.
//  - Fetching a chunk polls the stream, running the synchronous tasks so that reads progress.
// Main thread only; calls into the sound library take its critical section.
// The functions are virtual so that a controller can be exercised with a player of its own.
#include "av/Subtitle.h"
#include "decoder/Decoder.h"
#include "platform/types.h"

namespace Vidra {

// The host's own sound clock (a cutscene's sound). The player calls only the first two.
class iAV_PLAYER_ExternalAudioSync {
public:
    virtual ~iAV_PLAYER_ExternalAudioSync() = default;
    // Milliseconds the host's sound has played; 0 while it has not started.
    virtual u32 GetStreamCurrentTime() = 0;
    virtual bool IsAudioFinished() = 0;
    virtual void Pause() = 0;
    virtual void UnPause() = 0;
};

class AV_PLAYER;

struct STREAMER {
    AV_PLAYER* m_Streamer = nullptr;
};

// The movie's sound: a streamed channel reading the sound tap.
class AUDIO_PLAYER {
public:
    AUDIO_PLAYER(s32 tap, s32 streamRequest);
    ~AUDIO_PLAYER();
    AUDIO_PLAYER(const AUDIO_PLAYER&) = delete;
    AUDIO_PLAYER& operator=(const AUDIO_PLAYER&) = delete;

    void StartSound();
    void SetSpeed(u16 multiplier);
    void SetVol(u32 volume);
    bool IsAudioFinished();
    // Milliseconds played of the first active request; false when there is none to ask.
    bool PlayedMs(s32* ms);

    f32 m_speed = 1.0f;
    void* m_audiobuff = nullptr;
    s32 m_audiotap = 0;
    s32 m_sndstreamhandle = -1;
    s32 m_sndrequesthandle = -1;
};

// What a playback did, for the run report.
struct AV_PLAYER_STATS {
    u32 pictures = 0;      // pictures returned to the host
    u32 skipped = 0;       // picture chunks dropped to catch up (the decoder's count)
    u32 extraDecodes = 0;  // extra decodes to catch up (the decoder's count)
    s32 soundMs = 0;       // the most of the movie's own sound heard played, in ms
    u32 corrections = 0;   // times the clock was pulled toward the sound
};

class AV_PLAYER {
public:
    enum LOAD_ENUM : s32 { STREAM = 0, PRELOAD = 1, FROM_MEM = 2 };
    enum SOUND_ENUM : s32 { SOUND_ON = 0, SOUND_OFF = 1 };

    // The program's ring sizes.
    static constexpr u32 kDefaultVideoBuffer = 1310720;
    static constexpr u32 kDefaultAudioBuffer = 204800;

    // One file holding pictures and sound.
    AV_PLAYER(const char* file, u32 bufferSize, LOAD_ENUM load, SOUND_ENUM sound, iAV_PLAYER_ExternalAudioSync* sync);
    // A picture file and a separate sound file.
    AV_PLAYER(const char* videoFile, u32 videoBufferSize, const char* audioFile, u32 audioBufferSize, LOAD_ENUM load,
              SOUND_ENUM sound);
    // Data in memory (null sound data: one source).
    AV_PLAYER(const void* videoData, u32 videoDataSize, u32 videoBufferSize, const void* audioData, u32 audioDataSize,
              u32 audioBufferSize, LOAD_ENUM load, SOUND_ENUM sound);
    virtual ~AV_PLAYER();
    AV_PLAYER(const AV_PLAYER&) = delete;
    AV_PLAYER& operator=(const AV_PLAYER&) = delete;

    // Starts decoding and sound; the first picture, or null when the movie yields none.
    virtual FRAME* GetFirstFrame(u32 maxFramesOutstanding, s32 latencyMs);
    // The picture for `goalFrame`; null at the end of the movie.
    virtual FRAME* GetFrame(f32 goalFrame);
    // True when a newer picture is due (sets m_GoalFrame); true as well when there is nothing to pace.
    virtual bool IsTimeForDecode();
    virtual bool IsAudioStarted();
    virtual bool IsAudioFinished();
    virtual AV_SUBTITLE* GetSubtitle();
    virtual void Pause();
    virtual void UnPause();
    virtual bool IsPaused() const { return m_IsPaused; }
    // 4.12 multiplier of the sound's pitch, capped at 4.0.
    virtual void SetSpeed(u32 multiplier);
    // 0 to 127; answers the volume.
    virtual s32 SetVol(u32 volume);

    // What this playback has done so far.
    AV_PLAYER_STATS Stats() const;
    // Milliseconds of movie time, pulled toward the sound clock.
    s32 SyncedAudioTime();
    // The decoder's data source.
    static void StaticGetVidraChunk(DECODER* decoder, STREAMER* streamer, CHUNK** out);
    static void StaticReleaseVidraChunk(DECODER* decoder, STREAMER* streamer, CHUNK* chunk);
    bool GetVidraChunk(DECODER* decoder, CHUNK** out);

    AUDIO_PLAYER* m_ap = nullptr;
    u8* m_VideoStreamBuff = nullptr;
    u8* m_AudioStreambuff = nullptr;
    u8* m_VideoStreamBuff_ua = nullptr;
    u8* m_AudioStreambuff_ua = nullptr;
    const char* m_VideoFileName = nullptr;
    const char* m_AudioFileName = nullptr;
    bool m_SndFromDifferentFile = false;
    LOAD_ENUM m_LoadMode = STREAM;
    SOUND_ENUM m_SndMode = SOUND_ON;
    u8* m_VideoData = nullptr;
    u8* m_AudioData = nullptr;
    s32 m_AyncVideoFileHandle = 0;
    s32 m_AyncAudioFileHandle = 0;
    s32 m_VideoStream = 0;
    s32 m_AudioStream = 0;
    s32 m_VideoStreamRequestID = 0;
    s32 m_AudioStreamRequestID = 0;
    iAV_PLAYER_ExternalAudioSync* m_ExternalAudioSync = nullptr;
    s32 m_VideoLatencyInMs = 0;
    u32 m_CurFrame = 0;
    f32 m_GoalFrame = 0.0f;
    u32 m_pausems = 0;
    u32 m_refms = 0;
    s32 m_oldaudiotime = 0;
    s32 m_trackingaudio = 0;
    s32 m_filterederror = 0;
    STREAMER m_data_streamer;
    DECODER* m_pdecoder = nullptr;
    AV_SUBTITLE_ARRAY* m_SubtitleArray = nullptr;
    FRAME* m_CurVidraFrame = nullptr;
    CHUNK m_ChunkPool[2];
    s32 m_CurChunk = 0;
    bool m_IsPaused = false;
    AV_PLAYER_STATS m_Stats;

protected:
    // For players made by tests: nothing is opened.
    AV_PLAYER(LOAD_ENUM load, SOUND_ENUM sound) : m_LoadMode(load), m_SndMode(sound) {}

private:
    void Init(const void* video, u32 videoDataSize, u32 videoBufferSize, s32 videoOffset, const void* audio,
              u32 audioDataSize, u32 audioBufferSize, s32 audioOffset, LOAD_ENUM load, SOUND_ENUM sound,
              iAV_PLAYER_ExternalAudioSync* sync);
    s32 OpenStream(const char* tag, u32 bufferSize, s32 filters, s32 taps, u8** aligned, u8** unaligned);
    s32 Queue(s32 stream, const void* source, u32 dataSize, s32 offset);
};

}  // namespace Vidra
