// Speaker layouts: the equal-power gain tables, default directions, named outputs, pan to azimuth and
// moving a playing sound.
#include "snd/sndspeaker.h"
#include "snd/sndvoice.h"
#include "snd_fixture.h"

namespace {

using SndTest::Library;

// Azimuth step of a direction in degrees (256 steps to the circle).
constexpr s32 Step(s32 degrees) { return degrees * 256 / 360; }

// The tables are indexed by output, then by azimuth step. Output 0 is the right speaker and output
// 1 the left, the reverse of the source channel order checked at the end.
TEST_F(Library, StereoTablesSplitEqualPowerBetweenRightAndLeft) {
    Start(Snd::OUTPUTMODE_STEREO);
    EXPECT_EQ(Snd::gFoldDownTarget, 1);
    const struct {
        s32 step;
        u8 right, left;
    } table[] = {
        {Step(90), 255, 0},    // right speaker
        {Step(270), 0, 255},   // left speaker
        {0, 180, 180},         // front: sin 45° × 255 = 180.3
        {128, 180, 180},       // behind
        {32, 236, 98},         // 45°: t = 67.5°, sin 235.6, cos 97.6
    };
    for (const auto& row : table) {
        EXPECT_EQ(sndaztospkr[0][row.step], row.right) << row.step;
        EXPECT_EQ(sndaztospkr[1][row.step], row.left) << row.step;
    }
    f32 gains[6];
    // Full azimuths have 65536 units to the circle, so 16384 is 90 degrees, table step 64, and the
    // entry 255 becomes a gain of 1.0.
    SNDI_aztospkrvol(16384, gains);
    EXPECT_EQ(gains[0], 1.0f);
    EXPECT_EQ(gains[1], 0.0f);
    EXPECT_EQ(Snd::mapChannelToOutput(Snd::CHANNEL_RIGHT), 0);
    EXPECT_EQ(Snd::mapChannelToOutput(Snd::CHANNEL_LEFT), 1);
    // Stereo has no centre speaker; 6 lies past the last index of a six-entry gain array, so it
    // must not be used as one.
    EXPECT_EQ(Snd::mapChannelToOutput(Snd::CHANNEL_CENTRE), 6);
    // Channel 0 of a stereo sound is the left one: 49152 / 256 = step 192, or 270 degrees.
    EXPECT_EQ(SNDI_defaultazimuth(2, 0), 49152);
    EXPECT_EQ(SNDI_defaultazimuth(2, 1), 16384);
}

TEST_F(Library, QuadAndFivePointOneLayouts) {
    Start(Snd::OUTPUTMODE_PROLOGIC2);
    EXPECT_EQ(Snd::gFoldDownTarget, 2);
    // 90° lies halfway between the speakers at 45° and 135°.
    EXPECT_EQ(sndaztospkr[0][64], 180);
    EXPECT_EQ(sndaztospkr[1][64], 180);
    EXPECT_EQ(sndaztospkr[2][64], 0);
    EXPECT_EQ(sndaztospkr[3][64], 0);
    EXPECT_EQ(sndaztospkr[0][32], 255);  // on the speaker at 45°
    EXPECT_EQ(Snd::mapChannelToOutput(Snd::CHANNEL_LEFTSURROUND), 2);
    // With speakers at the corners, the left channel's default moves from 270 to 315 degrees: 224
    // x 256 = 57344.
    EXPECT_EQ(SNDI_defaultazimuth(2, 0), 57344);
    Snd::ResetForTests();

    SNDSYSOPTS opts;
    SNDSYS_getopts(&opts);
    // The extra channels have to be set before the library starts again, because the output count
    // and tables checked below come from that start.
    opts.set.extrachannels = 2;  // four outputs and two more: 5.1
    SNDSYS_setopts(&opts);
    Start(Snd::OUTPUTMODE_PROLOGIC2);
    ASSERT_EQ(Snd::gTotalOutputChannels, 6);
    EXPECT_EQ(Snd::gFoldDownTarget, 3);
    EXPECT_EQ(sndaztospkr[0][0], 255);  // centre
    // No direction feeds the low-frequency output, so positioned sounds stay out of it at every
    // step.
    for (s32 i = 0; i < 256; ++i) ASSERT_EQ(sndaztospkr[5][i], 0) << i;
    f32 gains[6];
    SNDI_aztospkrvol(0, gains);
    EXPECT_EQ(gains[5], 0.0f);
    EXPECT_EQ(Snd::mapChannelToOutput(Snd::CHANNEL_LFE), 5);
    EXPECT_EQ(Snd::mapChannelToOutput(Snd::CHANNEL_CENTRE), 0);
}

TEST_F(Library, MonoHoldsHalfGainAndThePanStageSplitsIntoTwo) {
    Start(Snd::OUTPUTMODE_MONO);
    EXPECT_EQ(Snd::gFoldDownTarget, 0);
    // 127 of 255 is just under half gain, the same for every direction.
    for (s32 i = 0; i < 256; ++i) ASSERT_EQ(sndaztospkr[0][i], 127) << i;
    SNDSYS_entercritical();
    s32 handle = -1;
    ASSERT_EQ(SNDVOICEI_alloc(1, 10, &handle, 0, 48), 0);
    sndgs.voices[0].nchan = 1;
    sndgs.voices[0].panazimuth = 16384;
    // Mono drops both the requested 8000 and the voice's pan of 16384, leaving azimuth 0, while
    // elevation is still clamped, here to -16384.
    EXPECT_EQ(SND3dpos(handle, 8000, -20000), 0);
    EXPECT_EQ(sndgs.voices[0].azimuth, 0);
    EXPECT_EQ(sndgs.voices[0].elevation, -16384);
    // The two gains are equal and their squares add up to 1, so the pan stage keeps the power
    // constant.
    EXPECT_FLOAT_EQ(snddrv.slots[0].gains[0], 0.7071f);
    EXPECT_FLOAT_EQ(snddrv.slots[0].gains[1], 0.7071f);
    SNDSYS_leavecritical();
}

TEST_F(Library, MovingASoundAddsItsPanAndOffsetAndClampsElevation) {
    Start(Snd::OUTPUTMODE_STEREO);
    SNDSYS_entercritical();
    s32 handle = -1;
    ASSERT_EQ(SNDVOICEI_alloc(1, 10, &handle, 0, 48), 0);
    CHANPUB& v = sndgs.voices[0];
    v.nchan = 1;
    v.panazimuth = 1000;
    v.azoffset[0] = 24;
    // The three parts add up to 15360 + 1000 + 24 = 16384, which is 90 degrees, so only the right
    // gain is left. Elevation stops at 16383, one short of the negative limit's size.
    EXPECT_EQ(SND3dpos(handle, 16384 - 1024, 20000), 0);
    EXPECT_EQ(v.azimuth, 16384);
    EXPECT_EQ(v.elevation, 16383);
    EXPECT_FLOAT_EQ(snddrv.slots[0].gains[0], 1.0f);
    EXPECT_FLOAT_EQ(snddrv.slots[0].gains[1], 0.0f);
    // Adding 256 keeps the low byte, and so the voice number, but changes the rest of the handle;
    // the call must refuse it rather than move the voice now playing.
    EXPECT_EQ(SND3dpos(handle + 256, 0, 0), -8);
    SNDSYS_leavecritical();
}

// Pans between rows are interpolated and rounded: 72 gives 408 + 5952 x 7 / 15 = 3185.6, so 3186.
// Values outside 0 to 127 take the nearest end. Azimuth wraps from 65135 to 0 between pans 63 and
// 64.
TEST(SndPan, PanValuesBecomeAzimuthsThroughTheGivenRows) {
    const struct {
        s32 pan;
        u16 azimuth;
    } table[] = {{0, 49152},  {16, 50404},  {32, 53957}, {48, 59270}, {63, 65135},
                 {64, 0},     {65, 408},    {80, 6360},  {96, 11723}, {112, 15246},
                 {127, 16383}, {8, 49778},  {72, 3186},  {-5, 49152}, {200, 16383}};
    // 8 lies halfway between 49152 and 50404; 72 seven fifteenths of the way from 408 to 6360.
    for (const auto& row : table) EXPECT_EQ(SNDI_pantoazimuth(row.pan), row.azimuth) << row.pan;
}

// Indexed by fold-down target, channel count less one, then channel. Entries are 256ths of a
// circle, so shifting one left by 8 gives an azimuth: 224 becomes 57344, or 315 degrees.
TEST(SndPan, FoldDownTableHoldsTheLayoutsDirections) {
    const u8 stereo6[6] = {192, 0, 64, 192, 64, 0};
    const u8 quad4[6] = {224, 32, 160, 96, 0, 0};
    for (s32 c = 0; c < 6; ++c) {
        EXPECT_EQ(Snd::gAzimuthFoldDownLut[1][5][c], stereo6[c]);
        EXPECT_EQ(Snd::gAzimuthFoldDownLut[2][3][c], quad4[c]);
        EXPECT_EQ(Snd::gAzimuthFoldDownLut[3][2][c], 1);  // three channels: no layout
    }
}

}  // namespace
