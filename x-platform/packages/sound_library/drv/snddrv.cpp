// The console audio driver on the host DSP: the driver thread, the 96 DSP voice slots, the deferred mix
// stage that writes gains into the AX parameter blocks, and the auxiliary callback through which the
// software mixer's output joins the final mix.
#include "drv/snddrv.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "mix/mix.h"
#include "platform/ai.h"
#include "platform/console_memory.h"
#include "platform/os.h"
#include "snd/sndpktplay.h"

// Slots are indexed by library voice number, mix channels by the AX voice's own index, so one
// sound can have different indices in the two arrays. The mix setters and the mix update work with
// interrupts off.
SNDDRVSTATE snddrv{};

namespace Snd {
extern u8 gFoldDownTarget;
}
void SNDI_speakergains(const CHANPUB& voice, s32 channel, f32* gains);

namespace {

// The eight given rows, every 32 entries; the rest lie on straight lines between them.
constexpr u16 kPl2Rows[9][4] = {
    {23170, 23170, 0, 0},     {0, 32767, 0, 0},         {0, 23170, 11357, 20196}, {0, 0, 16061, 28561},
    {0, 0, 23170, 23170},     {0, 0, 28561, 16061},     {23170, 0, 20196, 11357}, {32768, 0, 0, 0},
    {23170, 23170, 0, 0},
};

// Wraps the array because a function cannot return a plain array.
struct Pl2Table {
    u16 v[256][4];
};

constexpr Pl2Table BuildPl2() {
    Pl2Table table{};
    for (u32 i = 0; i < 256; ++i) {
        const u32 row = i / 32;
        const u32 k = i % 32;
        for (u32 c = 0; c < 4; ++c) {
            // Adding 16 before dividing by 32 rounds to the nearest. Entry 40 lies 8/32 of the way
            // from row 1 to row 2: column 1 gives (32767 × 24 + 23170 × 8 + 16) / 32 = 30368. The
            // ninth row repeats the first, so the last 32 entries lead back to the start.
            table.v[i][c] = static_cast<u16>((kPl2Rows[row][c] * (32 - k) + kPl2Rows[row + 1][c] * k + 16) / 32);
        }
    }
    return table;
}
constexpr Pl2Table kPl2Table = BuildPl2();
constexpr const u16 (&kPl2)[256][4] = kPl2Table.v;

OSThread gThread{};
OSThreadQueue gQueue{};
alignas(32) u8 gStack[0x8000];
bool gThreadRunning = false;
std::atomic<bool> gThreadQuit{false};
std::atomic<u32> gFrameCount{0};
u64 gFramesTotal = 0;
std::atomic<u64> gServices{0};
alignas(32) s32 gMixBack[4][AX_SAMPLES_PER_FRAME];

// Restores the level it found instead of switching interrupts on, so it also works inside a
// section that already has them off.
struct InterruptsOff {
    BOOL level = OSDisableInterrupts();
    ~InterruptsOff() { OSRestoreInterrupts(level); }
};

// DSP voices come first in the voice numbering and software voices follow up to totalvoices: with
// 96 and 8, voices 0 to 95 are DSP and 96 to 103 software. Software mixer channel numbers are the
// voice number minus this count.
s32 DspCount() { return sndgs.opts.set.devvoices[4]; }
bool IsDsp(s32 voice) { return voice >= 0 && voice < DspCount(); }
bool IsSoftware(s32 voice) { return voice >= DspCount() && voice < sndgs.totalvoices; }
bool FourChannels() { return snddrv.outchannels >= 4; }

// The AX mix field of each driver gain.
u16 AXPBMIX::*const kGainField[G_COUNT] = {&AXPBMIX::vL,     &AXPBMIX::vR,     &AXPBMIX::vS,     &AXPBMIX::vAuxAL,
                                           &AXPBMIX::vAuxAR, &AXPBMIX::vAuxAS, &AXPBMIX::vAuxBL, &AXPBMIX::vAuxBR,
                                           &AXPBMIX::vAuxBS, &AXPBMIX::vAuxCL, &AXPBMIX::vAuxCR, &AXPBMIX::vAuxCS};
// Must list the fields in the same order as kGainField, since one index picks both the level and
// its ramp.
s16 AXPBMIX::*const kDeltaField[G_COUNT] = {
    &AXPBMIX::vDeltaL,     &AXPBMIX::vDeltaR,     &AXPBMIX::vDeltaS,     &AXPBMIX::vDeltaAuxAL,
    &AXPBMIX::vDeltaAuxAR, &AXPBMIX::vDeltaAuxAS, &AXPBMIX::vDeltaAuxBL, &AXPBMIX::vDeltaAuxBR,
    &AXPBMIX::vDeltaAuxBS, &AXPBMIX::vDeltaAuxCL, &AXPBMIX::vDeltaAuxCR, &AXPBMIX::vDeltaAuxCS};
// The gains that the channel volume scales.
constexpr bool kScaled[G_COUNT] = {true, true, true, false, false, false, false, false, false, true, false, false};

// Derives the enable bits from the finished block. Left and right of a bus share one ramp bit,
// while surround has its own: in stereo, a block with just vL and vDeltaL set gives 0x1 | 0x4 =
// 0x5.
u32 MixerControl(const AXPBMIX& m) {
    u32 ctrl = 0;
    ctrl |= m.vL ? 0x1u : 0;
    ctrl |= m.vR ? 0x2u : 0;
    ctrl |= (m.vDeltaL || m.vDeltaR) ? 0x4u : 0;
    ctrl |= m.vS ? 0x8u : 0;
    ctrl |= m.vDeltaS ? 0x10u : 0;
    ctrl |= m.vAuxAL ? 0x10000u : 0;
    ctrl |= m.vAuxAR ? 0x20000u : 0;
    ctrl |= (m.vDeltaAuxAL || m.vDeltaAuxAR) ? 0x40000u : 0;
    ctrl |= m.vAuxAS ? 0x80000u : 0;
    ctrl |= m.vDeltaAuxAS ? 0x100000u : 0;
    ctrl |= m.vAuxBL ? 0x200000u : 0;
    ctrl |= m.vAuxBR ? 0x400000u : 0;
    ctrl |= (m.vDeltaAuxBL || m.vDeltaAuxBR) ? 0x800000u : 0;
    ctrl |= m.vAuxBS ? 0x1000000u : 0;
    ctrl |= m.vDeltaAuxBS ? 0x2000000u : 0;
    ctrl |= m.vAuxCL ? 0x4000000u : 0;
    ctrl |= m.vAuxCR ? 0x8000000u : 0;
    ctrl |= (m.vDeltaAuxCL || m.vDeltaAuxCR) ? 0x10000000u : 0;
    ctrl |= m.vAuxCS ? 0x20000000u : 0;
    ctrl |= m.vDeltaAuxCS ? 0x40000000u : 0;
    ctrl |= FourChannels() ? 0x80000000u : 0;
    return ctrl;
}

SNDDRVMIXCHANNEL* MixOf(AXVPB* ax) {
    if (ax == nullptr || ax->index >= SNDDRV_VOICES) return nullptr;
    SNDDRVMIXCHANNEL& m = snddrv.mix[ax->index];
    // The back pointer must match, so a voice whose channel was released or bound to another voice
    // finds nothing. With the null test above, this lets the setters be called for a slot that has
    // no AX voice.
    return m.ax == ax ? &m : nullptr;
}

// The divisor 32766 is 258 × 127, the volume of a voice at 1.0 with dry 127, which leaves a gain
// unchanged. Half of it, 16383, turns 23170 into 11585.
s32 Scale(u16 gain, s32 volume) { return static_cast<s32>(static_cast<s64>(gain) * volume / 32766); }

// Writes the channel's parameter block from its gains: each scaled gain starts at current gain ×
// current volume and moves towards next gain × next volume, landing after one update period.
void WriteBlock(SNDDRVMIXCHANNEL& m) {
    AXPBMIX mix{};
    for (u32 g = 0; g < G_COUNT; ++g) {
        s32 start = m.gain[g][0];
        s32 target = m.gain[g][1];
        if (kScaled[g]) {
            // Both ends of the ramp are full products, so a change of gain and a change of volume
            // in the same period share one ramp.
            start = Scale(m.gain[g][0], m.curvol);
            target = Scale(m.gain[g][1], m.nextvol);
        }
        mix.*kGainField[g] = static_cast<u16>(start);
        // The division cuts off the remainder, so a ramp can stop slightly short of its target.
        // The settling write one update later starts from the exact target with a delta of zero.
        mix.*kDeltaField[g] = static_cast<s16>((target - start) / static_cast<s32>(SNDDRV_RAMP));
    }
    m.ax->pb.mix = mix;
    m.ax->pb.mixerCtrl = MixerControl(mix);
    // The sync bits tell AX which parts of the parameter block to take over; without them the new
    // gains would stay in this copy.
    m.ax->sync |= AX_SYNC_USER_MIX | AX_SYNC_USER_MIXCTRL;
}

void SetAuxNext(SNDDRVMIXCHANNEL& m, u16 level) {
    m.gain[G_AAL][1] = level;
    m.gain[G_AAR][1] = level;
    // Four-channel output has two more sends, one in the surround field of aux A and one in the
    // right field of aux C.
    if (FourChannels()) {
        m.gain[G_AAS][1] = level;
        m.gain[G_ACR][1] = level;
    }
}

void SetPanNext(SNDDRVMIXCHANNEL& m, const f32* gains, u16 azimuth, u8 fxonly) {
    if (FourChannels()) {
        // The high byte of the azimuth picks one of 256 rows around the circle: 0x4000 gives row
        // 64, with L 0, R 23170, S 11357 and 20196 in G_ACL. The speaker gains passed in are not
        // used in this mode.
        const auto& row = kPl2[azimuth >> 8];
        m.gain[G_L][1] = fxonly ? 0 : row[0];
        m.gain[G_R][1] = fxonly ? 0 : row[1];
        m.gain[G_S][1] = fxonly ? 0 : row[2];
        m.gain[G_ACL][1] = fxonly ? 0 : row[3];
    } else {
        // In stereo gains[0] goes to the right field and gains[1] to the left. The fxonly flag is
        // not looked at, because SetPan has already zeroed the gains of such a voice.
        m.gain[G_R][1] = static_cast<u16>(32767.0f * gains[0]);
        m.gain[G_L][1] = static_cast<u16>(32767.0f * gains[1]);
    }
}

void SettleGains(SNDDRVMIXCHANNEL& m) {
    for (auto& g : m.gain) g[0] = g[1];
}

// Binds the AX voice to its mix channel and writes its first parameter block.
void InitMixChannel(AXVPB* ax, u32 flags, s32 volume, s32 send, const f32* gains, u16 azimuth, u8 fxonly) {
    InterruptsOff off;
    SNDDRVMIXCHANNEL& m = snddrv.mix[ax->index];
    // AX voices are reused, so everything an earlier sound left in this channel is cleared before
    // the new one is bound.
    m = SNDDRVMIXCHANNEL{};
    m.ax = ax;
    m.flags = flags & SNDDRVMIX_START;
    m.curvol = m.nextvol = volume;
    SetAuxNext(m, static_cast<u16>(send));
    SetPanNext(m, gains, azimuth, fxonly);
    // Current and next values are made equal, so the sound starts at its level instead of ramping
    // up from zero.
    SettleGains(m);
    // With the start flag the envelope begins at 0, otherwise near full scale. The zero delta
    // beside it holds that value.
    m.ve = (flags & SNDDRVMIX_START) ? 0 : 0x7FFE;
    AXPB& pb = ax->pb;
    pb.ve = AXPBVE{m.ve, 0};
    AXPBMIX mix{};
    for (u32 g = 0; g < G_COUNT; ++g) {
        mix.*kGainField[g] = static_cast<u16>(kScaled[g] ? Scale(m.gain[g][0], volume) : m.gain[g][0]);
    }
    pb.mix = mix;
    pb.mixerCtrl = MixerControl(mix);
    pb.rmtMix = AXPBRMTMIX{};
    pb.rmtMixerCtrl = 0;
    ax->sync |= AX_SYNC_USER_MIX | AX_SYNC_USER_MIXCTRL | AX_SYNC_USER_VE | AX_SYNC_USER_RMTMIX | AX_SYNC_USER_RMTMIXCTRL;
}

void ReleaseMixChannel(AXVPB* ax) {
    // Needs the slot's AX pointer, so callers release the mix channel before they clear the
    // pointer.
    if (SNDDRVMIXCHANNEL* m = MixOf(ax)) *m = SNDDRVMIXCHANNEL{};
}

void FreeNextFrame() {
    for (SNDDRVSLOT& slot : snddrv.slots) {
        // The counter matches the number of slots marked freenext, so the scan can stop early. A
        // marked slot may have lost its AX voice in the meantime; it is still counted down.
        if (snddrv.waiting == 0) break;
        if (!slot.freenext) continue;
        if (slot.ax != nullptr) AXFreeVoice(slot.ax);
        slot.ax = nullptr;
        slot.freenext = 0;
        --snddrv.waiting;
    }
}

void InitMixer() {
    if (MIXinitfn == nullptr || snddrv.mixerready) return;
    const SNDSYSSET& set = sndgs.opts.set;
    // Mono output is still mixed as two channels; SetVol counts its outputs the same way.
    const s32 channels = set.outchannels == 1 ? 2 : set.outchannels;
    const MIXCREATE create{set.outputrate, SNDDRV_mixvoicefree, set.devvoices[0], static_cast<u8>(channels), 0};
    // On failure mixerready stays 0, so the frame callback and the service pass leave the software
    // mixer out while DSP voices can still play.
    if (MIXinitfn(&create) < 0) {
        PlatformTrace("SNDDRV_initmixer - WARNING the software mixer did not start\n");
        return;
    }
    SNDSYS_entercritical();
    for (s32 c = 0; c < channels; ++c) {
        void* block = SNDMEMI_allocz(416);
        snddrv.outbufblock[c] = block;
        if (block != nullptr) std::memset(block, 0, 416);
        // Rounding up to 32 bytes costs at most 31 of the 416, leaving room for a frame of 96
        // 32-bit samples, 384 bytes. The unrounded pointer is kept in outbufblock because that is
        // the one to free.
        const uintptr_t aligned = (reinterpret_cast<uintptr_t>(block) + 31) & ~uintptr_t{31};
        snddrv.outbuf[c] = block != nullptr ? reinterpret_cast<s32*>(aligned) : nullptr;
    }
    SNDSYS_leavecritical();
    snddrv.mixchannels = channels;
    // Set last: the frame callback takes this flag as its sign that the output buffers are in
    // place.
    snddrv.mixerready = 1;
}

void RestoreMixer() {
    if (!snddrv.mixerready) return;
    // Cleared before the buffers go, so that later callbacks no longer copy from them.
    snddrv.mixerready = 0;
    SNDSYS_entercritical();
    for (s32 c = 0; c < 4; ++c) {
        SNDMEMI_free(snddrv.outbufblock[c]);
        snddrv.outbufblock[c] = nullptr;
        snddrv.outbuf[c] = nullptr;
    }
    SNDSYS_leavecritical();
    if (MIXrestorefn != nullptr) MIXrestorefn();
}

void* DriverThread(void*) {
    while (!gThreadQuit.load()) {
        // One pass runs at once on start; after that each wake from the frame callback allows
        // another. The quit flag is tested after every wake.
        SNDDRV_serviceonce();
        OSSleepThread(&gQueue);
    }
    return nullptr;
}

u16 ReadBe16(const u8* p) { return static_cast<u16>((p[0] << 8) | p[1]); }

// ADPCM frames hold 14 samples in 16 nibbles, the first two being the frame's header. Sample 30
// gives 2 × 16 + 2 = 34; the caller adds the 2 header nibbles to reach nibble 36.
u32 AdpcmPosition(s32 sample) { return static_cast<u32>(sample / 14 * 16 + sample % 14); }

// The layer's channel voices, master first.
s32 LayerChannels(s32 master, s16* out) {
    const CHANPUB& m = sndgs.voices[master];
    // The clamp to 1 to 6 keeps the result within the six-entry arrays of the callers. Entry 0 is
    // the voice passed in, whatever chan[0] holds.
    const s32 n = m.nchan < 1 ? 1 : (m.nchan > 6 ? 6 : m.nchan);
    for (s32 c = 0; c < n; ++c) out[c] = c == 0 ? static_cast<s16>(master) : m.chan[c];
    return n;
}

s32 MasterOf(s32 voice) {
    const s16 master = sndgs.voices[voice].master;
    // A negative master field marks a voice that is its own master.
    return master < 0 ? voice : master;
}

}  // namespace

