// The AX mixer helper: accepted, no effect (voices are mixed by their parameter blocks alone).
#include "platform/mix.h"

extern "C" {
void MIXInit(void) {}
void MIXQuit(void) {}
void MIXUpdateSettings(void) {}
void MIXInitChannel(AXVPB*, u32, s32, s32, s32, s32, s32, s32, s32) {}
void MIXReleaseChannel(AXVPB*) {}
void MIXSetInput(AXVPB*, s32) {}
void MIXSetFader(AXVPB*, s32) {}
void MIXSetPan(AXVPB*, s32) {}
}
