/*
 * Plays queued streams by moving chunks from the STREAM runtime into a packet player. Clients
 * create a stream in their own memory and queue requests on it; the sound server then calls the
 * service function, which parses header chunks into a pending format and submits data chunks as
 * packets without copying their samples. The player's callbacks hand finished chunks back to the
 * runtime and credit played frames to the requests, which leave the queue once complete. When a
 * header changes the settings, the old sound drains before the voice is restarted. Volume,
 * direction and effect settings are kept per stream, so they outlast restarts and purges.
 */
#include "snd/sndstream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Common/PlatformTrace.h"
#include "file/stream.h"
#include "platform/console_memory.h"
#include "snd/sndpktplay.h"
#include "snd/sndspeaker.h"
#include "snd/sndvoice.h"

namespace Snd {

// Marks a voice or speaker that the channel count does not have; users test for a negative value.
constexpr s8 N = -128;
// Indexed by channel count, then by the voice's place in the sample, giving the named channel.
// With six channels voice 0 is left (1) and voice 1 is centre (0).
const s8 gVoiceIndexToChannelLut[7][6] = {
    {N, N, N, N, N, N}, {0, N, N, N, N, N}, {1, 2, N, N, N, N}, {N, N, N, N, N, N},
    {1, 2, 3, 4, N, N}, {N, N, N, N, N, N}, {1, 0, 2, 3, 4, 5}};
// The inverse of the table above: channel count, then named channel, giving the voice's place.
const s8 gChannelToVoiceIndexLut[7][6] = {
    {N, N, N, N, N, N}, {0, N, N, N, N, N}, {N, 0, 1, N, N, N}, {N, N, N, N, N, N},
    {N, 0, 1, 2, 3, N}, {N, N, N, N, N, N}, {1, 0, 2, 3, 4, 5}};
// Offsets in 1/256 turns that spread the voices around one common direction: 0xE0 is 45 degrees to
// the left, 0x20 is 45 to the right.
const u8 gAzimuthSpacingsLut[7][6] = {{}, {0}, {0xE0, 0x20}, {}, {0xE0, 0x20, 0xA0, 0x60}, {}, {0xE0, 0, 0x20, 0xA0, 0x60, 0}};

// A nonzero fade means the timer is registered. It is removed here, or the running fade would go
// on changing the volume just set.
void StreamVolSetState(StreamSourceChannelState* speaker, f32 volume) {
    speaker->volume = volume;
    if (speaker->fade != 0.0f) {
        Util::RemoveVariableTimerClient(&speaker->timer);
        speaker->fade = 0.0f;
    }
}

// The timers lie inside the stream's own memory, so they must be unregistered before that memory
// goes back to the client.
void StreamRemoveFaders(StreamSourceChannelState* speakers) {
    for (s32 s = 0; s < 6; ++s) {
        if (speakers[s].fade != 0.0f) {
            Util::RemoveVariableTimerClient(&speakers[s].timer);
            speakers[s].fade = 0.0f;
        }
    }
}

}  // namespace Snd

// A submitted packet whose chunk goes back once the packet after it has started.
struct SNDSTREAMPACKET {
    // The number SNDPKTPLAY_submit returned; it rises along the ring, which lets ReleaseBefore
    // stop at the first packet still in use.
    s32 sequence;
    // The first channel's samples. The four bytes in front of them hold the console address of the
    // whole chunk.
    u8* firstchannel;
};

// One created stream, placed at the aligned start of the client's memory. The pending format and
// attributes come from the latest header; the current ones belong to the voice that is playing,
// and the two differ while old sound drains.
struct SNDSTREAMCHANNEL {
    s32 stream;  // runtime stream handle
    // Handle of the playing sound, -1 when there is none.
    s32 voice;
    s32 player;
    // Advances in steps of 256, leaving the low byte of a request id free for the stream's slot.
    s32 counter;
    // 0 idle, 1 started, 2 waiting for the old packets to drain before the pending settings take
    // over.
    u8 state;
    // 1 when the runtime stream belongs to the caller; it is then neither killed nor destroyed
    // here.
    u8 tap;
    // 1 until a direction is first set; until then a start leaves the voices' directions as the
    // player set them.
    u8 azimuthunset;
    u8 skipping;  // the current request was refused: its data chunks go back unplayed
    // A sample rate of 0 in the current format means that no header has been taken since the last
    // purge.
    SNDSAMPLEFORMAT format, pendingformat;
    SNDSAMPLEATTR attr, pendingattr;
    // The setters write here as well as to the voice, so that the next start uses the same values.
    SNDPLAYOPTS opts;
    f32* fxlevels;
    const SNDFILTERDEF* filter;
    // Requests in queue order, the head being the one credited with played frames, and the unused
    // request records.
    SNDLINKLIST active, free;
    // The request whose chunks are being parsed. It can be further along the queue than the head,
    // whose last packets may still be playing.
    SNDSTREAMREQUEST* current;
    Snd::StreamSourceChannelState speakers[6];
    s32 index;
    SNDSTREAMPACKET* packets;  // ring of submitted packets
    s32 packetcapacity;
    s32 packetfirst;
    s32 packetcount;
};

