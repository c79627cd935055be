#pragma once
// The audio interface: the output clock and its DMA. From AIInit an OS alarm every 3 ms (one AX frame
// of 96 samples at 32 kHz) renders one frame with interrupts disabled and hands it to the sink: the
// null sink, a test capture, or the WAV file the QUORVANE_WAV setting names (16-bit stereo at
// 32000 Hz, its header completed by Platform::AudioFinish at the orderly exit). Every output sample
// also goes into the audio digest (FNV-1a 64 over the samples' bytes, low byte first, left then right).
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/types.h"

extern "C" {
// Starts the output clock (once; later calls do nothing). The stack argument is not used.
void AIInit(u8* stack);
// Stops the output clock; the next AIInit starts it again.
void AIReset(void);
// Stops the output DMA: no frame is rendered or played from here on.
void AIStopDMA(void);
void AIStartDMA(void);
BOOL AICheckInit(void);
u32 AIGetDSPSampleRate(void);
}

namespace Platform {

constexpr OSTime kAudioFrameTicks = OS_TIMER_CLOCK * 3 / 1000;  // 3 ms
static_assert(kAudioFrameTicks * 1000 == OS_TIMER_CLOCK * 3);

// True while the output DMA runs (from start-up until AIStopDMA).
bool AiDmaRunning();

// Renders `frames` frames at once on the calling thread, as the clock would, and after each lets the
// threads it woke run until they wait again. For tests, which then need no alarm.
void AudioPump(u32 frames);

// What the output has done since AIInit (or AudioReset).
struct AudioStats {
    u64 frames = 0;       // frames rendered
    s32 peak = 0;         // largest sample magnitude
    u64 loudFrames = 0;   // frames with any sample other than 0
    u64 digest = 0;       // FNV-1a 64 of every sample
    OSTime clockStart = 0;  // when AIInit started the clock
    OSTime clockEnd = 0;    // when AudioEnd stopped it
    bool clockRunning = false;
};
AudioStats AudioOutputStats();

// The host's sound device beside the WAV file: gets every frame rendered, `samples` stereo samples
// (left/right interleaved), on the audio clock's thread with interrupts disabled. Null removes it.
using AudioHostSink = void (*)(const s16* frame, u32 samples);
void AudioSetHostSink(AudioHostSink sink);

// Tests: every frame rendered from now on is also kept (left/right interleaved).
void AudioCaptureStart();
std::vector<s16> AudioCaptureTake();

// Completes and closes the WAV file (nothing when none is open). The orderly exit calls it.
void AudioFinish();
// The end of a run's output: the clock stops (its time is kept in the statistics) and the WAV file is
// completed, so that what the run reports is what the file holds.
void AudioEnd();
// The WAV the output writes: the QUORVANE_WAV setting at AIInit; tests may name another before it.
// An empty path writes none.
void AudioSetWavPath(const std::string& path);

// Tests only: the clock stopped, AX as before AXInit, statistics, capture and WAV cleared.
void AiReset();
void AudioReset();

}  // namespace Platform
