#pragma once
// Text into string objects. A text built with arguments is formatted into 512 characters: "%%" gives
// "%", "%d" (d from 1, while d - 1 is below the count) asks argument d - 1 to write its text into the
// rest of the buffer, any other "%" sequence stays as it is. Longer results are cut at the buffer's end.
// Strings marked with a label get their text from the localised string tables; a label without text is
// shown as "$" and the label. Main thread only.
#include "Common/Callback.h"
#include "FEngModule/FEng/FEngStandard.h"

struct FEString;

// An argument writes its text from range.first on, never at or past range.last, and answers the position
// after its last character.
using FEngTextArgument = Callback1<const ArrayRange<char16_t>&, char16_t*>;

constexpr u32 kFEngTextBuffer = 512;         // characters of a text built with arguments
constexpr u32 kFEngWidenedTextBuffer = 516;  // characters of 8-bit text widened for arguments
constexpr u32 FESTRING_Localised = 0x100;    // Format: the text came from the string tables
constexpr u32 FESTRING_StyleMarkup = 0x200;  // Format: the text holds style markup ("\<")

void SetFEStringValue(FEString* string, const char16_t* text);
void SetFEStringValue(FEString* string, const char16_t* text, u32 length);
void SetFEStringValue(FEString* string, const char16_t* text, const FEngTextArgument* arguments, u32 count);
// Without arguments the 8-bit text is kept as it is; with arguments it is widened (bytes as signed
// characters) first.
void SetFEStringValue(FEString* string, const char* text, const FEngTextArgument* arguments, u32 count);
// Unsigned 8-bit text is not taken.
void SetFEStringValue(FEString* string, const unsigned char* text, const FEngTextArgument* arguments, u32 count);
// "$" and the text.
void SetFEStringDebug(FEString* string, const char* text);
void SetFEStringDebug(FEString* string, const char* text, u32 length);

// The label resolver the interface installs: the pending arguments go to the next text resolved.
struct FEngStringLabelCallback {
    void Callback(FEString& string);

    const FEngTextArgument* arguments = nullptr;
    u32 argumentCount = 0;
    bool localise = true;
};
