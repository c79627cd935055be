// The output clock, the sinks and the audio digest.
#include "platform/ai.h"

#include <atomic>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/ax.h"
#include "platform/fast_forward.h"
#include "platform/os_report.h"
#include "platform/settings.h"

namespace {

constexpr u64 kFnvOffset = 0xCBF29CE484222325ull;
constexpr u64 kFnvPrime = 0x100000001B3ull;
constexpr u32 kSampleRate = 32000;

// FNV-1a over a zero byte only multiplies by the prime: a silent frame's bytes multiply the digest by
// the prime to the power of their count.
constexpr u64 PrimePower(u32 times) {
    // The product wraps modulo 2^64 just as the byte-by-byte hash does, so one multiplication by
    // the result equals the whole run of them.
    u64 power = 1;
    for (u32 i = 0; i < times; ++i) power *= kFnvPrime;
    return power;
}
// Two channels of two bytes each: the count must match the bytes that the loud path of OutputFrame
// hashes.
constexpr u64 kSilentFrameFactor = PrimePower(AX_SAMPLES_PER_FRAME * 2 * 2);

// A null file means none is open. dataBytes counts sample bytes without the header and may pass 4
// GiB; WriteWavHeader limits it.
struct WavFile {
    std::FILE* file = nullptr;
    std::string path;
    u64 dataBytes = 0;
};

// Guarded by the interrupt lock, except wav, which gWavLock guards.
struct AiState {
    bool initialised = false;
    OSAlarm alarm{};
    Platform::AudioStats stats;
    bool capturing = false;
    std::vector<s16> capture;
    std::optional<std::string> wavPathOverride;
    WavFile wav;
    bool exitHookInstalled = false;
};

// Independent of AIInit: while false the alarm still ticks, but no frame is rendered or counted.
std::atomic<bool> gDmaRunning{true};
std::atomic<Platform::AudioHostSink> gHostSink{nullptr};
// The WAV file has a lock of its own: the exit handler completes it without the OS, whose records of
// the threads may already be gone by then.
std::atomic<bool> gWavOpen{false};
std::mutex gWavLock;

// Never deleted, so the exit handler can still reach the WAV record while static objects are being
// destroyed.
AiState& S() {
    static AiState* state = new AiState;
    return *state;
}

// Low byte first whatever the host's order: 32000 (0x7D00) in four bytes is 00 7D 00 00.
void PutLe(std::FILE* f, u32 value, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), f);
}

// Writes 44 bytes whatever the size, so AudioFinish can put the final header over the placeholder
// of OpenWav without touching samples.
void WriteWavHeader(std::FILE* f, u64 dataBytes) {
    // The limit keeps the RIFF size from wrapping: 0xFFFFFFD3 + 36 is 0xFFFFFFF7, which still fits
    // 32 bits.
    const u32 data = dataBytes > 0xFFFFFFD3ull ? 0xFFFFFFD3u : static_cast<u32>(dataBytes);
    std::fputs("RIFF", f);
    PutLe(f, 36 + data, 4);
    std::fputs("WAVEfmt ", f);
    PutLe(f, 16, 4);
    PutLe(f, 1, 2);  // PCM
    PutLe(f, 2, 2);  // stereo
    PutLe(f, kSampleRate, 4);
    PutLe(f, kSampleRate * 4, 4);
    PutLe(f, 4, 2);
    PutLe(f, 16, 2);
    std::fputs("data", f);
    PutLe(f, data, 4);
}

// An override wins even when empty, which turns the file off. A file that is already open is kept.
void OpenWav(AiState& s) {
    std::lock_guard guard(gWavLock);
    const std::string path = s.wavPathOverride ? *s.wavPathOverride : Platform::Settings().wavOutput;
    if (path.empty() || s.wav.file != nullptr) return;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        OSReport("AI: the WAV file \"%s\" cannot be written; the audio output goes nowhere\n", path.c_str());
        return;
    }
    WriteWavHeader(f, 0);
    s.wav = WavFile{f, path, 0};
    gWavOpen = true;
}

