/*
 * Plays a movie by splitting its stream into picture and sound chunks, decoding the pictures and
 * pacing them against a clock corrected by the sound. Init opens the ring buffers and sets the
 * filters. GetFirstFrame then queues preloaded data, builds the sound channel and the decoder, and
 * starts the clock, so it has to come before the pacing calls mean anything. From there
 * IsTimeForDecode turns the clock into a goal frame and GetFrame has the decoder pull chunks
 * through the static callbacks. Picture chunks are decoded where they lie in the ring and keep
 * their room until released.
 */
#include "av/AVPlayer.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Common/PlatformTrace.h"
#include "av/VidraSystem.h"
#include "decoder/Decoder.h"
#include "file/asyncfile.h"
#include "file/filesys.h"
#include "file/stream.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "framework/toolkits/time/Clocks.h"
#include "snd/sndstream.h"
#include "snd/sndvoice.h"
#include "system/abort.h"
#include "thread/thread.h"

namespace Vidra {

namespace {

constexpr u32 kRingAlign = 128;
// Polls of a stalled stream without a picture after which the movie is taken to have ended: the ring
// is full of chunks no one takes, and waiting longer would hang the host.
constexpr s32 kMaxStalledPolls = 2000;

// Wraps as a u32, so times are compared by unsigned subtraction, which stays right across the
// wrap.
u32 NowMs() { return Morwel::Clocks::Time::GetTime(); }

// Inside the sound library's critical section.
struct SoundLock {
    SoundLock() { SNDSYS_entercritical(); }
    ~SoundLock() { SNDSYS_leavecritical(); }
    // A copy would leave the critical section a second time when destroyed.
    SoundLock(const SoundLock&) = delete;
    SoundLock& operator=(const SoundLock&) = delete;
};

// Ring buffers and the sound channel's buffer come from the host's hooks and go back through
// GiveBack; whole files have another owner, see FreeWholeFile.
void* Take(const char* tag, u32 size) {
    return vidra_sys.AllocMemFunc(tag, static_cast<int>(size), 0, 0, vidra_sys.m_DefaultMemDir);
}

void GiveBack(void* block) {
    if (block != nullptr) vidra_sys.FreeMemFunc(block);
}

// Buffers handed over by ASYNCFILE_release belong to the file system's allocator, so they must not
// go through GiveBack.
void FreeWholeFile(void* data) {
    if (data == nullptr) return;
    FILESYSOPTS opts{};
    opts.size = FILESYSOPTS_SIZE;
    FILE_getopts(&opts);
    if (opts.allocator != nullptr) opts.allocator->Free(data, 0);
}

}  // namespace

// [SECTION] Sound

AUDIO_PLAYER::AUDIO_PLAYER(s32 tap, s32 streamRequest) {
    // Init turns sound off when the library is not up, so a player normally never gets here in
    // that state.
    if (!Snd::System::IsInited()) DEBUG_break();
    SNDPLAYOPTS opts{};
    SNDplaysetdef(&opts);
    // The size is asked for with the same 1 and 30 that SNDSTRM_createtap gets below; change them
    // together.
    const s32 size = SNDSTRM_overheadtap(1, 30);
    m_audiobuff = Take("Vidra::AV::audiobuff", static_cast<u32>(size));
    // Both handles are still -1 here, and the other methods test them, so a failed allocation
    // leaves a silent object and not a broken one.
    if (m_audiobuff == nullptr) return;
    m_sndstreamhandle = SNDSTRM_createtap(tap, &opts, 1, 30, m_audiobuff, size);
    if (m_sndstreamhandle >= 0) m_sndrequesthandle = SNDSTRM_queuerequestid(m_sndstreamhandle, -1, streamRequest);
    if (m_sndrequesthandle < 0) m_sndrequesthandle = -1;
}

AUDIO_PLAYER::~AUDIO_PLAYER() {
    // The channel works in m_audiobuff, so it has to be destroyed before the buffer is freed.
    if (m_sndstreamhandle >= 0) SNDSTRM_destroy(m_sndstreamhandle);
    GiveBack(m_audiobuff);
}

void AUDIO_PLAYER::StartSound() {
    SoundLock lock;
    if (m_sndrequesthandle >= 0) SNDSTRM_modifyhold(m_sndrequesthandle, 0);
}

void AUDIO_PLAYER::SetSpeed(u16 multiplier) {
    SoundLock lock;
    if (m_sndstreamhandle >= 0) SNDSTRM_pitchmult(m_sndstreamhandle, multiplier);
}

void AUDIO_PLAYER::SetVol(u32 volume) {
    SoundLock lock;
    if (m_sndstreamhandle >= 0) SNDSTRM_setvol(m_sndstreamhandle, -1, static_cast<f32>(volume) / 127.0f);
}

bool AUDIO_PLAYER::PlayedMs(s32* ms) {
    SoundLock lock;
    s32 status[3] = {};
    s32 request[4] = {};
    // status[0] of 0 means no request is active; otherwise status[1] names the one to ask about.
    // On false, ms is left untouched.
    if (m_sndstreamhandle < 0 || SNDSTRM_status(m_sndstreamhandle, status) < 0 || status[0] == 0) return false;
    if (SNDSTRM_requeststatus(status[1], request) < 0) return false;
    *ms = request[1];
    return true;
}

bool AUDIO_PLAYER::IsAudioFinished() {
    SoundLock lock;
    s32 status[3] = {};
    s32 request[4] = {};
    if (m_sndstreamhandle < 0 || SNDSTRM_status(m_sndstreamhandle, status) < 0) return false;
    if (status[0] == 0) return true;
    if (SNDSTRM_requeststatus(status[1], request) < 0) return false;
    return request[2] == 0 && request[0] != 0;
}

// [SECTION] Set-up

AV_PLAYER::AV_PLAYER(const char* file, u32 bufferSize, LOAD_ENUM load, SOUND_ENUM sound, iAV_PLAYER_ExternalAudioSync* sync) {
    Init(file, 0, bufferSize, 0, nullptr, 0, 0, 0, load, sound, sync);
}

AV_PLAYER::AV_PLAYER(const char* videoFile, u32 videoBufferSize, const char* audioFile, u32 audioBufferSize, LOAD_ENUM load,
                     SOUND_ENUM sound) {
    // A null audioFile makes this a one-source player: Init looks only at the pointer to choose
    // the layout.
    Init(videoFile, 0, videoBufferSize, 0, audioFile, 0, audioBufferSize, 0, load, sound, nullptr);
}

AV_PLAYER::AV_PLAYER(const void* videoData, u32 videoDataSize, u32 videoBufferSize, const void* audioData, u32 audioDataSize,
                     u32 audioBufferSize, LOAD_ENUM load, SOUND_ENUM sound) {
    Init(videoData, videoDataSize, videoBufferSize, 0, audioData, audioDataSize, audioBufferSize, 0, load, sound, nullptr);
}

// Returns 0 on failure. The unaligned pointer is the one to free; the ring starts at the next
// multiple of 128. An address 16 past a multiple moves up by (128 - 16) % 128 = 112, an aligned
// one by 0, so the extra 128 bytes always suffice.
s32 AV_PLAYER::OpenStream(const char* tag, u32 bufferSize, s32 filters, s32 taps, u8** aligned, u8** unaligned) {
    *unaligned = static_cast<u8*>(Take(tag, bufferSize + kRingAlign));
    if (*unaligned == nullptr) return 0;
    const auto at = reinterpret_cast<uintptr_t>(*unaligned);
    *aligned = *unaligned + ((kRingAlign - at % kRingAlign) % kRingAlign);
    const s32 stream = STREAM_create(2, filters, taps, *aligned, static_cast<int>(bufferSize));
    if (stream != 0) STREAM_setpriority(stream, 152, 52);
    return stream;
}

// The source is a data pointer in FROM_MEM mode and a path otherwise. A request of 0 means nothing
// was queued.
s32 AV_PLAYER::Queue(s32 stream, const void* source, u32 dataSize, s32 offset) {
    if (stream == 0 || source == nullptr) return 0;
    if (m_LoadMode == FROM_MEM) return STREAM_queuemem(stream, const_cast<void*>(source), static_cast<int>(dataSize), 0);
    return STREAM_queuefile(stream, static_cast<const char*>(source), offset, 0);
}

void AV_PLAYER::Init(const void* video, u32 videoDataSize, u32 videoBufferSize, s32 videoOffset, const void* audio,
                     u32 audioDataSize, u32 audioBufferSize, s32 audioOffset, LOAD_ENUM load, SOUND_ENUM sound,
                     iAV_PLAYER_ExternalAudioSync* sync) {
    // Must precede everything that reads the sound mode, as it decides the filters here and
    // whether GetFirstFrame makes an AUDIO_PLAYER.
    if (!Snd::System::IsInited()) sound = SOUND_OFF;
    m_LoadMode = load;
    m_SndMode = sound;
    m_VideoFileName = static_cast<const char*>(video);
    m_AudioFileName = static_cast<const char*>(audio);
    m_ExternalAudioSync = sync;
    m_data_streamer.m_Streamer = this;
    if (vidra_sys.AllocMemFunc == nullptr || vidra_sys.FreeMemFunc == nullptr) DEBUG_break();
    const bool soundOn = sound == SOUND_ON;
    m_SndFromDifferentFile = audio != nullptr;
    if (m_SndFromDifferentFile) {
        m_VideoStream = OpenStream("Vidra::AV::VideoStreamBuffer", videoBufferSize, 2, 1, &m_VideoStreamBuff, &m_VideoStreamBuff_ua);
        m_AudioStream = OpenStream("Vidra::AV::AudioStreamBuffer", audioBufferSize, 2, 1, &m_AudioStreambuff, &m_AudioStreambuff_ua);
        if (m_VideoStream != 0) {
            // The first character of a chunk id sits in its low byte: 77 is 'M' under mask 255,
            // and 0x4353 is 'S' then 'C' under mask 0xFFFF. The last filter has mask 0 and value
            // 0, which any id meets, so chunks not claimed by the others are discarded and do not
            // fill the ring.
            STREAM_setfilter(m_VideoStream, 1, 255, 77, 1);
            STREAM_setfilter(m_VideoStream, 2, 0, 0, STREAM_TAP_DISCARD2);
        }
        if (m_AudioStream != 0) {
            STREAM_setfilter(m_AudioStream, 1, 0xFFFF, 0x4353, soundOn ? 1 : STREAM_TAP_DISCARD);
            STREAM_setfilter(m_AudioStream, 2, 0, 0, STREAM_TAP_DISCARD2);
        }
    } else {
        m_VideoStream = OpenStream("Vidra::AV::VideoStreamBuffer", videoBufferSize, 3, 2, &m_VideoStreamBuff, &m_VideoStreamBuff_ua);
        if (m_VideoStream != 0) {
            if (soundOn) {
                // This is a second tap of the video stream, not a stream of its own, so the
                // destructor must not destroy it separately. With sound off it stays 0.
                m_AudioStream = STREAM_taphandle(m_VideoStream, 2);
                STREAM_setpriority(m_AudioStream, 152, 52);
            }
            STREAM_setfilter(m_VideoStream, 1, 255, 77, 1);
            STREAM_setfilter(m_VideoStream, 2, 0xFFFF, 0x4353, soundOn ? 2 : STREAM_TAP_DISCARD);
            STREAM_setfilter(m_VideoStream, 3, 0, 0, STREAM_TAP_DISCARD2);
        }
    }
    // Preloading only starts the file reads; GetFirstFrame queues the finished buffers.
    if (load == PRELOAD) {
        m_AyncVideoFileHandle = video != nullptr ? ASYNCFILE_load(static_cast<const char*>(video), vidra_sys.m_DefaultMemDir) : 0;
        if (m_SndFromDifferentFile) m_AyncAudioFileHandle = ASYNCFILE_load(static_cast<const char*>(audio), vidra_sys.m_DefaultMemDir);
        return;
    }
    m_VideoStreamRequestID = Queue(m_VideoStream, video, videoDataSize, videoOffset);
    if (m_SndFromDifferentFile) m_AudioStreamRequestID = Queue(m_AudioStream, audio, audioDataSize, audioOffset);
}

// Teardown runs from reader to storage: decoder and sound channel first, then the streams they
// read, then the files and ring buffers the streams use.
AV_PLAYER::~AV_PLAYER() {
    delete m_pdecoder;
    m_pdecoder = nullptr;
    delete m_ap;
    m_ap = nullptr;
    if (m_VideoStream != 0) STREAM_destroy(m_VideoStream);
    if (m_SndFromDifferentFile && m_AudioStream != 0) STREAM_destroy(m_AudioStream);
    for (s32* handle : {&m_AyncVideoFileHandle, &m_AyncAudioFileHandle}) {
        // A handle is still set only if GetFirstFrame did not take the load over; otherwise the
        // buffer is in m_VideoData or m_AudioData and is freed below.
        if (*handle == 0) continue;
        void* data = nullptr;
        int bytes = 0;
        ASYNCFILE_release(*handle, &data, &bytes);
        FreeWholeFile(data);
    }
    FreeWholeFile(m_VideoData);
    FreeWholeFile(m_AudioData);
    if (vidra_sys.FreeMemFunc != nullptr) {
        GiveBack(m_VideoStreamBuff_ua);
        GiveBack(m_AudioStreambuff_ua);
    }
    m_ChunkPool[0] = m_ChunkPool[1] = CHUNK{};
}

// [SECTION] Playback

FRAME* AV_PLAYER::GetFirstFrame(u32 maxFramesOutstanding, s32 latencyMs) {
    if (m_VideoStream == 0) return nullptr;
    STREAM_setpriority(m_VideoStream, 151, 51);
    if (m_AudioStream != 0) STREAM_setpriority(m_AudioStream, 151, 51);
    // Clearing the handle keeps the destructor from releasing the load twice. The buffer stays in
    // the player's data member because the stream goes on reading from it. A failed load gives
    // request 0.
    const auto finishLoad = [](s32* handle, u8** data, s32 stream) {
        if (*handle == 0) return 0;
        void* buffer = nullptr;
        int bytes = 0;
        ASYNCFILE_release(*handle, &buffer, &bytes);
        *handle = 0;
        *data = static_cast<u8*>(buffer);
        return buffer != nullptr && stream != 0 ? STREAM_queuemem(stream, buffer, bytes, 0) : 0;
    };
    if (m_AyncVideoFileHandle != 0) m_VideoStreamRequestID = finishLoad(&m_AyncVideoFileHandle, &m_VideoData, m_VideoStream);
    if (m_AyncAudioFileHandle != 0) m_AudioStreamRequestID = finishLoad(&m_AyncAudioFileHandle, &m_AudioData, m_AudioStream);
    // With one file, the sound tap is fed by the same request as the pictures.
    if (!m_SndFromDifferentFile && m_SndMode == SOUND_ON) m_AudioStreamRequestID = m_VideoStreamRequestID;

    if (m_SndMode == SOUND_ON && m_AudioStream != 0) {
        m_ap = new ("Vidra::AUDIO_PLAYER") AUDIO_PLAYER(m_AudioStream, m_AudioStreamRequestID);
        m_trackingaudio = m_ap->m_sndstreamhandle >= 0 ? 1 : 0;
    } else {
        m_trackingaudio = 0;
    }
    CODEC_IDATA data;
    data.m_Streamer = &m_data_streamer;
    data.m_GetDataFunc = StaticGetVidraChunk;
    data.m_ReleaseDataFunc = StaticReleaseVidraChunk;
    data.m_MaxFramesOutstanding = maxFramesOutstanding;
    m_pdecoder = new ("Vidra::DECODER") DECODER(&data);
    // The first picture is decoded before m_refms is taken, so the time spent reading and decoding
    // it does not count as movie time.
    m_CurVidraFrame = m_pdecoder->GetFrame(0);
    m_CurFrame = m_pdecoder->GetCurrentFrameNumber();
    m_refms = NowMs();
    m_oldaudiotime = 0;
    m_filterederror = 0;
    m_VideoLatencyInMs = latencyMs;
    // With an external clock the player's own channel is never released from its hold here.
    if (m_ExternalAudioSync == nullptr && m_ap != nullptr) m_ap->StartSound();
    SetSpeed(4096);
    if (m_CurVidraFrame != nullptr) ++m_Stats.pictures;
    return m_CurVidraFrame;
}

void AV_PLAYER::StaticGetVidraChunk(DECODER* decoder, STREAMER* streamer, CHUNK** out) {
    streamer->m_Streamer->GetVidraChunk(decoder, out);
}

// Gives the chunk's room back to the ring. Clearing m_UserChunkData makes a second release of the
// same record do nothing.
void AV_PLAYER::StaticReleaseVidraChunk(DECODER*, STREAMER* streamer, CHUNK* chunk) {
    AV_PLAYER* self = streamer->m_Streamer;
    if (chunk != nullptr && chunk->m_UserChunkData != nullptr) {
        STREAM_release(self->m_VideoStream, static_cast<STREAMCHUNKHDR*>(chunk->m_UserChunkData));
        chunk->m_UserChunkData = nullptr;
    }
}

// Blocks until a picture chunk arrives or the movie ends. The result is true either way; a null
// chunk in out is what marks the end.
bool AV_PLAYER::GetVidraChunk(DECODER* decoder, CHUNK** out) {
    *out = nullptr;
    for (s32 stalled = 0;;) {
        STREAMCHUNKHDR* chunk = STREAM_get(m_VideoStream);
        SYNCTASK_run();
        if (chunk == nullptr) {
            if (STREAM_isendofstream(m_VideoStream)) return true;
            // The count covers the whole call and is not reset by other chunks: 2000 stalled polls
            // are tolerated and the next one ends the movie.
            if (STREAM_state(m_VideoStream) == STREAM_STATE_STALLED && ++stalled > kMaxStalledPolls) {
                PlatformTrace("AV_PLAYER - WARNING the movie's ring is full without a picture; the movie ends\n");
                return true;
            }
            // A full ring may be waiting on sound chunks, so the sound library gets a chance to
            // consume some and make room.
            if (STREAM_state(m_VideoStream) == STREAM_STATE_STALLED && m_trackingaudio != 0) SNDSYS_service();
            THREAD_yield(0);
            continue;
        }
        const auto* bytes = reinterpret_cast<const u8*>(chunk);
        const u32 id = ChunkIdOf(bytes);
        const bool head = VP6_CODEC_is_head_chunk_for_codec(id);
        if (!head && !VP6_CODEC_is_chunk_for_codec(id)) {
            STREAM_release(m_VideoStream, chunk);
            continue;
        }
        // Two records alternate, so the previous chunk's record survives while the decoder
        // receives the next. From 0 the order is 1, 0, 1; a third chunk overwrites the first one's
        // record.
        m_CurChunk = m_CurChunk == 0 ? 1 : 0;
        CHUNK& record = m_ChunkPool[m_CurChunk];
        record.m_UserChunkData = chunk;
        record.m_DataToDecode = bytes;
        record.m_DataToDecodeSize = chunk->size;
        *out = &record;
        // The codec is chosen once, from the first head chunk. If it is refused it is freed, and a
        // later head chunk may try again; the chunk is handed on regardless.
        if (head && decoder->m_codec == nullptr) {
            CODEC* codec = VP6_CODEC_create();
            if (decoder->ChooseCodec(codec, &record) != USEABLE) decoder->FreeChosenCodec();
        }
        return true;
    }
}

// Returns wall time since m_refms, and moves m_refms when the sound drifts too far from it.
s32 AV_PLAYER::SyncedAudioTime() {
    const u32 now = NowMs();
    s32 result = static_cast<s32>(now - m_refms);
    s32 a = 0;
    if (m_ExternalAudioSync != nullptr) {
        a = static_cast<s32>(m_ExternalAudioSync->GetStreamCurrentTime());
        if (a == 0) {
            // Holds movie time at 0 until the host's sound starts.
            m_refms = now;
            return 0;
        }
    } else if (m_trackingaudio != 0 && m_ap != nullptr) {
        s32 played = 0;
        if (!m_ap->PlayedMs(&played)) return result;
        if (played > m_Stats.soundMs) m_Stats.soundMs = played;
        // Subtracting the output latency gives what is being heard: 100 ms played with 40 ms
        // latency counts as 60.
        a = played - SNDPROFILE_outputlatency();
    } else {
        return result;
    }
    // Only a reading that has advanced is used, so polling faster than the sound clock ticks does
    // not add the same error repeatedly.
    if (a > m_oldaudiotime) {
        m_oldaudiotime = a;
        s32 e = m_filterederror;
        // A leaky sum of the error. With the sound steadily 80 ms ahead it goes 80, 150, 212, 266;
        // the last passes 264, so the clock jumps 266 / 8 = 33 ms and the sum restarts. A steady
        // error of 33 ms or less levels off at 264 or below and is never corrected.
        e = e + (a - result) - e / 8;
        if (e > 264 || e < -264) {
            // A negative e wraps as unsigned and so moves m_refms forward, which sets the clock
            // back.
            m_refms -= static_cast<u32>(e / 8);
            e = 0;
            result = static_cast<s32>(now - m_refms);
            ++m_Stats.corrections;
        }
        m_filterederror = e;
    }
    return result;
}

AV_PLAYER_STATS AV_PLAYER::Stats() const {
    AV_PLAYER_STATS stats = m_Stats;
    if (m_pdecoder != nullptr) {
        stats.skipped = m_pdecoder->m_SkippedPictures;
        stats.extraDecodes = m_pdecoder->m_ExtraDecodes;
    }
    return stats;
}

bool AV_PLAYER::IsTimeForDecode() {
    // Answering true sends the host on to GetFrame, which returns null without a decoder.
    if (m_pdecoder == nullptr) return true;
    const s32 t = SyncedAudioTime();
    // At 110 ms, no latency and 30 frames a second the goal is 3.3: due while frame 3 is current,
    // not once frame 4 is.
    const f32 goal = static_cast<f32>(t + m_VideoLatencyInMs) * 0.001f * m_pdecoder->GetFrameRate();
    m_GoalFrame = goal;
    return goal > static_cast<f32>(m_CurFrame);
}

FRAME* AV_PLAYER::GetFrame(f32 goal) {
    m_GoalFrame = goal;
    if (m_pdecoder == nullptr) return nullptr;
    // Converting a negative float to unsigned is undefined, so such goals become frame 0.
    m_CurVidraFrame = m_pdecoder->GetFrame(goal > 0.0f ? static_cast<u32>(goal) : 0u);
    m_CurFrame = m_pdecoder->GetCurrentFrameNumber();
    if (m_CurVidraFrame != nullptr) ++m_Stats.pictures;
    return m_CurVidraFrame;
}

void AV_PLAYER::Pause() {
    m_IsPaused = true;
    m_pausems = m_pdecoder != nullptr ? NowMs() : 0;
    if (m_ExternalAudioSync == nullptr && m_ap != nullptr) m_ap->SetSpeed(0);
}

void AV_PLAYER::UnPause() {
    m_IsPaused = false;
    // Moves the reference by the length of the pause: paused at 5000 and resumed at 7000, it gains
    // 2000, and movie time continues where it stopped.
    m_refms += NowMs() - m_pausems;
    if (m_ExternalAudioSync == nullptr && m_ap != nullptr) m_ap->SetSpeed(4096);
}

void AV_PLAYER::SetSpeed(u32 multiplier) {
    // The cap must come before the narrowing: 0x10000 would otherwise become 0 and stop the sound.
    const u16 capped = static_cast<u16>(multiplier > 0x4000 ? 0x4000 : multiplier);
    if (m_ExternalAudioSync == nullptr && m_ap != nullptr) m_ap->SetSpeed(capped);
}

s32 AV_PLAYER::SetVol(u32 volume) {
    if (m_ap != nullptr) m_ap->SetVol(volume);
    return static_cast<s32>(volume);
}

bool AV_PLAYER::IsAudioFinished() {
    if (m_ExternalAudioSync != nullptr) return m_ExternalAudioSync->IsAudioFinished();
    if (m_ap != nullptr) return m_ap->IsAudioFinished();
    // With no sound at all, a host waiting for it to end is not held up.
    return true;
}

bool AV_PLAYER::IsAudioStarted() {
    return m_ExternalAudioSync == nullptr || m_ExternalAudioSync->GetStreamCurrentTime() != 0;
}

AV_SUBTITLE* AV_PLAYER::GetSubtitle() {
    if (m_SubtitleArray == nullptr) return nullptr;
    // Uses the number of the picture on show; without one, the goal frame stands in, with
    // negatives taken as 0.
    return m_SubtitleArray->Lookup(m_CurVidraFrame != nullptr ? m_CurFrame : (m_GoalFrame > 0.0f ? static_cast<u32>(m_GoalFrame) : 0u));
}

}  // namespace Vidra
