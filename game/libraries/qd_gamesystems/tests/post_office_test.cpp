// The post office: readers that open late or close early, sequence numbers, names, class numbering and
// what happens to mail nobody can take.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "mailbox/PostOffice.h"
#include "testing/budget_allocator.h"

namespace {

// Drives the global post office through mailbox handles and private mailboxes, and judges the
// result mostly by counting live heap blocks. The fixture opens the post office on a counting heap
// and registers two mailboxes. Tests then allocate bodies from the post office, send them and read
// or abandon them. Sending hands the body over: from then on the post office frees it, whether it
// was read, dropped or never deliverable. A test must therefore close its readers or drain its
// mail before TearDown, which expects no body to be left.
struct TestMessage {
    // Must stay the first member: Message hands out the header's address and Value casts it back
    // to the whole TestMessage.
    cMailMessage header;
    u32 value;
};

class PostOffice : public ::testing::Test {
protected:
    void SetUp() override {
        gPostOffice.PreInit(&heap);
        cMailbox* boxes[] = {&music, &doors};
        cPostOffice::RegisterMailboxes(boxes, 2);
    }
    void TearDown() override {
        // Checked before PostDeInit, which also frees unread bodies and would hide a message that
        // a test left behind.
        EXPECT_EQ(LiveMessages(), 0) << "every message went back";
        gPostOffice.PostDeInit();
        EXPECT_EQ(heap.live, 0);
    }
    cMailMessage* Message(u32 value) {
        auto* m = static_cast<TestMessage*>(gPostOffice.AllocateMessageData(sizeof(TestMessage)));
        *m = {{7, sizeof(TestMessage)}, value};
        return &m->header;
    }
    // Message bodies alive: the heap's blocks but the reference pool's bit and block arrays.
    int LiveMessages() const { return heap.live - (gPostOffice.mBlockAllocator.mpData != nullptr ? 2 : 0); }
    // Null gives 0, so the tests number their messages from 1 to keep "no mail" distinct.
    static u32 Value(cMailMessage* m) { return m != nullptr ? reinterpret_cast<TestMessage*>(m)->value : 0; }
    // Reads every unread message of a handle.
    static std::string Drain(cMailboxHandle& handle) {
        // The values are joined without a separator, so "123" means 1, 2, 3 only while each value
        // has a single digit.
        std::string read;
        while (cMailMessage* m = handle.GetMail()) {
            read += std::to_string(Value(m));
            // Comes after the value is taken, because the last reader's mark frees the body.
            handle.SetMailAsReadAndDelete();
        }
        return read;
    }

