#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "framework/core/EventHandler/EventHandler.h"
#include "framework/core/EventHandler/FrameworkMessages.h"

namespace {

using KVS::CEventHandler;
using KVS::CEventId;
using KVS::CMsg;

// Appends its name to a shared log on every message, then runs an optional action.
class Recorder final : public CEventHandler {
public:
    Recorder(std::string name, std::vector<std::string>& log) : mName(std::move(name)), mLog(&log) {}
    ~Recorder() override {
        for (CEventId* id : mLinked) {
            UnLinkMsg(*id);
        }
    }
    // Links and remembers the link, so the destructor takes it back.
    bool Link(CEventId& id, u16 priority, const char* format = nullptr) {
        const bool linked = LinkMsg(id, format, priority);
        if (linked && id.IsRegistered()) {
            mLinked.push_back(&id);
        }
        return linked;
    }
    void HandleEvents(CMsg& msg) override {
        mLog->push_back(mName);
        if (onEvent) {
            onEvent(msg);
        }
    }
    std::function<void(CMsg&)> onEvent;

private:
    std::string mName;
    std::vector<std::string>* mLog;
    std::vector<CEventId*> mLinked;
};

class EventHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        KVS::ResetMessageSystem();
        CEventHandler::RegisterMsg(msg, "TestMessage", nullptr);
    }
    void TearDown() override { KVS::ResetMessageSystem(); }

    bool Send() { return KVS::SendIfRegistered(msg, nullptr); }

    CEventId msg;
    std::vector<std::string> log;
};

// Higher priority first; equal priorities newest first.
TEST_F(EventHandlerTest, CallsInPriorityOrderNewestFirst) {
    Recorder a("A", log), b("B", log), c("C", log), top("Top", log), low("Low", log);
    a.Link(msg, 0x8000);
    b.Link(msg, 0x8000);
    low.Link(msg, 0);
    c.Link(msg, 0x8000);
    top.Link(msg, 0xFFFF);
    EXPECT_TRUE(Send());
    EXPECT_EQ(log, (std::vector<std::string>{"Top", "C", "B", "A", "Low"}));
}

// A handler linked twice is called twice per send.
TEST_F(EventHandlerTest, DoubleLinkGivesTwoCalls) {
    Recorder a("A", log);
    a.Link(msg, 0x8000);
    a.Link(msg, 0x8000);
    Send();
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(KVS::LinkedMsgCount(), 2u);
}

// A handler that unlinks itself is not called again and is gone after the send; the others still run.
TEST_F(EventHandlerTest, UnlinkSelfDuringDispatch) {
    Recorder a("A", log), b("B", log), c("C", log);
    a.Link(msg, 0x8000);
    b.Link(msg, 0x8000);
    c.Link(msg, 0x8000);
    b.onEvent = [&](CMsg&) { b.UnLinkMsg(msg); };
    Send();
    EXPECT_EQ(log, (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(KVS::LinkedMsgCount(), 2u);
    EXPECT_FALSE(b.IsLinked(msg));
    log.clear();
    Send();
    EXPECT_EQ(log, (std::vector<std::string>{"C", "A"}));
}

// Unlinking a handler later in the list during the send prevents its call.
TEST_F(EventHandlerTest, UnlinkLaterHandlerDuringDispatch) {
    Recorder first("First", log), later("Later", log);
    later.Link(msg, 0x100);
    first.Link(msg, 0x200);
    first.onEvent = [&](CMsg&) { later.UnLinkMsg(msg); };
    Send();
    EXPECT_EQ(log, (std::vector<std::string>{"First"}));
    EXPECT_EQ(KVS::LinkedMsgCount(), 1u);
}

// A link made during the send after the current node is called in the same send; one before it is not.
TEST_F(EventHandlerTest, LinkDuringDispatch) {
    Recorder current("Current", log), after("After", log), before("Before", log);
    current.Link(msg, 0x8000);
    current.onEvent = [&](CMsg&) {
        if (!after.IsLinked(msg)) {
            after.Link(msg, 0x10);
            before.Link(msg, 0xF000);
        }
    };
    Send();
    EXPECT_EQ(log, (std::vector<std::string>{"Current", "After"}));
    log.clear();
    Send();
    EXPECT_EQ(log, (std::vector<std::string>{"Before", "Current", "After"}));
}

// A handler that unlinks itself and sends the message it is handling again: the inner send must not
// remove the nodes the outer send is still walking (the outer send goes on from the unlinked node).
TEST_F(EventHandlerTest, NestedSendOfTheSameMessage) {
    Recorder a("A", log), b("B", log), c("C", log);
    c.Link(msg, 0x100);
    b.Link(msg, 0x200);
    a.Link(msg, 0x300);
    a.onEvent = [&](CMsg&) {
        a.UnLinkMsg(msg);
        Send();
    };
    b.onEvent = [&](CMsg&) { b.UnLinkMsg(msg); };
    EXPECT_TRUE(Send());
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "C", "C"}));
    EXPECT_EQ(KVS::LinkedMsgCount(), 1u);
    EXPECT_EQ(KVS::FindRegisteredMsg("TestMessage")->HandlingEvent, 0);
    log.clear();
    Send();
    EXPECT_EQ(log, (std::vector<std::string>{"C"}));
}

