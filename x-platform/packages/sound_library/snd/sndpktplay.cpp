// The packet player's ring and events. The ring's entries keep their sample pointers as console
// addresses, so an entry is 32 bytes and the client's memory sizes hold as the client computes them.
#include "snd/sndpktplay.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Common/PlatformTrace.h"
#include "platform/console_memory.h"
#include "snd/sndspeaker.h"
#include "snd/sndvoice.h"

namespace {

// Feeds sample packets from a client to the mixer through a ring in memory the client supplies.
// That memory holds the player's state followed by the ring entries; a packet takes one entry for
// all its channels, but each channel reads the ring at its own pace. A client creates a player,
// starts it and then submits packets, since starting empties the ring. The mixer side takes
// packets with SNDPKTPLAYI_get and reports finished frames with SNDPKTPLAYI_freeframes. Both only
// queue events, and the client's callbacks run later, when SNDPKTPLAYI_flushcallbackdata empties
// the queue.
constexpr s32 kMaxPlayers = 32;
// The ring begins this many bytes into the client's memory, however small PlayerState is; the
// assertion below keeps the state from running into it.
constexpr s32 kStateBytes = 160;

struct RingEntry {
    u32 sequence;
    // The frame count shifted left by one, with the continuation flag in bit 0: 2049 is 1024
    // frames with the flag set.
    u32 framesword;
    // 0 marks a channel without data, which is played as silence.
    u32 samples[6];  // console addresses
};
static_assert(sizeof(RingEntry) == 32);

struct PlayerState {
    s32 handle;
    s32 nextsequence;
    s32 started;   // packets started on every channel
    s32 consumed;  // packets consumed on every channel
    s32 chconsumed[6];
    // Each channel's next entry to read, and below it how many entries it still has to take.
    u16 chread[6];
    u16 chqueued[6];
    u16 capacity;
    // The entry whose start is reported next; freeidx is where the next packet is written.
    u16 startidx;
    u16 freeidx;
    u8 highest;  // the channel slot with the highest voice index
    u8 channels;
    s32 submitted;
    // Frames of packets that some channel has yet to take; playing holds those that every channel
    // has taken but that are not yet reported as finished.
    s32 waiting;
    s32 playing;
    SNDPKTSTARTEDFN startedcb;
    SNDPKTPLAYEDFN playedcb;
    void* user;
    u16 rate;
    u8 representation;
    u8 pad;
    Ptr32<const void> stretch[6];
    u16 stretchsize[6];
};
static_assert(sizeof(PlayerState) <= kStateBytes);

struct Event {
    u16 kind;  // 1 started, 0 frames played
    u16 player;
    // The packet's sequence number for kind 1, a frame count for kind 0.
    s32 value;
};

struct Globals {
    s32 count;
    Event events[SNDPKTPLAY_EVENTS];
    PlayerState* players[kMaxPlayers];
};
Globals sndpps{};

// The configured stream count, held to the table's size: 0 gives 1 and 40 gives 32.
s32 Slots() { return std::clamp<s32>(sndgs.opts.set.maxstreams, 1, kMaxPlayers); }

// Null for an index out of range as well as for an empty slot, so callers need one test.
PlayerState* Player(s32 player) {
    if (player < 0 || player >= Slots()) return nullptr;
    return sndpps.players[player];
}

RingEntry* Ring(PlayerState* p) { return reinterpret_cast<RingEntry*>(reinterpret_cast<u8*>(p) + kStateBytes); }

void Queue(u16 kind, s32 player, s32 value) {
    // The queue holds one service's events; clients submit no more between two services.
    if (sndpps.count >= SNDPKTPLAY_EVENTS) return;
    sndpps.events[sndpps.count++] = Event{kind, static_cast<u16>(player), value};
}

// The slowest channel decides: with 3 and 2 packets taken, only 2 count as consumed.
s32 MinConsumed(const PlayerState* p) {
    s32 least = p->chconsumed[0];
    for (s32 c = 1; c < p->channels; ++c) least = std::min(least, p->chconsumed[c]);
    return least;
}

// An entry stays occupied until the slowest channel has read it, so the longest queue tells how
// full the ring is.
s32 MaxQueued(const PlayerState* p) {
    s32 most = 0;
    for (s32 c = 0; c < p->channels; ++c) most = std::max<s32>(most, p->chqueued[c]);
    return most;
}

// Capacity, callbacks and the user pointer survive, so a player can be started again. Old ring
// entries need no clearing, because a channel with nothing queued reads none.
void ResetCounters(PlayerState* p) {
    p->nextsequence = 0;
    p->started = p->consumed = 0;
    for (s32 c = 0; c < 6; ++c) {
        p->chconsumed[c] = 0;
        p->chread[c] = 0;
        p->chqueued[c] = 0;
    }
    p->startidx = p->freeidx = 0;
    p->submitted = p->waiting = p->playing = 0;
}

// Starts the player's layer on voices of one render mode; the handle, or a negative error.
s32 StartOn(PlayerState* p, u16 fitted, const SNDSAMPLEFORMAT* format, const SNDSAMPLEATTR* attr,
            const SNDPLAYOPTS* opts) {
    s32 first = 0, end = 0;
    SNDPLATFORM_getvoicerange(fitted, &first, &end);
    s32 handle = -1;
    const s32 channels = p->channels;
    // Priority 101 keeps these voices from being stolen while the client is still submitting.
    const s32 master = SNDVOICEI_alloc(channels, 101, &handle, first, end);
    if (master < 0) return SNDERR_NOFREESLOT;
    CHANPUB& m = sndgs.voices[master];
    m.frames = 0;
    m.loop = -1;
    m.rate = format->samplerate;
    m.format = format->samplerep;
    m.bankidx = -1;
    m.patchidx = -1;
    m.detune = attr->detune;
    m.pitchmult = opts->pitchmult;
    m.timemult = opts->timemult;
    m.bend = opts->bend;
    m.bendrange = static_cast<s16>(attr->bendrange * 100);
    m.bendcurve = nullptr;
    m.plfo = nullptr;
    m.plfolen = 0;
    m.group = 0;
    for (s32 c = 0; c < channels; ++c) {
        const s32 voice = c == 0 ? master : m.chan[c];
        CHANPUB& v = sndgs.voices[voice];
        v.render = fitted;
        v.dry = opts->drylevel;
        v.velocity = attr->vol;
        // Scales 0 .. 127 to 0 .. 1, so 127 is full level.
        v.level = static_cast<f32>(opts->vol) / 127.0f;
        v.volcurve = nullptr;
        v.fadestep = 0.0f;
        v.envelope = snddefaultenvelope;
        v.envsegs = 1;
        v.envrelease = 0;
        v.envseg = 0;
        // Full level, no step and the largest count: the envelope leaves the volume alone.
        v.envlevel = 127 << 16;
        v.envcount = 0x7FFFFFFF;
        v.envstep = 0;
        v.vlfo = nullptr;
        v.vlfolen = 0;
        v.fxonly = c == 5 ? 1 : 0;
        v.fxlevel = static_cast<u8>(opts->fxlevel0);
        // Only bus 0 gets the effects level; the others are silenced.
        for (s32 b = 0; b < Snd::gMaxFxBuses; ++b) v.fxgain[b] = b == 0 ? static_cast<f32>(opts->fxlevel0) / 127.0f : 0.0f;
        // The offset is the distance from the layout's default azimuth and wraps at 65536. With
        // several channels, adding the default back gives the requested azimuth; a single channel
        // turns from the play options' azimuth instead.
        m.azoffset[c] = static_cast<u16>(attr->azimuth[c] - SNDI_defaultazimuth(channels, c));
        if (channels == 1) {
            v.azimuth = static_cast<u16>(opts->azimuth + m.azoffset[0]);
            v.elevation = opts->elevation;
        } else {
            v.azimuth = static_cast<u16>(SNDI_defaultazimuth(channels, c) + m.azoffset[c]);
            v.elevation = 0;
        }
        iSNDcalcvol(voice);
    }
    iSNDcalcpitch(master);
    // The highest channel slot: the one whose voice index is highest.
    s32 highest = 0;
    for (s32 c = 1; c < channels; ++c) {
        if (m.chan[c] > m.chan[highest]) highest = c;
    }
    p->highest = static_cast<u8>(highest);
    // The voices' decoders find their player by this handle as they are set up.
    p->handle = handle;
    const s32 started = SNDPLATFORM_packetplay(master, format, attr, opts);
    if (started < 0) {
        // A negative handle again, so that the voice lookup passes over this player.
        p->handle = SNDERR_NOFREESLOT;
        // The indices are copied out first, because the list belongs to the master's record and
        // the master is the first voice freed.
        s16 voices[6];
        for (s32 c = 0; c < channels; ++c) voices[c] = c == 0 ? static_cast<s16>(master) : m.chan[c];
        for (s32 c = 0; c < channels; ++c) SNDVOICEI_free(voices[c]);
        return started;
    }
    return handle;
}

}  // namespace