const u16 (&SNDDRV_dolbypl2balances)[256][4] = kPl2Table.v;

u32 SNDDRV_framecount(void) { return gFrameCount.load(); }
u64 SNDDRV_servicecount(void) { return gServices.load(); }

s32 SNDDRV_axpriority(s32 voicepriority) {
    // AX does not drop voices of priority 31, so that value is kept for library priority 101. The
    // rest scale by 0.3: 100 becomes 30, 50 becomes 15, and 0 is raised to 1.
    if (voicepriority == 101) return 31;
    const s32 p = SNDI_ftoiround(static_cast<f32>(voicepriority) * 0.3f);
    return p < 1 ? 1 : p;
}

// --- What the library core calls ---

s32 SNDPLATFORM_outputcaps(SNDSYSOPTS* opts) {
    SNDSYSCAPS& caps = opts->caps;
    caps.capsrate[0] = caps.capsrate[1] = 32000;
    caps.minchannels = 1;
    caps.maxchannels = 4;
    // Index 0 counts software mixer voices and index 4 DSP voices. The caps are upper limits; the
    // values in set further down are the defaults a caller may change before start.
    caps.devmaxvoices[0] = 32;
    caps.devmaxvoices[4] = 96;
    caps.nrendermodes = 2;
    caps.rendermodes[0] = 0x220;
    caps.rendermodes[1] = 0x24;
    SNDSYSSET& set = opts->set;
    set.devvoices[0] = 8;
    set.devvoices[4] = 96;
    set.maxstreams = 8;
    set.outchannels = 2;
    set.nrendermodes = 2;
    set.rendermodes[0] = 0x220;
    set.rendermodes[1] = 0x24;
    set.devheap = nullptr;
    set.devheapsize = 1280;
    set.outputrate = 32000;
    return 0;
}

