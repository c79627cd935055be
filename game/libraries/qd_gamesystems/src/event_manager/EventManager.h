#pragma once
// Turns the framework's running and paused step messages into the game's own step events, and owns the
// identifiers of a few further game-wide events that others send. Every event is a broadcast of the
// message data manager; each send carries a fresh pad of type MESSAGEDATATYPE_NULL. Main thread only.
#include "Common/Singleton.h"
#include "framework/core/EventHandler/EventHandler.h"
#include "platform/types.h"

namespace Events {

enum EventsEnum : s32 {
    eEVENT_PRE_PROCESS = 0,
    eEVENT_PROCESS,
    eEVENT_PAUSED_PRE_PROCESS,
    eEVENT_PAUSED_PROCESS,
    eEVENT_UPDATE_CAMERAS,
    eEVENT_DEBUG_RENDER,
    eEVENT_CLOSE_STREAM,
    eEVENT_LEVEL_STREAM_END,
    eEVENT_LEVEL_STARTING,
    eEVENT_COUNT,
};

// The registered name of each event, in registration order.
extern const char* const gEventsEnumNames[eEVENT_COUNT];

}  // namespace Events

class EventManager : public KVS::CEventHandler, public BasicSingleton<EventManager> {
public:
    static constexpr u16 kLinkPriority = 0x8000;
    static constexpr s32 kEventArgumentSize = 16;

    EventManager() = default;
    ~EventManager() override;

    // Registers the events, then links to the four framework step messages. Needs the message data
    // manager and the framework's messages.
    void Initialise();
    void RegisterEvents();
    void HandleEvents(KVS::CMsg& message) override;

    // Sent on each running pre-tick; on each running tick "Process" and then "UpdateCameras".
    static KVS::CEventId ms_PreProcess;
    static KVS::CEventId ms_Process;
    // Sent on each paused pre-tick and tick.
    static KVS::CEventId ms_PausedPreProcess;
    static KVS::CEventId ms_PausedProcess;
    static KVS::CEventId ms_UpdateCameras;
    // Sent by others.
    static KVS::CEventId ms_DebugRender;
    static KVS::CEventId ms_CloseStream;
    static KVS::CEventId ms_LevelStreamEnd;
    static KVS::CEventId ms_LevelStarting;

    // The identifier of an event, in the order of Events::EventsEnum.
    static KVS::CEventId& Event(Events::EventsEnum event);

private:
    static void SendEvent(const KVS::CEventId& id);
};