// Each unit of the argument pays for one 32-byte ring entry, and one entry serves all channels of
// a packet.
s32 SNDPKTPLAY_overhead(s32 channels) { return 32 * channels + kStateBytes + SNDPLATFORM_packetoverhead(); }

// The memory remains the client's. The table keeps a pointer into it until SNDPKTPLAY_destroy, so
// it must stay in place until then.
s32 SNDPKTPLAY_create(SNDPKTSTARTEDFN started, SNDPKTPLAYEDFN played, void* user, void* memory, s32 size) {
    // The state needs its own room and at least two ring entries (one is always kept free), on a
    // boundary its pointers can live on.
    if (memory == nullptr || size < kStateBytes + 2 * 32 || reinterpret_cast<uintptr_t>(memory) % alignof(PlayerState) != 0) {
        return SNDERR_NOMEMORY;
    }
    SNDSYS_entercritical();
    s32 slot = -1;
    for (s32 i = 0; i < Slots() && slot < 0; ++i) {
        if (sndpps.players[i] == nullptr) slot = i;
    }
    s32 result = SNDERR_NOFREESLOT;
    if (slot >= 0 && SNDPLATFORM_packetplaycreate() < 0) result = SNDERR_NOMEMORY;
    else if (slot >= 0) {
        auto* p = new (memory) PlayerState{};
        p->handle = -1;
        // 224 bytes leave 64 for the ring, which is 2 entries, of which 1 can be filled.
        p->capacity = static_cast<u16>(std::min((size - kStateBytes) / 32, 0xFFFF));
        p->startedcb = started;
        p->playedcb = played;
        p->user = user;
        sndpps.players[slot] = p;
        result = slot;
    }
    SNDSYS_leavecritical();
    return result;
}