s32 SNDPLATFORM_outputset(SNDSYSOPTS* opts) {
    SNDSYSSET& set = opts->set;
    set.outputrate = 32000;
    if (set.outchannels < opts->caps.minchannels) set.outchannels = opts->caps.minchannels;
    if (set.outchannels > opts->caps.maxchannels) set.outchannels = opts->caps.maxchannels;
    if (set.devvoices[0] > 32) set.devvoices[0] = 32;
    if (set.devvoices[4] > 96) set.devvoices[4] = 96;
    if (set.maxstreams > 32) set.maxstreams = 32;
    // Once the driver runs, the request is replaced by the settings in force and totalvoices stays
    // as it was, because voice numbers depend on the DSP count.
    if (sndgs.started == 1) {
        set = sndgs.applied;
        return 0;
    }
    sndgs.totalvoices = static_cast<s16>(set.devvoices[0] + set.devvoices[4]);
    return 0;
}

void SNDPLATFORM_ModeSetUp(SNDSYSOPTS* opts, s32 mode) {
    // A mode not listed here leaves the channel count alone.
    if (mode == Snd::OUTPUTMODE_MONO) opts->set.outchannels = 1;
    else if (mode == Snd::OUTPUTMODE_STEREO) opts->set.outchannels = 2;
    else if (mode == Snd::OUTPUTMODE_PROLOGIC2) opts->set.outchannels = 4;
}