namespace {

constexpr s32 kMaxStreams = 32;
constexpr u32 kAlign = 16;
// The records lie in client memory; a null entry is a free slot. The index is both the stream
// handle and the low byte of its request ids.
SNDSTREAMCHANNEL* gStreams[kMaxStreams];

constexpr u32 Terminator() { return 'S' | 'C' << 8 | 'E' << 16 | static_cast<u32>('l') << 24; }
// Builds the id as a little-endian read of the four characters gives it, to compare with a chunk's
// id word. The casts through u8 keep a character above 127 from spreading its sign bit.
constexpr u32 IdLE(const char (&id)[5]) {
    return static_cast<u8>(id[0]) | static_cast<u8>(id[1]) << 8 | static_cast<u8>(id[2]) << 16 | static_cast<u32>(static_cast<u8>(id[3])) << 24;
}

u32 Be32(const u8* p) { return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | static_cast<u32>(p[2]) << 8 | p[3]; }
// Rounds up to a multiple of 16: 17 becomes 32, while 16 and 0 stay.
u32 Up(u32 bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }

s32 Slots() { return std::clamp<s32>(sndgs.opts.set.maxstreams, 1, kMaxStreams); }

// Relies on the list node being the request's first member. A null node gives a null request,
// which ParseHeader needs at the end of the queue.
SNDSTREAMREQUEST* Request(SNDLINKNODE* node) { return reinterpret_cast<SNDSTREAMREQUEST*>(node); }

// Out-of-range values saturate, as the console's float-to-integer conversion does (a damaged header can
// claim more frames than milliseconds fit in 32 bits).
s32 RoundHalfAway(double x) {
    const double rounded = x < 0.0 ? x - 0.5 : x + 0.5;
    // Written as a negated comparison so that a NaN also lands here, and gives 0.
    if (!(rounded < 2147483648.0)) return rounded > 0.0 ? INT32_MAX : 0;
    if (rounded <= -2147483649.0) return INT32_MIN;
    return static_cast<s32>(rounded);
}

// The channel counts for which the lookup tables above have filled rows.
bool ValidChannels(s32 channels) { return channels == 1 || channels == 2 || channels == 4 || channels == 6; }

// Byte sizes of the parts of the client's memory, in the order in which Create lays them out.
struct Layout {
    u32 record, fx, requests, packets, player, total;
};

Layout LayoutOf(s32 requests, s32 packets) {
    Layout l{};
    l.record = Up(sizeof(SNDSTREAMCHANNEL));
    l.fx = Up(static_cast<u32>(sizeof(f32) * static_cast<u32>(std::max<s32>(Snd::gMaxFxBuses, 1))));
    l.requests = Up(static_cast<u32>(sizeof(SNDSTREAMREQUEST) * static_cast<u32>(requests)));
    l.packets = Up(static_cast<u32>(sizeof(SNDSTREAMPACKET) * static_cast<u32>(packets)));
    l.player = Up(static_cast<u32>(SNDPKTPLAY_overhead(packets)));
    // The extra 16 bytes cover moving the start up to a 16-byte boundary. The runtime stream's own
    // memory is not included, since a tap has none.
    l.total = kAlign + l.record + l.fx + l.requests + l.packets + l.player;
    return l;
}


// Gives the chunk of a finished packet back to the runtime stream named in its id word.
void ReleasePacket(u8* firstchannel) {
    // ParseData stored the address there. It is copied out with memcpy because sample data need
    // not be aligned for a 32-bit read.
    u32 address = 0;
    std::memcpy(&address, firstchannel - 4, 4);
    if (!Platform::IsConsoleAddress(address)) return;
    auto* chunk = static_cast<STREAMCHUNKHDR*>(Platform::FromConsoleAddress(address));
    // ParseData replaced the chunk's id with the request id, whose low byte is the stream's slot.
    const s32 index = static_cast<s32>(static_cast<u32>(chunk->id) & 0xFF);
    if (index < Slots() && gStreams[index] != nullptr) STREAM_release(gStreams[index]->stream, chunk);
}

// Gives back packets from the oldest on until one has the given sequence or a later one. With 5, 6
// and 7 in the ring and sequence 7, chunks 5 and 6 go back and 7 stays. With all set, the ring is
// emptied and sequence is ignored.
void ReleaseBefore(SNDSTREAMCHANNEL& s, s32 sequence, bool all) {
    while (s.packetcount > 0) {
        SNDSTREAMPACKET& p = s.packets[s.packetfirst];
        if (!all && p.sequence >= sequence) break;
        ReleasePacket(p.firstchannel);
        s.packetfirst = (s.packetfirst + 1) % s.packetcapacity;
        --s.packetcount;
    }
}

void RemoveRequest(SNDSTREAMCHANNEL& s, SNDSTREAMREQUEST* r) {
    SNDLINKI_remove(&s.active, &r->node);
    SNDLINKI_pushtail(&s.free, &r->node);
    // Cleared so that it cannot point at a record in the free list; the next header then starts
    // from the head of the queue.
    if (s.current == r) s.current = nullptr;
}

// Packet-player callbacks, on the driver's side.
void ReleaseCallback(s32 sequence, void* user, s32, void*) {
    // The sequence is that of the packet that has just started, so the ones before it have been
    // played.
    ReleaseBefore(*static_cast<SNDSTREAMCHANNEL*>(user), sequence, false);
}

// Spreads the played frames over the queue from the oldest request on. With 500 frames and a head
// that has its last 300 submitted, the head completes and leaves, and the other 200 go to the next
// request.
void FramesCallback(s32, s32 frames, void* user, void*) {
    auto& s = *static_cast<SNDSTREAMCHANNEL*>(user);
    u32 left = static_cast<u32>(std::max(frames, 0));
    for (s32 round = 0; left > 0 && s.active.head != nullptr; ++round) {
        SNDSTREAMREQUEST* r = Request(s.active.head);
        // Bounds the work of one callback; after 200 rounds the head is dropped and the remaining
        // frames are not credited.
        if (round >= 200) {
            RemoveRequest(s, r);
            return;
        }
        // Capped at what was submitted, so that the unsigned subtraction below cannot wrap.
        const u32 credit = std::min(left, r->submitted);
        r->played += credit;
        r->submitted -= credit;
        left -= credit;
        if (r->played >= r->total) RemoveRequest(s, r);
        else if (credit == 0) break;
    }
}

// Points one voice by its speaker's stored direction, or by the layout's default when none is set.
// The spacing applies only where the direction was given for the whole stream: at 90 degrees a
// stereo pair lands at 45 and 135.
void SetSubVoicePan(SNDSTREAMCHANNEL& s, s32 voice, s32 c, s32 speaker, bool spacing) {
    const s32 channels = s.format.channels;
    const Snd::StreamSourceChannelState& sp = s.speakers[speaker];
    u32 pan = 0;
    if (sp.azimuth == Snd::kAzimuthUnset) {
        pan = static_cast<u32>(Snd::gAzimuthFoldDownLut[Snd::gFoldDownTarget & 3][channels - 1][c]) * 256;
    } else {
        // Negative degrees work through the 16-bit mask below: -90 becomes -16384, which is kept
        // as 49152.
        pan = static_cast<u32>(SNDI_ftoiround(sp.azimuth * (65536.0f / 360.0f)));
        if (spacing && sp.perspeaker == 0) pan += static_cast<u32>(Snd::gAzimuthSpacingsLut[channels][c]) * 256;
    }
    sndgs.voices[voice].azimuth = static_cast<u16>(pan & 0xFFFF);
    Snd::Hal::SetPan(voice);
}

// The sub-voices of the playing voice (none when not playing).
s32 SubVoices(const SNDSTREAMCHANNEL& s, s16* out) {
    // out must hold six entries. A handle that no longer resolves to a voice counts as not
    // playing.
    if (s.voice < 0) return 0;
    const s32 master = SNDVOICEI_get(s.voice);
    if (master < 0) return 0;
    const s32 channels = std::min<s32>(s.format.channels, 6);
    // The master voice is channel 0 itself; its list supplies the others, so a place in out equals
    // the channel's place in the sample.
    for (s32 c = 0; c < channels; ++c) out[c] = c == 0 ? static_cast<s16>(master) : sndgs.voices[master].chan[c];
    return channels;
}

void SetSubVoiceVolume(s32 voice, f32 volume) {
    CHANPUB& v = sndgs.voices[voice];
    // The level keeps the volume before master volume is applied, and SNDSTRM_setvol compares
    // against it.
    v.level = volume;
    v.volume = volume * Snd::gMasterVol;
    Snd::Hal::SetVol(voice);
}

// Starts the player with the current settings, then applies the stream's stored levels, volumes
// and directions, since the new voices know only the options passed to the start.
void Start(SNDSTREAMCHANNEL& s) {
    ReleaseBefore(s, 0, true);
    s.voice = SNDPKTPLAY_start(s.player, &s.format, &s.attr, &s.opts);
    // Error codes are reduced to -1. The state still becomes 1 below, and SubVoices then finds no
    // voices to set up.
    if (s.voice < 0) s.voice = -1;
    s16 voices[6];
    const s32 n = SubVoices(s, voices);
    for (s32 c = 0; c < n; ++c) {
        const s32 speaker = Snd::gVoiceIndexToChannelLut[s.format.channels][c];
        if (speaker < 0) continue;
        for (s32 b = 0; b < Snd::gMaxFxBuses; ++b) sndgs.voices[voices[c]].fxgain[b] = s.fxlevels[b];
        SetSubVoiceVolume(voices[c], s.speakers[speaker].volume);
        if (s.azimuthunset == 0) SetSubVoicePan(s, voices[c], c, speaker, true);
    }
    if (s.voice >= 0 && s.filter != nullptr) SNDCTRL_filteradd(s.voice, s.filter);
    s.state = 1;
}

// True while the current request must wait. A negative hold waits until SNDSTRM_modifyhold changes
// it; a positive one is the number of milliseconds to buffer first. A request without a known data
// rate is not held.
bool Held(SNDSTREAMCHANNEL& s) {
    SNDSTREAMREQUEST* r = s.current;
    if (r == nullptr || r->datarate == 0 || r->hold == 0) return false;
    if (r->hold < 0) return true;
    // The cap keeps the product within 32 bits: 4000000 * 1000 is below 4294967295. At 96000 bytes
    // per second, 48000 bytes are 500 ms.
    const u32 buffered = static_cast<u32>(std::min(STREAM_gettable(s.stream), 4000000)) * 1000u / static_cast<u32>(r->datarate);
    const s32 state = STREAM_state(s.stream);
    // A stalled stream, or an idle one with no free request record, also ends the wait, as waiting
    // longer might bring no more data.
    if (buffered >= static_cast<u32>(r->hold) || state == STREAM_STATE_STALLED || (s.free.count == 0 && state == STREAM_STATE_IDLE)) {
        // Cleared so that a later dip in the buffer does not hold the request again.
        r->hold = 0;
        return false;
    }
    return true;
}

bool SameSettings(const SNDSTREAMCHANNEL& s) {
    // The bytes compared include the time-stretch pointers, so a stream that has such data differs
    // from a header without any.
    return std::memcmp(&s.format, &s.pendingformat, sizeof s.format) == 0 && std::memcmp(&s.attr, &s.pendingattr, sizeof s.attr) == 0;
}

bool HasBlocks(const SNDSAMPLEATTR& a) {
    for (const void* block : a.ptsdata) {
        if (block != nullptr) return true;
    }
    return false;
}

void FreeBlocks(SNDSAMPLEATTR& a) {
    for (s32 c = 0; c < 6; ++c) {
        SNDMEMI_free(const_cast<void*>(a.ptsdata[c]));
        a.ptsdata[c] = nullptr;
        a.tsdatasize[c] = 0;
    }
}

// The pending attributes become the current ones, their per-channel blocks with them (no longer the
// pending set's to free); the blocks they replace are freed, the voice that read them being stopped.
void MovePendingAttributes(SNDSTREAMCHANNEL& s) {
    // Must come before the assignment, which overwrites the current set's pointers to these
    // blocks.
    FreeBlocks(s.attr);
    s.attr = s.pendingattr;
    for (s32 c = 0; c < 6; ++c) {
        s.pendingattr.ptsdata[c] = nullptr;
        s.pendingattr.tsdatasize[c] = 0;
    }
}

// Moves on to the next request and reads its format and attributes into the pending set. The chunk
// is released on every path. The voice is started at once if nothing plays, goes on untouched if
// the settings match, and is otherwise restarted by ServiceOne after draining.
void ParseHeader(SNDSTREAMCHANNEL& s, STREAMCHUNKHDR* chunk) {
    // A null current request means starting at the head of the queue. At the end of the queue the
    // result is null, and the header is still parsed, but without a request to record it in.
    s.current = s.current == nullptr ? (s.active.head != nullptr ? Request(s.active.head) : nullptr)
                                     : Request(s.current->node.next);
    SNDSTREAMREQUEST* r = s.current;
    const u32 size = chunk->size;
    // Skips the chunk's id and size words.
    auto* body = reinterpret_cast<u8*>(chunk) + 8;
    SNDBANKVIEW view{body, size - 8, 0};
    SNDIPATCHHEADER h{};
    bool parsed = false;
    const bool generic = size >= 16 && std::memcmp(body, "GSTR", 4) == 0;
    if (size >= 12) {
        const u8* cursor = body + (generic ? 8 : 4);
        parsed = SNDI_parsetimbre(&cursor, view, &h, generic, false) >= 0;
    }
    if (!parsed || !ValidChannels(h.nchan)) {
        PlatformTrace("SNDSTRM - WARNING stream header of %d channels or damaged; request skipped\n", parsed ? h.nchan : -1);
        STREAM_release(s.stream, chunk);
        if (r != nullptr) RemoveRequest(s, r);
        // The data chunks that follow belong to the refused header; ParseData gives them back
        // until a good header arrives.
        s.skipping = 1;
        return;
    }
    s.skipping = 0;
    // Frees blocks of an earlier header that never became current.
    FreeBlocks(s.pendingattr);
    SND_attrsetdef(&s.pendingattr);
    s.pendingformat = SNDSAMPLEFORMAT{static_cast<u16>(h.rate), static_cast<u8>(h.nchan), static_cast<u8>(h.format)};
    SNDSAMPLEATTR& a = s.pendingattr;
    // Generic headers keep the default attributes except for these two; the other form supplies
    // its own.
    if (generic) {
        a.rendermode = SNDRENDER_MAINCPU;
        a.platformver = 3;
    } else {
        a.detune = static_cast<s16>(h.detune);
        a.priority = static_cast<s8>(h.priority);
        a.vol = static_cast<s8>(h.volume);
        a.pan = static_cast<s8>(h.pan);
        a.fxlevel0 = static_cast<s8>(h.fxlevel0);
        a.bendrange = static_cast<s8>(h.bendrange);
        a.platformver = static_cast<u8>(h.version);
        a.rendermode = h.render;
    }
    for (s32 c = 0; c < h.nchan; ++c) a.azimuth[c] = h.chanazimuth[c];
    // Each channel's time-stretch data is copied into the sound heap: the chunk goes back at once,
    // while the voice's time-stretch filter reads the data for as long as the request plays.
    for (s32 c = 0; c < h.nchan; ++c) {
        if (h.stretchdata[c] == nullptr || h.stretchlength[c] == 0) continue;
        void* copy = SNDMEMI_allocz(h.stretchlength[c]);
        if (copy == nullptr) {
            PlatformTrace("SNDSTRM - WARNING no sound memory for channel %d's time-stretch data; it plays unstretched\n", c);
            continue;
        }
        std::memcpy(copy, h.stretchdata[c], h.stretchlength[c]);
        a.ptsdata[c] = copy;
        a.tsdatasize[c] = h.stretchlength[c];
    }
    if (r != nullptr) {
        r->total = static_cast<u32>(h.frames);
        // Makes the request's first packet go out without the continuation bit.
        r->started = 0;
        r->headerform = generic ? 1 : 0;
    }
    for (s32 e = 0; e < h.nuserdata && e < 4; ++e) {
        if (h.userdata[e] == nullptr) continue;
        // Each registered client is called for each of up to four user-data entries, with the
        // request's id, or 0 when there is no request.
        for (s32 c = 0; c < sndgs.nuserdataclients; ++c) {
            sndgs.userdataclients[c](3, const_cast<void*>(h.userdata[e]), h.userdatalength[e], r != nullptr ? r->id : 0);
        }
    }
    // Only released now: the header's stretch and user-data pointers lead into the chunk.
    STREAM_release(s.stream, chunk);
    // Held needs this rate to turn buffered bytes into milliseconds.
    if (r != nullptr) r->datarate = SNDSTRMI_calcdatarate(&s.pendingformat);
    // New time-stretch blocks force the switch even when the rest matches, because the voice would
    // go on reading the old ones.
    if (!SameSettings(s) || HasBlocks(s.pendingattr)) {
        // A rate of 0 means nothing was set up before, so there is nothing to drain and the
        // settings take effect at once.
        if (s.format.samplerate != 0) {
            s.state = 2;
            return;
        }
        s.format = s.pendingformat;
        MovePendingAttributes(s);
    }
    if (s.state != 1) Start(s);
}

// The bytes a channel of `frames` frames needs in the format (a lower bound for coded formats).
u64 ChannelBytes(u8 format, u32 frames) {
    // Format 10 packs 28 frames into 15 bytes and rounds up to whole blocks: 29 frames need 30
    // bytes. The 64-bit arithmetic keeps large frame counts from wrapping.
    switch (format) {
        case 7: return u64{frames} * 2;
        case 10: return (u64{frames} + 27) / 28 * 15;
        default: return frames > 0 ? 1 : 0;
    }
}

// Submits one data chunk as a packet. The chunk holds id and size, a big-endian frame count at
// byte 8, one big-endian offset per channel from byte 12, then the samples; for stereo these begin
// at byte 20. A chunk that is not submitted goes straight back to the runtime; a submitted one is
// held until ReleasePacket.
void ParseData(SNDSTREAMCHANNEL& s, STREAMCHUNKHDR* chunk) {
    auto* base = reinterpret_cast<u8*>(chunk);
    const u32 size = chunk->size;
    const s32 channels = s.pendingformat.channels != 0 ? s.pendingformat.channels : s.format.channels;
    const u32 table = 12 + 4 * static_cast<u32>(channels);
    SNDSTREAMREQUEST* r = s.current;
    if (s.skipping != 0 || r == nullptr || channels == 0 || size < table) {
        STREAM_release(s.stream, chunk);
        return;
    }
    const u32 frames = Be32(base + 8);
    if (frames == 0) {
        STREAM_release(s.stream, chunk);
        return;
    }
    SNDPACKET packet{};
    packet.ssf = s.pendingformat.channels != 0 ? s.pendingformat : s.format;
    // The low bit is clear for the first packet of a request and set for those that continue it.
    packet.framesword = SNDPACKET_frames(frames & 0x7FFFFFFF, r->started != 0);
    for (s32 c = 0; c < channels; ++c) {
        const u64 offset = Be32(base + 12 + 4 * c);
        // table + offset is summed in 64 bits, so a huge offset fails the comparison instead of
        // wrapping below size.
        if (table + offset + ChannelBytes(packet.ssf.samplerep, frames) > size || frames > 0x7FFFFFFF ||
            !Platform::IsConsoleMemory(base, size)) {
            PlatformTrace("SNDSTRM - WARNING data chunk of %u frames reaches past its %u bytes; given back unplayed\n", frames, size);
            STREAM_release(s.stream, chunk);
            return;
        }
        packet.psamples[c] = base + table + offset;
    }
    // The packet needs room in both the player's ring and the record ring.
    if (SNDPKTPLAY_submitspace(s.player) <= 0 || s.packetcount >= s.packetcapacity) {
        STREAM_release(s.stream, chunk);
        return;
    }
    auto* first = static_cast<u8*>(const_cast<void*>(packet.psamples[0]));
    const u32 address = Platform::ToConsoleAddress(base);
    // This can overwrite the last entry of the offset table, which is why it comes after the loop
    // that reads the offsets.
    std::memcpy(first - 4, &address, 4);
    const s32 sequence = SNDPKTPLAY_submit(s.player, &packet);
    if (sequence < 0) {
        STREAM_release(s.stream, chunk);
        return;
    }
    // Replaces the chunk type, already examined by ParseChunk, with the request id, by which
    // ReleasePacket finds the stream.
    chunk->id = static_cast<u32>(r->id);
    r->submitted += frames;
    r->started = 1;
    // The free place behind the newest record: with first 6, count 3 and capacity 8 it is place 1.
    s.packets[(s.packetfirst + s.packetcount) % s.packetcapacity] = SNDSTREAMPACKET{sequence, first};
    ++s.packetcount;
}

// True when a header was parsed (which ends the round).
bool ParseChunk(SNDSTREAMCHANNEL& s, STREAMCHUNKHDR* chunk) {
    const u32 id = chunk->id;
    if (id == IdLE("SCDl")) {
        ParseData(s, chunk);
        return false;
    }
    if (id == IdLE("SCHl")) {
        ParseHeader(s, chunk);
        return true;
    }
    // Chunks of other types carry nothing used here and go straight back.
    STREAM_release(s.stream, chunk);
    return false;
}

// One service round for a stream: completes a pending switch of settings, checks the hold, then
// parses chunks until the budget is spent, the runtime has none to start with, or a header has
// been parsed.
void ServiceOne(SNDSTREAMCHANNEL& s) {
    if (s.state == 2) {
        // The last packets of the old settings must play out first, since stopping now would cut
        // them off.
        if (SNDPKTPLAY_framesoutstanding(s.player) > 0) return;
        // The voice reads the blocks that MovePendingAttributes frees, so it has to stop before
        // them.
        SNDPKTPLAY_stop(s.player);
        s.format = s.pendingformat;
        MovePendingAttributes(s);
        Start(s);
    }
    if (Held(s)) return;
    // The limit while nothing plays, when neither the player's space nor the packet records bound
    // the round.
    s32 budget = 8;
    if (s.state == 1) {
        // A chunk is taken only while a packet record is free for it too: the records hold a packet
        // until the one after it has started, so they can run out before the player's own space, and
        // a chunk taken then would be given back unplayed, its sound lost.
        budget = std::min(SNDPKTPLAY_submitspace(s.player), s.packetcapacity - s.packetcount);
        if (budget <= 0) return;
    }
    for (bool first = true; budget > 0; first = false) {
        --budget;
        STREAMCHUNKHDR* chunk = STREAM_get(s.stream);
        if (chunk == nullptr) {
            if (first) return;
            continue;
        }
        // A header may have changed the state or the hold, so the following chunks wait until the
        // next round checks both.
        if (ParseChunk(s, chunk)) return;
    }
}

// Returns the stream to idle. The player stops first because it reads the chunks and blocks given
// back below. Volumes, directions, effect levels and options are kept.
void Purge(SNDSTREAMCHANNEL& s) {
    if (s.voice >= 0) {
        SNDPKTPLAY_stop(s.player);
        s.voice = -1;
    }
    ReleaseBefore(s, 0, true);
    if (s.tap == 0) STREAM_kill(s.stream);
    FreeBlocks(s.pendingattr);
    FreeBlocks(s.attr);
    while (SNDLINKNODE* node = SNDLINKI_pop(&s.active)) SNDLINKI_pushtail(&s.free, node);
    s.current = nullptr;
    s.state = 0;
    s.skipping = 0;
    // A sample rate of 0 makes the next header count as the first, so it starts without a drain.
    s.format = s.pendingformat = SNDSAMPLEFORMAT{};
    s.attr = s.pendingattr = SNDSAMPLEATTR{};
}

// Builds a stream in the client's memory; a tapstream of 0 means that it creates its own runtime
// stream. At least two packets are needed, because a packet's record is freed only when the next
// packet starts.
s32 Create(s32 tapstream, const SNDPLAYOPTS* opts, s32 requests, s32 packets, void* memory, s32 size) {
    if (opts == nullptr || memory == nullptr || requests < 1 || packets < 2) return SNDERR_NOFREESLOT;
    const Layout l = LayoutOf(requests, packets);
    const bool tap = tapstream != 0;
    if (size < static_cast<s32>(l.total)) return SNDERR_NOFREESLOT;
    SNDSYS_entercritical();
    s32 slot = -1;
    for (s32 i = 0; i < Slots() && slot < 0; ++i) {
        if (gStreams[i] == nullptr) slot = i;
    }
    s32 result = SNDERR_NOFREESLOT;
    if (slot >= 0) {
        // Moves up to the next multiple of 16: an address 5 past one advances by 11, an aligned
        // one by 0.
        u8* at = static_cast<u8*>(memory) + (kAlign - reinterpret_cast<uintptr_t>(memory) % kAlign) % kAlign;
        // From here the order of the parts and the steps of at must match LayoutOf.
        auto* s = new (at) SNDSTREAMCHANNEL{};
        at += l.record;
        s->fxlevels = reinterpret_cast<f32*>(at);
        at += l.fx;
        auto* records = reinterpret_cast<SNDSTREAMREQUEST*>(at);
        at += l.requests;
        s->packets = reinterpret_cast<SNDSTREAMPACKET*>(at);
        s->packetcapacity = packets;
        at += l.packets;
        SNDLINKI_init(&s->active);
        SNDLINKI_init(&s->free);
        for (s32 i = 0; i < requests; ++i) SNDLINKI_pushtail(&s->free, &(new (&records[i]) SNDSTREAMREQUEST{})->node);
        s->player = SNDPKTPLAY_create(ReleaseCallback, FramesCallback, s, at, static_cast<s32>(l.player));
        at += l.player;
        // What is left after the aligned parts becomes the memory of the runtime stream.
        const s32 rest = size - static_cast<s32>(at - static_cast<u8*>(memory));
        if (s->player < 0) {
            result = s->player;
        } else if (!tap && (s->stream = STREAM_create(requests + 2, 1, 1, at, rest)) == 0) {
            // The result stays SNDERR_NOFREESLOT, and the slot has not been filled yet.
            SNDPKTPLAY_destroy(s->player);
        } else {
            if (tap) s->stream = tapstream;
            s->tap = tap ? 1 : 0;
            s->voice = -1;
            s->opts = *opts;
            for (s32 b = 0; b < std::max<s32>(Snd::gMaxFxBuses, 1); ++b) s->fxlevels[b] = static_cast<f32>(opts->fxlevel0) / 127.0f;
            for (s32 sp = 0; sp < 6; ++sp) {
                s->speakers[sp] = Snd::StreamSourceChannelState{Snd::kAzimuthUnset, 0, static_cast<u8>(sp),
                                                                static_cast<f32>(opts->vol) / 127.0f, {}, 0.0f};
            }
            s->azimuthunset = 1;
            s->index = slot;
            // Checked before the slot is filled, so only the first stream registers the service
            // and the restore hook; destroying the last one removes them.
            if (SNDSTRMI_numcreated() == 0) {
                iSNDserveraddclient(SNDSTRMI_service);
                sndgs.restorehooks[SNDRESTORE_STREAMS] = SNDSTRMI_destroyall;
            }
            gStreams[slot] = s;
            if (!tap) STREAM_setgreedylevel(s->stream, STREAM_buffersize(s->stream) / 3);
            Purge(*s);
            result = slot;
        }
    }
    SNDSYS_leavecritical();
    return result;
}

// Kind 0 queues a file, 1 memory, and 2 adopts a request the runtime already has. Returns the
// request id or a negative error.
s32 Queue(s32 handle, s32 hold, s32 kind, const char* name, const void* address, s32 offset, s32 runtimerequest) {
    // Decides whether the critical section spans the runtime's queue call or only the list changes
    // after it.
    const bool locked = Snd::System::IsLockedAroundCallsToSTREAM_Queuefile();
    if (locked) SNDSYS_entercritical();
    SNDSTREAMCHANNEL* s = SNDSTRMI_getstreamptr(handle);
    s32 result = SNDERR_BADHANDLE;
    if (s != nullptr && s->free.count == 0) result = SNDSTRM_ERR_NORECORD;
    else if (s != nullptr) {
        s32 runtime = runtimerequest;
        if (kind == 0) runtime = STREAM_queuefile(s->stream, name, offset, static_cast<s32>(Terminator()));
        if (kind == 1) runtime = STREAM_queuemem(s->stream, const_cast<u8*>(static_cast<const u8*>(address)) + offset, 0, static_cast<s32>(Terminator()));
        if (runtime == 0) {
            result = SNDSTRM_ERR_REFUSED;
        } else {
            if (!locked) SNDSYS_entercritical();
            auto* r = Request(SNDLINKI_pop(&s->free));
            *r = SNDSTREAMREQUEST{};
            SNDLINKI_pushtail(&s->active, &r->node);
            r->runtimehandle = runtime;
            // For slot 3 and counter 512 the id is 515; id & 0xFF gives the slot back.
            r->id = s->index | s->counter;
            // Returns to 0 before it would overflow, which keeps ids from turning negative and
            // looking like errors.
            s->counter = s->counter > 0x7FFFFFFF - 0x100 ? 0 : s->counter + 0x100;
            r->hold = static_cast<s16>(hold);
            result = r->id;
            if (!locked) SNDSYS_leavecritical();
        }
    }
    if (locked) SNDSYS_leavecritical();
    return result;
}

SNDSTREAMREQUEST* FindRequest(s32 id, SNDSTREAMCHANNEL** owner) {
    // A negative id leaves owner untouched, so callers set it to null first. Once the stream is
    // found owner is set even if the request is not, which lets SNDSTRM_requeststatus tell a
    // finished request from a bad handle.
    if (id < 0) return nullptr;
    SNDSTREAMCHANNEL* s = SNDSTRMI_getstreamptr(id & 0xFF);
    *owner = s;
    if (s == nullptr) return nullptr;
    for (SNDLINKNODE* n = s->active.head; n != nullptr; n = n->next) {
        if (Request(n)->id == id) return Request(n);
    }
    return nullptr;
}

}  // namespace

