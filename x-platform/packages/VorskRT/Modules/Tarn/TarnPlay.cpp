// The module's play and channel control: a request becomes a voice, a stream or a packet stream, and
// later updates send what changed, through the 3-D model (nearest listener, roll-off, Doppler,
// distance-driven reverb and off-camera ducking).
#include <algorithm>
#include <cmath>

#include "DDLayer/AudioDebug.h"
#include "Modules/Tarn/TarnModule.h"
#include "PlaceHolders/PlaceHolder.h"
#include "snd/snd.h"
#include "snd/sndbank.h"
#include "snd/sndspeaker.h"
#include "snd/sndstream.h"
#include "snd/sndvoice.h"

namespace audio::VorskRT {

namespace {

constexpr f32 kSpeedOfSound = 345.0f;  // units a second
// A full turn is 65536 units, so one degree is 65536 / 360 = 182.0444 of them and an azimuth fits
// a u16.
constexpr f32 kAngleUnitsPerDegree = 182.0444f;

f32 Dot(const TbSoundPosition& a, const TbSoundPosition& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TbSoundPosition Sub(const TbSoundPosition& a, const TbSoundPosition& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TbSoundPosition Scale(const TbSoundPosition& a, f32 s) { return {a.x * s, a.y * s, a.z * s}; }
TbSoundPosition Add(const TbSoundPosition& a, const TbSoundPosition& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TbSoundPosition Normalised(const TbSoundPosition& a) {
    const f32 length = std::sqrt(Dot(a, a));
    return length > 0.0f ? Scale(a, 1.0f / length) : a;
}
// Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN; the
// clamp prevents that.
f32 AngleDegrees(f32 cosine) { return std::acos(std::clamp(cosine, -1.0f, 1.0f)) * 180.0f / 3.14159265f; }

}  // namespace

// Picks one of three routes: a type 0 bank goes to the stream player, a request marked
// kInfoSequenced on another bank goes to the packet player, and the rest become a bank voice. Both
// stream routes start first and get their settings afterwards through SetChannelInfo, while a bank
// voice gets them beforehand in its play options.
s32 TbTarn::PlaySample(TbSoundSampleInfo& info) {
    Bank::CBank* bank = info.mpBank;
    if (bank == nullptr) return -1;
    if (bank->mType != 0 && bank->mBank < 0) return -1;
    info.mFlags |= kPlayStarted;
    if (bank->mType == 0) {
        const s32 handle = StreamSample(info);
        if (handle >= 0 && handle <= 0x3FFFFFFF) {
            // Marks the reverb level for this first update, so the new stream is sent an effects
            // level even when the request did not mark one.
            info.mMask |= kInfoReverbLevel;
            SetChannelInfo(handle, nullptr, info);
        }
        return handle;
    }
    if (info.mMask & kInfoSequenced) {
        const s32 handle = PacketStreamSample(info);
        if (handle >= 0) {
            info.mMask |= kInfoReverbLevel;
            SetChannelInfo(handle, nullptr, info);
        }
        return handle;
    }
    if (info.mpPh == nullptr) {
        DefaultAudioTraceFn("TbTarn::PlaySample - invalid placeholder\n");
        return -1;
    }
    if (info.mpPh->mProperties.IsFlagSet(kChannelStreamed)) return -1;
    SNDPLAYOPTS options;
    SNDplaysetdef(&options);
    if (mLowPassCutoff >= 0) options.lowpasscutoff = static_cast<u16>(mLowPassCutoff);
    // With a handle of -1 and options supplied, SetChannelInfo touches no voice and writes into
    // options, so it has to run before SNDBANK_play reads them.
    SetChannelInfo(-1, &options, info);
    SNDSYS_entercritical();
    // Request numbers count from 1 and the bank's from 0, so number 1 plays entry 0.
    // FillBasicSampleInfo refuses 0 for this reason.
    const s32 handle = SNDBANK_play(bank->mBank, info.mNumber - 1, &options);
    SNDSYS_leavecritical();
    return handle;
}

s32 TbTarn::StreamSample(TbSoundSampleInfo& info) {
    if (info.mpBank == nullptr || info.mpBank->mType != 0) return -1;
    // Mirrors the check in PlaySample: a placeholder without the streamed flag may not use a type
    // 0 bank, and one with it may not use a plain bank voice.
    if (info.mpPh != nullptr && !info.mpPh->mProperties.IsFlagSet(kChannelStreamed)) return -1;
    u8 flags = info.mLoopCount == kLoopForever ? kStreamLoop : 0;
    if (info.mMask & kInfoSequenced) flags |= kStreamSequenced;
    return mStreamPlayer.PlayRequest(static_cast<Bank::CSRMBank*>(info.mpBank), info.mNumber, flags, info.mCallback,
                                     info.mStreamerBusy, 0.0f, info.mpPh != nullptr ? &info.mpPh->mProperties : nullptr);
}

s32 TbTarn::PacketStreamSample(TbSoundSampleInfo& info) { return mPacketStreamPlayer.Play(info); }

// Turns the marked parts of a request into engine values, then sends them to a live stream, into
// the options of a voice about to start, or to a live voice. The pitch, volume and reverb bits are
// cleared once read, so a caller marks them again for another update. Returns 0 on success, -3
// without a placeholder, -2 for a stream stopped after an error and -1 for other failures.
s32 TbTarn::SetChannelInfo(s32 handle, SNDPLAYOPTS* play, TbSoundSampleInfo& info) {
    PlaceHolder* placeholder = info.mpPh;
    if (placeholder == nullptr) return -3;
    const bool streamed = placeholder->mProperties.IsFlagSet(kChannelStreamed);
    const bool packet = placeholder->mProperties.IsFlagSet(kChannelPacketStreamed);
    bool live = handle >= 0 && (streamed || packet);
    if (handle >= 0 && !live) {
        SNDSYS_entercritical();
        live = SNDover(handle) == 0;
        SNDSYS_leavecritical();
    }
    if (!live && play == nullptr) return -1;
    s32 channel = -1, voice = -1;
    if (live) {
        if (streamed) {
            channel = mStreamPlayer.GetStreamChannel(handle);
            // An error below -1 ends the stream here, and the -2 makes Respatialise mark the
            // placeholder as stopped so that it is not started again.
            if (mStreamPlayer.GetLastStreamError(handle) < -1) {
                mStreamPlayer.StopStream(static_cast<u32>(handle));
                return -2;
            }
            if (!mStreamPlayer.IsStreamPlaying(handle)) return -1;
        } else if (packet) {
            voice = mPacketStreamPlayer.GetControlHandle(handle);
        } else {
            voice = handle;
        }
    }

    s32 azimuth = info.mPan, elevation = 0, effects = 0;
    f32 frequency = 1.0f, volume = info.mVolume;
    bool pitchChanged = false, volumeChanged = false, effectsChanged = false, azimuthChanged = false;
    if (info.mMask & kInfoPitch) {
        frequency = ConvertPitchIndexToFrequency(info.mPitch);
        pitchChanged = true;
        info.mMask &= ~kInfoPitch;
    }
    if (info.mMask & kInfoVolume) {
        volumeChanged = true;
        info.mMask &= ~kInfoVolume;
    }
    if (info.mMask & kInfoReverbLevel) {
        effects = info.mReverbLevel;
        effectsChanged = true;
        info.mMask &= ~kInfoReverbLevel;
    }
    if (info.mFlags & kPlay2D) {
        if (info.mMask & kInfoPan) {
            azimuth = info.mPan;
            azimuthChanged = true;
            info.mMask &= ~kInfoPan;
        } else if (info.mMask & kInfoPosition) {
            azimuth = 0;
            azimuthChanged = true;
        }
    } else if (info.mMask & kInfoPosition) {
        s32 az = 0, el = 0;
        f32 factor = 1.0f, doppler = 1.0f, distance = 0.0f;
        s8 reverb = static_cast<s8>(effects);
        Get3DParameters(info, az, el, factor, doppler, reverb, distance);
        info.mMask &= ~kInfoPosition;
        volume *= factor;
        azimuth = az;
        elevation = el;
        // A level of -1 asks for reverb by distance, which Get3DParameters writes over the -1 it
        // was passed. Any other level is kept. A -1 that is still there, as in 2-D, is raised to 0
        // below.
        if (effects == -1) effects = reverb;
        azimuthChanged = volumeChanged = true;
        if (doppler != 1.0f) {
            frequency *= doppler;
            pitchChanged = true;
        }
    }
    effects = std::max(effects, 0);
    info.mMask &= ~kInfoIgnored;

    // Held in range: gain takes the volume to 2.0, and pitch indices past four octaves would wrap.
    u16 multiplier = static_cast<u16>(std::clamp(static_cast<s64>(4096.0f * frequency), s64{0}, s64{0xFFFF}));
    // A volume of 0.5 gives 63, and 2.0 gives 254, held to 127. The play options store this as a
    // signed byte, where more than 127 would turn negative.
    const u8 volumeByte = static_cast<u8>(std::clamp(static_cast<s32>(127.0f * volume), 0, 127));
    // A pause is sent as a pitch multiplier of 0, where 4096 is the normal rate, so the voice
    // keeps its handle. Resuming forces the pitch to be sent, which replaces that 0.
    if (info.mFlags & kPlayPause) {
        multiplier = 0;
        pitchChanged = true;
    } else if (info.mFlags & kPlayResume) {
        pitchChanged = true;
    }
    placeholder->mProperties.mVoiceVolume = volumeByte;

    if (live && streamed) {
        bool ok = true;
        if (volumeChanged && SNDSTRM_setvol(channel, -1, static_cast<f32>(volumeByte) / 127.0f) < 0) {
            DefaultAudioTraceFn("TbTarn::SetChannelInfo - Error setting volume property [value=%3.2f]\n", static_cast<double>(volume));
            ok = false;
        }
        if (ok && pitchChanged) ok = SNDSTRM_pitchmult(channel, multiplier) >= 0;
        // The stream call takes degrees, so the units are turned back: 16384 / 182.044 is about
        // 90.
        if (ok && azimuthChanged) ok = SNDSTRM_setazimuth(channel, -1, static_cast<f32>(static_cast<u16>(azimuth)) / 182.044f) >= 0;
        if (ok && effectsChanged) ok = SNDSTRM_fxlevel(channel, 0, effects) >= 0;
        if (ok && mLowPassCutoff >= 0) ok = SNDSTRM_lowpass(channel, static_cast<u16>(mLowPassCutoff)) >= 0;
        return ok ? 0 : -1;
    }
    if (!live) {
        if (volumeChanged) play->vol = static_cast<s8>(volumeByte);
        if (pitchChanged) play->pitchmult = multiplier;
        if (azimuthChanged) {
            play->azimuth = static_cast<u16>(azimuth);
            play->elevation = static_cast<s16>(elevation);
        }
        if (effectsChanged) play->fxlevel0 = static_cast<s8>(std::min(effects, 127));
        return 0;
    }
    SNDSYS_entercritical();
    bool ok = true;
    if (volumeChanged) ok = SNDvol(voice, volumeByte) >= 0;
    if (ok && pitchChanged) {
        mPacketStreamPlayer.UpdatePitch(handle, frequency);
        ok = SNDpitchmult(voice, multiplier) >= 0;
    }
    if (ok && azimuthChanged) ok = SND3dpos(voice, static_cast<u16>(azimuth), static_cast<s16>(elevation)) >= 0;
    if (ok && effectsChanged) ok = SNDfxlevel(voice, 0, effects) >= 0;
    if (ok && mLowPassCutoff >= 0) ok = SNDCTRL_lowpass(voice, static_cast<u16>(mLowPassCutoff)) >= 0;
    SNDSYS_leavecritical();
    return ok ? 0 : -1;
}

void TbTarn::Get3DParameters(const TbSoundSampleInfo& info, s32& azimuth, s32& elevation, f32& volume, f32& doppler,
                             s8& reverb, f32& distance) {
    s32 nearest = 0;
    if (mNumListeners >= 2) {
        f32 best = 1e8f;
        for (s32 i = 0; i < std::min(mNumListeners, 4); ++i) {
            const TbSoundPosition d = Sub(info.mPosition, mListener[i].mPos);
            const f32 squared = Dot(d, d);
            if (squared < best) {
                best = squared;
                nearest = i;
            }
        }
    }
    const CListener& listener = mListener[nearest];
    TbSoundPosition d = Sub(info.mPosition, listener.mPos);
    distance = std::sqrt(Dot(d, d));
    if (distance != 0.0f) d = Scale(d, 1.0f / distance);

    if (reverb == -1) {
        if (distance >= mReverbMaxDist) {
            reverb = info.mReverbMax;
        } else if (distance <= mReverbMinDist) {
            reverb = info.mReverbMin;
        } else {
            // The tests above leave distance strictly between the limits, so the divisor is
            // positive. With limits 10 and 50 and levels 20 and 60, a distance of 20 gives t =
            // 0.25 and a level of 30.
            const f32 t = (distance - mReverbMinDist) / (mReverbMaxDist - mReverbMinDist);
            reverb = static_cast<s8>(static_cast<f32>(info.mReverbMin) + t * static_cast<f32>(info.mReverbMax - info.mReverbMin));
        }
    }

    f32 minimum = 2.0f, maximum = 100.0f, gain = 0.0f;
    if (info.mMask & kInfoDistances) {
        minimum = info.mDistance.mMinDistance;
        maximum = info.mDistance.mMaxDistance;
        gain = info.mDistance.mMaxDistanceGain;
    }
    volume = 1.0f;
    if (distance > minimum) {
        // Falls in a straight line from 1 at the minimum to gain at the maximum. With the defaults
        // of 2, 100 and 0, a distance of 51 gives 49 / 98 = 0.5.
        volume = distance < maximum ? gain + (1.0f - gain) * (maximum - distance) / (maximum - minimum)
                                    : info.mDistance.mMaxDistanceGain;
    }

    azimuth = 0;
    if (distance >= 0.1f) {
        const TbSoundPosition f = Normalised(listener.mForwards);
        const TbSoundPosition u = Normalised(listener.mUp);
        const TbSoundPosition r = Normalised(listener.mRight);
        const TbSoundPosition h = Normalised(Add(Scale(f, Dot(d, f)), Scale(r, Dot(d, r))));
        const TbSoundPosition v = Normalised(Add(Scale(f, Dot(d, f)), Scale(u, Dot(d, u))));
        f32 a = AngleDegrees(Dot(f, h));
        const f32 e = AngleDegrees(Dot(f, v));
        // Has to run before the mirroring below: the angle is still 0 to 180 on either side here,
        // so left and right are ducked alike.
        if (mFull3D) CalcOffCameraDucking(info, volume, static_cast<s32>(a), static_cast<s32>(e), distance);
        // The arc cosine cannot tell left from right. A source directly to the right turns from 90
        // into 270 degrees, about 49152 units, while one to the left stays at 90, about 16384.
        if (Dot(r, h) > 0.0f) a = 360.0f - a;
        azimuth = static_cast<s32>(kAngleUnitsPerDegree * a);
    }
    elevation = 0;

    doppler = 1.0f;
    if (info.mFlags & kPlayDoppler) {
        // Positive while the two move apart, since d points from listener to source. With a scale
        // of 1, parting at 34.5 gives 345 / 379.5 = 0.91 and approaching at 34.5 gives 345 / 310.5
        // = 1.11. At zero distance d is zero and the pitch is unchanged.
        const f32 closing = Dot(d, Sub(info.mVelocity, listener.mVel));
        const f32 denominator = kSpeedOfSound + listener.mDopplerScale * closing;
        // Held in range: a source at or past the speed of sound divided by zero or turned the pitch over.
        doppler = denominator > 0.0f ? std::clamp(kSpeedOfSound / denominator, 0.25f, 4.0f) : 4.0f;
    }
}

void TbTarn::CalcOffCameraDucking(const TbSoundSampleInfo& info, f32& volume, s32 azimuth, s32 elevation, f32) {
    const TbOffScreenDucking& d = info.mOffScreenDucking;
    f32 factor = 1.0f;
    if (azimuth > d.mMinPan) {
        // The division is reached when azimuth lies above mMinPan and not above mMaxPan, so the
        // span cannot be zero. The pitch test below is guarded the same way.
        factor = azimuth > d.mMaxPan ? 0.0f : static_cast<f32>(d.mMaxPan - azimuth) / static_cast<f32>(d.mMaxPan - d.mMinPan);
    }
    if (azimuth < d.mMaxPan && elevation > d.mMinPitch) {
        factor *= elevation >= d.mMaxPitch ? 0.0f
                                           : static_cast<f32>(d.mMaxPitch - elevation) / static_cast<f32>(d.mMaxPitch - d.mMinPitch);
    }
    factor = std::clamp(factor, 0.0f, 1.0f);
    const f32 duck = static_cast<f32>(d.mDuckVolume) / 100.0f;
    // The duck volume is a floor that the factor fades towards. With mDuckVolume 40, a factor of
    // 0.5 gives 0.5 * 0.6 + 0.4 = 0.7, and a factor of 0 leaves 0.4 of the volume.
    volume *= factor * (1.0f - duck) + duck;
}

}  // namespace audio::VorskRT