s32 SNDPLATFORM_init(s32) {
    SNDSYSSET& set = sndgs.opts.set;
    // 1. The mix stage: every channel cleared, volume and gains marked changed.
    for (SNDDRVMIXCHANNEL& m : snddrv.mix) {
        m = SNDDRVMIXCHANNEL{};
        m.flags = SNDDRVMIX_GAINSCHANGED | SNDDRVMIX_VOLCHANGED;
    }
    // 2. Variable timers.
    f32 period = set.vtimerperiod == -1.0f ? 20.0f : set.vtimerperiod;
    // A period of -1 means 20, and others are held between 10 and 100, so the step below lies
    // between 0.1 and 1; the default 20 gives 0.5 a pass.
    period = period < 10.0f ? 10.0f : (period > 100.0f ? 100.0f : period);
    Snd::gVariableTimerPeriod = period;
    snddrv.vtstep = 10.0f / period;
    snddrv.vtaccum = 0.0f;
    // 3. The audio interface and AX.
    snddrv.rmtflags = 0;
    AIInit(nullptr);
    AXInit();
    AXSetCompressor(0);
    // A request for three channels becomes four here, both in the options and in the applied copy,
    // since AX offers just the stereo and the four-channel mode.
    if (set.outchannels > 2) {
        AXSetMode(AX_MODE_DPL2);
        set.outchannels = 4;
        sndgs.applied.outchannels = 4;
    } else {
        AXSetMode(AX_MODE_STEREO);
    }
    snddrv.outchannels = set.outchannels;
    // 4. The voice slots.
    for (SNDDRVSLOT& slot : snddrv.slots) {
        slot = SNDDRVSLOT{};
        slot.start = -1;
        slot.bus = -1;
        slot.idle = 1;
    }
    // 5. The software mixer, when a render mode asks for it.
    for (u32 i = 0; i < set.nrendermodes && i < SND_MAXRENDERMODES; ++i) {
        if (set.rendermodes[i] & SNDRENDER_MAINCPU) {
            InitMixer();
            break;
        }
    }
    // 6. The effects buses.
    snddrv.waiting = 0;
    SNDSYS_entercritical();
    sndgs.fxbuses = static_cast<SNDFXBUS**>(SNDMEMI_allocz(static_cast<s32>(sizeof(SNDFXBUS*)) * Snd::gMaxFxBuses));
    // The array or a single bus can come back null when memory is short; such a bus is stored as
    // null, and code that uses the buses tests for it.
    for (s32 b = 0; sndgs.fxbuses != nullptr && b < Snd::gMaxFxBuses; ++b) {
        auto* bus = static_cast<SNDFXBUS*>(SNDMEMI_allocz(sizeof(SNDFXBUS)));
        if (bus != nullptr) {
            std::memset(bus, 0, sizeof *bus);
            bus->channel = -1;
        }
        sndgs.fxbuses[b] = bus;
    }
    SNDSYS_leavecritical();
    // 7. The driver thread. Joinable on the host, so that shut-down can wait for it to end.
    gThreadQuit = false;
    gFrameCount = 0;
    gServices = 0;
    OSInitThreadQueue(&gQueue);
    // OSCreateThread takes the top of the stack, hence the address past the array's end. The
    // thread is created suspended and runs from OSResumeThread on.
    if (!OSCreateThread(&gThread, DriverThread, nullptr, gStack + sizeof gStack, sizeof gStack, 1, 0)) {
        PlatformTrace("SNDPLATFORM_init - WARNING the driver thread cannot be created\n");
        return SNDERR_NOTAVAILABLE;
    }
    OSResumeThread(&gThread);
    // Tells the shut-down that there is a thread to stop and join.
    gThreadRunning = true;
    // 8. The frame callback.
    AXRegisterAuxACallback(SNDDRV_audiocallback, nullptr);
    sndgs.started = 1;
    return 0;
}

s32 SNDPLATFORM_restore(s32) {
    // Comes first, so that no new frame asks for buses or buffers that are about to be freed.
    AXRegisterAuxACallback(nullptr, nullptr);
    SNDSYS_entercritical();
    if (sndgs.fxbuses != nullptr) {
        for (s32 b = 0; b < Snd::gMaxFxBuses; ++b) SNDMEMI_free(sndgs.fxbuses[b]);
        SNDMEMI_free(sndgs.fxbuses);
        sndgs.fxbuses = nullptr;
    }
    RestoreMixer();
    SNDSYS_leavecritical();
    // Every level of the critical section this thread still holds, or the driver thread could never
    // take it again to see that it must end.
    for (s32 levels = SNDI_mutexlevels(); levels > 0; --levels) SNDSYS_leavecritical();
    if (gThreadRunning) {
        // Must be set before the wake-up: the thread tests the flag when it returns from its sleep
        // and would otherwise go back to sleep, leaving the join waiting.
        gThreadQuit = true;
        OSCancelThread(&gThread);
        OSWakeupThread(&gQueue);
        OSJoinThread(&gThread, nullptr);
        gThreadRunning = false;
    }
    // The slots are cleared after the join because the driver thread's service pass works on them
    // too.
    for (SNDDRVSLOT& slot : snddrv.slots) {
        if (slot.ax != nullptr) AXFreeVoice(slot.ax);
        slot = SNDDRVSLOT{};
        slot.start = -1;
        slot.bus = -1;
        slot.idle = 1;
    }
    for (SNDDRVMIXCHANNEL& m : snddrv.mix) m = SNDDRVMIXCHANNEL{};
    AXQuit();
    AIReset();
    return 0;
}

void SNDPLATFORM_getvoicerange(u32 flags, s32* first, s32* end) {
    *first = *end = 0;
    // The range runs from first up to but not including end: with 96 DSP and 8 software voices the
    // software range is 96 to 104. The DSP flag wins if both are set, and neither gives an empty
    // range.
    if (flags & SNDRENDER_DSP) {
        *first = 0;
        *end = DspCount();
    } else if (flags & SNDRENDER_MAINCPU) {
        *first = DspCount();
        *end = sndgs.totalvoices;
    }
}

s32 SNDDRV_allocateaxvoice(s32 voice) {
    SNDDRVSLOT& slot = snddrv.slots[voice];
    const u32 priority = static_cast<u32>(SNDDRV_axpriority(sndgs.voices[voice].priority));
    // The voice number travels as the user context, from which the drop callback finds the slot
    // again. Taking a voice can itself make AX drop one of lower priority and run that callback.
    AXVPB* ax = AXAcquireVoice(priority, SNDDRV_callbackdropvoice, static_cast<uintptr_t>(voice));
    if (ax == nullptr) return SNDERR_NOFREESLOT;
    slot.ax = ax;
    slot.idle = 0;
    slot.freenext = 0;
    slot.running = 0;
    return 0;
}