    Testing::BudgetAllocator heap;
    cMailbox music{"Music"};
    cMailbox doors{"Doors"};
};

TEST_F(PostOffice, MailWithoutReadersOrMailboxIsFreedAtOnce) {
    cMailboxHandle sender;
    // Bound to the mailbox but not opened for reading, so it does not count as a reader.
    sender.Init(&music, false, false);
    sender.SendMail(Message(1));
    EXPECT_EQ(music.mpFirstMessage, nullptr);
    EXPECT_EQ(LiveMessages(), 0) << "nobody reads: the message is freed";

    cMailboxHandle unbound;
    unbound.Create();
    unbound.SendMail(Message(2));
    EXPECT_EQ(LiveMessages(), 0) << "an unbound handle frees the message too";
}

TEST_F(PostOffice, EachMessageStaysUntilEveryReaderOpenAtItsSendingHasReadIt) {
    cMailboxHandle sender, first, second, late;
    sender.Init(&music, false, true);
    EXPECT_EQ(sender.muFlags, cMailboxHandle::kFlagSecond);
    first.Init(&music, true, false);
    second.Init(&music, true, false);
    EXPECT_EQ(music.muReadHandleCount, 2u);
    sender.SendMail(Message(1));
    sender.SendMail(Message(2));
    // Opens between messages 2 and 3, so 1 and 2 are owed to two readers and 3 to three.
    late.Init(&music, true, false);
    sender.SendMail(Message(3));

    EXPECT_EQ(Drain(late), "3") << "a reader never sees mail sent before it opened";
    EXPECT_EQ(Drain(first), "123");
    EXPECT_EQ(LiveMessages(), 3) << "all three wait for the second reader";
    EXPECT_EQ(Value(second.GetMail()), 1u);
    second.SetMailAsReadAndDelete();
    EXPECT_EQ(LiveMessages(), 2) << "1 freed once both readers had it";

    // The second reader closes with 2 and 3 unread: its share goes, and both are freed.
    second.Deinit();
    // The two left are first and late; the sending handle was never counted.
    EXPECT_EQ(music.muReadHandleCount, 2u);
    EXPECT_EQ(music.mpFirstMessage, nullptr);
    EXPECT_EQ(LiveMessages(), 0);

    // A reader closing with unread mail the others still want keeps it for them.
    sender.SendMail(Message(4));
    // Message 4 is owed to first and late. Closing first gives up one share, and late's read then
    // frees the body.
    first.Deinit();
    EXPECT_EQ(Drain(late), "4");
    late.Deinit();
    EXPECT_EQ(music.muReadHandleCount, 0u);
}

TEST_F(PostOffice, ClosingHandsBackUnreadMailAndEmptiesTheMailboxes) {
    cMailboxHandle reader, other;
    reader.Init(&music, true, false);
    other.Init(&doors, true, false);
    reader.SendMail(Message(1));
    reader.SendMail(Message(2));
    other.SendMail(Message(3));
    ASSERT_EQ(LiveMessages(), 3);
    // Closes with both handles still open and three messages unread, the case where stale
    // references could remain in the mailboxes.
    gPostOffice.PostDeInit();
    EXPECT_EQ(heap.live, 0) << "the bodies of unread mail go with the reference pool";
    EXPECT_EQ(music.mpFirstMessage, nullptr) << "no mailbox keeps references into the pool";
    EXPECT_EQ(music.mpLastMessage, nullptr);
    EXPECT_EQ(doors.mpFirstMessage, nullptr);

    // Opened again, the post office delivers as before; the readers still open go on reading.
    gPostOffice.PreInit(&heap);
    reader.SendMail(Message(4));
    // Messages 1 and 2 went with the old pool, so only the new one is read, without opening the
    // handle again.
    EXPECT_EQ(Drain(reader), "4");
    reader.Deinit();
    other.Deinit();
}

TEST_F(PostOffice, OneSequenceAcrossMailboxesAndPrivateQueues) {
    cMailboxHandle musicSender, doorsSender;
    musicSender.Init(&music, true, false);
    doorsSender.Init(&doors, true, false);
    cPrivateMailbox own;
    own.Init();
    // Taken as a base because the post office is global and its counter need not start at a known
    // number.
    const u32 start = gPostOffice.muMasterSequenceNumber;
    musicSender.SendMail(Message(1));
    doorsSender.SendMail(Message(2));
    cMailMessageReference* privateRef = own.SendMail(Message(3));
    own.SendMail(Message(4));
    EXPECT_EQ(music.mpFirstMessage->muSequenceNumber, start);
    EXPECT_EQ(doors.mpFirstMessage->muSequenceNumber, start + 1);
    EXPECT_EQ(privateRef->muSequenceNumber, start + 2);

    EXPECT_EQ(Value(own.GetMail()), 3u);
    own.SetMailAsReadAndDelete();
    // Message 3 carries start + 2, so the read position is now one past it, which is message 4's
    // number.
    EXPECT_EQ(own.muReadSequenceNumber, start + 3);
    EXPECT_EQ(Value(own.GetMail()), 4u);
    // Message 4 is still unread here, so closing has to free it; the two calls after it must cope
    // with a closed mailbox.
    own.Deinit();
    EXPECT_EQ(own.GetMail(), nullptr);
    own.SetMailAsReadAndDelete();
    musicSender.Deinit();
    doorsSender.Deinit();
}

TEST_F(PostOffice, MailboxNamesIgnoreCaseAndAreCut) {
    const std::string longName(70, 'x');
    cMailbox longBox(longName.c_str());
    cMailbox newerMusic("MUSIC");
    cMailbox* boxes[] = {&longBox, &newerMusic};
    cPostOffice::RegisterMailboxes(boxes, 2);
    EXPECT_EQ(std::string(longBox.mName), longName.substr(0, 63));
    EXPECT_EQ(gPostOffice.GetMailboxByName(longName.substr(0, 63).c_str()), &longBox);
    EXPECT_EQ(gPostOffice.GetMailboxByName("music"), &newerMusic) << "the most recently registered wins";
    EXPECT_EQ(gPostOffice.GetMailboxByName("dOORS"), &doors);
    EXPECT_EQ(gPostOffice.GetMailboxByName("Nobody"), nullptr);
    EXPECT_EQ(gPostOffice.GetMailboxByName(nullptr), nullptr);

    // Clearing a registered mailbox keeps the mailboxes behind it findable.
    newerMusic.Init();
    EXPECT_EQ(newerMusic.mName[0], '\0');
    // Both names match when case is ignored, so with the newer box gone the search reaches the
    // older one.
    EXPECT_EQ(gPostOffice.GetMailboxByName("Music"), &music);
    EXPECT_EQ(gPostOffice.GetMailboxByName("Doors"), &doors);
}

TEST_F(PostOffice, ClassesAreNumberedFromTheFrontOfTheList) {
    u32 idA = 0, idB = 0, idC = 0;
    cMailMessageClassInfo a("A", &idA, 8), b("B", &idB, 12), c("C", &idC, 16);
    // Each new class goes to the front, giving c, b, a. If the repeated a were moved to the front,
    // it would get 1 instead of 3.
    cMailMessageClassInfo* classes[] = {&a, &b, &c, &a};
    cPostOffice::RegisterMessageClasses(classes, 4);
    gPostOffice.Init();
    EXPECT_EQ(idC, 1u) << "registered last, so first in the list";
    EXPECT_EQ(idB, 2u);
    EXPECT_EQ(idA, 3u) << "a second registration changes nothing";
}

TEST_F(PostOffice, AnExhaustedPoolFreesTheMessage) {
    gPostOffice.PostDeInit();
    Testing::BudgetAllocator tight(2 + 2);  // the reference pool's two arrays, then two message bodies
    gPostOffice.PreInit(&tight);
    // These two bodies use up the budget before the pool is filled, so the pool cannot get another
    // block later.
    auto* extra = static_cast<cMailMessage*>(gPostOffice.AllocateMessageData(sizeof(cMailMessage)));
    auto* privateBody = static_cast<cMailMessage*>(gPostOffice.AllocateMessageData(sizeof(cMailMessage)));
    ASSERT_NE(privateBody, nullptr);
    *extra = {1, sizeof(cMailMessage)};
    *privateBody = {1, sizeof(cMailMessage)};
    cMailboxHandle reader;
    reader.Init(&music, true, false);
    // Each unread message holds one reference, so this many sends use up the whole block.
    for (u32 i = 0; i < cPostOffice::kReferencesPerBlock; ++i) {
        // Bodies from the host, counted as the heap's, which frees them when they are read.
        auto* body = static_cast<cMailMessage*>(std::malloc(sizeof(cMailMessage)));
        ++tight.live;
        *body = {1, sizeof(cMailMessage)};
        reader.SendMail(body);
    }
    // Two pool arrays, 64 unread bodies, and extra and privateBody: 68 blocks.
    EXPECT_EQ(tight.live, 2 + 64 + 2);
    reader.SendMail(extra);
    EXPECT_EQ(tight.live, 1 + 64 + 2) << "no reference left: the message is freed, not delivered";
    cPrivateMailbox own;
    own.Init();
    // Private mail draws on the same exhausted pool, so the sender gets null and the body is
    // freed, taking the count from 67 to 66.
    EXPECT_EQ(own.SendMail(privateBody), nullptr);
    EXPECT_EQ(tight.live, 64 + 2);
    EXPECT_EQ(gPostOffice.AllocateMessageData(4), nullptr) << "an allocator with nothing left gives null";
    // The only reader closes with 64 messages unread, which frees them all and leaves the two pool
    // arrays.
    reader.Deinit();
    EXPECT_EQ(tight.live, 2);
    gPostOffice.PostDeInit();
    EXPECT_EQ(tight.live, 0);
    // Puts the post office back on the fixture's heap for TearDown, since tight ends with this
    // test.
    gPostOffice.PreInit(&heap);
}

}  // namespace
