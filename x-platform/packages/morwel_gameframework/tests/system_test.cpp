/*
 * Checks the system queries for language, aspect ratio and time by writing the globals they read
 * and comparing the answers. The language tests go through the shared host settings, the aspect
 * test through Screen::m_TVAspectType, and the time test through a hand-driven clock. The fixture
 * copies the settings before each test and puts them back afterwards, so a case may overwrite them
 * freely.
 */
#include <gtest/gtest.h>

#include "NGC/Screen.h"
#include "modules/Locale/Locale.h"
#include "modules/System/System.h"
#include "platform/settings.h"
#include "platform/vi.h"
#include "testing/manual_clock.h"

namespace {

namespace Modules = Morwel::Modules;
namespace System = Morwel::System;

class SystemSettings : public ::testing::Test {
protected:
    void SetUp() override { saved = Platform::Settings(); }
    void TearDown() override {
        Platform::Settings() = saved;
        // The aspect type lies outside the saved settings, so it goes back to a fixed 4:3 and not
        // to its earlier value.
        Screen::m_TVAspectType = eTVASPECT_4_3;
    }
    Platform::HostSettings saved;
};

struct LanguageCase {
    const char* gameCode;
    Platform::TvFormat format;
    // Address of the table's pointer, followed only when the case is checked.
    const char* const* expected;
};

// The game's language comes from the disc's game code, else from the television format; the answer
// is the language table's own pointer.
TEST_F(SystemSettings, GameLanguageFromDiscOrTvFormat) {
    // An empty code leaves the choice to the format. VK2P and VK2E each win over a format that
    // points the other way, while QX4E follows the format, so a final E alone does not decide.
    const LanguageCase cases[] = {
        {"", Platform::TvFormat::Ntsc, &Modules::gpEnglishUS},
        {"", Platform::TvFormat::Pal, &Modules::gpEnglish},
        {"", Platform::TvFormat::EuRgb60, &Modules::gpEnglish},
        {"VK2P", Platform::TvFormat::Ntsc, &Modules::gpEnglish},
        {"VK2E", Platform::TvFormat::Pal, &Modules::gpEnglishUS},
        {"QX4E", Platform::TvFormat::Pal, &Modules::gpEnglish},
        {"QX4E", Platform::TvFormat::Ntsc, &Modules::gpEnglishUS},
    };
    for (const LanguageCase& c : cases) {
        Platform::Settings().gameCode = c.gameCode;
        Platform::Settings().tvFormat = c.format;
        EXPECT_EQ(System::GetLanguageCode(), *c.expected) << c.gameCode << " " << static_cast<int>(c.format);
    }
}

// The console menu's language maps to the table's codes; English is "EN-GB" everywhere; 10 and up is null.
TEST_F(SystemSettings, ConsoleLanguageCodes) {
    // The position is the setting's value, 0 for Japanese up to 9 for Korean, so the order
    // matters.
    const char* const* expected[] = {&Modules::gpJapanese, &Modules::gpEnglish, &Modules::gpGerman,
                                     &Modules::gpFrench,   &Modules::gpSpanish, &Modules::gpItalian,
                                     &Modules::gpDutch,    &Modules::gpChineseSimplified,
                                     &Modules::gpChineseTraditional, &Modules::gpKorean};
    for (u8 setting = 0; setting < 10; ++setting) {
        Platform::Settings().language = setting;
        EXPECT_EQ(System::GetOSLanguageCode(), *expected[setting]) << int(setting);
    }
    // 10 is the first value past the table and 255 the largest a u8 holds.
    Platform::Settings().language = 10;
    EXPECT_EQ(System::GetOSLanguageCode(), nullptr);
    Platform::Settings().language = 255;
    EXPECT_EQ(System::GetOSLanguageCode(), nullptr);
}

// Only a 16:9 setting reports 16:9; anything else is 4:3.
TEST_F(SystemSettings, AspectRatio) {
    Screen::m_TVAspectType = eTVASPECT_16_9;
    EXPECT_EQ(System::GetScreenAspectRatio(), eTVASPECT_16_9);
    Screen::m_TVAspectType = eTVASPECT_4_3;
    EXPECT_EQ(System::GetScreenAspectRatio(), eTVASPECT_4_3);
    // A value that is neither constant shows that the setting is not simply passed through.
    Screen::m_TVAspectType = static_cast<eTvAspectType>(7);
    EXPECT_EQ(System::GetScreenAspectRatio(), eTVASPECT_4_3);
}

// The calendar time counts months from 1 and is kept in eTime.
TEST_F(SystemSettings, TimeInJanuaryIsMonthOne) {
    Testing::ManualClock clock(0);  // 2000-01-01 00:00:00, a Saturday
    // 10:30:15 is 37,815 seconds, so the clock moves on 37,815,250 ms and stays within the first
    // day.
    clock.AdvanceMilliseconds(((10 * 60 + 30) * 60 + 15) * 1000 + 250);
    const System::ETime time = System::GetTime();
    EXPECT_EQ(time.Year, 2000);
    EXPECT_EQ(time.Month, 1);
    EXPECT_EQ(time.Day, 1);
    // Saturday is 6, which puts Sunday at 0.
    EXPECT_EQ(time.DayOfWeek, 6);
    EXPECT_EQ(time.Hour, 10);
    EXPECT_EQ(time.Minute, 30);
    EXPECT_EQ(time.Second, 15);
    EXPECT_EQ(time.Milliseconds, 250);
    EXPECT_EQ(System::eTime.Month, 1);
    EXPECT_EQ(System::eTime.Milliseconds, 250);
}

}  // namespace