s32 SNDPLATFORM_playtimbre(const SNDIPATCHHEADER* hdr, const u8* data, s32 voice, u16 timemult, u16 lowpass,
                           u16 highpass) {
    CHANPUB& master = sndgs.voices[voice];
    master.rate = static_cast<u16>(hdr->rate);
    master.frames = hdr->frames;
    master.nchan = static_cast<u8>(hdr->nchan);
    // A negative loop end marks a one-shot sample.
    master.loop = hdr->loopend >= 0 ? 1 : 0;
    s16 channels[6];
    const s32 n = LayerChannels(voice, channels);
    if (IsDsp(voice)) {
        const bool loop = hdr->loopend >= 0;
        const bool adpcm = hdr->format == 18;
        // Each channel's samples start at its own offset in the bank, as an AX address (nibbles or samples).
        const auto axStart = [&](s32 c) {
            const u32 phys = Platform::ToConsoleAddress(data + hdr->dataoffset[c]) - 0x80000000u;
            // AX counts ADPCM addresses in nibbles and PCM16 addresses in samples: physical byte
            // address 0x1000 becomes 0x2000 or 0x800.
            return adpcm ? phys * 2 : phys / 2;
        };
        const u32 start = axStart(0);
        const auto position = [adpcm](s32 s) { return adpcm ? AdpcmPosition(s) : static_cast<u32>(s); };
        // The master's start is the reference that SNDPLATFORM_getcurframe subtracts to find the
        // play position.
        snddrv.slots[voice].start = static_cast<s32>(start);
        for (s32 c = 0; c < n; ++c) {
            if (SNDDRV_allocateaxvoice(channels[c]) < 0) {
                // A layer plays complete or not at all. If channel 2 gets no AX voice, channels 0
                // and 1 give theirs back, and then the library voices of all n channels are freed,
                // including those that had no AX voice yet.
                for (s32 k = 0; k < c; ++k) {
                    SNDDRVSLOT& slot = snddrv.slots[channels[k]];
                    ReleaseMixChannel(slot.ax);
                    AXFreeVoice(slot.ax);
                    slot.ax = nullptr;
                    slot.idle = 1;
                    slot.start = -1;
                }
                for (s32 k = 0; k < n; ++k) SNDI_freevoice(channels[k]);
                return SNDERR_NOFREESLOT;
            }
            CHANPUB& cv = sndgs.voices[channels[c]];
            SNDDRVSLOT& slot = snddrv.slots[channels[c]];
            SNDI_speakergains(cv, c, slot.gains);
            const s32 volume = static_cast<s32>(258.0f * cv.volume * static_cast<f32>(cv.dry));
            const s32 send = c < 5 ? static_cast<s32>(32767.0f * cv.volume * cv.fxgain[0]) : 0;
            InitMixChannel(slot.ax, 0, volume, send, slot.gains, cv.azimuth, cv.fxonly);
        }
        // Runs after every channel is bound, since the mix setters ignore an AX voice that
        // InitMixChannel has not tied to its mix channel.
        for (s32 c = 0; c < n; ++c) {
            Snd::Hal::SetPan(channels[c]);
            Snd::Hal::SetVol(channels[c]);
            SNDPLATFORM_setfxlevel(channels[c], 0);
        }
        u32 ratio = static_cast<u32>(65536ull * static_cast<u32>(hdr->rate) / sndgs.opts.set.outputrate);
        // The ratio is 16.16 fixed point and pitch 4096 means unchanged. At 32000 Hz output a
        // 16000 Hz sample gives 32768, and pitch 8192 doubles it to 65536, or 1.0. The product is
        // taken in 64 bits because ratio 131072 with pitch 32768 would already overflow 32.
        ratio = static_cast<u32>(static_cast<u64>(ratio) * master.pitch / 4096);
        // The index of the last sample played, inclusive in both cases.
        const s32 last = loop ? hdr->loopend : hdr->frames - 1;
        for (s32 c = 0; c < n; ++c) {
            AXVPB* ax = snddrv.slots[channels[c]].ax;
            AXPBADPCM coefs{};
            AXPBADPCMLOOP loopContext{};
            if (adpcm) {
                if (const u8* block = hdr->adpcmcoefs[c]) {
                    // The block holds eight pairs of big-endian 16-bit coefficients, followed at
                    // byte 32 by the first predictor and scale.
                    for (u32 k = 0; k < 16; ++k) coefs.a[k / 2][k % 2] = static_cast<s16>(ReadBe16(block + k * 2));
                    coefs.pred_scale = block[32];
                }
                if (loop && hdr->adpcmloop[c] != nullptr) {
                    // Decoder history for the jump back: the two samples before the loop start and
                    // the predictor and scale there. Without it the decoder would predict from the
                    // samples at the loop end.
                    const u8* ctx = hdr->adpcmloop[c];
                    loopContext.loop_yn1 = static_cast<s16>(ReadBe16(ctx));
                    loopContext.loop_yn2 = static_cast<s16>(ReadBe16(ctx + 2));
                    loopContext.loop_pred_scale = ctx[4];
                }
            } else {
                // PCM passes through the same decoder stage with zero coefficients, and 0x0800 is
                // a gain of 1.0 there.
                coefs.gain = 0x0800;
            }
            const u32 skip = adpcm ? 2 : 0;
            AXPBADDR addr{};
            addr.loopFlag = loop ? AXPBADDR_LOOP_ON : AXPBADDR_LOOP_OFF;
            addr.format = adpcm ? AX_PB_FORMAT_ADPCM : AX_PB_FORMAT_PCM16;
            addr.currentAddress = axStart(c) + skip;
            // Positions count from the first sample, so the 2 header nibbles are included through
            // currentAddress. Loop start 30 lands on nibble 36 of the sample data; a negative loop
            // start is taken as 0.
            addr.loopAddress = loop ? addr.currentAddress + position(hdr->loopstart < 0 ? 0 : hdr->loopstart) : addr.currentAddress;
            addr.endAddress = axStart(c) + position(last) + skip;
            AXPBSRC src{};
            src.ratioHi = static_cast<u16>(ratio >> 16);
            src.ratioLo = static_cast<u16>(ratio);
            AXSetVoiceSrcType(ax, AX_SRC_TYPE_LINEAR);
            AXSetVoiceSrc(ax, &src);
            AXSetVoiceAdpcm(ax, &coefs);
            AXSetVoiceAdpcmLoop(ax, &loopContext);
            AXSetVoiceAddr(ax, &addr);
            AXSetVoiceType(ax, AX_PB_TYPE_NORMAL);
            AXSetVoiceRmtOn(ax, 0);
            // Comes after the source, decoder and address settings, so that the voice does not
            // start on a half-filled parameter block.
            AXSetVoiceState(ax, AX_PB_STATE_RUN);
            snddrv.slots[channels[c]].running = 1;
        }
        return 0;
    }
    if (!IsSoftware(voice) || MIXplayinitfn == nullptr) return SNDERR_NOTAVAILABLE;
    // The mixer is handed console addresses: a bank outside console memory cannot play here.
    for (s32 c = 0; c < n; ++c) {
        // All channels are checked before the first mixer call, so a refusal leaves nothing to
        // undo.
        if (!Platform::IsConsoleMemory(data + hdr->dataoffset[c])) return SNDERR_NOTAVAILABLE;
    }
    for (s32 c = 0; c < n; ++c) {
        const s32 mixchan = channels[c] - DspCount();
        MIXPLAYINITPARAMS params{};
        params.data = data + hdr->dataoffset[c];
        const auto* stretch = static_cast<const u8*>(hdr->stretchdata[c]);
        // Stretch data is optional: if it lies outside console memory the sound plays without it
        // instead of failing.
        if (stretch != nullptr && Platform::IsConsoleMemory(stretch, hdr->stretchlength[c])) {
            params.stretch = stretch;
            params.stretchsize = hdr->stretchlength[c];
        }
        params.channels = hdr->nchan;
        params.frames = hdr->frames;
        params.loopstart = hdr->loopstart;
        params.loopend = hdr->loopend;
        params.codecversion = hdr->version;
        params.channel = c;
        if (MIXplayinitfn(mixchan, hdr->format, 1, &params) < 0) {
            // Includes channel c, whose own set-up failed part way, as well as those before it.
            for (s32 k = 0; k <= c; ++k) MIXstopfn(channels[k] - DspCount());
            return SNDERR_NOMEMORY;
        }
        Snd::Hal::SetPan(channels[c]);
    }
    SNDPLATFORM_setpitch(voice);
    SNDPLATFORM_timemult(voice, timemult);
    SNDPLATFORM_lowpass(voice, lowpass);
    SNDPLATFORM_highpass(voice, highpass);
    // Starting is a loop of its own, so pitch, stretch and filters are set for the whole layer
    // before its first channel plays.
    for (s32 c = 0; c < n; ++c) {
        if (MIXplayfn != nullptr) MIXplayfn(channels[c] - DspCount());
    }
    return 0;
}

