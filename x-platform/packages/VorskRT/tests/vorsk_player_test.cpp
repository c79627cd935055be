// The player and the module's channel control: the 3-D model, off-camera ducking, what a request sends,
// and the replace rule of PlayEvent.
#include <cmath>

#include "snd/sndi.h"
#include "snd/sndvoice.h"
#include "vorsk_playback.h"

namespace {

using namespace audio::VorskRT;

constexpr u32 kTone = 0x70E1;

class Player3D : public VorskTest::Playback {};

TEST_F(Player3D, DistanceRollOffNearestListenerAndAzimuth) {
    TbTarn& module = Module();
    struct Case {
        const char* what;
        TbSoundPosition at;
        bool distances;  // 2 .. 100 with 0.25 at the maximum
        f32 volume;
        s32 azimuth;
        f32 distance;
    };
    const Case cases[] = {
        {"51 units", {0, 0, 51}, true, 0.25f + 0.75f * 49.0f / 98.0f, 0, 51},
        {"beyond the maximum", {0, 0, 150}, true, 0.25f, 0, 150},
        {"at the listener", {0, 0, 0}, true, 1.0f, 0, 0},
        {"default distances, to the right", {10, 0, 0}, false, 90.0f / 98.0f, static_cast<s32>(182.0444f * 270.0f), 10},
    };
    for (const Case& c : cases) {
        TbSoundSampleInfo info;
        info.mPosition = c.at;
        info.mDistance.mMaxDistanceGain = 0.25f;
        if (c.distances) {
            info.mMask = kInfoDistances;
            info.mDistance = {2.0f, 100.0f, 0.0f, 0.25f};
        }
        s32 azimuth = -1, elevation = -1;
        f32 volume = 0, doppler = 0, distance = -1;
        s8 reverb = 0;
        module.Get3DParameters(info, azimuth, elevation, volume, doppler, reverb, distance);
        EXPECT_NEAR(volume, c.volume, 1e-5f) << c.what;
        EXPECT_EQ(azimuth, c.azimuth) << c.what;
        EXPECT_FLOAT_EQ(distance, c.distance) << c.what;
        EXPECT_EQ(elevation, 0) << c.what;
        EXPECT_FLOAT_EQ(doppler, 1.0f) << c.what;
    }

    // Two listeners: the second faces +x from (100, 0, 0); a source ahead of it is straight ahead.
    const TbSoundPosition positions[2] = {{0, 0, 0}, {100, 0, 0}};
    const TbSoundPosition front[2] = {{0, 0, 1}, {1, 0, 0}};
    const TbSoundPosition up[2] = {{0, 1, 0}, {0, 1, 0}};
    module.SetListenerPosition(2, positions);
    module.SetListenerDirection(2, front, up);
    TbSoundSampleInfo info;
    info.mPosition = {110, 0, 0};
    s32 azimuth = -1, elevation = 0;
    f32 volume = 0, doppler = 0, distance = 0;
    s8 reverb = 0;
    module.Get3DParameters(info, azimuth, elevation, volume, doppler, reverb, distance);
    EXPECT_EQ(azimuth, 0);
    EXPECT_FLOAT_EQ(distance, 10.0f);
}

// The Doppler factor is held at 0.25 .. 4: a source closing at the speed of sound or faster divided by
// zero or turned the pitch over.
TEST_F(Player3D, DopplerFollowsTheClosingSpeedWithinItsRange) {
    struct Case {
        f32 speed;  // along the line from the listener, positive going away
        f32 factor;
    };
    for (const Case c : {Case{345.0f, 0.5f}, Case{0.0f, 1.0f}, Case{-172.5f, 2.0f}, Case{-345.0f, 4.0f}, Case{-400.0f, 4.0f},
                         Case{5000.0f, 0.25f}}) {
        TbSoundSampleInfo info;
        info.mFlags = kPlayDoppler;
        info.mPosition = {0, 0, 10};
        info.mVelocity = {0, 0, c.speed};
        s32 azimuth, elevation;
        f32 volume, doppler = 0, distance;
        s8 reverb = 0;
        Module().Get3DParameters(info, azimuth, elevation, volume, doppler, reverb, distance);
        EXPECT_FLOAT_EQ(doppler, c.factor) << c.speed;
    }
}

TEST_F(Player3D, OffCameraDuckingLowersSoundsToTheSideAndAbove) {
    TbSoundSampleInfo info;
    info.mOffScreenDucking = {0, 0, 40, 90, 25, 50, 30};
    struct Case {
        s32 azimuth, elevation;
        f32 volume;
    };
    for (const Case c : {Case{65, 0, 0.65f}, Case{120, 0, 0.3f}, Case{30, 0, 1.0f}, Case{65, 30, 0.4f * 0.7f + 0.3f},
                         Case{30, 60, 0.3f}}) {
        f32 volume = 1.0f;
        TbTarn::CalcOffCameraDucking(info, volume, c.azimuth, c.elevation, 10.0f);
        EXPECT_NEAR(volume, c.volume, 1e-6f) << c.azimuth << " " << c.elevation;
    }
}

// What a request writes into the play options of a voice about to start. Volume and pitch are held in
// the library's ranges: the low seven bits of 127 × 1.5 made a louder request quieter.
TEST_F(Player3D, RequestsSendHeldVolumesAndPitches) {
    PlaceHolder owner;
    struct Case {
        f32 volume;
        s32 pitch;
        u32 flags;
        s8 byte;
        u16 multiplier;
    };
    const Case cases[] = {
        {1.0f, 0, 0, 127, 4096},      {0.5f, 96, 0, 63, 8192},        {1.5f, -96, 0, 127, 2048},
        {2.0f, 480, 0, 127, 0xFFFF}, {0.25f, 96, kPlayPause, 31, 0}, {-0.5f, 0, 0, 0, 4096},
    };
    for (const Case& c : cases) {
        TbSoundSampleInfo info;
        info.mpPh = &owner;
        info.mFlags = kPlay2D | c.flags;
        info.mVolume = c.volume;
        info.mPitch = c.pitch;
        info.mMask = kInfoVolume | kInfoPitch;
        SNDPLAYOPTS options{};
        options.pitchmult = 4096;
        EXPECT_EQ(Module().SetChannelInfo(-1, &options, info), 0);
        EXPECT_EQ(options.vol, c.byte) << c.volume;
        EXPECT_EQ(owner.mProperties.mVoiceVolume, static_cast<u8>(c.byte)) << c.volume;
        EXPECT_EQ(options.pitchmult, c.multiplier) << c.pitch;
        EXPECT_EQ(info.mMask, 0u);
    }
    TbSoundSampleInfo orphan;
    SNDPLAYOPTS options{};
    EXPECT_EQ(Module().SetChannelInfo(-1, &options, orphan), -3);
    TbSoundSampleInfo silent;
    silent.mpPh = &owner;
    EXPECT_EQ(Module().SetChannelInfo(-1, nullptr, silent), -1);  // nothing sounding, nothing to fill
}

// A placed sound's voice gets the roll-off of its event's distances: 10 .. 100 units (a tenth of the
// maximum), no gain at the maximum.
TEST_F(Player3D, APlacedSoundsVoiceFollowsItsDistance) {
    AddBank("banks/3d", {{kTone, 2000}});
    const s32 slot = AddCategory("banks/3d", {Event(1, {kTone})});
    const u32 handle = Play(slot, 1, {0.0f, 0.0f, 55.0f});
    Update(0, 3);
    PlaceHolder* p = Find(handle);
    ASSERT_GE(p->mProperties.mVoiceHandle, 0);
    EXPECT_EQ(p->mProperties.mVoiceVolume, 63);  // 127 × 45 / 90
    EXPECT_TRUE(p->mProperties.IsFlagSet(kPhSounding));
    Player().UpdateEvent(handle, {0.0f, 0.0f, 82.0f}, {});
    Update(40, 3);
    EXPECT_EQ(p->mProperties.mVoiceVolume, 25);  // 127 × 18 / 90
    SNDSYS_entercritical();
    EXPECT_EQ(SNDover(p->mProperties.mVoiceHandle), 0);
    SNDSYS_leavecritical();
}

TEST_F(Player3D, AReplayOnAHandleKeepsItUnlessTheNewEventOutranksIt) {
    AddBank("banks/re", {{kTone, 2000}});
    Testing::CategoryEvent low = Event(1, {kTone}, kEvent2D), high = Event(2, {kTone}, kEvent2D);
    low.priority = 50;
    high.priority = 60;
    const s32 slot = AddCategory("banks/re", {low, high});
    const u32 first = Play(slot, 1);
    ASSERT_NE(first, 0u);
    Update();  // ranks it
    EXPECT_EQ(Play(slot, 1, {}, first), first);
    const u32 second = Play(slot, 2, {}, first);
    EXPECT_NE(second, first);
    EXPECT_TRUE(Find(first)->mProperties.IsFlagSet(kPhReplaced));
    Update();
    Update();
    EXPECT_EQ(Find(first), nullptr);
    EXPECT_GE(Find(second)->mProperties.mVoiceHandle, 0);
    // An unknown event or category starts nothing.
    EXPECT_EQ(Play(slot, 99), 0u);
    EXPECT_EQ(Play(0, 1), 0u);
}

TEST_F(Player3D, ListenerOrientationIsSentOnlyWhenItChanges) {
    const TbSoundPosition at{5, 0, 0}, front{0, 0, 1}, up{0, 1, 0}, still{};
    EXPECT_EQ(Player().SetListenerOrientation(4, 1, at, front, up, still), 0u);
    EXPECT_EQ(Player().SetListenerOrientation(0, 0, at, front, up, still), 0u);
    EXPECT_EQ(Player().SetListenerOrientation(0, 1, at, front, up, still), 1u);
    EXPECT_FLOAT_EQ(Module().mListener[0].mPos.x, 5.0f);
    EXPECT_EQ(Player().SetListenerOrientation(0, 1, at, front, up, still), 0u);
}

}  // namespace
