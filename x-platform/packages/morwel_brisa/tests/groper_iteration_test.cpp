// Animated-material iteration: pass timing, texture-coordinate steps against the rules' numbers, colour
// waves, flip-books, cross-fades and the walk over prepass, base material, controls and passes.
#include <cmath>

#include "groper_fixture.h"

namespace GroperTest {
namespace {

constexpr float kPi = 3.14159265358979f;

// Copy of what the iterator holds after one successful PassBuild. It has to be taken at once,
// since the next PassBuild call reuses the same iterator fields. Alpha is the top byte of rgba,
// which the fade tests read with a shift by 24.
struct Draw {
    u32 handle;
    u32 flags;
    u32 rgba;
};

// Shared helpers for the tests below. A test loads gropers and a group, registers a material, then
// calls Draws once per simulated frame. The iterator is new each time, so state clocks, value
// changes and running fades carry over in the material's controls, and the order of Draws calls
// within a test matters.
class GroperIteration : public Gropers {
protected:
    // Walks one frame to its end and returns the draws in order. Time is in ticks, 3000 to the
    // second, so 750 ticks are 0.25 s. An empty result can mean that Init found nothing to
    // iterate.
    std::vector<Draw> Draws(u16 index, s32 ticks) {
        std::vector<Draw> draws;
        cGroperIterator it;
        if (!it.Init(index, cTime(ticks))) {
            return draws;
        }
        while (it.PassBuild()) {
            draws.push_back({it.mMaterialHandle, it.mFlags, it.mRGBA});
            // Bounds a walk that never returns false, so a broken iterator fails the test instead
            // of hanging it. The check follows the push, so it trips on the 33rd draw.
            if (draws.size() > 32) {
                ADD_FAILURE() << "the iteration does not end";
                break;
            }
        }
        return draws;
    }
    // Handle k of state `state` of the material's first control.
    u32 Handle(u16 index, u32 state, u32 k, u32 control = 0) {
        // k runs through the textures of all the state's passes in one flat array, so a second
        // pass starts after the last texture of the first.
        return GROPERS::mMaterials[index].mpGroperInstance->mpControls[control].mppMaterialHandles[state][k];
    }
    // Writes the value that the control's instance handle stands for in the test renderer. The
    // iterator notices it only at the next Draws call, so that call's tick becomes the moment of
    // change.
    void SetValue(u16 index, u32 value, u32 control = 0) {
        renderer.values[GROPERS::mMaterials[index].mpGroperInstance->mpControls[control].mpInstanceHandle] = value;
    }
    static cGroperPass Pass() {
        cGroperPass pass;
        pass.Init();
        return pass;
    }
};

TEST_F(GroperIteration, PassTimeAndWeightFollowPauseFadesLoopsAndHold) {
    struct Case {
        const char* what;
        u32 flags;
        float pause, fadeIn, duration, fadeOut, loop;
        float time;
        bool active;
        float outTime, outWeight;
    };
    // Expected times are local to the pass, with the pause taken off. Paused then fading in: 1.5 -
    // 1 = 0.5 s, and 0.5 / 2 gives weight 0.25. Half faded out: the fade begins at 1 s and lasts 2
    // s, so at 2 s half is left. Looping: the period is 3 + 1 = 4 s, and 9.5 - 1 = 8.5 leaves 0.5
    // s after two periods.
    const Case cases[] = {
        {"still paused", 0, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, false, 0.0f, 0.0f},
        {"half faded in", 0, 0.0f, 2.0f, 1.0f, 0.0f, 0.0f, 1.0f, true, 1.0f, 0.5f},
        {"paused then fading in", 0, 1.0f, 2.0f, 1.0f, 0.0f, 0.0f, 1.5f, true, 0.5f, 0.25f},
        {"at full weight", 0, 0.0f, 0.0f, 3.0f, 1.0f, 0.0f, 2.0f, true, 2.0f, 1.0f},
        {"half faded out", 0, 0.0f, 0.0f, 1.0f, 2.0f, 0.0f, 2.0f, true, 2.0f, 0.5f},
        {"faded out", 0, 0.0f, 0.0f, 1.0f, 2.0f, 0.0f, 4.0f, false, 4.0f, 0.0f},
        {"looping over loop plus pause", 0x10, 1.0f, 0.0f, 10.0f, 0.0f, 3.0f, 9.5f, true, 0.5f, 1.0f},
        {"infinite", 0x4, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 100.0f, true, 100.0f, 1.0f},
        {"looping and held where it would fade", 0x10 | 0x80, 0.0f, 0.0f, 1.0f, 0.0f, 8.0f, 5.0f, true, 0.0f, 1.0f},
        {"held but not looping", 0x80, 0.0f, 0.0f, 1.0f, 0.0f, 8.0f, 5.0f, false, 5.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cGroperPass pass = Pass();
        pass.mFlags = c.flags;
        pass.mPauseTime = c.pause;
        pass.mFadeInTime = c.fadeIn;
        pass.mDuration = c.duration;
        pass.mFadeOutTime = c.fadeOut;
        pass.mLoopTime = c.loop;
        // BuildTime changes both arguments in place, so each case needs fresh copies; the state's
        // time goes in and the pass's own time comes out.
        float time = c.time;
        float weight = 1.0f;
        EXPECT_EQ(pass.BuildTime(time, weight), c.active);
        EXPECT_FLOAT_EQ(time, c.outTime);
        EXPECT_FLOAT_EQ(weight, c.outWeight);
    }
}

TEST_F(GroperIteration, StepsBuildTheTextureMatrixByTheirRules) {
    cGroperPass pass = Pass();
    cGroperUV steps[2];
    pass.mpUVs = steps;
    pass.mUVCount = 1;
    cParticleRandomSeed seed;
    cMatrix bound;
    bound.BuildIdentity();
    // Starts as true so that the later check proves BuildUVs clears it for a list without a
    // projected step.
    bool projected = true;
    cMatrix m;
    // A pass without steps reports false, which tells the caller that there is no texture matrix
    // to use.
    EXPECT_FALSE([&] {
        cGroperPass none = Pass();
        return none.BuildUVs(0.0f, m, seed, bound, projected);
    }());

    // SCROLL keeps the sign of the fraction: -1.25 becomes -0.25; V quantised to quarters: 0.7 -> 0.5.
    steps[0].Init();
    steps[0].mType = GROPER_UV_SCROLL;
    steps[0].mBaseU = -1.25f;
    steps[0].mSpeedV = 0.5f;
    steps[0].mBaseV = -0.3f;
    steps[0].mQuantiseV = 0.25f;
    ASSERT_TRUE(pass.BuildUVs(2.0f, m, seed, bound, projected));  // u = 2 - 1.25 = 0.75; v = 1 - 0.3 = 0.7
    EXPECT_FALSE(projected);
    EXPECT_FLOAT_EQ(m.za.x, 0.75f);
    EXPECT_FLOAT_EQ(m.za.y, 0.5f);
    // With no speed only the base of -1.25 is left, which shows the negative fraction that the
    // first call hid behind a positive sum.
    steps[0].mSpeedU = 0.0f;
    pass.BuildUVs(2.0f, m, seed, bound, projected);
    EXPECT_FLOAT_EQ(m.za.x, -0.25f);
    EXPECT_FLOAT_EQ(m.za.z, 1.0f);

    // ROTATE through the 511-period sine table: a quarter turn is entry 128 for the sine and 256 for the cosine.
    for (float turns : {0.25f, -0.25f, 0.1f}) {
        SCOPED_TRACE(turns);
        steps[0].Init();
        steps[0].mType = GROPER_UV_ROTATE;
        steps[0].mSpeedU = 0.0f;
        steps[0].mBaseU = turns;
        pass.BuildUVs(0.0f, m, seed, bound, projected);
        // The table index is truncated towards zero and then wrapped by the mask, which also folds
        // negative turns. 0.25 gives 128, -0.25 gives -128 and so 384, and 0.1 gives 51.2 and so
        // 51.
        const int i = static_cast<int>(std::trunc(512.0f * turns)) & 511;
        // The expected values divide by 511 like the table, not by 512, so a quarter turn is
        // slightly off: entry 256 gives a cosine of about -0.006 instead of 0. An exact sine and
        // cosine would miss the 1e-5 tolerance.
        const float s = std::sin(2.0f * kPi * i / 511.0f);
        const float c = std::sin(2.0f * kPi * ((i + 128) & 511) / 511.0f);
        EXPECT_NEAR(m.xa.x, c, 1e-5f);
        EXPECT_NEAR(m.xa.y, s, 1e-5f);
        EXPECT_NEAR(m.ya.x, -s, 1e-5f);
        // The offset keeps the texture centre (0.5, 0.5) in place while the rest turns round it.
        // For a quarter turn, with s near 1 and c near 0, it comes to about (1, 0).
        EXPECT_NEAR(m.za.x, 0.5f - 0.5f * c + 0.5f * s, 1e-5f);
        EXPECT_NEAR(m.za.y, 0.5f - 0.5f * s - 0.5f * c, 1e-5f);
        EXPECT_FLOAT_EQ(m.za.w, 1.0f);
    }

    // STRETCH about the centre, SCALE on the diagonal, combined in order.
    steps[0].Init();
    steps[0].mType = GROPER_UV_STRETCH;
    steps[1].Init();
    steps[1].mType = GROPER_UV_SCALE;
    steps[1].mBaseU = 1.0f;
    steps[1].mSpeedU = 0.0f;
    steps[1].mBaseV = 3.0f;
    steps[1].mSpeedV = 0.0f;
    pass.mUVCount = 2;
    // The stretch gives a V offset of 0.5 - 0.5 * 2 = -0.5, and the scale after it multiplies that
    // too, giving -1.5. In the reverse order the offset would stay at -0.5, so this value pins the
    // order of the steps.
    pass.BuildUVs(2.0f, m, seed, bound, projected);  // su = sv = 2, then V scaled by 3
    EXPECT_FLOAT_EQ(m.xa.x, 2.0f);
    EXPECT_FLOAT_EQ(m.ya.y, 6.0f);
    EXPECT_FLOAT_EQ(m.za.x, -0.5f);
    EXPECT_FLOAT_EQ(m.za.y, -1.5f);

    // TRANSFORM takes the bound matrix into the step; PROJECTED replaces the result with it.
    bound.BuildTranslation(cVector(4.0f, 5.0f, 6.0f));
    steps[0].mType = GROPER_UV_TRANSFORM;
    steps[1].mType = GROPER_UV_PROJECTED;
    // The translation sits in the wa row, so the checks look for 5 in the step's own matrix and
    // for 6 in the result. The projected flag now comes back true.
    pass.BuildUVs(0.0f, m, seed, bound, projected);
    EXPECT_FLOAT_EQ(steps[0].mMatrix.wa.y, 5.0f);
    EXPECT_TRUE(projected);
    EXPECT_FLOAT_EQ(m.wa.z, 6.0f);
    // The steps live on the stack and are destroyed before the pass, which was declared earlier,
    // so the pass must not keep pointing at them.
    pass.mpUVs = nullptr;
    pass.mUVCount = 0;
}

TEST_F(GroperIteration, ColourWavesMixBaseAndRange) {
    cGroperPass pass = Pass();
    pass.mRGBA0 = 0x40302010u;
    pass.mRGBA1 = 0x80FF0020u;
    // Runs after both colours are set, so that the mixes below work from these two values.
    pass.Build();
    cParticleWaveForm half;
    half.Init();
    // No amplitude and a base of 0.5 make the wave a constant half, whatever the time or the seed,
    // so the expected colours can be worked out by hand.
    half.mAmp = 0.0f;
    half.mBase = 0.5f;
    cParticleRandomSeed seed;
    u32 rgba = 0;
    // Without any colour rule BuildRGBA returns false but still writes the neutral 0x80808080 over
    // the zero passed in.
    EXPECT_FALSE(pass.BuildRGBA(0.0f, rgba, seed));
    EXPECT_EQ(rgba, 0x80808080u);
    pass.mRGBGrope = GROPER_GROPE_CONST;
    EXPECT_TRUE(pass.BuildRGBA(0.0f, rgba, seed));
    EXPECT_EQ(rgba, 0x40302010u);
    pass.mRGBGrope = GROPER_GROPE_WAVE;
    // Only the RGB wave is set here, so alpha must stay at 0x40 from the first colour. A channel
    // may also run downwards: y goes from 32 towards 0.
    pass.mpWaveForms[GROPER_WAVE_RGB] = &half;
    pass.BuildRGBA(0.0f, rgba, seed);
    // x 16 + 16/2 = 24, y 32 - 32/2 = 16, z 48 + 207/2 = 151.5 -> 151, alpha of RGBA0.
    EXPECT_EQ(rgba, 0x40971018u);
    pass.mAlphaGrope = GROPER_GROPE_WAVE;
    pass.mpWaveForms[GROPER_WAVE_ALPHA] = &half;
    pass.BuildRGBA(0.0f, rgba, seed);
    EXPECT_EQ(rgba, 0x60971018u);  // 64 + 64/2
    // The wave is a local that is destroyed before the pass, so the pointers to it are cleared
    // first.
    pass.mpWaveForms[GROPER_WAVE_RGB] = nullptr;
    pass.mpWaveForms[GROPER_WAVE_ALPHA] = nullptr;
}

TEST_F(GroperIteration, WithoutAnInstanceThePrepassThenTheBaseMaterialAreDrawn) {
    const u16 plain = Material("Rock");
    cGroperIterator it;
    // With neither an instance nor a prepass there is nothing to iterate, and Init returns false.
    EXPECT_FALSE(it.Init(plain, cTime(100)));
    const u16 prepassed = Material("Glass", 1);
    const std::vector<Draw> draws = Draws(prepassed, 100);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].handle, GROPERS::mMaterials[prepassed].mPrePassMaterialHandle);
    EXPECT_EQ(draws[0].flags, cGroperIterator::kPrePass);
    EXPECT_EQ(draws[1].handle, GROPERS::mMaterials[prepassed].mBaseMaterialHandle);
}

TEST_F(GroperIteration, FlipBooksStepFramesForwardOrPingPong) {
    Testing::GroperDesc desc = OnePass("Flip", 4);
    desc.passes[0].flags = GROPER_PASS_INFINITE | GROPER_PASS_ANIM_PINGPONG;
    desc.passes[0].animSpeed = 2.0f;
    Testing::GroperDesc forward = OnePass("Fwd", 3);
    forward.passes[0].flags = GROPER_PASS_INFINITE;
    forward.passes[0].animSpeed = 2.0f;
    LoadGroper(desc);
    LoadGroper(forward);
    LoadGroup(Group("Screen", {"Flip", "Fwd"}));
    const u16 index = Material("Screen");
    Draws(index, 1);  // the first sight starts the state's clock at tick 1
    std::vector<u32> pingPong;
    for (int k = 0; k < 7; ++k) {
        // Samples fall in the middle of each 0.5 s frame, so rounding at a frame edge cannot
        // change the result. For k = 4 the time is 2.25 s, or 4.5 frames; position 4 in the
        // six-step cycle 0 1 2 3 2 1 is frame 2.
        const std::vector<Draw> draws = Draws(index, 1 + 750 * (2 * k + 1));  // 0.25 s + k * 0.5 s: frames at 2 a second
        ASSERT_EQ(draws.size(), 1u);
        pingPong.push_back(draws[0].handle);
    }
    const std::vector<u32> expected = {Handle(index, 0, 0), Handle(index, 0, 1), Handle(index, 0, 2), Handle(index, 0, 3),
                                       Handle(index, 0, 2), Handle(index, 0, 1), Handle(index, 0, 0)};
    EXPECT_EQ(pingPong, expected);
    SetValue(index, 1);
    // This frame is where the iterator sees the new value and starts the second state's clock, so
    // the samples below count from tick 30001.
    Draws(index, 30001);
    std::vector<u32> loop;
    for (int k = 0; k < 4; ++k) {
        loop.push_back(Draws(index, 30001 + 750 * (2 * k + 1))[0].handle);
    }
    // The last sample is at 1.75 s, or 3.5 frames, and a forward book of three frames wraps 3 back
    // to 0.
    EXPECT_EQ(loop, (std::vector<u32>{Handle(index, 1, 0), Handle(index, 1, 1), Handle(index, 1, 2), Handle(index, 1, 0)}));
}

TEST_F(GroperIteration, InterFrameBlendDrawsThePassTwiceWithComplementaryWeights) {
    Testing::GroperDesc desc = OnePass("Blend", 3);
    desc.passes[0].flags = GROPER_PASS_INFINITE | GROPER_PASS_INTERFRAMEBLEND | GROPER_PASS_INTERFRAMECROSS;
    desc.passes[0].animSpeed = 1.0f;
    LoadGroper(desc);
    LoadGroup(Group("Tv", {"Blend"}));
    const u16 index = Material("Tv");
    Draws(index, 1);
    // The whole part of the frame position picks the first texture and the fraction weights the
    // second. The two alphas, 0x60 and 0x20, add up to the full 0x80.
    const std::vector<Draw> draws = Draws(index, 1 + 3000 + 750);  // 1.25 s: frame 1 at 3/4, frame 2 at 1/4
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].handle, Handle(index, 0, 1));
    EXPECT_EQ(draws[0].rgba >> 24, 0x60u);  // 0x80 x 0.75
    EXPECT_EQ(draws[1].handle, Handle(index, 0, 2));
    EXPECT_EQ(draws[1].rgba >> 24, 0x20u);  // 0x80 x 0.25
}