// Bytes per second as a fraction in 256ths of a byte per sample: format 7 uses 512, or 2 bytes, so
// 48000 Hz stereo gives 192000. Unlisted formats give 0, which turns holding off.
s32 SNDSTRMI_calcdatarate(const SNDSAMPLEFORMAT* f) {
    const s32 bytes = f->samplerate * f->channels;
    switch (f->samplerep) {
        case 4: return Snd::ShiftRight(bytes * 51, 8);
        case 7: return Snd::ShiftRight(bytes * 512, 8);
        case 10: return Snd::ShiftRight(bytes * 136, 8);
        case 22: return Snd::ShiftRight(bytes * 102, 8);
        case 16:
        case 23: return 8 * f->channels;
        default: return 0;
    }
}

SNDSTREAMCHANNEL* SNDSTRMI_getstreamptr(s32 handle) {
    if (handle < 0 || handle >= Slots()) return nullptr;
    return gStreams[handle];
}

s32 SNDSTRMI_numcreated(void) {
    s32 count = 0;
    for (SNDSTREAMCHANNEL* s : gStreams) count += s != nullptr ? 1 : 0;
    return count;
}

void SNDSTRMI_service(void) {
    SNDSYS_entercritical();
    for (s32 i = 0; i < Slots(); ++i) {
        // Streams with an empty queue are passed over.
        if (gStreams[i] != nullptr && gStreams[i]->active.count > 0) ServiceOne(*gStreams[i]);
    }
    SNDSYS_leavecritical();
}