void FinishAtExit() { Platform::AudioFinish(); }

// One frame: AX renders it, the sinks take it, the statistics count it. Interrupts are disabled.
void OutputFrame(AiState& s) {
    s16 frame[AX_SAMPLES_PER_FRAME * 2];
    Platform::AxRenderFrame(frame);
    Platform::AudioStats& st = s.stats;
    ++st.frames;
    bool loud = false;
    s32 peak = st.peak;
    for (s16 sample : frame) {
        // Widened before the negation, so -32768 gives 32768 instead of overflowing 16 bits.
        const s32 magnitude = sample < 0 ? -static_cast<s32>(sample) : sample;
        peak = magnitude > peak ? magnitude : peak;
        loud = loud || sample != 0;
    }
    st.peak = peak;
    if (!loud) {
        // Same digest as hashing every zero byte, for one multiplication.
        st.digest *= kSilentFrameFactor;
    } else {
        u64 digest = st.digest;
        for (s16 sample : frame) {
            // Low byte first, so the digest does not depend on the host's byte order.
            const u16 bits = static_cast<u16>(sample);
            digest = (digest ^ (bits & 0xFFu)) * kFnvPrime;
            digest = (digest ^ (bits >> 8)) * kFnvPrime;
        }
        st.digest = digest;
    }
    if (loud) ++st.loudFrames;
    if (s.capturing) s.capture.insert(s.capture.end(), std::begin(frame), std::end(frame));
    // Loaded once, so a sink removed meanwhile cannot turn into a null call. The count passed is
    // of left/right pairs, not of single values.
    if (const Platform::AudioHostSink sink = gHostSink.load()) sink(frame, AX_SAMPLES_PER_FRAME);
    std::lock_guard guard(gWavLock);
    if (s.wav.file != nullptr) {
        u8 bytes[sizeof frame];
        for (u32 i = 0; i < AX_SAMPLES_PER_FRAME * 2; ++i) {
            bytes[i * 2] = static_cast<u8>(static_cast<u16>(frame[i]) & 0xFF);
            bytes[i * 2 + 1] = static_cast<u8>(static_cast<u16>(frame[i]) >> 8);
        }
        std::fwrite(bytes, 1, sizeof bytes, s.wav.file);
        s.wav.dataBytes += sizeof bytes;
    }
}

void OnAudioAlarm(OSAlarm*, OSContext*) {
    if (gDmaRunning.load()) OutputFrame(S());
}

// The digest has to start from the offset: a zero would stay zero through silent frames.
void ResetStats(AiState& s) {
    s.stats = Platform::AudioStats{};
    s.stats.digest = kFnvOffset;
}

}  // namespace

extern "C" {

// A second call without AIReset between changes nothing; after AIReset the statistics and the
// clock start afresh.
void AIInit(u8*) {
    BOOL level = OSDisableInterrupts();
    AiState& s = S();
    if (s.initialised) {
        OSRestoreInterrupts(level);
        return;
    }
    s.initialised = true;
    ResetStats(s);
    OpenWav(s);
    // The registration lasts for the whole process, so it must not be repeated when AIInit follows
    // an AIReset.
    if (!s.exitHookInstalled) {
        s.exitHookInstalled = true;
        std::atexit(FinishAtExit);
    }
    OSCreateAlarm(&s.alarm);
    const OSTime now = OSGetTime();
    s.stats.clockStart = now;
    s.stats.clockRunning = true;
    // The first frame comes one period after clockStart, not at once.
    OSSetPeriodicAlarm(&s.alarm, now + Platform::kAudioFrameTicks, Platform::kAudioFrameTicks, OnAudioAlarm);
    OSRestoreInterrupts(level);
}

// Leaves the WAV file open: a later AIInit finds it so and goes on appending to it.
void AIReset(void) {
    AiState& s = S();
    OSCancelAlarm(&s.alarm);
    BOOL level = OSDisableInterrupts();
    // Only a running clock gets an end time, so a second reset keeps the first one.
    if (s.initialised) s.stats.clockEnd = OSGetTime();
    s.initialised = false;
    s.stats.clockRunning = false;
    OSRestoreInterrupts(level);
}

// AX is not rendered while stopped, so voices hold their place instead of playing on unheard.
void AIStopDMA(void) { gDmaRunning = false; }
void AIStartDMA(void) { gDmaRunning = true; }

BOOL AICheckInit(void) {
    BOOL level = OSDisableInterrupts();
    const BOOL result = S().initialised ? TRUE : FALSE;
    OSRestoreInterrupts(level);
    return result;
}

u32 AIGetDSPSampleRate(void) { return kSampleRate; }

}  // extern "C"

