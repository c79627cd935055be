// Fades: the curves, the final value, the clamps, and fades on a track.
#include "path_fixture.h"

namespace PathTest {
namespace {

using Fades = Engine;

// Curve 1 is linear, and curve 0 holds still until the end. Curve 2 is 75 half way in both
// directions, so it rises fast and falls slowly at first. 0x81 gives the same value as curve 1,
// which shows that the high bit does not select another curve.
TEST_F(Fades, CurvesReachTheirTargetExactly) {
    const struct {
        int curve;
        s16 from, to;
        u32 at;
        s32 value;  // -1: nothing to change yet
    } cases[] = {
        {1, 100, 0, 500, 50},    {1, 100, 0, 250, 75},  {1, 0, 100, 250, 25}, {1, 100, 0, 1000, 0},
        {1, 100, 0, 1500, 0},    {2, 0, 100, 500, 75},  {2, 100, 0, 500, 75}, {3, 100, 0, 20, -1},
        {3, 100, 0, 500, 8},     {3, 0, 100, 900, 40},  {3, 0, 100, 970, -1}, {0, 100, 0, 999, -1},
        {4, 100, 0, 1000, 0},    {0x81, 100, 0, 500, 50},
    };
    for (const auto& c : cases) {
        // The fade starts at 1000 and lasts 1000 ms, so an offset of 500 is half way and 1000 is
        // the end.
        Path::PATHFADESTATS fade{1000, 1000, c.from, c.to, static_cast<s16>(c.curve)};
        Path::milliseconds = static_cast<s32>(1000 + c.at);
        EXPECT_EQ(PATHI_calcfade(&fade), c.value) << "curve " << c.curve << " " << c.from << "->" << c.to << " at " << c.at;
        // A finished fade marks itself with curve -1, also when the clock has run well past the
        // end, as at 1500.
        if (c.at >= 1000) {
            EXPECT_EQ(fade.curve, -1) << "finished";
        }
    }
}

Testing::MusicMapWriter FadeMap() {
    Testing::MusicMapWriter w;
    w.nodes.push_back({.kind = 0, .branches = {{0, 127, 1}}});
    w.nodes.push_back({.kind = 1, .partHead = 0, .branches = {{0, 127, 1}}});
    w.segments.push_back({0, 5000});
    w.tracks.push_back({});
    w.events.push_back({.id = 1, .actions = {Testing::MakeMusicAction(1, 1, 4, 0xFF00u)}});
    // Volume to 0 over 1000 ms, linear.
    w.events.push_back({.id = 2, .actions = {Testing::MakeMusicAction(1, 1, 5, (1u << 17) | 1000u)}});
    // Stretch to 1000 over 100 ms, linear.
    w.events.push_back({.id = 3, .actions = {Testing::MakeMusicAction(1, 1, 18, (1000u << 18) | (1u << 15) | 100u)}});
    // Volume to 40 with a negative curve: no fade runs, but the track's volume is 40.
    w.events.push_back({.id = 4, .actions = {Testing::MakeMusicAction(1, 1, 5, (40u << 24) | (0x7Fu << 17) | 100u)}});
    return w;
}

TEST_F(Fades, AVolumeFadeOnATrack) {
    ASSERT_EQ(Add(FadeMap()), 0);
    RecordingTrack* t = Bank(Track(0));
    PATH_event(kProject0, 0x01000001);
    RunTo(100);
    PATH_event(kProject0, 0x01000002);
    RunTo(650);  // the fade started in the task pass at 150
    EXPECT_EQ(t->GetVolume(), 63) << "half way from 127";
    EXPECT_EQ(PATH_trackstatus(Track(0)), 6);
    const int calls = t->setVolumeCalls;
    PATH_volume(Track(0), 50);
    EXPECT_EQ(t->setVolumeCalls, calls) << "only the scale changes while fading";
    RunTo(660);
    // At 660 the fade is 510 ms in: 127 - 127 * 510 / 1000 rounds down to 62, and the scale of 50
    // makes that 31.
    EXPECT_EQ(t->GetVolume(), 62 * 50 / 100) << "the next step applies the new scale";
    RunTo(1150);
    EXPECT_EQ(t->GetVolume(), 0);
    EXPECT_EQ(PATH_trackstatus(Track(0)), 5);
}

TEST_F(Fades, PitchAndStretchTargetsAreClamped) {
    ASSERT_EQ(Add(FadeMap()), 0);
    RecordingTrack* t = Bank(Track(0));
    PATH_event(kProject0, 0x01000001);
    PATH_event(kProject0, 0x01000003);
    RunTo(50);
    PATHI_lock(Path::kLockForever);
    Path::PATHTRACK* track = PATHI_gettrackptr(Track(0));
    // The pitch target is passed straight to PATHI_startfade, while the stretch target of 1000
    // comes through event 3. Both meet a limit, 16384 above and 2048 below.
    PATHI_startfade(track, Path::FADE_PITCH, 20000, 100, 1);
    PATHI_unlock();
    EXPECT_EQ(Record(Track(0))->fades[Path::FADE_PITCH].to, 16384);
    EXPECT_EQ(Record(Track(0))->fades[Path::FADE_STRETCH].to, 2048);
    // Both fades last 100 ms and began by 50, so they are over by 200 and the back end holds the
    // clamped targets.
    RunTo(200);
    EXPECT_EQ(t->GetPitchMult(), 16384);
    EXPECT_EQ(t->GetStretchMult(), 2048);
}

TEST_F(Fades, ANegativeCurveStoresTheVolumeButNeverFades) {
    ASSERT_EQ(Add(FadeMap()), 0);
    RecordingTrack* t = Bank(Track(0));
    PATH_event(kProject0, 0x01000001);
    PATH_event(kProject0, 0x01000004);
    RunTo(500);
    // The record and the back end part ways here: the stored volume is 40 while the sounding one
    // stays at 127. Status 5 instead of 6 confirms that no fade is active.
    EXPECT_EQ(Record(Track(0))->Volume(), 40);
    EXPECT_EQ(t->GetVolume(), 127);
    EXPECT_EQ(PATH_trackstatus(Track(0)), 5);
}

}  // namespace
}  // namespace PathTest
