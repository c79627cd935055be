/*
 * Moves a track's volume, FX send, dry level, pitch and stretch towards a target over time.
 * Starting a fade fills the track's slot for that kind; each later PATHI_applyfades call works out
 * the present value and sends it on if it differs. A negative curve marks an idle slot.
 */
#include "path/pathi.h"

using namespace Path;

namespace {

s32 Current(PATHTRACK* track, FadeKind kind) {
    IPathTrack* imp = track->imp;
    switch (kind) {
        case FADE_VOLUME: return imp->GetVolume();
        case FADE_FXSEND: return imp->GetFXSendLevel(track->Bus());
        case FADE_DRY: return imp->GetDryLevel();
        case FADE_PITCH: return imp->GetPitchMult();
        default: return imp->GetStretchMult();
    }
}

void Apply(PATHTRACK* track, FadeKind kind, s32 value) {
    IPathTrack* imp = track->imp;
    switch (kind) {
        case FADE_VOLUME: imp->SetVolume(value); break;
        case FADE_FXSEND: imp->SetFXSendLevel(track->Bus(), value); break;
        case FADE_DRY: imp->SetDryLevel(value); break;
        case FADE_PITCH: imp->SetPitchMult(value); break;
        default: imp->SetStretchMult(value); break;
    }
}

// Pitch and stretch are limited to their ranges, while the levels are only narrowed to a signed
// byte.
s32 Target(FadeKind kind, s32 to) {
    if (kind == FADE_PITCH) {
        return to < 0 ? 0 : (to > 16384 ? 16384 : to);
    }
    if (kind == FADE_STRETCH) {
        return to < 2048 ? 2048 : (to > 8192 ? 8192 : to);
    }
    return static_cast<s8>(to);
}

}  // namespace

void PATHI_startfade(PATHTRACK* track, FadeKind kind, s32 to, u32 time, s32 curve) {
    PATHFADESTATS& fade = track->fades[kind];
    fade.start = static_cast<u32>(milliseconds);
    fade.duration = time;
    fade.from = static_cast<s16>(Current(track, kind));
    fade.to = static_cast<s16>(Target(kind, to));
    // A negative curve keeps the one in the slot, so an idle slot stays idle.
    if (curve >= 0) {
        fade.curve = static_cast<s16>(curve);
    }
    if (kind == FADE_VOLUME) {
        track->SetVolume(fade.to);
    }
}

s32 PATHI_calcfade(PATHFADESTATS* fade) {
    const s32 d = fade->to - fade->from;
    const bool rising = d >= 0;
    const u32 duration = fade->duration & 0xFFFF;
    const u32 elapsed = static_cast<u32>(milliseconds) - fade->start;
    const double p = duration != 0 ? static_cast<double>(elapsed) / duration : 1.0;
    // Finishing frees the slot and returns the exact target, free of rounding.
    if (p >= 1.0) {
        const s32 target = fade->to;
        fade->from = fade->to = fade->curve = -1;
        fade->start = 0;
        return target;
    }
    // Mirroring the progress lets one formula serve both directions. With curve 1 between 0 and
    // 100, a quarter of the way gives 25 when rising and 75 when falling.
    const double u = rising ? 1.0 - p : p;
    double r = -1.0;
    switch (fade->curve & 0x7F) {
        case 1: r = 1.0 - u; break;
        case 2: r = 1.0 - u * u; break;
        case 3: r = u > 0.0 ? 1.0 / (25.0 * u) : -1.0; break;
        default: break;
    }
    // Curve 3 exceeds 1 while u is below 0.04; the -1 makes PATHI_applyfades leave the level
    // alone.
    if (r < 0.0 || r > 1.0) {
        return -1;
    }
    const s32 low = fade->from < fade->to ? fade->from : fade->to;
    return low + static_cast<s32>((d < 0 ? -d : d) * r);
}

void PATHI_applyfades(PATHTRACK* track) {
    for (s32 k = 0; k < FADE_KINDS; ++k) {
        const auto kind = static_cast<FadeKind>(k);
        if (track->fades[k].curve < 0) {
            continue;
        }
        s32 value = PATHI_calcfade(&track->fades[k]);
        if (value < 0) {
            continue;
        }
        if (kind == FADE_VOLUME) {
            // The scale is a percentage: 80 at a scale of 50 becomes 40.
            value = value * track->VolScale() / 100;
        }
        if (value != Current(track, kind)) {
            Apply(track, kind, value);
        }
    }
}
