// Speaker positions for the output channels, the equal-power gain tables, default channel
// directions and moving a playing sound.
#include "snd/sndspeaker.h"

#include <cmath>

#include "snd/sndvoice.h"

namespace Snd {

// The layout number picks rows in the tables below; it stays at stereo until SNDI_spkrconfig
// derives it from the output count.
u8 gFoldDownTarget = 1;
f32 gSpeakerPositions[5] = {};

const u8 gAzimuthFoldDownLut[4][6][6] = {
    {{0}, {0, 0}, {1, 1, 1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}},
    {{0}, {192, 64}, {1, 1, 1, 1, 1, 1}, {192, 64, 192, 64}, {1, 1, 1, 1, 1, 1}, {192, 0, 64, 192, 64, 0}},
    {{0}, {224, 32}, {1, 1, 1, 1, 1, 1}, {224, 32, 160, 96}, {1, 1, 1, 1, 1, 1}, {224, 0, 32, 160, 96, 0}},
    {{0}, {224, 32}, {1, 1, 1, 1, 1, 1}, {224, 32, 160, 96}, {1, 1, 1, 1, 1, 1}, {224, 0, 32, 160, 96, 0}},
};
static_assert(sizeof gAzimuthFoldDownLut == 144);

// Named channels: centre, left, right, left surround, right surround, low frequency.
const u8 ChannelToOutput[6][6] = {
    {6, 6, 6, 6, 6, 6}, {6, 1, 0, 6, 6, 6}, {6, 1, 0, 6, 6, 6},
    {6, 3, 0, 2, 1, 6}, {6, 3, 0, 2, 1, 6}, {0, 4, 1, 3, 2, 5},
};

// Returns 6, the "none" index, both for arguments out of range and for channels the layout lacks:
// with two outputs left gives 1, right gives 0 and centre gives 6.
s32 mapChannelToOutput(s32 channel) {
    const s32 outputs = gTotalOutputChannels;
    if (channel < 0 || channel > 5 || outputs < 1 || outputs > 6) return 6;
    return ChannelToOutput[outputs - 1][channel];
}

namespace Util {

// Only stores the directions; it does not call SetPan. The channel count is clamped to 1 .. 6 to
// stay inside the table's rows. Channel 0 is the master voice itself, and a negative entry in the
// master's list is skipped.
void SetDefaultAzimuths(s32 master) {
    CHANPUB& m = sndgs.voices[master];
    const s32 n = m.nchan < 1 ? 1 : (m.nchan > 6 ? 6 : m.nchan);
    for (s32 c = 0; c < n; ++c) {
        const s32 v = c == 0 ? master : m.chan[c];
        if (v >= 0) sndgs.voices[v].azimuth = static_cast<u16>(gAzimuthFoldDownLut[gFoldDownTarget & 3][n - 1][c] << 8);
    }
}

}  // namespace Util

}  // namespace Snd

u8* sndaztospkr[6] = {};

