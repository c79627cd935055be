// Screen fades reach the fade pass with their direction, length and 24-bit colour, unless "nofade".
#include <gtest/gtest.h>

#include "cFadeRender.h"
#include "environment_manager/EnvironmentManager.h"
#include "framework/core/commandline/CommandLine.h"

namespace {

class ScreenFades : public ::testing::Test {
protected:
    void TearDown() override {
        ParseCommandLine({});
        cFadeRender::mSingleton.mActive = false;
        cFadeRender::mSingleton.mTransitioning = false;
    }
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
        void (*fade)(EnvironmentManager&);
        u32 direction;
        float seconds;
        u32 colour;
    };
    const Case cases[] = {
        {[](EnvironmentManager& e) { e.FadeToBlack(1.5f); }, 1, 1.5f, 0},
        {[](EnvironmentManager& e) { e.FadeFromBlack(0.25f); }, 0, 0.25f, 0},
        {[](EnvironmentManager& e) { e.FadeToColour(2.0f, 0xFF00FF00u); }, 1, 2.0f, 0x00FF00u},
        {[](EnvironmentManager& e) { e.FadeFromColour(3.0f, 0x80FFFFFFu); }, 0, 3.0f, 0xFFFFFFu},
    };
    for (const Case& c : cases) {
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
    ParseCommandLine({"-NOFADE"});
    environment.Initialise();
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

}  // namespace
