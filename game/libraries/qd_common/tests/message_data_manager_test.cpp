#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "framework/core/EventHandler/EventHandler.h"
#include "message/MessageDataManager.h"

namespace {

class MessageDataManagerTest : public ::testing::Test {
protected:
    MessageDataManagerTest() { manager.Initialise(); }
    MessageDataManager manager;
};

// The constructor makes the manager the one instance; destroying it clears the instance.
TEST(MessageDataManagerSingleton, InstanceFollowsTheObject) {
    EXPECT_EQ(MessageDataManager::GetInstance(), nullptr);
    {
        MessageDataManager manager;
        EXPECT_EQ(MessageDataManager::GetInstance(), &manager);
    }
    EXPECT_EQ(MessageDataManager::GetInstance(), nullptr);
}

// 128 pads without a release are all distinct, in use, typed; the 129th request gets null.
TEST_F(MessageDataManagerTest, HandsOutEveryPadThenNull) {
    std::set<StandardMessageDataHeader*> pads;
    for (u32 i = 0; i < MessageDataManager::kPadCount; ++i) {
        StandardMessageDataHeader* pad = manager.CreateMsg(MESSAGEDATATYPE_NULL);
        ASSERT_NE(pad, nullptr) << i;
        EXPECT_EQ(pad->m_RefCount, 1);
        EXPECT_EQ(pad->m_Type, MESSAGEDATATYPE_NULL);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(manager.Payload(pad)) % 16, 0u);
        pads.insert(pad);
    }
    EXPECT_EQ(pads.size(), 128u);
    EXPECT_EQ(manager.CreateMsg(MESSAGEDATATYPE_NULL), nullptr);
    // A release makes room again, and that very pad comes back.
    StandardMessageDataHeader* some = *pads.begin();
    manager.ReleaseMsg(some);
    EXPECT_EQ(manager.CreateMsg(MESSAGEDATATYPE_INT), some);
}

// Create A, create B, release A: the next request reuses A; its payload keeps what was written.
TEST_F(MessageDataManagerTest, ReleasedPadIsReusedFirst) {
    StandardMessageDataHeader* a = manager.CreateMsg(MESSAGEDATATYPE_IMPACT);
    StandardMessageDataHeader* b = manager.CreateMsg(MESSAGEDATATYPE_NULL);
    ASSERT_NE(a, b);
    manager.Payload(a)[0] = 0x5A;
    manager.ReleaseMsg(a);
    EXPECT_EQ(a->m_Type, MESSAGEDATATYPE_INVALID);
    EXPECT_EQ(a->m_RefCount, 0);
    StandardMessageDataHeader* again = manager.CreateMsg(MESSAGEDATATYPE_NULL);
    EXPECT_EQ(again, a);
    EXPECT_EQ(manager.Payload(again)[0], 0x5A);
}

// Releasing a free pad, a null pad or a foreign pad changes nothing.
TEST_F(MessageDataManagerTest, ReleasingFreeOrForeignPadsChangesNothing) {
    StandardMessageDataHeader* a = manager.CreateMsg(MESSAGEDATATYPE_NULL);
    StandardMessageDataHeader* b = manager.CreateMsg(MESSAGEDATATYPE_NULL);
    manager.ReleaseMsg(a);
    manager.ReleaseMsg(a);
    EXPECT_EQ(a->m_RefCount, 0);
    StandardMessageDataHeader foreign;
    foreign.m_RefCount = 1;
    manager.ReleaseMsg(&foreign);
    manager.ReleaseMsg(nullptr);
    EXPECT_EQ(foreign.m_RefCount, 1);
    EXPECT_EQ(b->m_RefCount, 1);
    EXPECT_EQ(manager.CreateMsg(MESSAGEDATATYPE_NULL), a);
}

// A pad travels as the data of an "SMDH" message; links of another data type are refused.
TEST_F(MessageDataManagerTest, SendsPadsThroughNamedMessages) {
    KVS::ResetMessageSystem();
    class Receiver final : public KVS::CEventHandler {
    public:
        void HandleEvents(KVS::CMsg& msg) override { received.push_back(msg.pData); }
        std::vector<void*> received;
    } receiver;
    KVS::CEventId id;
    MessageDataManager::RegisterBroadcast(id, 0, "GameEvent");
    ASSERT_TRUE(id.IsRegistered());
    EXPECT_STREQ(id.pEventId->p_format, "SMDH");
    EXPECT_FALSE(receiver.LinkMsg(id, "KvUInt32", 0x8000));
    MessageDataManager::Link(receiver, id, 0x18000);  // priority taken as 16 bits
    EXPECT_EQ(id.pEventId->Erm.next->priority, 0x8000);

    StandardMessageDataHeader* pad = manager.CreateMsg(MESSAGEDATATYPE_NULL);
    MessageDataManager::Send(id, pad);
    manager.ReleaseMsg(pad);
    EXPECT_EQ(receiver.received, (std::vector<void*>{pad}));

    MessageDataManager::UnLink(receiver, id);
    MessageDataManager::Send(id, pad);
    KVS::CEventId unregistered;
    MessageDataManager::Send(unregistered, pad);
    EXPECT_EQ(receiver.received.size(), 1u);
    KVS::ResetMessageSystem();
}

}  // namespace
