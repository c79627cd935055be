/*
 * Checks that the SC getters translate the shared host settings into SC constants, and that the
 * status turns from busy to ready once SCInit runs.
 */
#include "platform/sc.h"

#include <gtest/gtest.h>

#include "platform/settings.h"

namespace {

// The settings are one object shared by the whole process, so each test's changes are undone from
// a copy, and SCReset drops any SCInit it made.
class ScTest : public ::testing::Test {
protected:
    void SetUp() override { saved = Platform::Settings(); }
    void TearDown() override {
        Platform::Settings() = saved;
        Platform::SCReset();
    }
    Platform::HostSettings saved;
};

// The configuration reports what the host settings hold.
TEST_F(ScTest, ValuesComeFromTheSettings) {
    // A reference, not a copy: the assignments below must reach the object the getters read.
    Platform::HostSettings& s = Platform::Settings();
    s.language = 2;
    s.wideScreen = true;
    s.progressive = true;
    s.euRgb60 = false;
    s.soundMode = Platform::SoundMode::Surround;
    EXPECT_EQ(SCGetLanguage(), SC_LANG_GERMAN);
    EXPECT_EQ(SCGetAspectRatio(), SC_ASPECT_RATIO_16x9);
    EXPECT_EQ(SCGetProgressiveMode(), SC_PROGRESSIVE_MODE_ON);
    EXPECT_EQ(SCGetEuRgb60Mode(), SC_EURGB60_MODE_OFF);
    EXPECT_EQ(SCGetSoundMode(), SC_SOUND_MODE_SURROUND);

    // Every field changes, so a getter with a fixed or remembered answer fails here.
    s.language = 12;
    s.wideScreen = false;
    s.progressive = false;
    s.euRgb60 = true;
    s.soundMode = Platform::SoundMode::Mono;
    EXPECT_EQ(SCGetLanguage(), 12);
    EXPECT_EQ(SCGetAspectRatio(), SC_ASPECT_RATIO_4x3);
    EXPECT_EQ(SCGetProgressiveMode(), SC_PROGRESSIVE_MODE_OFF);
    EXPECT_EQ(SCGetEuRgb60Mode(), SC_EURGB60_MODE_ON);
    EXPECT_EQ(SCGetSoundMode(), SC_SOUND_MODE_MONO);
}

// The configuration is busy until SCInit has run.
TEST_F(ScTest, ReadyAfterInit) {
    Platform::SCReset();
    EXPECT_EQ(SCCheckStatus(), SC_STATUS_BUSY);
    SCInit();
    EXPECT_EQ(SCCheckStatus(), SC_STATUS_READY);
}

}  // namespace