void SNDSTRMI_destroyall(s32) {
    for (s32 i = 0; i < kMaxStreams; ++i) {
        if (gStreams[i] != nullptr) SNDSTRM_destroy(i);
    }
}

// Only forgets the streams; players and runtime streams are not released.
void SNDSTRMI_reset(void) {
    for (SNDSTREAMCHANNEL*& s : gStreams) s = nullptr;
}

s32 SNDSTRM_overheadtap(s32 requests, s32 packets) { return static_cast<s32>(LayoutOf(requests, packets).total); }

s32 SNDSTRM_overhead(s32 requests, s32 packets) {
    // The arguments must match the STREAM_create call in Create, or the memory would be sized
    // wrongly.
    return SNDSTRM_overheadtap(requests, packets) + STREAM_overhead(requests + 2, 1, 1);
}

s32 SNDSTRM_create(const SNDPLAYOPTS* opts, s32 requests, s32 packets, void* memory, s32 size) {
    return Create(0, opts, requests, packets, memory, size);
}

s32 SNDSTRM_createtap(s32 runtimestream, const SNDPLAYOPTS* opts, s32 requests, s32 packets, void* memory, s32 size) {
    // Refused here because Create takes 0 to mean that it should make its own stream.
    if (runtimestream == 0) return SNDERR_NOFREESLOT;
    return Create(runtimestream, opts, requests, packets, memory, size);
}