namespace {

// The single allocation behind the sndaztospkr pointers, which point 256 bytes apart into it, so
// it is the one pointer to free.
u8* gTableBlock = nullptr;
// Default channel directions by channel count; three channels take theirs from the option set (zero).
u16 gDefaultAzimuths[6][6] = {};

// Support points of the pan curve: pan 0 is full left (49152), 64 straight ahead (0) and 127 just
// short of full right (16383).
constexpr struct {
    u8 pan;
    u16 azimuth;
} kPanRows[] = {{0, 49152},  {16, 50404}, {32, 53957}, {48, 59270},  {63, 65135},  {64, 0},
                {65, 408},   {80, 6360},  {96, 11723}, {112, 15246}, {127, 16383}};

struct PanTable {
    u16 v[128];
};

// Interpolates linearly between neighbouring rows, with n / 2 added so that the division rounds.
// Pan 8 lies between 49152 and 50404: 49152 + (1252 * 8 + 8) / 16 = 49778.
constexpr PanTable BuildPanTable() {
    PanTable t{};
    for (u32 r = 0; r + 1 < sizeof kPanRows / sizeof kPanRows[0]; ++r) {
        const u32 a = kPanRows[r].pan, b = kPanRows[r + 1].pan;
        // The left half climbs to 65535 and the right starts again at 0: no row pair spans the wrap.
        const u32 from = kPanRows[r].azimuth, to = kPanRows[r + 1].azimuth;
        for (u32 p = a; p <= b; ++p) {
            const u32 k = p - a, n = b - a;
            // Only the step from pan 63 to 64 falls, so it is not interpolated: 63 keeps 65135 and
            // 64 gets 0.
            t.v[p] = static_cast<u16>(to >= from ? from + ((to - from) * k + n / 2) / n : (p == b ? to : from));
        }
    }
    return t;
}
constexpr PanTable sndpantoazimuthtab = BuildPanTable();

// Clamped before the cast, as a value outside 0 .. 255 would wrap in the byte.
u8 Gain255(f32 gain) {
    const s32 g = SNDI_ftoiround(255.0f * gain);
    return static_cast<u8>(g < 0 ? 0 : (g > 255 ? 255 : g));
}

// Writes one azimuth step for a neighbouring pair: ka is the speaker at angle a, kb the one at b,
// and c lies between them.
void Split(s32 step, s32 ka, s32 kb, f32 a, f32 b, f32 c) {
    f32 out[2];
    SNDI_equalpower(out, a, b, c);
    sndaztospkr[ka][step] = Gain255(out[0]);
    sndaztospkr[kb][step] = Gain255(out[1]);
}

}  // namespace

u16 SNDI_pantoazimuth(s32 pan) { return sndpantoazimuthtab.v[pan < 0 ? 0 : (pan > 127 ? 127 : pan)]; }

u16 SNDI_defaultazimuth(s32 channels, s32 c) {
    if (channels < 1 || channels > 6 || c < 0 || c >= channels) return 0;
    return gDefaultAzimuths[channels - 1][c];
}

// Must run before SNDI_precalcaztospkrvol, which reads the positions set here. Output counts
// without a layout of their own take the next larger one: 3 outputs use the quadraphonic
// positions, 5 the five-point-one ones.
void SNDI_spkrconfig(void) {
    using namespace Snd;
    const s32 outputs = gTotalOutputChannels;
    gFoldDownTarget = outputs <= 1 ? 0 : (outputs == 2 ? 1 : (outputs <= 4 ? 2 : 3));
    constexpr f32 kPositions[4][5] = {{0}, {90, 270}, {45, 135, 225, 315}, {0, 45, 135, 225, 315}};
    for (s32 k = 0; k < 5; ++k) gSpeakerPositions[k] = kPositions[gFoldDownTarget][k];
    const u16 rows[6][6] = {{0},
                            {49152, 16384},
                            {0, 0, 0},
                            {57344, 8192, 40960, 24576},
                            {57344, 0, 8192, 40960, 24576},
                            {57344, 0, 8192, 40960, 24576, 0}};
    for (s32 n = 0; n < 6; ++n) {
        for (s32 c = 0; c < 6; ++c) gDefaultAzimuths[n][c] = rows[n][c];
    }
    // Two-channel samples sit at 270 and 90 degrees on a stereo pair, but at 315 and 45 on other
    // layouts.
    if (outputs != 2) {
        gDefaultAzimuths[1][0] = 57344;
        gDefaultAzimuths[1][1] = 8192;
    }
}

// The angle runs from 0 degrees at c == b to 90 at c == a, so out[0] is full at a, out[1] is full
// at b, and their squares add up to 1. a and b must differ, as their difference is the divisor.
void SNDI_equalpower(f32* out, f32 a, f32 b, f32 c) {
    const f64 t = 90.0 * (c - b) / (a - b) * 3.14159265358979323846 / 180.0;
    out[0] = static_cast<f32>(std::sin(t));
    out[1] = static_cast<f32>(std::cos(t));
}

