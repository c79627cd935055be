#pragma once
// The console's AX mixer helper library. Nothing here drives it: its calls are accepted and do nothing.
#include "platform/ax.h"

extern "C" {
void MIXInit(void);
void MIXQuit(void);
void MIXUpdateSettings(void);
void MIXInitChannel(AXVPB* p, u32 mode, s32 input, s32 auxA, s32 auxB, s32 auxC, s32 pan, s32 span, s32 fader);
void MIXReleaseChannel(AXVPB* p);
void MIXSetInput(AXVPB* p, s32 dB);
void MIXSetFader(AXVPB* p, s32 dB);
void MIXSetPan(AXVPB* p, s32 pan);
}