// The data-type text: the first registration with a format gives it; a link with another is refused.
TEST_F(EventHandlerTest, FormatCheckOnLinks) {
    CEventId second;
    CEventHandler::RegisterMsg(second, "TestMessage", "SMDH");
    EXPECT_STREQ(msg.pEventId->p_format, "SMDH");
    EXPECT_EQ(second.pEventId, msg.pEventId);
    Recorder a("A", log);
    EXPECT_FALSE(a.Link(msg, 0x8000, "KvUInt32"));
    EXPECT_EQ(msg.m_linked_count, 1);  // counted before the check
    EXPECT_FALSE(a.IsLinked(msg));
    EXPECT_TRUE(a.Link(second, 0x8000, "SMDH"));
    EXPECT_TRUE(a.Link(second, 0x8000, nullptr));
    Send();
    EXPECT_EQ(log.size(), 2u);
}

// Registrations through one id count; the message survives until the last one is dropped.
TEST_F(EventHandlerTest, RegistrationCounting) {
    const u32 namesBefore = KVS::EventStringHeapBytesInUse();
    CEventId id;
    CEventHandler::RegisterMsg(id, "Counted", nullptr);
    EXPECT_EQ(KVS::EventStringHeapBytesInUse(), namesBefore + 8);  // "Counted" and its terminator
    CEventHandler::RegisterMsg(id, "Counted", nullptr);
    EXPECT_EQ(id.m_registered_count, 2);
    EXPECT_EQ(id.pEventId->iCountRegistered, 2);
    CEventHandler::UnRegisterMsg(id);
    EXPECT_TRUE(id.IsRegistered());
    EXPECT_NE(KVS::FindRegisteredMsg("Counted"), nullptr);
    CEventHandler::UnRegisterMsg(id);
    EXPECT_FALSE(id.IsRegistered());
    EXPECT_EQ(KVS::FindRegisteredMsg("Counted"), nullptr);
    EXPECT_EQ(KVS::EventStringHeapBytesInUse(), namesBefore);
}

// Sending with nothing linked answers false; an unregistered id links "successfully" and sends nothing.
TEST_F(EventHandlerTest, UnlinkedAndUnregisteredMessages) {
    EXPECT_FALSE(Send());
    CEventId none;
    CEventHandler::RegisterMsg(none, "", nullptr);
    EXPECT_FALSE(none.IsRegistered());
    Recorder a("A", log);
    EXPECT_TRUE(a.Link(none, 0x8000));
    EXPECT_EQ(KVS::LinkedMsgCount(), 0u);
    EXPECT_FALSE(KVS::SendIfRegistered(none, nullptr));
    a.UnLinkMsg(msg);  // not linked: nothing happens
    EXPECT_TRUE(log.empty());
}

// Beyond 64 messages or 256 links the request is refused with a report; nothing is overrun.
TEST_F(EventHandlerTest, RegistryAndLinkPoolLimits) {
    Morwel::PlatformTraceCapture trace;
    std::vector<CEventId> ids(KVS::kMaxRegisteredMsgs);
    for (u32 i = 1; i < KVS::kMaxRegisteredMsgs; ++i) {
        CEventHandler::RegisterMsg(ids[i], ("Message" + std::to_string(i)).c_str(), nullptr);
        ASSERT_TRUE(ids[i].IsRegistered()) << i;
    }
    EXPECT_EQ(KVS::RegisteredMsgCount(), 64u);
    EXPECT_EQ(KVS::RegistryBucketCount(), 64u);
    CEventId extra;
    CEventHandler::RegisterMsg(extra, "OneTooMany", nullptr);
    EXPECT_FALSE(extra.IsRegistered());
    EXPECT_TRUE(trace.Contains("CEventHandler::RegisterMsg - WARNING registry full"));

    Recorder a("A", log);
    for (u32 i = 0; i < KVS::kMaxLinkedMsgs; ++i) {
        ASSERT_TRUE(a.Link(msg, 0x8000)) << i;
    }
    EXPECT_FALSE(a.Link(msg, 0x8000));
    EXPECT_TRUE(trace.Contains("CEventHandler::LinkMsgToEventHandler - WARNING no link left"));
    EXPECT_EQ(KVS::LinkedMsgCount(), 256u);
}

// The base destructor announces the handler on "iMsgOnDeleteEntity" and leaves the deletion queue.
TEST_F(EventHandlerTest, DestructorAnnouncesAndLeavesTheDeletionQueue) {
    CEventHandler::RegisterMsg(KVS::iMsgOnDeleteEntity, "iMsgOnDeleteEntity", KVS::kFormatEventHandler);
    CEventHandler::RegisterMsg(KVS::iMsgDeleteEntity, "iMsgDeleteEntity", nullptr);
    Recorder watcher("Watcher", log);
    void* announced = nullptr;
    watcher.onEvent = [&](CMsg& m) { announced = m.pData; };
    watcher.Link(KVS::iMsgOnDeleteEntity, 0x8000, KVS::kFormatEventHandler);
    const s32 liveBefore = CEventHandler::refCountEventHandlersCreated;
    auto* doomed = new Recorder("Doomed", log);
    EXPECT_EQ(CEventHandler::refCountEventHandlersCreated, liveBefore + 1);
    doomed->LinkMsg(KVS::iMsgDeleteEntity, nullptr, 0x8000);
    void* const doomedAddress = doomed;
    delete doomed;
    EXPECT_EQ(announced, doomedAddress);
    EXPECT_EQ(KVS::FirstLinkedHandler(KVS::iMsgDeleteEntity), nullptr);
    EXPECT_EQ(CEventHandler::refCountEventHandlersCreated, liveBefore);
}

}  // namespace