s32 SNDPLATFORM_packetplay(s32 voice, const SNDSAMPLEFORMAT* format, const SNDSAMPLEATTR* attr, const SNDPLAYOPTS* opts) {
    if (!IsSoftware(voice) || MIXplayinitfn == nullptr) return SNDERR_NOTAVAILABLE;
    s16 channels[6];
    const s32 n = LayerChannels(voice, channels);
    for (s32 c = 0; c < n; ++c) {
        MIXPLAYINITPARAMS params{};
        const auto* stretch = static_cast<const u8*>(attr->ptsdata[c]);
        if (stretch != nullptr && Platform::IsConsoleMemory(stretch, attr->tsdatasize[c])) {
            params.stretch = stretch;
            params.stretchsize = attr->tsdatasize[c];
        }
        params.channels = format->channels;
        // Unlike playtimbre, no sample pointer, frame count or loop is passed, and the third
        // argument of the call below is 0 instead of 1.
        params.loopstart = -1;
        params.loopend = -1;
        params.codecversion = attr->platformver;
        params.channel = c;
        if (MIXplayinitfn(channels[c] - DspCount(), format->samplerep, 0, &params) < 0) {
            for (s32 k = 0; k <= c; ++k) MIXstopfn(channels[k] - DspCount());
            return SNDERR_NOMEMORY;
        }
    }
    SNDPLATFORM_setpitch(voice);
    for (s32 c = 0; c < n; ++c) Snd::Hal::SetPan(channels[c]);
    SNDPLATFORM_timemult(voice, opts->timemult);
    SNDPLATFORM_lowpass(voice, opts->lowpasscutoff);
    SNDPLATFORM_highpass(voice, opts->highpasscutoff);
    for (s32 c = 0; c < n; ++c) MIXplayfn(channels[c] - DspCount());
    return 0;
}

s32 SNDPLATFORM_setpitch(s32 voice) {
    const CHANPUB& m = sndgs.voices[voice];
    s16 channels[6];
    const s32 n = LayerChannels(voice, channels);
    const u32 rate = sndgs.opts.set.outputrate;
    if (IsDsp(voice)) {
        const u32 step = u32{m.rate} * 4096u / rate;
        // Integer steps of 1/4096: a 22050 Hz sample at 32000 Hz output gives step 2822, and pitch
        // 4096 keeps it, a ratio of about 0.689.
        const f32 ratio = static_cast<f32>((u32{m.pitch} * step) >> 12) / 4096.0f;
        for (s32 c = 0; c < n; ++c) {
            AXVPB* ax = snddrv.slots[channels[c]].ax;
            if (ax == nullptr) return SNDERR_BADHANDLE;
            AXSetVoiceSrcRatio(ax, ratio);
        }
        return 0;
    }
    const u32 step = u32{m.rate} * 32768u / rate;
    for (s32 c = 0; c < n; ++c) {
        // The software mixer takes 16.16 steps: at equal rates step is 32768, and 4096 × 32768 >>
        // 11 gives 65536, or 1.0.
        if (MIXsetpitchfn != nullptr) MIXsetpitchfn(channels[c] - DspCount(), static_cast<s32>((u32{m.pitch} * step) >> 11));
    }
    return 0;
}

s32 SNDPLATFORM_timemult(s32 voice, u16 m) {
    // DSP voices have no time stretch or filters here. This call and the two filter calls below
    // accept them without effect, while SNDPLATFORM_filteradd reports an error.
    if (!IsSoftware(voice)) return 0;
    s16 channels[6];
    const s32 n = LayerChannels(voice, channels);
    for (s32 c = 0; c < n; ++c) MIX_settimemult(channels[c] - DspCount(), m);
    return 0;
}

s32 SNDPLATFORM_lowpass(s32 voice, u16 cutoff) {
    if (!IsSoftware(voice)) return 0;
    s16 channels[6];
    const s32 n = LayerChannels(voice, channels);
    const f32 nyquist = static_cast<f32>(sndgs.opts.set.outputrate / 2);
    // The low-pass cutoff is passed as a fraction of half the output rate, 8000 Hz at 32000 giving
    // 0.5, whereas the high-pass below passes its cutoff unscaled.
    for (s32 c = 0; c < n; ++c) MIX_setlowpass(channels[c] - DspCount(), static_cast<f32>(cutoff) / nyquist);
    return 0;
}

s32 SNDPLATFORM_highpass(s32 voice, u16 cutoff) {
    if (!IsSoftware(voice)) return 0;
    s16 channels[6];
    const s32 n = LayerChannels(voice, channels);
    for (s32 c = 0; c < n; ++c) MIX_sethighpass(channels[c] - DspCount(), static_cast<f32>(cutoff));
    return 0;
}

s32 SNDPLATFORM_filteradd(s32 voice, const SNDFILTERDEF* def) {
    if (!IsSoftware(voice)) return SNDERR_NOTIMPLEMENTED;
    return MIX_filteradd(voice - DspCount(), def);
}

s32 SNDPLATFORM_setfxlevel(s32 voice, s32 bus) {
    const CHANPUB& v = sndgs.voices[voice];
    const f32 x = v.volume * v.fxgain[bus];
    if (IsDsp(voice)) {
        const SNDFXBUS* record = sndgs.fxbuses != nullptr ? sndgs.fxbuses[bus] : nullptr;
        // A DSP voice has one send level whichever bus is named, so a later call for another bus
        // replaces it. A bus with a nonzero rmtmask leaves the send alone.
        if (record == nullptr || record->rmtmask == 0) SNDDRV_DSPMixerSetAuxBus(snddrv.slots[voice].ax, static_cast<s32>(32767.0f * x), 16);
        return 0;
    }
    if (IsSoftware(voice)) {
        SNDMIX_setwetgain(voice - DspCount(), bus, x);
        return 0;
    }
    return SNDERR_NOTAVAILABLE;
}

s32 SNDPLATFORM_stop(s32 voice) {
    s16 channels[6];
    const s32 n = LayerChannels(voice, channels);
    if (IsDsp(voice)) {
        for (s32 c = 0; c < n; ++c) {
            SNDDRVSLOT& slot = snddrv.slots[channels[c]];
            if (slot.ax == nullptr) return SNDERR_BADHANDLE;
            AXSetVoiceState(slot.ax, AX_PB_STATE_STOP);
            if (slot.running) {
                slot.running = 0;
                // Mode 0 hands the AX voice back at once and also frees the library voice, which
                // the software path below does itself.
                SNDDRV_freeaxvoice(channels[c], 0);
            }
        }
        return 0;
    }
    for (s32 c = 0; c < n; ++c) {
        if (MIXstopfn != nullptr) MIXstopfn(channels[c] - DspCount());
        SNDI_freevoice(channels[c]);
    }
    return 0;
}

s32 SNDPLATFORM_getcurframe(s32 voice) {
    if (IsSoftware(voice)) return MIX_getframe(voice - DspCount());
    const SNDDRVSLOT& slot = snddrv.slots[voice];
    if (slot.ax == nullptr) return 0;
    InterruptsOff off;
    const AXPB& pb = slot.ax->pb;
    // A stopped voice reports its end address, so a finished sound reads as played to the end.
    // Interrupts are off so that state and address belong to the same moment.
    const u32 address = pb.state == AX_PB_STATE_RUN ? pb.addr.currentAddress : pb.addr.endAddress;
    s32 frame = static_cast<s32>(address - static_cast<u32>(slot.start));
    // Turns nibbles into samples at 14 for every 16: 32 nibbles are 28 frames. PCM addresses
    // already count samples.
    if (sndgs.voices[voice].format == 18) frame = (frame * 7) >> 3;
    return frame;
}

