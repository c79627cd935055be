#pragma once
// The framework's message handles. They exist unregistered from the start; the main loop registers
// them by name when it opens. Data of each message, by its data-type text:
//   "KvUInt32"        the tick messages: the frame number, held in the data word itself
//   "KvCamera*"       the render messages: a camera, null from the main loop
//   "CEventHandler*"  "iMsgOnDeleteEntity": the handler being destroyed
#include <cstdint>

#include "framework/core/EventHandler/EventHandler.h"

namespace KVS {

extern CEventId ERROR_NOT_A_VALID_MESSAGE_ID;

extern CEventId iMsgDeleteEventHandler;
extern CEventId iMsgDeleteEntity;
extern CEventId iMsgOnDeleteEntity;
extern CEventId iMsgSetRunningMode;
extern CEventId iMsgSetPausedMode;
extern CEventId iMsgSetFrozenMode;
extern CEventId iMsgRunningPreTick;
extern CEventId iMsgRunningTick;
extern CEventId iMsgRunningPostTick;
extern CEventId iMsgPausedPreTick;
extern CEventId iMsgPausedTick;
extern CEventId iMsgPausedPostTick;
extern CEventId iMsgGSCRunningPreTick;
extern CEventId iMsgGSCRunningTick;
extern CEventId iMsgGSCRunningPostTick;
extern CEventId iMsgGSCPausedPreTick;
extern CEventId iMsgGSCPausedTick;
extern CEventId iMsgGSCPausedPostTick;
extern CEventId iMsgDoRender;
extern CEventId iMsgDoRenderDirectorsCamera;
// Without data: the render framework's director camera takes viewport 0 over, and gives it back.
extern CEventId iMsg_SetEnableDirectorsCamera;
extern CEventId iMsg_SetDisableDirectorsCamera;
extern CEventId iMsgPreShowRaster;
extern CEventId iMsgStartSystem;
extern CEventId iMsgStopSystem;

// Data-type texts.
inline constexpr const char kFormatUInt32[] = "KvUInt32";
inline constexpr const char kFormatCamera[] = "KvCamera*";
inline constexpr const char kFormatEventHandler[] = "CEventHandler*";

// A "KvUInt32" value travels in the data word itself.
inline void* UInt32Data(u32 value) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(value)); }
inline u32 UInt32FromData(const void* data) { return static_cast<u32>(reinterpret_cast<std::uintptr_t>(data)); }

// Makes every handle above unregistered ({null, 0, 0}).
void ResetFrameworkMessageIds();

}  // namespace KVS
