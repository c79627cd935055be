/*
 * Turns a subtitle text into an array of records and finds the record for a frame. Init sizes the
 * array from the line feeds, maps header positions to columns, then walks the fields once, with
 * Store converting each by its column and leaving the record alone when a field can't be read.
 * Lookup does a binary search over the result, so it depends on the order of the text. The
 * pointers it returns die with the next Init or Clear.
 */
#include "av/Subtitle.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "framework/core/MemoryHandler/NewOperators.h"

namespace Vidra {

namespace {

// The order must match Column, whose values index this table. No name is the start of another, so
// the order does not affect the prefix match in Init.
constexpr std::string_view kColumns[] = {"FRAME", "STRINGID", "X", "Y", "WIDTH", "HEIGHT", "JUSTIFY_X",
                                         "JUSTIFY_Y", "SHAPE", "A", "R", "G", "B"};
enum Column : s32 { kFrame, kStrId, kX, kY, kWidth, kHeight, kJustifyX, kJustifyY, kShape, kA, kR, kG, kB };
// Indexed by JUSTIFY_ENUM, so the order is fixed; the names are upper case because FindJust raises
// only the text.
constexpr std::string_view kJustify[] = {"RIGHT", "TOP", "CENTER", "LEFT", "BOTTOM"};
constexpr int kMaxColumns = 64;

bool StartsWith(const char* at, const char* end, std::string_view word) {
    return static_cast<std::size_t>(end - at) >= word.size() && std::memcmp(at, word.data(), word.size()) == 0;
}

// A base-10 integer at the start of [at, end): white space and a sign may lead; false without digits.
bool ReadNumber(const char* at, const char* end, s32* value) {
    while (at < end && (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\v' || *at == '\f')) ++at;
    bool negative = false;
    if (at < end && (*at == '-' || *at == '+')) negative = *at++ == '-';
    s64 number = 0;
    bool digits = false;
    for (; at < end && *at >= '0' && *at <= '9'; ++at) {
        // Stopping at 0xFFFFFFFF keeps a long run of digits from overflowing the 64-bit sum.
        number = std::min<s64>(number * 10 + (*at - '0'), 0xFFFFFFFFll);
        digits = true;
    }
    // Going through u32 lets one result serve both kinds of field: 4294967295 arrives as -1 and
    // turns back into 0xFFFFFFFF in Store, while -5 stays -5.
    if (digits) *value = static_cast<s32>(static_cast<u32>(negative ? -number : number));
    return digits;
}

void Store(AV_SUBTITLE& record, s32 column, const char* field, const char* fieldEnd, const char* textEnd) {
    if (column == kJustifyX || column == kJustifyY) {
        // FindJust finds the end of the word itself, so it gets the text's end and not the
        // field's.
        const s32 just = FindJust(field, textEnd);
        if (just < 0) return;
        (column == kJustifyX ? record.mJustifyX : record.mJustifyY) = static_cast<JUSTIFY_ENUM>(just);
        return;
    }
    s32 v = 0;
    if (!ReadNumber(field, fieldEnd, &v)) return;
    const u32 u = static_cast<u32>(v);
    switch (column) {
        case kFrame: record.SetFrameNumber(u); break;
        case kStrId: record.SetStrID(u); break;
        case kX: record.SetPosX(v); break;
        case kY: record.SetPosY(v); break;
        case kWidth: record.SetWidth(u); break;
        case kHeight: record.SetHeight(u); break;
        case kShape: record.SetShapeIndex(u); break;
        case kA: record.SetA(u); break;
        case kR: record.SetR(u); break;
        case kG: record.SetG(u); break;
        case kB: record.SetB(u); break;
        default: break;
    }
}

}  // namespace

s32 FindJust(const char* word, const char* textEnd) {
    const char* end = word;
    while (end < textEnd && *end != '\t' && *end != '\r') ++end;
    const std::string_view text(word, static_cast<std::size_t>(end - word));
    for (s32 i = 0; i < 5; ++i) {
        const std::string_view name = kJustify[i];
        if (text.size() == name.size() &&
            std::equal(text.begin(), text.end(), name.begin(), [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; })) {
            return i;
        }
    }
    return -1;
}

void AV_SUBTITLE_ARRAY::Clear() {
    delete[] mSubTitle;
    mSubTitle = nullptr;
    mNumberOfSubtitle = 0;
}

void AV_SUBTITLE_ARRAY::Init(const char* text, u32 length) {
    Clear();
    if (text == nullptr) return;
    const char* const end = text + length;
    const std::string_view all(text, length);
    if (std::none_of(std::begin(kColumns), std::end(kColumns), [&](std::string_view k) { return all.find(k) != std::string_view::npos; })) {
        return;
    }
    const auto lineFeeds = static_cast<u32>(std::count(text, end, '\n'));
    if (lineFeeds < 2) return;  // a header alone holds no record
    // Only lines closed by a line feed count: a header and two closed lines have 3 feeds and give
    // 2 records, and a tail without a feed is left out.
    mNumberOfSubtitle = lineFeeds - 1;
    mSubTitle = new ("Vidra::AV_SUBTITLE_ARRAY::AV_SUBTITLE") AV_SUBTITLE[mNumberOfSubtitle];

    // The header: each field's position in the line gives its keyword's column.
    s32 columns[kMaxColumns];
    std::fill(std::begin(columns), std::end(columns), -1);
    const char* at = text;
    while (at < end && (*at == ' ' || *at == '\t' || *at == '\r')) ++at;
    for (int field = 0; at < end && *at != '\n'; ++field) {
        for (s32 k = 0; k < 13 && field < kMaxColumns; ++k) {
            // Only the start of the field is compared, so a column headed BLUE is taken as B.
            if (StartsWith(at, end, kColumns[k])) {
                columns[field] = k;
                break;
            }
        }
        while (at < end && *at != '\t' && *at != '\n') ++at;
        if (at < end && *at == '\t') ++at;
    }
    if (at < end) ++at;  // past the header's line feed

    u32 current = 0;
    int field = 0;
    while (at < end && current < mNumberOfSubtitle) {
        const char* fieldEnd = at;
        while (fieldEnd < end && *fieldEnd != '\t' && *fieldEnd != '\n') ++fieldEnd;
        if (field < kMaxColumns && columns[field] >= 0) Store(mSubTitle[current], columns[field], at, fieldEnd, end);
        at = fieldEnd;
        if (at >= end) break;
        if (*at == '\n') {
            // The next record inherits here, after the fields of this line are stored and before
            // its own are read.
            if (current + 1 < mNumberOfSubtitle) mSubTitle[current + 1] = mSubTitle[current];
            ++current;
            field = 0;
        } else {
            ++field;
        }
        ++at;
    }
}

AV_SUBTITLE* AV_SUBTITLE_ARRAY::Lookup(u32 frame) const {
    if (mNumberOfSubtitle == 0) return nullptr;
    const AV_SUBTITLE* first = mSubTitle;
    const AV_SUBTITLE* last = mSubTitle + mNumberOfSubtitle;
    // With frames 10, 20 and 30, frame 20 finds the second record and yields the first; 21 yields
    // the second, and 100 finds the end and yields the third.
    const AV_SUBTITLE* found =
        std::lower_bound(first, last, frame, [](const AV_SUBTITLE& r, u32 f) { return r.mFrameNumber < f; });
    if (found == first) return mSubTitle;
    return const_cast<AV_SUBTITLE*>(found - 1);
}

}  // namespace Vidra
