#pragma once
// The library's texts: numbered templates from the game, composed with their arguments.
#include "cmn/SystemInterface.h"
#include "platform/types.h"

namespace Vellic {

constexpr s32 kTrcMsgBufferCount = 5;
constexpr s32 kTrcMsgBufferLength = 1024;  // wide characters, the terminator included

extern GetStrCallback gLocaleCallback;
extern char16_t gTrcMsgBuffer[kTrcMsgBufferCount][kTrcMsgBufferLength];
extern s32 gTrcMsgBufferIndex;

class Locale {
public:
    // Template `number` with "%1".."%9" replaced by the arguments, whose types `types` spells one
    // character each: "d" s32, "s" const char16_t*, "c" a character and "p" a pointer (never shown).
    // Double quotes are dropped. A "%" before anything but the digit of a given argument stays as it is.
    // The text is cut to fit its buffer and stays valid for four more compositions; null without a
    // template.
    static const char16_t* GetString(u32 number, const char* types, ...);
};

}  // namespace Vellic