// Purges first, then removes fade timers and the player while the record is still valid. The
// client may reuse the memory after the return.
s32 SNDSTRM_destroy(s32 handle) {
    SNDSYS_entercritical();
    SNDSTREAMCHANNEL* s = SNDSTRMI_getstreamptr(handle);
    if (s == nullptr) {
        SNDSYS_leavecritical();
        return SNDERR_BADHANDLE;
    }
    Purge(*s);
    Snd::StreamRemoveFaders(s->speakers);
    SNDPKTPLAY_destroy(s->player);
    gStreams[handle] = nullptr;
    if (SNDSTRMI_numcreated() == 0) {
        iSNDserverremoveclient(SNDSTRMI_service);
        sndgs.restorehooks[SNDRESTORE_STREAMS] = nullptr;
    }
    // Read while the record is in use; the runtime stream is destroyed after the section is left,
    // when the cleared slot already hides the stream from the service.
    const s32 owned = s->tap == 0 ? s->stream : 0;
    SNDSYS_leavecritical();
    if (owned != 0) STREAM_destroy(owned);
    return 0;
}

s32 SNDSTRM_purge(s32 handle) {
    SNDSYS_entercritical();
    SNDSTREAMCHANNEL* s = SNDSTRMI_getstreamptr(handle);
    if (s != nullptr) Purge(*s);
    SNDSYS_leavecritical();
    return s != nullptr ? 0 : SNDERR_BADHANDLE;
}

