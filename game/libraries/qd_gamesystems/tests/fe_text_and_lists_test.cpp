// UI text and list boxes: wide-string growth, narrowing and colour escapes; list-box wrap, stop and
// pulse; code list windows, shifted cells and the end notices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fe_test_support.h"

namespace {

using FEngTesting::FEngTest;
using FEngTesting::RecordingInterface;

std::u16string Text(const FEWideString& s) { return std::u16string(s.GetString()); }

TEST_F(FEngTest, WideStringsGrowAndNarrow) {
    FEWideString empty;
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_FALSE(empty.OwnsBuffer());
    char narrow[8] = "x";
    EXPECT_STREQ(empty.Convert(narrow), "");
    EXPECT_EQ(empty.Convert(nullptr), nullptr);

    FEWideString s;
    s += "ab";
    EXPECT_TRUE(s.OwnsBuffer());
    EXPECT_EQ(s.GetBufferLength(), 2u);
    s += u"cd";
    EXPECT_EQ(Text(s), u"abcd");
    EXPECT_EQ(s.GetBufferLength(), 4u);
    const char16_t* buffer = s.GetString();
    s.AllocateString(3);  // the text is longer already: nothing changes
    EXPECT_EQ(s.GetString(), buffer);
    s.SetLength(10);
    EXPECT_EQ(s.GetBufferLength(), 10u);
    EXPECT_EQ(Text(s), u"abcd");
    s = "\xE9";  // widened as a signed character
    EXPECT_EQ(s.GetString()[0], static_cast<char16_t>(0xFFE9));

    FEWideString copy(s);
    EXPECT_TRUE(copy == s);
    copy += copy;
    EXPECT_EQ(copy.Length(), 2u);
    EXPECT_FALSE(copy == s);
    // The shared empty string survives every destroyed string.
    {
        FEWideString temporary;
        temporary += u"";
    }
    FEWideString after;
    EXPECT_EQ(after.Length(), 0u);
}

TEST_F(FEngTest, ColourEscapesBothWays) {
    const struct {
        const char* text;
        std::u16string special;
    } cases[] = {
        {"\\r200\\", u"\x81C8"},
        {"a\\R7\\b", u"a\x8107" u"b"},
        {"\\cseta5\\", u"\xC305"},
        {"\\cset5\\", u"\xC205"},
        {"\\wa300\\", u"\x862C"},
        {"\\q5\\", u"\\q5\\"},   // no such keyword
        {"\\r\\", u"\\r\\"},     // no value
        {"a\r\nb", u"a\nb"},     // carriage returns dropped
    };
    for (const auto& c : cases) {
        FEWideString s;
        s.ConvertToSpecial(c.text);
        EXPECT_EQ(Text(s), c.special) << c.text;
    }
    FEWideString red;
    red.ConvertToSpecial("\\r200\\");
    char back[32];
    EXPECT_STREQ(red.ConvertFromSpecial(back), "\\r200\\");

    FEWideString lines(u"a\nb");
    FEWideString wide;
    lines.ConvertFromSpecial(wide);
    EXPECT_EQ(Text(wide), u"a\r\nb");
    char16_t out[8];
    lines.ConvertFromSpecial(out);
    EXPECT_EQ(std::u16string(out), u"a\r\nb");
}

TEST(FEWideStringTest, ColourCommands) {
    const FEColor base(100, 100, 100, 200);
    FEColor out;
    FEColor command(255, 255, 255, 255);
    u32 mode = 0;
    FEWideString::HandleWideStringCommand(0x8180, out, command, base, mode);  // red 128, modulate
    EXPECT_EQ(mode, 0xC1u);
    EXPECT_EQ(out, FEColor(100, 100, 50, 200));
    FEWideString::HandleWideStringCommand(0xC200, out, command, base, mode);  // set, base alpha
    EXPECT_EQ(out, FEColor(255, 255, 128, 200));
    FEWideString::HandleWideStringCommand(0x8701, out, command, base, mode);  // odd values act whole
    EXPECT_EQ(out, FEColor(0, 0, 1, 200));
    FEWideString::HandleWideStringCommand(0xC400, out, command, base, mode);
    EXPECT_EQ(out, FEColor(100, 100, 101, 455));
}

class ListBoxTest : public FEngTest {
protected:
    FEListBox* MakeList(u32 columns, bool wrap) {
        auto* list = new FEListBox;
        list->Initialize(columns, 1);
        for (u32 c = 0; c < columns; ++c) {
            list->mulCurrentColumn = c;
            list->SetColumnWidth(100.0f);
        }
        list->mulCurrentColumn = 0;
        list->mstViewDimensions = FEPoint(100.0f, 50.0f);
        list->mstSelectionSpeed = FEPoint(1.0f, 1.0f);
        list->SetAutoWrap(wrap);
        return list;
    }
};

TEST_F(ListBoxTest, WrapScrollsForwardThroughTheEnd) {
    FEListBox* list = MakeList(3, true);
    list->ScrollSelection(-1, 0);
    EXPECT_EQ(list->mulCurrentColumn, 2u);
    EXPECT_NE(list->mulFlags & FEListBox::kColumnsWrapped, 0u);
    EXPECT_NE(list->mulFlags & FEListBox::kScrolling, 0u);
    EXPECT_FLOAT_EQ(list->mstCurrentLocation.h, 300.0f);
    EXPECT_FLOAT_EQ(list->mstTargetLocation.h, 200.0f);
    // A second move waits for the pending one.
    list->ScrollSelection(-1, 0);
    EXPECT_EQ(list->mulCurrentColumn, 2u);
    for (int i = 0; i < 10 && (list->mulFlags & FEListBox::kScrolling) != 0; ++i) {
        list->Update(48.0f);
    }
    EXPECT_EQ(list->mulFlags & (FEListBox::kScrolling | FEListBox::kColumnPending), 0u);
    EXPECT_FLOAT_EQ(list->mstCurrentLocation.h, 200.0f);
    delete list;
}

TEST_F(ListBoxTest, NoWrapStopsAndShortScrollsComplete) {
    FEListBox* list = MakeList(3, false);
    list->mulCurrentColumn = 2;
    list->mstCurrentLocation.h = 200.0f;
    list->ScrollSelection(1, 0);
    EXPECT_EQ(list->mulCurrentColumn, 2u);
    // Nothing to travel: completed at once.
    EXPECT_EQ(list->mulFlags & (FEListBox::kScrolling | FEListBox::kColumnPending), 0u);
    EXPECT_FLOAT_EQ(list->mstCurrentLocation.h, 200.0f);
    list->ScrollSelection(0, 0);
    delete list;
}

// A list whose selection speed is 0 on an axis scrolls that axis at once: the move completes and the
// next move on the axis is taken.
TEST_F(ListBoxTest, NoSpeedScrollsAtOnce) {
    FEListBox* list = MakeList(3, false);
    list->mstSelectionSpeed = FEPoint(0.0f, 1.0f);
    list->ScrollSelection(1, 0);
    EXPECT_EQ(list->mulCurrentColumn, 1u);
    EXPECT_EQ(list->mulFlags & (FEListBox::kScrolling | FEListBox::kColumnPending), 0u);
    EXPECT_FLOAT_EQ(list->mstCurrentLocation.h, 100.0f);
    list->ScrollSelection(1, 0);
    EXPECT_EQ(list->mulCurrentColumn, 2u) << "the axis takes the next move";
    EXPECT_FLOAT_EQ(list->mstCurrentLocation.h, 200.0f);

    // A speed taken away while a scroll runs ends that scroll on the next update.
    list->mstSelectionSpeed = FEPoint(1.0f, 1.0f);
    list->ScrollSelection(-1, 0);
    ASSERT_NE(list->mulFlags & FEListBox::kScrolling, 0u);
    list->mstSelectionSpeed = FEPoint(0.0f, 1.0f);
    list->Update(48.0f);
    EXPECT_EQ(list->mulFlags & (FEListBox::kScrolling | FEListBox::kColumnPending), 0u);
    EXPECT_FLOAT_EQ(list->mstCurrentLocation.h, 100.0f);
    delete list;
}

TEST_F(ListBoxTest, AlphaPulsesAndCellsCopy) {
    FEListBox* list = MakeList(2, true);
    list->Update(360.0f);
    EXPECT_NEAR(list->mfCurrentAlpha, 0.5f, 1e-4f);
    list->Update(720.0f);
    EXPECT_FLOAT_EQ(list->mfCurrentAlpha, 0.0f);
    EXPECT_GT(list->mfAlphaDelta, 0.0f);

    list->mulCurrentColumn = 1;
    list->SetCellString(u"Go");
    FEObject* copy = list->Clone(false);
    auto* other = static_cast<FEListBox*>(copy);
    FEListBoxCell* cell = other->GetCell(1, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->ulType, FELISTCELL_String);
    EXPECT_EQ(std::u16string(cell->u.str.string), u"Go");
    EXPECT_NE(cell->u.str.string, list->GetCell(1, 0)->u.str.string);
    list->SetNumColumns(3);  // keeps the cells
    EXPECT_EQ(std::u16string(list->GetCell(1, 0)->u.str.string), u"Go");
    delete copy;
    delete list;
}

class CodeListTest : public FEngTest {
protected:
    FECodeListBox* MakeList(u32 visibleRows, u32 totalRows, u32 flags) {
        auto* list = new FECodeListBox;
        list->mpobRenderer = &iface;
        list->mulFlags = flags;
        list->Initialize(1, visibleRows);
        list->SetTotalNumColumns(1);
        list->SetTotalNumRows(totalRows);
        return list;
    }
    RecordingInterface iface;
};

TEST_F(CodeListTest, StopsAtTheEndAndRefillsOneRow) {
    FECodeListBox* list = MakeList(3, 10, FECodeListBox::kStopAtEnds);
    list->AllocateStrings(3, 16);
    for (u32 r = 0; r < 3; ++r) {
        list->GetVisibleCell(0, r)->ulType = FELISTCELL_String;
        list->GetVisibleCell(0, r)->u.str.string = list->AllocateString();
    }
    char16_t* topString = list->GetVisibleCell(0, 0)->u.str.string;
    list->SetCurrent(0, 2);
    list->mulCurrentVirtualRow = 0;
    iface.filled.clear();
    list->ScrollSelection(0, 1);
    EXPECT_EQ(list->mulTargetRow, 3u);
    EXPECT_EQ(list->mulCurrentVirtualRow, 1u);
    ASSERT_EQ(iface.filled.size(), 1u);
    EXPECT_EQ(iface.filled[0], std::make_pair(0u, 3u));
    // The row that fell off lends its string to the one that entered.
    EXPECT_EQ(list->GetVisibleCell(0, 2)->u.str.string, topString);
    EXPECT_EQ(list->AllocateString(), nullptr);

    list->SetCurrent(0, 9);
    iface.notifications.clear();
    const u32 window = list->mulCurrentVirtualRow;
    list->ScrollSelection(0, 1);
    EXPECT_EQ(list->mulTargetRow, 9u);
    EXPECT_EQ(list->mulCurrentVirtualRow, window);
    ASSERT_EQ(iface.notifications.size(), 1u);
    EXPECT_EQ(iface.notifications[0].msg, FEHashUpper("CLB AT MAX"));
    EXPECT_EQ(iface.notifications[0].obj, list);
    EXPECT_EQ(iface.notifications[0].param, 255u);
    EXPECT_EQ(iface.notifications[0].package, 0u);
    delete list;
}

// 3 of 10 rows visible with the window at 7 and wrap-around on: the selection wraps from the bottom to
// the top (and back) and the window follows it by one line, so the selected row stays visible and only
// the row that enters is filled.
TEST_F(CodeListTest, WrappedSelectionStaysVisible) {
    FECodeListBox* list = MakeList(3, 10, 0);
    const struct {
        u32 selection;
        s32 d;
        u32 selected, window, enteringRow;
    } cases[] = {
        {9, 1, 0, 8, 0},   // bottom to top: rows 8, 9, 0
        {7, -1, 6, 6, 6},  // an ordinary move past the window start
        {8, 1, 9, 7, 9},   // inside the window: nothing moves or fills
    };
    for (const auto& c : cases) {
        list->SetCurrent(0, c.selection);
        list->mulCurrentVirtualRow = 7;
        iface.filled.clear();
        list->ScrollSelection(0, c.d);
        EXPECT_EQ(list->mulTargetRow, c.selected) << c.selection;
        EXPECT_EQ(list->mulCurrentVirtualRow, c.window) << c.selection;
        bool shown = false;
        for (u32 row = 0; row < 3; ++row) {
            shown = shown || list->IsCurrent(0, row);
        }
        EXPECT_TRUE(shown) << "the selected row is visible, from " << c.selection;
        if (c.window != 7) {
            ASSERT_EQ(iface.filled.size(), 1u) << c.selection;
            EXPECT_EQ(iface.filled[0], std::make_pair(0u, c.enteringRow)) << c.selection;
        } else {
            EXPECT_TRUE(iface.filled.empty()) << c.selection;
        }
    }
    // From the top back to the bottom with the window at 0: rows 9, 0, 1.
    list->SetCurrent(0, 0);
    list->mulCurrentVirtualRow = 0;
    list->ScrollSelection(0, -1);
    EXPECT_EQ(list->mulTargetRow, 9u);
    EXPECT_EQ(list->mulCurrentVirtualRow, 9u);
    EXPECT_TRUE(list->IsCurrent(0, 0));
    delete list;
}

TEST_F(CodeListTest, CentredWindowsWrap) {
    FECodeListBox* list = MakeList(5, 20, FECodeListBox::kCentred);
    list->SetCurrent(0, 0);
    EXPECT_EQ(list->mulCurrentVirtualRow, 18u);
    EXPECT_EQ(list->GetVirtualRow(2), 0);
    EXPECT_TRUE(list->IsCurrent(0, 2));
    list->ScrollSelection(0, -1);
    EXPECT_EQ(list->mulTargetRow, 19u);
    EXPECT_EQ(list->mulCurrentVirtualRow, 17u);

    FERect rect;
    FEListBoxCell cell;
    list->mstViewDimensions = FEPoint(100.0f, 50.0f);
    ASSERT_TRUE(list->GetCellInfo(0, 2, rect, cell));
    EXPECT_FLOAT_EQ(rect.top, 20.0f);
    EXPECT_EQ(cell.ulColor, list->mstSelectionColor.Packed());

    // An empty grid: the window starts at 0 and cells show nothing.
    list->SetTotalNumRows(0);
    EXPECT_EQ(list->mulCurrentVirtualRow, 0u);
    EXPECT_EQ(list->GetVirtualRow(0), -1);
    EXPECT_FALSE(list->GetCellInfo(0, 0, rect, cell));
    list->ScrollSelection(0, 1);
    delete list;
}

TEST_F(CodeListTest, PageModeWithTooFewEntriesSendsBothNotices) {
    FECodeListBox* list = MakeList(5, 4, FECodeListBox::kPageMode | FECodeListBox::kStopAtEnds);
    list->ScrollSelection(0, 1);
    ASSERT_EQ(iface.notifications.size(), 2u);
    EXPECT_EQ(iface.notifications[0].msg, FEHashUpper("CLB AT MIN"));
    EXPECT_EQ(iface.notifications[1].msg, FEHashUpper("CLB AT MAX"));
    // The selection colour takes the alpha of the previous pulse, then the alpha moves on.
    list->Update(48.0f);
    const float alpha = list->mfCurrentAlpha;
    EXPECT_LT(alpha, 1.0f);
    list->Update(48.0f);
    EXPECT_EQ(list->mstSelectionColor.a, static_cast<s32>(255.0f * alpha));
    delete list;
}

}  // namespace
