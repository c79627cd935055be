/*
 * Holds the storage behind the framework's message handles, plus one function that clears them
 * all. A handle starts empty and cannot send anything until CEventHandler::RegisterMsg fills it
 * in. Users share these same objects, so a change to a handle is seen by everyone who sends or
 * links through it.
 */
#include "framework/core/EventHandler/FrameworkMessages.h"

namespace KVS {

// With constinit the compiler rejects an initializer that would need code at start-up, so static
// constructors in other source files can already read these handles as unregistered.
constinit CEventId ERROR_NOT_A_VALID_MESSAGE_ID;

constinit CEventId iMsgDeleteEventHandler;
constinit CEventId iMsgDeleteEntity;
constinit CEventId iMsgOnDeleteEntity;
constinit CEventId iMsgSetRunningMode;
constinit CEventId iMsgSetPausedMode;
constinit CEventId iMsgSetFrozenMode;
constinit CEventId iMsgRunningPreTick;
constinit CEventId iMsgRunningTick;
constinit CEventId iMsgRunningPostTick;
constinit CEventId iMsgPausedPreTick;
constinit CEventId iMsgPausedTick;
constinit CEventId iMsgPausedPostTick;
constinit CEventId iMsgGSCRunningPreTick;
constinit CEventId iMsgGSCRunningTick;
constinit CEventId iMsgGSCRunningPostTick;
constinit CEventId iMsgGSCPausedPreTick;
constinit CEventId iMsgGSCPausedTick;
constinit CEventId iMsgGSCPausedPostTick;
constinit CEventId iMsgDoRender;
constinit CEventId iMsgDoRenderDirectorsCamera;
constinit CEventId iMsg_SetEnableDirectorsCamera;
constinit CEventId iMsg_SetDisableDirectorsCamera;
constinit CEventId iMsgPreShowRaster;
constinit CEventId iMsgStartSystem;
constinit CEventId iMsgStopSystem;

// Overwrites the handles without calling UnRegisterMsg, so no registration count in the registry
// goes down. This fits a reset that forgets the registry as a whole.
void ResetFrameworkMessageIds() {
    // A handle added above belongs in this list too; left out, it would keep pointing at a message
    // of the forgotten registry.
    CEventId* const ids[] = {
        &ERROR_NOT_A_VALID_MESSAGE_ID, &iMsgDeleteEventHandler, &iMsgDeleteEntity,     &iMsgOnDeleteEntity,
        &iMsgSetRunningMode,           &iMsgSetPausedMode,      &iMsgSetFrozenMode,    &iMsgRunningPreTick,
        &iMsgRunningTick,              &iMsgRunningPostTick,    &iMsgPausedPreTick,    &iMsgPausedTick,
        &iMsgPausedPostTick,           &iMsgGSCRunningPreTick,  &iMsgGSCRunningTick,   &iMsgGSCRunningPostTick,
        &iMsgGSCPausedPreTick,         &iMsgGSCPausedTick,      &iMsgGSCPausedPostTick, &iMsgDoRender,
        &iMsgDoRenderDirectorsCamera,  &iMsgPreShowRaster,      &iMsgStartSystem,      &iMsgStopSystem,
        &iMsg_SetEnableDirectorsCamera, &iMsg_SetDisableDirectorsCamera,
    };
    for (CEventId* id : ids) {
        *id = CEventId{};
    }
}

}  // namespace KVS