s32 SNDPKTPLAY_start(s32 player, const SNDSAMPLEFORMAT* format, const SNDSAMPLEATTR* attr, const SNDPLAYOPTS* given) {
    PlayerState* p = Player(player);
    if (p == nullptr) return -1;
    if (format->channels < 1 || format->channels > 6) return SNDERR_BADFORMAT;
    // Checked on a copy, so the caller's options are not touched.
    SNDPLAYOPTS opts = *given;
    SNDI_checkplayopts(&opts);
    // Drops packets submitted before the start and begins the sequence numbers at 0 again.
    ResetCounters(p);
    p->channels = format->channels;
    p->rate = format->samplerate;
    p->representation = format->samplerep;
    for (s32 c = 0; c < 6; ++c) {
        // Stretch data is kept as a console address, so data outside console memory is left out
        // and the player starts without it.
        const bool usable = attr->ptsdata[c] != nullptr && Platform::IsConsoleMemory(attr->ptsdata[c], attr->tsdatasize[c]);
        p->stretch[c] = usable ? attr->ptsdata[c] : nullptr;
        p->stretchsize[c] = usable ? static_cast<u16>(std::min<u32>(attr->tsdatasize[c], 0xFFFF)) : 0;
    }
    p->handle = SNDERR_NOFREESLOT;
    s32 result = SNDERR_NOFREESLOT;
    for (s32 entry = 0;;) {
        // The cursor in entry moves through the render modes that fit the request. Each is tried
        // until one starts; if none does, the last error is returned.
        const s32 fitted = SNDI_validrendermode(&entry, attr->rendermode);
        if (fitted < 0) break;
        result = StartOn(p, static_cast<u16>(fitted), format, attr, &opts);
        if (result >= 0) {
            p->handle = result;
            break;
        }
        if (result == SNDERR_NOFREESLOT) p->handle = SNDERR_NOFREESLOT;
    }
    return result;
}