namespace Platform {

bool AiDmaRunning() { return gDmaRunning; }
void AiReset() { gDmaRunning = true; }

// Renders frames without the alarm. The interrupt lock is released before the wait, so other
// threads can take it between frames.
void AudioPump(u32 frames) {
    for (u32 i = 0; i < frames; ++i) {
        BOOL level = OSDisableInterrupts();
        if (gDmaRunning.load()) OutputFrame(S());
        OSRestoreInterrupts(level);
        WaitUntilSettled(std::chrono::seconds(5));
    }
}

AudioStats AudioOutputStats() {
    BOOL level = OSDisableInterrupts();
    AudioStats copy = S().stats;
    OSRestoreInterrupts(level);
    return copy;
}

void AudioCaptureStart() {
    BOOL level = OSDisableInterrupts();
    S().capturing = true;
    S().capture.clear();
    OSRestoreInterrupts(level);
}

// The swap hands the buffer over without copying it under the lock, and capturing ends.
std::vector<s16> AudioCaptureTake() {
    BOOL level = OSDisableInterrupts();
    std::vector<s16> taken;
    taken.swap(S().capture);
    S().capturing = false;
    OSRestoreInterrupts(level);
    return taken;
}

// May be called repeatedly: once the file is closed, gWavOpen is false and the record is empty.
void AudioFinish() {
    if (!gWavOpen.load()) return;
    std::lock_guard guard(gWavLock);
    WavFile& wav = S().wav;
    if (wav.file != nullptr) {
        std::fflush(wav.file);
        std::fseek(wav.file, 0, SEEK_SET);
        WriteWavHeader(wav.file, wav.dataBytes);
        if (std::fclose(wav.file) != 0) {
            OSReport("AI: the WAV file \"%s\" could not be completed\n", wav.path.c_str());
        }
        wav = WavFile{};
        gWavOpen = false;
    }
}

// Stops the clock before completing the file; a frame rendered later finds a null file and skips
// it.
void AudioEnd() {
    AiState& s = S();
    OSCancelAlarm(&s.alarm);
    BOOL level = OSDisableInterrupts();
    if (s.initialised) {
        s.initialised = false;
        s.stats.clockRunning = false;
        s.stats.clockEnd = OSGetTime();
    }
    OSRestoreInterrupts(level);
    AudioFinish();
}

void AudioSetHostSink(AudioHostSink sink) { gHostSink.store(sink); }

// Takes effect when OpenWav next opens a file, not on one already open.
void AudioSetWavPath(const std::string& path) {
    BOOL level = OSDisableInterrupts();
    S().wavPathOverride = path;
    OSRestoreInterrupts(level);
}

// The statistics are cleared after AIReset because that still writes the clock's end. The host
// sink and the exit hook stay installed.
void AudioReset() {
    AIReset();
    AudioFinish();
    AxReset();
    BOOL level = OSDisableInterrupts();
    AiState& s = S();
    ResetStats(s);
    s.capturing = false;
    s.capture.clear();
    s.wavPathOverride.reset();
    gDmaRunning = true;
    OSRestoreInterrupts(level);
}

}  // namespace Platform
