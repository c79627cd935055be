// The string manager: database before dynamic strings, the identifier as fallback, dynamic strings
// replaced, removed at once or two seconds later, and tokenised texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/toolkits/time/Clocks.h"
#include "modules/FrontEnd/TxData.h"
#include "presentation/StringManager.h"
#include "testing/tx_writer.h"

namespace {

using StringManager::Manager;

std::u16string Text(const char16_t* text) { return text != nullptr ? std::u16string(text) : u"<null>"; }

class StringManagerTest : public testing::Test {
protected:
    StringManagerTest() {
        Morwel::g_TxData.Reset();
        strings.Init();
        SetClockMs(1000);
    }
    ~StringManagerTest() override {
        strings.DeInit();
        Morwel::g_TxData.Reset();
        Morwel::Clocks::m_Clocks[1] = cTime(0);
    }
    static void SetClockMs(s32 ms) { Morwel::Clocks::m_Clocks[1] = cTime::FromMilliseconds(ms); }
    void Step() { strings.SimUpdate(cTime(0)); }

    Manager& strings = Manager::m_Singleton;
};

// A text in the front-end table wins over a dynamic string of the same identifier; a dynamic string
// answers when the table has none; otherwise the identifier itself, through one shared buffer that the
// next fallback overwrites.
TEST_F(StringManagerTest, DatabaseThenDynamicThenTheIdentifier) {
    std::vector<u8> table = Testing::TxWriter().Add("GUI_ON", u"On").Build();
    Morwel::g_TxData.OnLoad(table.data(), static_cast<u32>(table.size()), "FrontEnd.tx");
    strings.AddOrUpdateDynamicString("GUI_ON", u"dynamic on");
    strings.AddOrUpdateDynamicString("DYNAMIC_AUTOSAVE_MODE", u"Off");
    EXPECT_EQ(Text(strings.GetString("GUI_ON")), u"On");
    EXPECT_EQ(Text(strings.GetDynamicString("GUI_ON")), u"dynamic on");
    EXPECT_EQ(Text(strings.GetString("DYNAMIC_AUTOSAVE_MODE")), u"Off");
    EXPECT_EQ(Text(strings.GetString("dynamic_autosave_mode")), u"dynamic_autosave_mode") << "identifiers match by case";

    const char16_t* first = strings.GetString("NO_SUCH_TEXT");
    EXPECT_EQ(Text(first), u"NO_SUCH_TEXT");
    strings.GetString("OTHER");
    EXPECT_EQ(Text(first), u"OTHER") << "the second fallback overwrote the first";
    EXPECT_EQ(strings.GetString(nullptr), nullptr);

    // A 300-character identifier falls back to its first 255 characters; its bytes are widened unsigned.
    const std::string longId = "\xE9" + std::string(299, 'k');
    const std::u16string shown = Text(strings.GetString(longId.c_str()));
    ASSERT_EQ(shown.size(), 255u);
    EXPECT_EQ(shown[0], u'\u00E9');
    EXPECT_EQ(shown.substr(1), std::u16string(254, u'k'));
}

// Adding twice keeps one entry with the newer text; long identifiers and more than the pooled 64
// strings work; removal frees the text, and removing an absent identifier changes nothing.
TEST_F(StringManagerTest, AddReplaceAndRemove) {
    strings.AddOrUpdateDynamicString("MODE", u"first");
    strings.AddOrUpdateDynamicString("MODE", u"second, longer than the first");
    EXPECT_EQ(strings.DynamicStringCount(), 1u);
    EXPECT_EQ(Text(strings.GetDynamicString("MODE")), u"second, longer than the first");

    const std::string longId(40, 'L');
    strings.AddOrUpdateDynamicString(longId.c_str(), u"long");
    for (int i = 0; i < 100; ++i) {
        strings.AddOrUpdateDynamicString(("ID_" + std::to_string(i)).c_str(), (u"text " + std::u16string(1, char16_t(u'a' + i % 26))).c_str());
    }
    EXPECT_EQ(strings.DynamicStringCount(), 102u);
    EXPECT_EQ(Text(strings.GetDynamicString(longId.c_str())), u"long");
    EXPECT_EQ(Text(strings.GetDynamicString(std::string(39, 'L').c_str())), u"<null>") << "length compared";
    EXPECT_EQ(Text(strings.GetDynamicString("ID_77")), u"text z");
    EXPECT_EQ(Text(strings.GetDynamicString("ID_0")), u"text a");

    const s32 blocks = StringManager::zephstl_dynamic_string_allocator::ms_iAllocationRefCount;
    strings.RemoveDynamicString("ID_77");
    strings.RemoveDynamicString("ABSENT");
    strings.RemoveDynamicString(nullptr);
    EXPECT_EQ(StringManager::zephstl_dynamic_string_allocator::ms_iAllocationRefCount, blocks - 1);
    EXPECT_EQ(strings.GetDynamicString("ID_77"), nullptr);
    EXPECT_EQ(Text(strings.GetDynamicString("ID_76")), u"text y") << "identifiers and texts stay in step";
    EXPECT_EQ(Text(strings.GetDynamicString("ID_78")), u"text a");
    EXPECT_EQ(strings.DynamicStringCount(), 101u);

    strings.AddOrUpdateDynamicString(nullptr, u"x");
    strings.AddOrUpdateDynamicString("NULL_TEXT", nullptr);
    EXPECT_EQ(strings.DynamicStringCount(), 101u);
}

// A delayed removal happens at the first step more than 2000 ms later on the running clock (the game
// clocks do not matter, so it happens while paused too); adding the string again first cancels it.
TEST_F(StringManagerTest, DelayedRemovalAndItsCancellation) {
    strings.AddOrUpdateDynamicString("GOES", u"soon");
    strings.AddOrUpdateDynamicString("STAYS", u"old");
    strings.DelayedRemoveDynamicString("GOES");
    strings.DelayedRemoveDynamicString("STAYS");
    SetClockMs(2500);
    strings.AddOrUpdateDynamicString("STAYS", u"new");
    Morwel::Clocks::m_GameClock[0] = cTime(0);
    SetClockMs(3000);
    Step();
    EXPECT_NE(strings.GetDynamicString("GOES"), nullptr) << "exactly 2000 ms is not more";
    SetClockMs(3001);
    Step();
    EXPECT_EQ(strings.GetDynamicString("GOES"), nullptr);
    EXPECT_EQ(Text(strings.GetDynamicString("STAYS")), u"new");
    SetClockMs(60000);
    Step();
    EXPECT_EQ(Text(strings.GetDynamicString("STAYS")), u"new") << "the request was dropped with the re-add";

    // Re-adding a string's own text while its removal is pending: the text is copied before it goes.
    strings.DelayedRemoveDynamicString("STAYS");
    strings.AddOrUpdateDynamicString("STAYS", strings.GetDynamicString("STAYS"));
    EXPECT_EQ(Text(strings.GetDynamicString("STAYS")), u"new");
}

// Tokens [x1] to [x3] become the values; other brackets stay; the expansion is cut to 255 characters
// and terminated, whatever the values.
TEST_F(StringManagerTest, TokensAreExpandedWithinTheBuffer) {
    strings.AddOrUpdateDynamicStringTokenised("T", u"a[x1]b[x4]c[x3]d[x2", 5, 0, -2);
    EXPECT_EQ(Text(strings.GetDynamicString("T")), u"a5b[x4]c-2d[x2");
    strings.AddOrUpdateDynamicStringTokenised("T", u"[x1][x2][x3]", INT32_MIN, INT32_MAX, 0);
    EXPECT_EQ(Text(strings.GetDynamicString("T")), u"-214748364821474836470");

    std::u16string many;
    for (int i = 0; i < 100; ++i) {
        many += u"[x1]";
    }
    strings.AddOrUpdateDynamicStringTokenised("BIG", many.c_str(), -1234567890, 0, 0);
    const std::u16string expanded = Text(strings.GetDynamicString("BIG"));
    ASSERT_EQ(expanded.size(), 255u);
    std::u16string expected;
    while (expected.size() < 255) {
        expected += u"-1234567890";
    }
    EXPECT_EQ(expanded, expected.substr(0, 255));
    strings.AddOrUpdateDynamicStringTokenised("NONE", nullptr, 1, 2, 3);
    EXPECT_EQ(strings.GetDynamicString("NONE"), nullptr);
}

// The module names and timeline: the string manager runs on the front-end timeline.
TEST_F(StringManagerTest, ModulesStandInTheList) {
    EXPECT_STREQ(strings.GetpModuleName(), "StringManager::Manager");
    EXPECT_EQ(strings.mTimeline, Morwel::Clocks::eTIMELINE_CONTINUOUS);
    EXPECT_STREQ(StringRender::Manager::m_Singleton.GetpModuleName(), "StringRenderManager");
}

}  // namespace