TEST_F(GroperIteration, CrossFadesMeetAtHalfTimeAndRestartBackDated) {
    Testing::GroperDesc a = OnePass("Calm", 1);
    a.passes[0].flags = GROPER_PASS_INFINITE;
    Testing::GroperDesc b = OnePass("Storm", 1);
    b.passes[0].flags = GROPER_PASS_INFINITE;
    LoadGroper(a);
    LoadGroper(b);
    Testing::BindGroupDesc desc = Group("Sky", {"Calm", "Storm"});
    desc.bindings[0].flags = kGroperBindingCrossFade;
    // Two seconds are 6000 ticks. The new state rises over the first half and the old one falls
    // over the second, so both are at full weight at tick 3000.
    desc.bindings[0].crossFadeTime = 2.0f;
    LoadGroup(desc);
    const u16 index = Material("Sky");
    const u32 calm = Handle(index, 0, 0);
    const u32 storm = Handle(index, 1, 0);
    EXPECT_EQ(Draws(index, 1).size(), 1u);
    // Puts the clock well past the first state's own fade; otherwise that fade would still be
    // running when the value changes.
    EXPECT_EQ(Draws(index, 15000).size(), 1u);  // frames go on: the first sight's own fade is over
    // The change is seen at the first frame after the write: the fade starts there.
    const s32 change = 30000;
    SetValue(index, 1);
    const std::vector<Draw> seen = Draws(index, change);
    ASSERT_EQ(seen.size(), 1u) << "the new state starts at weight 0";
    EXPECT_EQ(seen[0].handle, calm);
    struct Step {
        s32 at;  // ticks after the change
        std::vector<std::pair<u32, u32>> draws;  // handle, alpha
    };
    // The new state is drawn before the old one. At 1500 ticks the new weight is 0.5 s of 1 s, so
    // 0x80 becomes 0x40; at 4500 ticks the old one has 0.5 s of its 1 s left, again 0x40.
    const Step steps[] = {
        {1500, {{storm, 0x40}, {calm, 0x80}}},   // 0.5 s: the new state at half weight, the old at full
        {3000, {{storm, 0x80}, {calm, 0x80}}},   // T/2: both at full
        {4500, {{storm, 0x80}, {calm, 0x40}}},   // the old one loses weight after T/2
        {6000, {{storm, 0x80}}},                 // T: the fade is over
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        const std::vector<Draw> draws = Draws(index, change + step.at);
        ASSERT_EQ(draws.size(), step.draws.size());
        for (std::size_t i = 0; i < draws.size(); ++i) {
            EXPECT_EQ(draws[i].handle, step.draws[i].first);
            EXPECT_EQ(draws[i].rgba >> 24, step.draws[i].second);
        }
    }
    // A change back in the middle of a fade starts the new fade back-dated by the blend time left.
    SetValue(index, 0);
    Draws(index, 60000);  // a new fade to calm begins
    Draws(index, 61500);  // 0.5 s in: 1.5 s of blend left
    SetValue(index, 1);
    // The tick is the same as in the previous call, so only the value differs. Starting the new
    // fade 1.5 s in the past leaves storm at full and calm at half, which are the weights of the
    // interrupted fade, so nothing jumps on screen.
    const std::vector<Draw> draws = Draws(index, 61500);
    const cGroperControl& control = GROPERS::mMaterials[index].mpGroperInstance->mpControls[0];
    EXPECT_EQ(control.mValueChangeTime.mTicks, 61500 - 4500);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].handle, storm);
    EXPECT_EQ(draws[0].rgba >> 24, 0x80u);  // 1.5 s into the back-dated fade
    EXPECT_EQ(draws[1].handle, calm);
    EXPECT_EQ(draws[1].rgba >> 24, 0x40u);
}

