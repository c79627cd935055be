#pragma once
// The HOME-button menu library: a full-screen overlay with three buttons the player picks with a remote's
// pointer and A: 0 closes the menu, 1 goes back to the console's menu, 2 resets. HOME or B also closes it.
// - The caller hands over its data blocks (layout, speaker sounds, messages, configuration) and a work
//   memory of at least HBM_MEM_SIZE bytes; their contents are not read, only checked to be there.
// - Call order: HBMCreate, HBMInit, then per frame HBMCalc (and HBMUpdateSound once sounds exist),
//   HBMGetSelectBtnNum and HBMDraw; HBMDelete at the end. Sounds (HBMCreateSound/HBMDeleteSound) need a
//   created menu. A call out of this order is refused with one report line and changes nothing.
// - HBMDraw draws with GX quads into the caller's orthographic space (x -304..304, or the widened range
//   when the adjust flag is set, y -228..228 upwards), labels in the console's ROM font, which the
//   library loads into its work memory.
// - Main thread only.
#include "platform/kpad.h"
#include "platform/types.h"

extern "C" {

enum : s32 {
    HBM_SELECT_NULL = -1,  // nothing chosen yet
    HBM_SELECT_HOMEBTN = 0,
    HBM_SELECT_BTN1 = 1,
    HBM_SELECT_BTN2 = 2,
};

constexpr u32 HBM_MEM_SIZE = 0x80000;
constexpr u32 HBM_SOUND_MEM_SIZE = 0x18700;

// The sound event callback the menu calls as it plays its sounds; answers 0 to let the menu play them.
using HBMSoundCallback = s32 (*)(s32 event, s32 num);

struct HBMDataInfo {
    void* layoutBuf;
    void* spkSeBuf;
    void* msgBuf;
    void* configBuf;
    void* mem;  // work memory, 32-byte aligned
    HBMSoundCallback sound_callback;
    s32 backFlag;
    s32 region;  // the console's language
    s32 cursor;
    s32 messageFlag;
    u32 configBufSize;
    u32 memSize;
    f32 frameDelta;
    Vec2 adjust;  // x stretch of the layout when the adjust flag is set
    void* pAllocator;
};

// One remote as the caller sees it: its newest usable sample (null: nothing to read), the pointer on the
// -1..+1 square (top left -1, -1; off the screen at -2, -2) and the device type it uses.
struct HBMKPadData {
    KPADStatus* kpad;
    Vec2 pos;
    u32 use_devtype;
};

struct HBMControllerData {
    HBMKPadData wiiCon[WPAD_MAX_CONTROLLERS];
};

void HBMCreate(const HBMDataInfo* info);
void HBMInit(void);
// Follows the pointers and presses; answers the button chosen so far (HBM_SELECT_NULL while none).
s32 HBMCalc(const HBMControllerData* controller);
void HBMUpdateSound(void);
s32 HBMGetSelectBtnNum(void);
void HBMDraw(void);
void HBMDelete(void);
void HBMCreateSound(void* soundData, void* memBuf, u32 memSize);
void HBMDeleteSound(void);
void HBMSetAdjustFlag(BOOL flag);

}  // extern "C"

namespace Platform {

// What the menu library holds, for tests and the program's report.
struct HomeMenuStatus {
    bool created = false;
    bool initialised = false;
    bool sound = false;
    bool adjust = false;
    s32 selected = HBM_SELECT_NULL;
    s32 focus[WPAD_MAX_CONTROLLERS] = {-1, -1, -1, -1};  // the button under each remote's pointer
    u32 calcs = 0;          // HBMCalc calls since HBMInit
    u32 draws = 0;          // HBMDraw calls since HBMInit
    u32 soundUpdates = 0;   // HBMUpdateSound calls since HBMCreateSound
    u32 refusals = 0;       // calls refused since the last reset
};
HomeMenuStatus GetHomeMenuStatus();

// Where a button lies in the menu's space (before the adjust stretch): centre and half sizes.
struct HomeMenuBox {
    f32 x, y, halfWidth, halfHeight;
};
HomeMenuBox HomeMenuButtonBox(s32 button);

// Tests only: forgets the menu, its sounds and the refusal count.
void ResetHomeMenu();

}  // namespace Platform
