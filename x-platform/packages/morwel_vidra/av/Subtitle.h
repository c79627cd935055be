#pragma once
// Movie subtitles: timed records parsed from a tab-separated text whose first line names the columns
// ("FRAME", "STRINGID", "X", "Y", "WIDTH", "HEIGHT", "JUSTIFY_X", "JUSTIFY_Y", "SHAPE", "A", "R", "G",
// "B"). Each later line ending in a line feed is one record that starts as a copy of the one before;
// an empty or unreadable field keeps the inherited value. Records must ascend by frame for the lookup.
// The text is only read: it may be an asset's memory and needs no terminating zero.
#include "platform/types.h"

namespace Vidra {

enum JUSTIFY_ENUM : s32 { JUST_RIGHT = 0, JUST_TOP = 1, JUST_CENTER = 2, JUST_LEFT = 3, JUST_BOTTOM = 4 };

struct AV_SUBTITLE {
    s32 mPosX = 32;
    s32 mPosY = 350;
    u32 mWidth = 600;
    u32 mHeight = 50;
    u32 mStrID = 0xFFFFFFFFu;
    u32 mFrameNumber = 0xFFFFFFFFu;
    JUSTIFY_ENUM mJustifyX = JUST_CENTER;
    JUSTIFY_ENUM mJustifyY = JUST_CENTER;
    u32 mShapeIndex = 0;
    u8 mA = 255;
    u8 mR = 255;
    u8 mG = 255;
    u8 mB = 255;
    void* mTexturePtr = nullptr;
    void* mStringPtr = nullptr;
    void* mWrapStringPtr = nullptr;

    void SetPosX(s32 v) { mPosX = v; }
    void SetPosY(s32 v) { mPosY = v; }
    void SetWidth(u32 v) { mWidth = v; }
    void SetHeight(u32 v) { mHeight = v; }
    void SetStrID(u32 v) { mStrID = v; }
    void SetFrameNumber(u32 v) { mFrameNumber = v; }
    void SetJustifyX(JUSTIFY_ENUM v) { mJustifyX = v; }
    void SetJustifyY(JUSTIFY_ENUM v) { mJustifyY = v; }
    void SetShapeIndex(u32 v) { mShapeIndex = v; }
    void SetA(u32 v) { mA = static_cast<u8>(v); }
    void SetR(u32 v) { mR = static_cast<u8>(v); }
    void SetG(u32 v) { mG = static_cast<u8>(v); }
    void SetB(u32 v) { mB = static_cast<u8>(v); }
};

class AV_SUBTITLE_ARRAY {
public:
    AV_SUBTITLE_ARRAY() = default;
    ~AV_SUBTITLE_ARRAY() { Clear(); }
    AV_SUBTITLE_ARRAY(const AV_SUBTITLE_ARRAY&) = delete;
    AV_SUBTITLE_ARRAY& operator=(const AV_SUBTITLE_ARRAY&) = delete;

    // Parses the text into the array (records held before are released first).
    void Init(const char* text, u32 length);
    // The record that applies at `frame`: the one before the first whose frame is not below it, the
    // first record when none is before, never beyond the last; null for an empty array.
    AV_SUBTITLE* Lookup(u32 frame) const;
    void Clear();

    AV_SUBTITLE* mSubTitle = nullptr;
    u32 mNumberOfSubtitle = 0;
};

// The justification word starting at `word` (ending at a tab, a carriage return or the text's end,
// compared without regard to case): its number, or -1.
s32 FindJust(const char* word, const char* textEnd);

}  // namespace Vidra