s32 SNDSTRM_queuefile(s32 handle, s32 hold, const char* name, s32 offset) {
    return Queue(handle, hold, 0, name, nullptr, offset, 0);
}

s32 SNDSTRM_queuemem(s32 handle, s32 hold, const void* address, s32 offset) {
    return Queue(handle, hold, 1, nullptr, address, offset, 0);
}

s32 SNDSTRM_queuerequestid(s32 handle, s32 hold, s32 runtimerequest) {
    return Queue(handle, hold, 2, nullptr, nullptr, 0, runtimerequest);
}

s32 SNDSTRM_modifyhold(s32 requestid, s32 hold) {
    SNDSYS_entercritical();
    SNDSTREAMCHANNEL* s = nullptr;
    SNDSTREAMREQUEST* r = FindRequest(requestid, &s);
    if (r != nullptr) r->hold = static_cast<s16>(hold);
    SNDSYS_leavecritical();
    return r != nullptr ? 0 : SNDERR_BADHANDLE;
}

// Speaker -1 sets all six speakers. Volumes are stored even when nothing plays, and Start applies
// them.
s32 SNDSTRM_setvol(s32 handle, s32 speaker, f32 volume) {
    SNDSTREAMCHANNEL* s = SNDSTRMI_getstreamptr(handle);
    if (s == nullptr || speaker < -1 || speaker > 5) return SNDERR_BADHANDLE;
    s16 voices[6];
    const s32 n = SubVoices(*s, voices);
    if (speaker == -1) {
        for (auto& sp : s->speakers) Snd::StreamVolSetState(&sp, volume);
        for (s32 c = 0; c < n; ++c) {
            if (sndgs.voices[voices[c]].level != volume) SetSubVoiceVolume(voices[c], volume);
        }
        return 0;
    }
    Snd::StreamVolSetState(&s->speakers[speaker], volume);
    // Gives a negative place when the current format has no such speaker; the volume is then only
    // stored.
    const s32 c = s->format.channels <= 6 ? Snd::gChannelToVoiceIndexLut[s->format.channels][speaker] : -128;
    if (c >= 0 && c < n) {
        // Stops a fade running on the voice itself, beside the timer fade that StreamVolSetState
        // cancels.
        sndgs.voices[voices[c]].fadestep = 0.0f;
        SetSubVoiceVolume(voices[c], volume);
    }
    return 0;
}