TEST_F(GroperIteration, ControlsAreWalkedUntilOneWithoutAnActiveState) {
    Testing::GroperDesc one = OnePass("One", 1);
    one.passes[0].flags = GROPER_PASS_INFINITE;
    LoadGroper(one);
    Testing::BindGroupDesc desc = Group("Panel", {"One"}, GROPER_GROUP_BASEMATERIAL);
    // All three bindings share one groper, but each gets a control with its own instance handle,
    // so their values can be set apart.
    desc.bindings.push_back(desc.bindings[0]);
    desc.bindings.push_back(desc.bindings[0]);
    LoadGroup(desc);
    const u16 index = Material("Panel");
    // Value 5 selects no state in a binding that has just one. Init skips ahead to the first
    // control with an active state, so controls 1 and 2 are still drawn after the base material.
    SetValue(index, 5, 0);  // no state: the first control is passed over by Init
    std::vector<Draw> draws = Draws(index, 100);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].handle, GROPERS::mMaterials[index].mBaseMaterialHandle);
    EXPECT_EQ(draws[1].handle, Handle(index, 0, 0, 1));
    EXPECT_EQ(draws[2].handle, Handle(index, 0, 0, 2));
    SetValue(index, 0, 0);
    // The third control still has an active state but is not drawn, because the walk stops at the
    // second. Only the base material and the first control are left.
    SetValue(index, 5, 1);  // a control without active state after the first ends the walk
    draws = Draws(index, 200);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].handle, Handle(index, 0, 0, 0));
}

