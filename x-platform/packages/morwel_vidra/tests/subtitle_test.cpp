// Subtitle texts: the header's columns, inherited values, justification words, the lookup by frame,
// and texts that end where a careless parser would read or write past them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "av/Subtitle.h"

namespace {

using Vidra::AV_SUBTITLE_ARRAY;

// The text in a buffer of exactly its length, so that reading past it is caught.
struct Text {
    // The vector has no closing zero byte, so a parser can stop only by the length it is given.
    explicit Text(const std::string& s) : bytes(s.begin(), s.end()) {}
    void ParseInto(AV_SUBTITLE_ARRAY& array) const { array.Init(bytes.data(), static_cast<u32>(bytes.size())); }
    std::vector<char> bytes;
};

TEST(Subtitles, LookupAppliesARecordFromTheFrameAfterItsOwn) {
    AV_SUBTITLE_ARRAY array;
    Text("FRAME\tSTRINGID\r\n0\t1\r\n100\t2\r\n200\t3\r\n").ParseInto(array);
    ASSERT_EQ(array.mNumberOfSubtitle, 3u);
    // Frame 100 still shows string 1 and frame 101 is the first with string 2. Frame 0 has no
    // record before it and gets the first one.
    const std::pair<u32, u32> cases[] = {{0, 1}, {100, 1}, {101, 2}, {200, 2}, {201, 3}, {250, 3}};
    for (auto [frame, string] : cases) EXPECT_EQ(array.Lookup(frame)->mStrID, string) << frame;
}

TEST(Subtitles, FieldsInheritTheRecordBeforeAndMissingColumnsKeepDefaults) {
    AV_SUBTITLE_ARRAY array;
    // The second row leaves its STRINGID cell empty and so keeps 7. JUSTIFY_X takes TOP as well,
    // so the words are not tied to an axis.
    Text("FRAME\tSTRINGID\tJUSTIFY_X\r\n10\t7\tleft\r\n20\t\tTOP\r\n").ParseInto(array);
    ASSERT_EQ(array.mNumberOfSubtitle, 2u);
    const Vidra::AV_SUBTITLE& a = array.mSubTitle[0];
    const Vidra::AV_SUBTITLE& b = array.mSubTitle[1];
    EXPECT_EQ(a.mFrameNumber, 10u);
    EXPECT_EQ(a.mStrID, 7u);
    EXPECT_EQ(a.mJustifyX, Vidra::JUST_LEFT);
    EXPECT_EQ(b.mFrameNumber, 20u);
    EXPECT_EQ(b.mStrID, 7u);
    EXPECT_EQ(b.mJustifyX, Vidra::JUST_TOP);
    // None of these columns is in the header, so both records hold the defaults.
    for (const auto* r : {&a, &b}) {
        EXPECT_EQ(r->mPosX, 32);
        EXPECT_EQ(r->mPosY, 350);
        EXPECT_EQ(r->mWidth, 600u);
        EXPECT_EQ(r->mHeight, 50u);
        EXPECT_EQ(r->mJustifyY, Vidra::JUST_CENTER);
        EXPECT_EQ(r->mA, 255);
    }
}

TEST(Subtitles, ColumnsInAnyOrderWithSignsColoursAndEmptyLines) {
    AV_SUBTITLE_ARRAY array;
    // Cells follow the header's order: B 300, X -12, FRAME 5, A +64, SHAPE 3. The third record,
    // "7, empty, 9", stops early and takes X, A and SHAPE from the record before.
    Text("  B\tX\tFRAME\tA\tSHAPE\r\n300\t-12\t5\t+64\t3\r\n\r\n7\t\t9\r\ntrailing\t1").ParseInto(array);
    ASSERT_EQ(array.mNumberOfSubtitle, 3u) << "the text after the last line feed is no record";
    // 300 does not fit a byte and wraps to 300 - 256 = 44.
    EXPECT_EQ(array.mSubTitle[0].mB, 300 & 0xFF);
    EXPECT_EQ(array.mSubTitle[0].mPosX, -12);
    EXPECT_EQ(array.mSubTitle[0].mA, 64);
    EXPECT_EQ(array.mSubTitle[0].mShapeIndex, 3u);
    EXPECT_EQ(array.mSubTitle[1].mFrameNumber, 5u) << "an empty line copies the record before";
    EXPECT_EQ(array.mSubTitle[2].mB, 7);
    EXPECT_EQ(array.mSubTitle[2].mPosX, -12);
    EXPECT_EQ(array.mSubTitle[2].mFrameNumber, 9u);
}

TEST(Subtitles, JustificationWordsEndAtTabOrCarriageReturnOnly) {
    AV_SUBTITLE_ARRAY array;
    // The first record ends in a bare line feed and the second in carriage return and line feed.
    // Capitals and small letters are mixed because the words match in either case.
    Text("FRAME\tJUSTIFY_Y\tJUSTIFY_X\r\n1\tBottom\tright\n2\tTOP\tLeft\r\n").ParseInto(array);
    ASSERT_EQ(array.mNumberOfSubtitle, 2u);
    EXPECT_EQ(array.mSubTitle[0].mJustifyY, Vidra::JUST_BOTTOM);
    EXPECT_EQ(array.mSubTitle[0].mJustifyX, Vidra::JUST_CENTER) << "a word before a bare line feed is not read";
    EXPECT_EQ(array.mSubTitle[1].mJustifyY, Vidra::JUST_TOP);
    EXPECT_EQ(array.mSubTitle[1].mJustifyX, Vidra::JUST_LEFT);
    const char word[] = {'c', 'e', 'n', 't', 'e', 'r'};
    EXPECT_EQ(Vidra::FindJust(word, word + sizeof word), Vidra::JUST_CENTER) << "a word ending the text";
    // Only the first three letters lie inside the given range, and a part of a word matches
    // nothing.
    EXPECT_EQ(Vidra::FindJust(word, word + 3), -1);
}

TEST(Subtitles, TextsWithoutRecordsGiveAnEmptyArrayAndTheTextIsNeverWritten) {
    // In turn: no text at all, line feeds under a header with no known column, a header without
    // its line feed, a header with nothing below it, and a row without its line feed.
    const std::string texts[] = {"", "no columns here\n\n\n", "FRAME\tSTRINGID", "FRAME\r\n", "FRAME\tJUSTIFY_X\r\n4\tLEFT"};
    for (const std::string& s : texts) {
        const Text text(s);
        AV_SUBTITLE_ARRAY array;
        text.ParseInto(array);
        EXPECT_EQ(array.mNumberOfSubtitle, 0u) << s;
        EXPECT_EQ(array.Lookup(0), nullptr);
        // The parser gets a pointer into the vector, so a terminator written into the text would
        // show up here.
        EXPECT_EQ(std::string(text.bytes.begin(), text.bytes.end()), s);
    }
    AV_SUBTITLE_ARRAY array;
    Text("FRAME\r\n1\r\n").ParseInto(array);
    // The first text gives one record and the second two; adding to the old array would give 3.
    Text("FRAME\r\n1\r\n2\r\n").ParseInto(array);
    EXPECT_EQ(array.mNumberOfSubtitle, 2u) << "a second parse replaces the first";
}

}  // namespace