// With speaker -1 the angle turns the whole stream and the voices are spread around it; for a
// single speaker it is used exactly as given. Passing kAzimuthUnset for one speaker brings back
// its layout default.
s32 SNDSTRM_setazimuth(s32 handle, s32 speaker, f32 azimuth) {
    SNDSTREAMCHANNEL* s = SNDSTRMI_getstreamptr(handle);
    if (s == nullptr || speaker < -1 || speaker > 5) return SNDERR_BADHANDLE;
    s->azimuthunset = 0;
    s16 voices[6];
    const s32 n = SubVoices(*s, voices);
    if (speaker == -1) {
        for (auto& sp : s->speakers) {
            sp.azimuth = azimuth;
            sp.perspeaker = 0;
        }
        for (s32 c = 0; c < n; ++c) {
            const s32 sp = Snd::gVoiceIndexToChannelLut[s->format.channels][c];
            if (sp >= 0) SetSubVoicePan(*s, voices[c], c, sp, true);
        }
        return 0;
    }
    s->speakers[speaker].azimuth = azimuth;
    s->speakers[speaker].perspeaker = azimuth == Snd::kAzimuthUnset ? 0 : 1;
    const s32 c = s->format.channels <= 6 ? Snd::gChannelToVoiceIndexLut[s->format.channels][speaker] : -128;
    if (c >= 0 && c < n) SetSubVoicePan(*s, voices[c], c, speaker, false);
    return 0;
}

s32 SNDSTRM_fxlevel(s32 handle, s32 bus, s32 level) {
    SNDSTREAMCHANNEL* s = SNDSTRMI_getstreamptr(handle);
    if (s == nullptr || bus < 0 || bus >= Snd::gMaxFxBuses) return SNDERR_BADHANDLE;
    s->fxlevels[bus] = static_cast<f32>(level) / 127.0f;
    s16 voices[6];
    const s32 n = SubVoices(*s, voices);
    for (s32 c = 0; c < n; ++c) sndgs.voices[voices[c]].fxgain[bus] = s->fxlevels[bus];
    // The direct writes above take the level as a fraction of 127, while this call takes it
    // unscaled.
    if (s->voice >= 0) SNDfxlevel(s->voice, bus, level);
    return 0;
}

s32 SNDSTRM_drylevel(s32 handle, s32 level) {
    SNDSTREAMCHANNEL* s = SNDSTRMI_getstreamptr(handle);
    if (s == nullptr) return SNDERR_BADHANDLE;
    s->opts.drylevel = static_cast<s8>(level);
    if (s->voice >= 0) SNDCTRL_drylevel(s->voice, level);
    return 0;
}