TEST_F(GroperIteration, SeedsGiveEachControlItsOwnWavesEveryFrame) {
    Testing::GroperDesc desc = OnePass("Flicker", 1);
    desc.passes[0].flags = GROPER_PASS_INFINITE;
    desc.passes[0].rgbGrope = GROPER_GROPE_WAVE;
    desc.passes[0].rgba1 = 0x80FFFFFFu;
    desc.passes[0].waves[3] = Testing::GroperWaveDesc{0, 6, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, {0.0f, 1.0f, 0, 0, 0, 0}};
    desc.passes[0].alphaTestGrope = GROPER_GROPE_WAVE;
    desc.passes[0].waves[1] = Testing::GroperWaveDesc{0, 0, 300.0f, 0.0f, 0.0f, 0.0f, 0.0f, 500.0f, {}};
    LoadGroper(desc);
    LoadGroup(Group("Torch", {"Flicker"}));
    const u16 a = Material("Torch");
    // Registering the same name again gives a second slot with its own instance and control, and
    // so its own seed.
    const u16 b = Material("Torch");
    const u32 first = Draws(a, 100)[0].rgba;
    EXPECT_EQ(Draws(a, 100)[0].rgba, first) << "the same start every frame";
    EXPECT_NE(Draws(b, 100)[0].rgba, first) << "another control, another seed";
    // Calling back() on an empty vector is undefined, so the test must stop here if no alpha test
    // was recorded.
    ASSERT_FALSE(renderer.alphaTests.empty());
    EXPECT_EQ(renderer.alphaTests.back().second, 255) << "the alpha-test wave limited to 255";
}

}  // namespace
}  // namespace GroperTest