s32 SNDPLATFORM_outputlatency(void) { return SNDERR_NOTAVAILABLE; }
s32 SNDPLATFORM_packetoverhead(void) { return 0; }
s32 SNDPLATFORM_packetplaycreate(void) { return 0; }
s32 SNDPLATFORM_packetplaydestroy(void) { return 0; }

s32 SNDDRV_getmastervoice(s32 mixchan) { return MasterOf(mixchan + DspCount()); }

s32 SNDDRV_getsamplechan(s32 mixchan) {
    const s32 voice = mixchan + DspCount();
    const CHANPUB& m = sndgs.voices[MasterOf(voice)];
    // Looks at the channels after the first; a voice not found among them is the master, channel
    // 0.
    for (s32 c = 1; c < 6; ++c) {
        if (m.chan[c] == voice) return c;
    }
    return 0;
}

void SNDDRV_mixvoicefree(s32 mixchan) { SNDI_freevoice(mixchan + DspCount()); }

namespace Snd::Hal {

void SetPan(s32 voice) {
    CHANPUB& v = sndgs.voices[voice];
    SNDDRVSLOT* slot = IsDsp(voice) ? &snddrv.slots[voice] : nullptr;
    f32 local[6] = {};
    f32* gains = slot != nullptr ? slot->gains : local;
    // A voice heard just through its effects gets zero dry gains. With no fold-down both front
    // gains are 0.7071, which splits the power evenly.
    if (v.fxonly) {
        for (s32 i = 0; i < 6; ++i) gains[i] = 0.0f;
    } else if (Snd::gFoldDownTarget == 0) {
        gains[0] = gains[1] = 0.7071f;
        for (s32 i = 2; i < 6; ++i) gains[i] = 0.0f;
    } else {
        const s32 master = MasterOf(voice);
        s32 channel = 0;
        for (s32 c = 0; c < 6; ++c) {
            if (sndgs.voices[master].chan[c] == voice) channel = c;
        }
        SNDI_speakergains(v, channel, gains);
        if (!slot && sndgs.opts.set.outchannels >= 3) {
            const auto& row = kPl2[v.azimuth >> 8];
            gains[0] = row[1] / 32767.0f;
            gains[1] = row[3] / 32767.0f;
            gains[2] = row[2] / 32767.0f;
            gains[3] = row[0] / 32767.0f;
            gains[5] = 0.0f;
        }
    }
    if (slot != nullptr) {
        // A DSP voice keeps pan and volume apart and WriteBlock multiplies them. A software voice
        // has one dry gain holding both, so SetVol has to work it out again.
        SNDDRV_DSPMixerSetPan(slot->ax, gains, v.azimuth, v.fxonly);
    } else {
        SetVol(voice);
    }
}

void SetVol(s32 voice) {
    const CHANPUB& v = sndgs.voices[voice];
    if (IsDsp(voice)) {
        // With dry at 127 and volume 1.0 this gives 32766, the divisor in Scale.
        SNDDRV_DSPMixerSetVol(snddrv.slots[voice].ax, static_cast<s32>(258.0f * v.volume * static_cast<f32>(v.dry)));
        // The send level contains the volume, so it has to follow every volume change.
        SNDPLATFORM_setfxlevel(voice, 0);
        return;
    }
    if (!IsSoftware(voice)) return;
    const s32 mixchan = voice - DspCount();
    const s32 outputs = sndgs.opts.set.outchannels == 1 ? 2 : sndgs.opts.set.outchannels;
    f32 gains[6] = {};
    // The software voices' speaker gains are worked out on the fly (they keep no slot).
    if (Snd::gFoldDownTarget == 0) {
        gains[0] = gains[1] = 0.7071f;
    } else {
        SNDI_speakergains(v, 0, gains);
    }
    for (s32 i = 0; i < outputs; ++i) {
        // Dry runs to 127, hence the division; volume 1.0 and dry 127 leave the speaker gain as it
        // is.
        SNDMIX_setdrygain(mixchan, i, v.fxonly ? 0.0f : v.volume * static_cast<f32>(v.dry) / 127.0f * gains[i]);
    }
    for (s32 b = 0; b < Snd::gMaxFxBuses; ++b) SNDPLATFORM_setfxlevel(voice, b);
}

void SetDry(s32 voice) { SetVol(voice); }

}  // namespace Snd::Hal

// --- The mix stage ---

void SNDDRV_DSPMixerSetVol(AXVPB* ax, s32 volume) {
    InterruptsOff off;
    SNDDRVMIXCHANNEL* m = MixOf(ax);
    if (m == nullptr) return;
    // A second change before the update drops the unfinished ramp: the pending target becomes current.
    if (m->nextvol != m->curvol) m->curvol = m->nextvol;
    // With 0 current and 32766 pending, a new volume of 16383 makes 32766 current and 16383 the
    // target. An unchanged volume raises no flag and costs no write.
    m->nextvol = volume;
    if (m->nextvol != m->curvol) m->flags |= SNDDRVMIX_VOLCHANGED;
}

void SNDDRV_DSPMixerSetPan(AXVPB* ax, const f32* gains, u16 azimuth, u8 fxonly) {
    InterruptsOff off;
    SNDDRVMIXCHANNEL* m = MixOf(ax);
    if (m == nullptr) return;
    SetPanNext(*m, gains, azimuth, fxonly);
    m->flags |= SNDDRVMIX_GAINSCHANGED;
}

void SNDDRV_DSPMixerSetAuxBus(AXVPB* ax, s32 level, s32) {
    InterruptsOff off;
    SNDDRVMIXCHANNEL* m = MixOf(ax);
    if (m == nullptr) return;
    // Held to what the 16-bit gain field can take: -5 becomes 0 and 70000 becomes 65535.
    SetAuxNext(*m, static_cast<u16>(level < 0 ? 0 : (level > 0xFFFF ? 0xFFFF : level)));
    m->flags |= SNDDRVMIX_GAINSCHANGED;
}

void SNDDRV_DSPMixerUpdate(void) {
    // A change takes two updates. The first finds the changed flag, writes a block that ramps from
    // current to next and raises the settle flag; the second makes next current and writes a
    // steady level. For a volume going from 0 to 32766 that means a rising ramp, then 32766 with a
    // zero delta.
    InterruptsOff off;
    for (SNDDRVMIXCHANNEL& m : snddrv.mix) {
        if (m.ax == nullptr) continue;
        bool write = false;
        // Settling is tested before the changed flag because that test raises the settle flag: the
        // other way round the ramp would be settled in the same pass and not be heard.
        if (m.flags & SNDDRVMIX_VOLSETTLE) {
            m.curvol = m.nextvol;
            m.flags &= ~SNDDRVMIX_VOLSETTLE;
            write = true;
        }
        if (m.flags & SNDDRVMIX_VOLCHANGED) {
            m.flags = (m.flags & ~SNDDRVMIX_VOLCHANGED) | SNDDRVMIX_VOLSETTLE;
            write = true;
        }
        if (m.flags & SNDDRVMIX_GAINSSETTLE) {
            SettleGains(m);
            m.flags &= ~SNDDRVMIX_GAINSSETTLE;
            write = true;
        }
        if (m.flags & SNDDRVMIX_GAINSCHANGED) {
            m.flags = (m.flags & ~SNDDRVMIX_GAINSCHANGED) | SNDDRVMIX_GAINSSETTLE;
            write = true;
        }
        if (write) WriteBlock(m);
    }
}