s32 SNDSTRM_lowpass(s32 handle, u16 value) {
    SNDSTREAMCHANNEL* s = SNDSTRMI_getstreamptr(handle);
    if (s == nullptr) return SNDERR_BADHANDLE;
    s->opts.lowpasscutoff = value;
    if (s->voice >= 0) SNDCTRL_lowpass(s->voice, value);
    return 0;
}

s32 SNDSTRM_pitchmult(s32 handle, u16 multiplier) {
    SNDSTREAMCHANNEL* s = SNDSTRMI_getstreamptr(handle);
    if (s == nullptr) return SNDERR_BADHANDLE;
    // The capped value is stored, so the playing voice and the next start get the same multiplier.
    s->opts.pitchmult = std::min<u16>(multiplier, 0x4000);
    if (s->voice >= 0) SNDpitchmult(s->voice, s->opts.pitchmult);
    return 0;
}

s32 SNDSTRM_timemult(s32 handle, u16 multiplier) {
    const u16 clamped = std::clamp<u16>(multiplier, 2048, 8192);
    SNDSTREAMCHANNEL* s = SNDSTRMI_getstreamptr(handle);
    if (s == nullptr) return SNDERR_BADHANDLE;
    s->opts.timemult = clamped;
    if (s->voice >= 0) SNDCTRL_timemult(s->voice, clamped);
    return 0;
}

s32 SNDSTRM_getprogvol(s32 handle) {
    SNDSTREAMCHANNEL* s = SNDSTRMI_getstreamptr(handle);
    if (s == nullptr) return SNDERR_BADHANDLE;
    const s32 v = s->voice >= 0 ? SNDCTRL_getprogvol(s->voice) : -1;
    // Without a usable volume from the voice, the stored volume of speaker 0 is scaled to 0 ..
    // 127.
    return v >= 0 ? v : SNDI_ftoiround(s->speakers[0].volume * 127.0f);
}

s32 SNDSTRM_setgreedylevel(s32 handle, s32 level) {
    SNDSTREAMCHANNEL* s = SNDSTRMI_getstreamptr(handle);
    if (s == nullptr) return SNDERR_BADHANDLE;
    STREAM_setgreedylevel(s->stream, level);
    return 0;
}

// Fills three values: queued requests, the head's id (0 if the queue is empty), and the
// milliseconds of sound ahead.
s32 SNDSTRM_status(s32 handle, s32* out) {
    SNDSTREAMCHANNEL* s = SNDSTRMI_getstreamptr(handle);
    if (s == nullptr) return SNDERR_BADHANDLE;
    out[0] = s->active.count;
    out[1] = s->active.count > 0 ? Request(s->active.head)->id : 0;
    out[2] = 0;
    if (s->format.samplerate != 0) {
        // Widened to 64 bits, as frames * 1000 can exceed 32. At 48000 Hz, 24000 outstanding
        // frames are 500 ms.
        out[2] = static_cast<s32>(static_cast<s64>(std::max(SNDPKTPLAY_framesoutstanding(s->player), 0)) * 1000 / s->format.samplerate);
        const s32 rate = s->active.count > 0 ? Request(s->active.head)->datarate : 0;
        // With nothing left in the player, the estimate comes from the bytes waiting in the
        // runtime.
        if (out[2] == 0 && rate != 0) {
            out[2] = static_cast<s32>(static_cast<u32>(std::min(STREAM_gettable(s->stream), 4000000)) * 1000u / static_cast<u32>(rate));
        }
    }
    return 0;
}

// out[0] is 0 before the first packet, 1 once packets are submitted behind another request, 2 at
// the head of the queue and 3 when no longer queued. The other three are milliseconds played,
// remaining, and submitted but unplayed.
s32 SNDSTRM_requeststatus(s32 requestid, s32* out) {
    std::fill(out, out + 4, 0);
    SNDSTREAMCHANNEL* s = nullptr;
    SNDSTREAMREQUEST* r = FindRequest(requestid, &s);
    if (s == nullptr) return SNDERR_BADHANDLE;
    if (r == nullptr) {
        out[0] = 3;
        return 0;
    }
    if (r->started == 0) {
        out[0] = 0;
        return 0;
    }
    const bool first = &r->node == s->active.head;
    out[0] = first ? 2 : 1;
    // The head plays in the current format; later requests may already be using the pending one.
    const u32 rate = first ? s->format.samplerate : s->pendingformat.samplerate;
    if (rate == 0) return 0;
    out[1] = RoundHalfAway(r->played * 1000.0 / rate);
    // Subtracted as doubles, so the result cannot wrap as an unsigned one could. Of 96000 frames
    // at 48000 Hz, 24000 played leave 1500 ms.
    out[2] = RoundHalfAway((static_cast<double>(r->total) - r->played) * 1000.0 / rate);
    out[3] = RoundHalfAway(r->submitted * 1000.0 / rate);
    return 0;
}

s32 SNDSTRMI_voice(s32 handle) {
    SNDSTREAMCHANNEL* s = SNDSTRMI_getstreamptr(handle);
    return s != nullptr ? s->voice : -1;
}

s32 SNDSTRMI_state(s32 handle) {
    SNDSTREAMCHANNEL* s = SNDSTRMI_getstreamptr(handle);
    return s != nullptr ? s->state : -1;
}

SNDSAMPLEFORMAT SNDSTRMI_format(s32 handle) {
    SNDSTREAMCHANNEL* s = SNDSTRMI_getstreamptr(handle);
    return s != nullptr ? s->format : SNDSAMPLEFORMAT{};
}

u16 SNDSTRMI_timemultof(s32 handle) {
    SNDSTREAMCHANNEL* s = SNDSTRMI_getstreamptr(handle);
    return s != nullptr ? s->opts.timemult : 0;
}

u16 SNDSTRMI_pitchmultof(s32 handle) {
    SNDSTREAMCHANNEL* s = SNDSTRMI_getstreamptr(handle);
    return s != nullptr ? s->opts.pitchmult : 0;
}

f32 SNDSTRMI_speakervolume(s32 handle, s32 speaker) {
    SNDSTREAMCHANNEL* s = SNDSTRMI_getstreamptr(handle);
    // A negative volume signals a bad handle or speaker.
    return s != nullptr && speaker >= 0 && speaker < 6 ? s->speakers[speaker].volume : -1.0f;
}