s32 SNDPKTPLAY_submit(s32 player, const SNDPACKET* packet) {
    PlayerState* p = Player(player);
    if (p == nullptr) return -1;
    // A player that has not been started has no channels yet and is treated as having one.
    const s32 channels = std::max<s32>(p->channels, 1);
    // One entry is always left free, so a ring of 8 refuses the eighth waiting packet.
    if (MaxQueued(p) >= p->capacity - 1) return SNDERR_RINGFULL;
    // Built aside, so a packet refused below leaves the ring and the counters as they were.
    RingEntry entry{};
    entry.sequence = static_cast<u32>(p->nextsequence);
    entry.framesword = packet->framesword;
    const u32 frames = packet->framesword >> 1;
    for (s32 c = 0; c < channels; ++c) {
        const void* samples = packet->psamples[c];
        if (samples == nullptr) continue;
        // The mixer reads 2 bytes a frame here at most for the 16-bit family; other formats check
        // their own blocks. Data outside console memory cannot be named in the ring.
        if (!Platform::IsConsoleMemory(samples)) return SNDERR_BADFORMAT;
        entry.samples[c] = Platform::ToConsoleAddress(samples);
    }
    Ring(p)[p->freeidx] = entry;
    // Counted only after the entry is written, since this count is what lets a channel read it.
    for (s32 c = 0; c < channels; ++c) ++p->chqueued[c];
    p->submitted += static_cast<s32>(frames);
    p->waiting += static_cast<s32>(frames);
    p->freeidx = static_cast<u16>((p->freeidx + 1) % p->capacity);
    // The same number comes back to the client in the started callback.
    return p->nextsequence++;
}

s32 SNDPKTPLAY_submitspace(s32 player) {
    PlayerState* p = Player(player);
    if (p == nullptr) return -1;
    // With 8 entries and channels that still have 1 and 3 packets queued, 8 - 1 - 3 = 4 more fit.
    return p->capacity - 1 - MaxQueued(p);
}

s32 SNDPKTPLAY_framesoutstanding(s32 player) {
    PlayerState* p = Player(player);
    if (p == nullptr) return -1;
    return p->waiting + p->playing;
}

s32 SNDPKTPLAY_handle(s32 player) {
    PlayerState* p = Player(player);
    return p == nullptr ? -1 : p->handle;
}

s32 SNDPKTPLAY_stop(s32 player) {
    PlayerState* p = Player(player);
    if (p == nullptr) return -1;
    if (p->handle >= 0) {
        SNDstop(p->handle);
        // Delivered while the player is still in the table, or its last events would be lost. The
        // events of other players go out at the same time.
        SNDPKTPLAYI_flushcallbackdata();
        p->handle = -1;
        for (s32 c = 0; c < 6; ++c) {
            p->stretch[c] = nullptr;
            p->stretchsize[c] = 0;
        }
    }
    return 0;
}

