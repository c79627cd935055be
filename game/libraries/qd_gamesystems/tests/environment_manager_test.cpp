// Screen fades reach the fade pass with their direction, length and 24-bit colour, unless "nofade";
// the motion blur's strength from "motionblur" reaches the blur pass.
#include <gtest/gtest.h>

#include <limits>

#include "cFadeRender.h"
#include "cMotionBlurRenderCG.h"
#include "environment_manager/EnvironmentManager.h"
#include "framework/core/commandline/CommandLine.h"

namespace {

// Drives an EnvironmentManager and reads the outcome straight from the fade and blur pass
// singletons. A test parses its command line first and then calls Initialise, because the options
// take effect there; only after that does it request fades or set the blur strength.
class ScreenFades : public ::testing::Test {
protected:
    // The command line and both passes are singletons that outlive the fixture, so options, fade
    // flags or blur left behind would carry over into the next test.
    void TearDown() override {
        ParseCommandLine({});
        cFadeRender::mSingleton.mActive = false;
        cFadeRender::mSingleton.mTransitioning = false;
        cMotionBlurRenderCG::m_Singleton.SetBlurFactor(0.0f);
    }
    // The list is taken by value, so putting the program name in front, where argv has it, changes
    // only this copy. An empty list still parses as one argument.
    static void ParseCommandLine(std::vector<const char*> options) {
        options.insert(options.begin(), "quorvane");
        Morwel::Framework::CommandLine::GetSingleton().Parse(static_cast<int>(options.size()),
                                                             const_cast<char**>(options.data()));
    }
    EnvironmentManager environment;
};

TEST_F(ScreenFades, RequestsReachTheFadePass) {
    ParseCommandLine({"-other"});
    environment.Initialise();
    ASSERT_EQ(EnvironmentManager::GetInstance(), &environment);
    struct Case {
        // A plain function pointer suffices because the lambdas capture nothing; the manager comes
        // in as the argument.
        void (*fade)(EnvironmentManager&);
        u32 direction;
        float seconds;
        u32 colour;
    };
    // Fading to a colour is direction 1, fading from one is 0. The top byte of the colour is
    // dropped: 0xFF00FF00 arrives as 0x00FF00.
    const Case cases[] = {
        {[](EnvironmentManager& e) { e.FadeToBlack(1.5f); }, 1, 1.5f, 0},
        {[](EnvironmentManager& e) { e.FadeFromBlack(0.25f); }, 0, 0.25f, 0},
        {[](EnvironmentManager& e) { e.FadeToColour(2.0f, 0xFF00FF00u); }, 1, 2.0f, 0x00FF00u},
        {[](EnvironmentManager& e) { e.FadeFromColour(3.0f, 0x80FFFFFFu); }, 0, 3.0f, 0xFFFFFFu},
    };
    for (const Case& c : cases) {
        // None of these values is expected below, so a field the fade leaves unwritten fails its
        // check.
        cFadeRender::mSingleton.mRequest = {7, -1.0f, 7, 7};
        c.fade(environment);
        const cFadeRequest& request = cFadeRender::mSingleton.mRequest;
        EXPECT_EQ(request.mDirection, c.direction);
        EXPECT_EQ(request.mDuration, c.seconds);
        EXPECT_EQ(request.mReserved, 0u);
        EXPECT_EQ(request.mColour, c.colour);
        EXPECT_TRUE(environment.IsFadeActive());
        EXPECT_TRUE(environment.IsFadeTransitioning());
    }
}

TEST_F(ScreenFades, NoFadeBlocksEveryRequest) {
    // Upper case on purpose: the option has to match whatever its case.
    ParseCommandLine({"-NOFADE"});
    environment.Initialise();
    // The two flags differ, so each query must report its own one, and a fade that got through
    // could show as a transition.
    cFadeRender::mSingleton.mActive = true;
    cFadeRender::mSingleton.mTransitioning = false;
    cFadeRender::mSingleton.mRequest = {7, 9.0f, 0, 0x42};
    environment.FadeToBlack(1.0f);
    environment.FadeFromBlack(1.0f);
    environment.FadeToColour(1.0f, 0x123456);
    environment.FadeFromColour(1.0f, 0x123456);
    EXPECT_EQ(cFadeRender::mSingleton.mRequest.mDirection, 7u);
    EXPECT_EQ(cFadeRender::mSingleton.mRequest.mColour, 0x42u);
    EXPECT_TRUE(environment.IsFadeActive()) << "the pass's own state is reported";
    EXPECT_FALSE(environment.IsFadeTransitioning());
}

// The command line's strength reaches the blur pass at initialisation; one that is no number of 0 or
// more, like a strength set below 0 or not a number, leaves the blur off.
TEST_F(ScreenFades, MotionBlurStrengthReachesTheBlurPass) {
    float& factor = cMotionBlurRenderCG::m_Singleton.m_BlurFactor;
    const struct {
        const char* option;
        float strength;
    } cases[] = {{"-motionblur=0.5", 0.5f}, {"-MotionBlur=20", 20.0f}, {"-motionblur=0", 0.0f},
                 {"-motionblur=-1", 0.0f},  {"-motionblur=fast", 0.0f}, {"-motionblur=2x", 0.0f}};
    for (const auto& c : cases) {
        // No case expects 7, so a result of 0 proves that Initialise wrote it. "2x" gives 0, not
        // 2: trailing characters spoil the whole number.
        factor = 7.0f;
        ParseCommandLine({c.option});
        environment.Initialise();
        EXPECT_EQ(factor, c.strength) << c.option;
    }
    factor = 7.0f;
    ParseCommandLine({"-nofade"});
    environment.Initialise();
    EXPECT_EQ(factor, 7.0f) << "without the option the pass keeps its strength";
    environment.SetMotionBlur(0.25f);
    EXPECT_EQ(factor, 0.25f);
    // A test for below 0 alone would let NaN and infinity through, since NaN compares false with
    // everything.
    for (float unusable : {-0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        environment.SetMotionBlur(unusable);
        EXPECT_EQ(factor, 0.0f) << unusable;
    }
}

}  // namespace