// --- Voices ending and dropped ---

void SNDDRV_freeaxvoice(s32 index, s32 how) {
    SNDDRVSLOT& slot = snddrv.slots[index];
    // Done first, while slot.ax still leads to the mix channel.
    ReleaseMixChannel(slot.ax);
    slot.start = -1;
    if (sndgs.voices[index].state != 0) SNDI_freevoice(index);
    // The mode says who owns the AX voice now. With 0 it is freed here; with 1 AX has already
    // taken it back, so it is just forgotten; any other value leaves it to FreeNextFrame.
    if (how == 0) {
        if (slot.ax != nullptr) AXFreeVoice(slot.ax);
        slot.ax = nullptr;
    } else if (how == 1) {
        // A voice that AX takes back while it waits to be freed must leave the count, or
        // FreeNextFrame would look for a slot that is no longer marked.
        if (slot.freenext) {
            slot.freenext = 0;
            --snddrv.waiting;
        }
        slot.ax = nullptr;
    } else if (slot.ax != nullptr && !slot.idle && !slot.freenext) {
        slot.freenext = 1;
        ++snddrv.waiting;
    }
    slot.idle = 1;
}

void SNDDRV_callbackdropvoice(void* axvoice) {
    auto* dropped = static_cast<AXVPB*>(axvoice);
    const s32 voice = static_cast<s32>(dropped->userContext);
    if (sndgs.voices == nullptr || voice < 0 || voice >= DspCount()) return;
    s16 channels[6];
    const s32 n = LayerChannels(MasterOf(voice), channels);
    for (s32 c = 0; c < n; ++c) {
        SNDDRVSLOT& slot = snddrv.slots[channels[c]];
        if (slot.ax == nullptr) continue;
        // Losing one channel ends the whole layer. The dropped voice is forgotten, and its
        // partners are marked and freed in a later service pass instead of inside this callback.
        SNDDRV_freeaxvoice(channels[c], slot.ax == dropped ? 1 : 2);
        slot.running = 0;
    }
    // Catches library voices of the layer that had no AX voice and were skipped above.
    for (s32 c = 0; c < n; ++c) {
        if (sndgs.voices[channels[c]].state != 0) SNDI_freevoice(channels[c]);
    }
}

// The mixer stops a voice's block from the audio interrupt, so its state is read with interrupts off.
static bool StoppedByTheMixer(const AXVPB* ax) {
    InterruptsOff off;
    return ax->pb.state == AX_PB_STATE_STOP;
}

void SNDDRV_UpdateDspVoices(void) {
    const s32 count = DspCount();
    for (s32 v = 0; v < count; ++v) {
        SNDDRVSLOT& slot = snddrv.slots[v];
        if (slot.ax == nullptr || !slot.running || slot.idle || sndgs.voices[v].state == 0) continue;
        if (!StoppedByTheMixer(slot.ax)) continue;
        // A one-shot sample ended: every channel of its layer goes now.
        s16 channels[6];
        const s32 n = LayerChannels(MasterOf(v), channels);
        for (s32 c = 0; c < n; ++c) {
            // Cleared for the whole layer, so the outer loop passes over the partners when it
            // reaches them.
            snddrv.slots[channels[c]].running = 0;
            if (snddrv.slots[channels[c]].ax != nullptr) SNDDRV_freeaxvoice(channels[c], 0);
        }
    }
    // Ended and waiting voices are freed before the update; their mix channels are unbound by
    // then, so no gains are written for them.
    FreeNextFrame();
    SNDDRV_DSPMixerUpdate();
}

// --- The frame: callback and driver thread ---

void SNDDRV_audiocallback(void* data, void*) {
    auto** channels = static_cast<s32**>(data);
    if (snddrv.mixerready) {
        for (s32 b = 0; sndgs.fxbuses != nullptr && b < Snd::gMaxFxBuses; ++b) {
            const SNDFXBUS* bus = sndgs.fxbuses[b];
            f32* wet = bus != nullptr && bus->state == 1 ? MIX_getwetbuffer(b) : nullptr;
            if (wet == nullptr) continue;
            // Gives each active effects bus the aux send of the DSP voices, read before the
            // mixer's output overwrites channel 0 below.
            for (u32 i = 0; i < AX_SAMPLES_PER_FRAME; ++i) wet[i] = static_cast<f32>(channels[0][i]);
        }
        const u32 bytes = AX_SAMPLES_PER_FRAME * sizeof(s32);
        if (snddrv.outchannels < 4) {
            std::memcpy(channels[0], snddrv.outbuf[0], bytes);
            std::memcpy(channels[1], snddrv.outbuf[1], bytes);
            // The third channel still holds the voices' send and would be mixed back as it is;
            // stereo has no software output to put there.
            std::memset(channels[2], 0, bytes);
        } else {
            for (u32 c = 0; c < 4; ++c) std::memcpy(channels[c], snddrv.outbuf[c], bytes);
        }
    }
    // Counted before the wake: on the host the thread may run before this handler returns.
    ++gFrameCount;
    ++gFramesTotal;
    OSWakeupThread(&gQueue);
}

void SNDDRV_serviceonce(void) {
    // Held for the whole pass, so the voice tables stay unchanged by other threads that take the
    // library's lock.
    Snd::gMutexLockFn();
    ++gServices;
    if (sndgs.drvpreservice != nullptr) sndgs.drvpreservice();
    if (snddrv.mixerready && MIXaudioslicefn != nullptr) {
        // The mixer works on buffers of the thread's own; the frame callback, which may come at any
        // moment on the host, takes only what a finished slice handed over.
        s32* back[4] = {gMixBack[0], gMixBack[1], gMixBack[2], gMixBack[3]};
        MIXaudioslicefn(back, AX_SAMPLES_PER_FRAME);
        {
            InterruptsOff off;
            for (s32 c = 0; c < snddrv.mixchannels; ++c) {
                if (snddrv.outbuf[c] != nullptr) std::memcpy(snddrv.outbuf[c], gMixBack[c], sizeof gMixBack[c]);
            }
        }
        SNDPKTPLAYI_flushcallbackdata();
    }
    // Voice upkeep and timers run once three frames have been counted; at 96 samples a frame and
    // 32000 Hz that is 9 ms. The count goes back to 0 rather than down by 3, so a late pass does
    // not repeat the work for frames it missed.
    if (gFrameCount.load() > 2) {
        gFrameCount = 0;
        SNDDRV_UpdateDspVoices();
        SNDSYSI_timerservice(111);
        snddrv.vtaccum += snddrv.vtstep;
        Snd::gVariableTimerTick = SNDI_ftoiround(snddrv.vtaccum);
        // The tick is taken before the wrap. With the default step of 0.5 the accumulator climbs
        // to 30.0 and stays, and the next pass reaches 30.5 and goes on from 0.5.
        if (snddrv.vtaccum > 30.0f) snddrv.vtaccum -= 30.0f;
        SNDSYSI_variabletimerservice();
    }
    if (sndgs.drvpostservice != nullptr) sndgs.drvpostservice();
    Snd::gMutexUnlockFn();
}
