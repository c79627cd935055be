/*
 * Translates framework step messages into game events. Initialise registers the nine event
 * identifiers and then links this handler to the four step messages; from then on HandleEvents
 * answers each step message by sending the matching events through SendEvent. The name table, the
 * identifier table and the enum share one order, and the identifiers are static, so they are
 * shared by the whole program.
 */
#include "event_manager/EventManager.h"

#include "framework/core/EventHandler/FrameworkMessages.h"
#include "message/MessageDataManager.h"

namespace Events {

// Indexed by EventsEnum, so a new event needs its name at the same position here and its
// identifier at the same position in kEventIds.
const char* const gEventsEnumNames[eEVENT_COUNT] = {
    "PreProcess",  "Process",     "PausedPreProcess", "PausedProcess", "UpdateCameras",
    "DebugRender", "CloseStream", "LevelStreamEnd",   "LevelStarting",
};

}  // namespace Events

KVS::CEventId EventManager::ms_PreProcess;
KVS::CEventId EventManager::ms_Process;
KVS::CEventId EventManager::ms_PausedPreProcess;
KVS::CEventId EventManager::ms_PausedProcess;
KVS::CEventId EventManager::ms_UpdateCameras;
KVS::CEventId EventManager::ms_DebugRender;
KVS::CEventId EventManager::ms_CloseStream;
KVS::CEventId EventManager::ms_LevelStreamEnd;
KVS::CEventId EventManager::ms_LevelStarting;

namespace {

KVS::CEventId* const kEventIds[Events::eEVENT_COUNT] = {
    &EventManager::ms_PreProcess,    &EventManager::ms_Process,     &EventManager::ms_PausedPreProcess,
    &EventManager::ms_PausedProcess, &EventManager::ms_UpdateCameras, &EventManager::ms_DebugRender,
    &EventManager::ms_CloseStream,   &EventManager::ms_LevelStreamEnd, &EventManager::ms_LevelStarting,
};

// These are the messages HandleEvents tests for. One added here without a branch there would
// arrive and be ignored.
KVS::CEventId* const kStepMessages[] = {&KVS::iMsgRunningPreTick, &KVS::iMsgRunningTick, &KVS::iMsgPausedPreTick,
                                        &KVS::iMsgPausedTick};

}  // namespace

// The index is not checked, so the event must be at least 0 and below eEVENT_COUNT.
KVS::CEventId& EventManager::Event(Events::EventsEnum event) { return *kEventIds[event]; }

EventManager::~EventManager() {
    // Unlinks first, so that no step message is still linked to this handler while the identifiers
    // it sends are being unregistered.
    for (KVS::CEventId* message : kStepMessages) {
        UnLinkMsg(*message);
    }
    for (KVS::CEventId* id : kEventIds) {
        UnRegisterMsg(*id);
    }
}

void EventManager::Initialise() {
    // Registration precedes linking because a step message can lead to a send as soon as the link
    // exists, and the send needs a registered identifier.
    RegisterEvents();
    for (KVS::CEventId* message : kStepMessages) {
        LinkMsg(*message, nullptr, kLinkPriority);
    }
}

void EventManager::RegisterEvents() {
    for (s32 i = 0; i < Events::eEVENT_COUNT; ++i) {
        // The manager is the events' one owner: a handle left from an earlier message system is dropped.
        *kEventIds[i] = KVS::CEventId{};
        MessageDataManager::RegisterBroadcast(*kEventIds[i], kEventArgumentSize, Events::gEventsEnumNames[i]);
    }
}

void EventManager::SendEvent(const KVS::CEventId& id) {
    MessageDataManager* pads = MessageDataManager::GetInstance();
    // With no manager instance, or no pad from it, the event is still sent with a null pad, so
    // receivers have to allow for that.
    StandardMessageDataHeader* pad = pads != nullptr ? pads->CreateMsg(MESSAGEDATATYPE_NULL) : nullptr;
    MessageDataManager::Send(id, pad);
    // This function gives back the pad it created, and only after Send has returned.
    if (pad != nullptr) {
        pads->ReleaseMsg(pad);
    }
}

void EventManager::HandleEvents(KVS::CMsg& message) {
    if (KVS::iMsgRunningPreTick == message.Id) {
        SendEvent(ms_PreProcess);
    } else if (KVS::iMsgRunningTick == message.Id) {
        SendEvent(ms_Process);
        // Cameras are updated after Process, so they follow what its handlers did in the same
        // tick. A paused tick sends no camera event.
        SendEvent(ms_UpdateCameras);
    } else if (KVS::iMsgPausedPreTick == message.Id) {
        SendEvent(ms_PausedPreProcess);
    } else if (KVS::iMsgPausedTick == message.Id) {
        SendEvent(ms_PausedProcess);
    }
}
