// The event manager created by start-up turns the loop's step messages into the game's step events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_loop_harness.h"
#include "event_manager/EventManager.h"
#include "message/MessageDataManager.h"

namespace {

using LoopTest::Log;

// Logs the game's step events with the type and reference count of the pad each one carries.
class EventLog final : public KVS::CEventHandler {
public:
    // Links this handler to the message of each event by walking the enum from 0 to eEVENT_COUNT,
    // so an event added to the enum is logged without a change here. The messages come from
    // EventManager, which is why the test builds this object only after Open() and the check on
    // the instance.
    explicit EventLog(Log& log) : mLog(&log) {
        for (s32 i = 0; i < Events::eEVENT_COUNT; ++i) {
            LinkMsg(EventManager::Event(static_cast<Events::EventsEnum>(i)), nullptr, 0x100);
        }
    }
    // Undoes the constructor's links over the same range. As a local declared after the harness,
    // the log is destroyed first, so it unlinks before the harness is torn down.
    ~EventLog() override {
        for (s32 i = 0; i < Events::eEVENT_COUNT; ++i) {
            UnLinkMsg(EventManager::Event(static_cast<Events::EventsEnum>(i)));
        }
    }
    void HandleEvents(KVS::CMsg& msg) override {
        auto* pad = static_cast<StandardMessageDataHeader*>(msg.pData);
        pads.push_back(pad);
        // The pad has to be judged here, during the send, when a count of 1 is expected;
        // afterwards it should be 0. A bad pad adds a suffix to the name, so the exact log
        // comparison in the test fails.
        mLog->push_back(std::string(msg.Id->p_msgname) + (pad != nullptr && pad->m_Type == MESSAGEDATATYPE_NULL &&
                                                                  pad->m_RefCount == 1
                                                              ? ""
                                                              : " (no fresh null pad)"));
    }
    std::vector<StandardMessageDataHeader*> pads;

private:
    Log* mLog;
};

TEST(EventManagerInTheLoop, RunningAndPausedStepsSendTheirEvents) {
    LoopTest::GameHarness harness(50.0f);
    harness.Open();
    ASSERT_NE(EventManager::GetInstance(), nullptr) << "start-up creates the event manager";
    for (s32 i = 0; i < Events::eEVENT_COUNT; ++i) {
        const KVS::CRegisteredMsgs* msg = KVS::FindRegisteredMsg(Events::gEventsEnumNames[i]);
        ASSERT_NE(msg, nullptr) << Events::gEventsEnumNames[i];
        EXPECT_STREQ(msg->p_format, "SMDH");
    }

    // Declared before its two writers, which hold on to it, so it outlives both.
    Log log;
    LoopTest::MessageLog framework(log);
    framework.Watch(KVS::iMsgRunningPreTick, "RunningPreTick");
    framework.Watch(KVS::iMsgRunningTick, "RunningTick", true);
    framework.Watch(KVS::iMsgPausedPreTick, "PausedPreTick");
    framework.Watch(KVS::iMsgPausedTick, "PausedTick", true);
    EventLog events(log);

    for (int frame = 0; frame < 3; ++frame) {
        // Clearing before each poll limits the comparison to one pass, so a second step or a stray
        // event would also fail it.
        log.clear();
        ASSERT_TRUE(harness.PollAfter(frame == 0 ? 0 : 40));
        EXPECT_EQ(log, (Log{"RunningPreTick", "PreProcess", "RunningTick:" + std::to_string(frame), "Process",
                            "UpdateCameras"}))
            << "running step " << frame;
    }
    GameState::SetPlatformTRCPaused(true);
    // The step number carries on from the running steps: after 0, 1 and 2 the paused ticks are 3
    // and 4. No UpdateCameras is expected while paused.
    for (int frame = 3; frame < 5; ++frame) {
        log.clear();
        harness.PollAfter(40);
        EXPECT_EQ(log, (Log{"PausedPreTick", "PausedPreProcess", "PausedTick:" + std::to_string(frame), "PausedProcess"}))
            << "paused step " << frame;
    }
    GameState::SetPlatformTRCPaused(false);
    for (StandardMessageDataHeader* pad : events.pads) {
        EXPECT_EQ(pad->m_RefCount, 0) << "every pad goes back after its send";
    }
}

}  // namespace