s32 SNDPKTPLAY_destroy(s32 player) {
    SNDSYS_entercritical();
    s32 result = -1;
    if (Player(player) != nullptr) {
        // The stop has to precede the clearing of the slot, because it finds the player through
        // the table.
        SNDPKTPLAY_stop(player);
        SNDPLATFORM_packetplaydestroy();
        sndpps.players[player] = nullptr;
        result = 0;
    }
    SNDSYS_leavecritical();
    return result;
}

// Returns the console address of the channel's next packet, or 0 when nothing is queued. A start
// is reported one call late: with one channel, the first call takes packet 0 and the second queues
// its started event, even if no further packet is waiting.
u32 SNDPKTPLAYI_get(s32 player, s32 channel, s32* frames, s32* continuation) {
    PlayerState* p = Player(player);
    *frames = 0;
    *continuation = 0;
    if (p == nullptr || channel < 0 || channel >= p->channels) return 0;
    // A packet has started once every channel has gone past it.
    if (MinConsumed(p) > p->started) {
        if (p->startedcb != nullptr) Queue(1, player, static_cast<s32>(Ring(p)[p->startidx].sequence));
        p->startidx = static_cast<u16>((p->startidx + 1) % p->capacity);
        ++p->started;
    }
    if (p->chqueued[channel] == 0) return 0;
    const RingEntry& entry = Ring(p)[p->chread[channel]];
    *frames = static_cast<s32>(entry.framesword >> 1);
    *continuation = -static_cast<s32>(entry.framesword & 1);
    p->chread[channel] = static_cast<u16>((p->chread[channel] + 1) % p->capacity);
    ++p->chconsumed[channel];
    --p->chqueued[channel];
    // True when the slowest channel has just taken this packet. With two channels and 1024 frames,
    // the first call leaves them waiting and the second moves them to playing.
    if (MinConsumed(p) > p->consumed) {
        ++p->consumed;
        p->waiting -= *frames;
        p->playing += *frames;
    }
    // A channel without data must not answer 0, which would mean that no packet is queued.
    return entry.samples[channel] != 0 ? entry.samples[channel] : SNDPKTPLAY_SILENT;
}

void SNDPKTPLAYI_freeframes(s32 player, s32 channel, s32 frames) {
    PlayerState* p = Player(player);
    // One channel speaks for all; otherwise a stereo packet of 1024 frames would be taken off as
    // 2048.
    if (p == nullptr || channel != p->highest) return;
    p->playing -= frames;
    if (p->playedcb != nullptr) Queue(0, player, frames);
}

// Compares against the voice that each live player's handle resolves to, and skips players with a
// negative handle.
s32 SNDPKTPLAYI_voicetopackethandle(s32 voice) {
    if (voice < 0) return -1;
    for (s32 i = 0; i < Slots(); ++i) {
        const PlayerState* p = sndpps.players[i];
        if (p != nullptr && p->handle >= 0 && SNDVOICEI_get(p->handle) == voice) return i;
    }
    return -1;
}

void SNDPKTPLAYI_flushcallbackdata(void) {
    for (s32 i = 0; i < sndpps.count; ++i) {
        const Event& e = sndpps.events[i];
        PlayerState* p = sndpps.players[e.player];
        // The player may have been destroyed since the event was queued; its event is then
        // dropped.
        if (p == nullptr) continue;
        if (e.kind == 1 && p->startedcb != nullptr) p->startedcb(e.value, p->user, 1, p);
        if (e.kind == 0 && p->playedcb != nullptr) p->playedcb(e.player, e.value, p->user, p);
    }
    sndpps.count = 0;
}

// Forgets all players and pending events without stopping voices or calling clients.
void SNDPKTPLAYI_reset(void) { sndpps = Globals{}; }