// For each of 256 directions, finds the two speakers around it and splits the gain between them.
// Outputs not in the pair keep 0. In stereo, step 0 lies midway between 90 and -90 degrees, so
// both speakers get 255 * 0.707, or 180.
s32 SNDI_precalcaztospkrvol(void) {
    const s32 outputs = Snd::gTotalOutputChannels < 1 ? 1 : (Snd::gTotalOutputChannels > 6 ? 6 : Snd::gTotalOutputChannels);
    gTableBlock = static_cast<u8*>(SNDMEMI_allocz(outputs * 256));
    if (gTableBlock == nullptr) return SNDERR_NOMEMORY;
    for (s32 k = 0; k < 6; ++k) sndaztospkr[k] = k < outputs ? gTableBlock + k * 256 : nullptr;
    for (s32 i = 0; i < outputs * 256; ++i) gTableBlock[i] = 0;
    if (outputs == 1) {
        // A single speaker has no pair to split between, so its gain is the same for every
        // direction.
        for (s32 i = 0; i < 256; ++i) sndaztospkr[0][i] = 127;
        return 0;
    }
    // Speakers with a position: the low-frequency channel of 5.1 has none.
    const s32 n = outputs > 5 ? 5 : outputs;
    const f32* p = Snd::gSpeakerPositions;
    for (s32 i = 0; i < 256; ++i) {
        const f32 f = static_cast<f32>(i) * 360.0f / 256.0f;
        // Directions up to the first speaker or past the last one lie in the gap that crosses 0
        // degrees. Subtracting 360 from the last speaker's angle, and from f where needed, makes
        // that gap an ordinary interval.
        if (f <= p[0]) {
            if (n >= 5) Split(i, 0, 1, p[0], p[1], f);
            else Split(i, 0, n - 1, p[0], p[n - 1] - 360.0f, f);
        } else if (f >= p[n - 1]) {
            Split(i, 0, n - 1, p[0], p[n - 1] - 360.0f, f - 360.0f);
        } else {
            for (s32 k = 0; k + 1 < n; ++k) {
                if (p[k] <= f && f <= p[k + 1]) {
                    Split(i, k, k + 1, p[k], p[k + 1], f);
                    break;
                }
            }
        }
    }
    return 0;
}

// With the pointers cleared, SNDI_aztospkrvol answers 0 for every output instead of reading the
// freed block.
void SNDI_freespkrtable(void) {
    SNDSYS_entercritical();
    SNDMEMI_free(gTableBlock);
    gTableBlock = nullptr;
    for (u8*& t : sndaztospkr) t = nullptr;
    SNDSYS_leavecritical();
}

// Fills six gains whatever the layout, so the caller's array needs six elements. Only the high
// byte of the azimuth counts, which gives steps of about 1.4 degrees.
void SNDI_aztospkrvol(u16 azimuth, f32* gains) {
    for (s32 k = 0; k < 6; ++k) {
        gains[k] = sndaztospkr[k] != nullptr ? static_cast<f32>(sndaztospkr[k][azimuth >> 8]) / 255.0f : 0.0f;
    }
    if (Snd::gFoldDownTarget == 3) gains[5] = 0.0f;
}

void SNDI_speakergains(const CHANPUB& voice, s32, f32* gains) { SNDI_aztospkrvol(voice.azimuth, gains); }

void SNDI_speakerinit(void) {
    SNDI_spkrconfig();
    SNDI_precalcaztospkrvol();
}

void SNDI_speakerrestore(void) { SNDI_freespkrtable(); }

// Turns the playing sound's layers to a new direction and returns the voice index, or the negative
// lookup result for a bad handle. Elevation is held to a quarter turn either way.
s32 SND3dpos(s32 handle, u16 azimuth, s16 elevation) {
    const s32 v = SNDVOICEI_get(handle);
    if (v < 0) return v;
    elevation = elevation < -16384 ? static_cast<s16>(-16384) : (elevation > 16383 ? static_cast<s16>(16383) : elevation);
    s32 k = -1;
    for (s32 layer; (layer = iSNDpatchkey(v, &k)) >= 0;) {
        CHANPUB& m = sndgs.voices[layer];
        // Layers of several channels keep the directions their channels already have.
        if (m.nchan > 1) continue;
        const u16 offset = Snd::gFoldDownTarget == 0 ? 0 : m.azoffset[0];
        // The sum wraps at 16 bits, which is a full turn: 49152 + 32768 gives 16384.
        m.azimuth = static_cast<u16>(m.panazimuth + azimuth + offset);
        if (Snd::gFoldDownTarget == 0) m.azimuth = 0;
        m.elevation = elevation;
        Snd::Hal::SetPan(layer);
    }
    return v;
}
