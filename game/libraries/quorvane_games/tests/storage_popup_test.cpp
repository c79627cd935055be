// The storage popup on the real UI manager with the menu template: the wait codes in their order, a
// message without answers held for a second, a one-answer screen refilled and a two-answer one built
// anew, an answer from an older message's screen dropped, the autosave notice once per run and the
// notice that cannot be put up counting as dismissed.
#include <gtest/gtest.h>

#include <vector>

#include "Profile/PopupTRC.h"
#include "Profile/StorageTasks.h"
#include "Profile/cFeMemoryCardScreen.h"
#include "front_end_fixture.h"
#include "storage_system/StorageSystem.h"
#include "testing/manual_clock.h"

namespace {

using namespace Presentation;

// A library that remembers the answers the popup passes on.
class AnsweredMemcard : public VellicIface::MemcardInterface {
public:
    void MessageDone(VellicIface::MessageChoices choice) override { answers.push_back(choice); }
    std::vector<VellicIface::MessageChoices> answers;
};

class StoragePopupTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        ResetStorageTasksForTests();
        game.m_Memcard = &memcard;
        system.m_pVellicGame = &game;
        gPopupTRC.Start();
    }
    void TearDown() override {
        gPopupTRC.Stop();
        ResetStorageTasksForTests();
        system.m_pVellicGame = nullptr;
        game.m_Memcard = nullptr;
        FrontEndTest::TearDown();
    }
    // The library raises a guideline message with the options, as it does from inside the pump.
    void Raise(const char16_t* text, std::vector<const char16_t*> options) {
        game.ShowMessage(text, static_cast<s32>(options.size()), options.data());
    }
    cFeMemoryCardScreen* Screen() const {
        return gPopupTRC.m_fengScreenisPrompt ? static_cast<cFeMemoryCardScreen*>(gPopupTRC.m_fengScreen) : nullptr;
    }
    // Steps until the popup is idle with its screen up (or the steps run out).
    void Settle() {
        for (int i = 0; i < 20; ++i) {
            gPopupTRC.Update();
            if (gPopupTRC.m_State == PopupTRC::eIdle && !gPopupTRC.m_ForcedWait && !PopupTRC::ms_bOnUpdateGuildlineCallback) break;
            clock.AdvanceMilliseconds(20);
        }
    }

    Testing::ManualClock clock{0};
    AnsweredMemcard memcard;
    NStorage::VellicGame game;
    NStorage::System system;
};

TEST_F(StoragePopupTest, WaitCodesComeInTheirOrder) {
    Raise(u"No card", {});
    Settle();
    cFeMemoryCardScreen* screen = Screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(gPopupTRC.m_numberOfResponses, 0);
    // Animating beats the minimum time, which beats a forced wait.
    screen->m_RunningScript = true;
    gPopupTRC.m_ForcedWait = true;
    EXPECT_EQ(gPopupTRC.WaitingOnGui(), 2);
    screen->m_RunningScript = false;
    EXPECT_EQ(gPopupTRC.WaitingOnGui(), 1) << "a message without answers stays a second";
    clock.AdvanceMilliseconds(1000);
    EXPECT_EQ(gPopupTRC.WaitingOnGui(), 6);
    gPopupTRC.m_ForcedWait = false;
    EXPECT_EQ(gPopupTRC.WaitingOnGui(), 0);
}

TEST_F(StoragePopupTest, OneAnswerScreensAreRefilledTwoAnswerScreensBuiltAnew) {
    Raise(u"First", {u"OK"});
    Settle();
    cFeMemoryCardScreen* first = Screen();
    ASSERT_NE(first, nullptr);
    first->m_RunningScript = false;
    clock.AdvanceMilliseconds(1000);
    Raise(u"Second", {u"OK"});
    gPopupTRC.Update();
    gPopupTRC.Update();
    EXPECT_EQ(Screen(), first) << "refilled in place";
    EXPECT_EQ(first->GetUniqueId(), gPopupTRC.m_currentScreenId);

    Screen()->m_RunningScript = false;
    Raise(u"Third", {u"Yes", u"No"});
    gPopupTRC.Update();
    gPopupTRC.Update();
    EXPECT_EQ(gPopupTRC.m_State, PopupTRC::eClosing) << "a two-answer message closes the screen up first";
    gPopupTRC.Update();
    Settle();
    ASSERT_NE(Screen(), nullptr);
    EXPECT_EQ(gPopupTRC.m_numberOfResponses, 2);
    EXPECT_EQ(Screen()->GetUniqueId(), gPopupTRC.m_currentScreenId);
}

TEST_F(StoragePopupTest, AnAnswerFromAnOlderMessagesScreenIsDropped) {
    Raise(u"Overwrite?", {u"No", u"Yes"});
    Settle();
    ASSERT_NE(Screen(), nullptr);
    // A newer message arrived before the answer.
    ++gPopupTRC.m_currentScreenId;
    PopupTRC::HandlePopupInput(&gPopupTRC, MEMORYCARDSCREENCHOICE_ITEM2);
    EXPECT_TRUE(memcard.answers.empty());
    EXPECT_TRUE(game.m_TRCMessages.m_bWaitingForResponse);
    // The current one's answer passes on and empties the record.
    Screen()->SetUniqueId(gPopupTRC.m_currentScreenId);
    PopupTRC::HandlePopupInput(&gPopupTRC, MEMORYCARDSCREENCHOICE_ITEM2);
    EXPECT_EQ(memcard.answers, std::vector<VellicIface::MessageChoices>{VellicIface::CHOICE_OPTION2});
    EXPECT_EQ(game.m_TRCMessages.GetTRCMessage(), nullptr);
    EXPECT_EQ(gPopupTRC.m_State, PopupTRC::eClosing);
}

u32 gNoticeAnswers = 0;
void CountNotice(void*, u32) { ++gNoticeAnswers; }

TEST_F(StoragePopupTest, TheNoticeIsAskedForOncePerRunAndCountsAsDismissedWhenItCannotBeShown) {
    gNoticeAnswers = 0;
    const Callback1<u32> callback(&CountNotice, nullptr);
    ASSERT_TRUE(gPopupTRC.RequestAutoSaveScreen(callback));
    EXPECT_FALSE(gPopupTRC.RequestAutoSaveScreen(callback));
    for (int i = 0; i < 5; ++i) gPopupTRC.Update();
    // The test's UI has no notice package: one line, and the notice counts as dismissed.
    EXPECT_EQ(gNoticeAnswers, 1u);
    EXPECT_EQ(gPopupTRC.m_Unshowable, 1u);
    EXPECT_EQ(gPopupTRC.WaitingOnGui(), 0);
    gPopupTRC.Stop();
    gPopupTRC.Start();
    EXPECT_FALSE(gPopupTRC.RequestAutoSaveScreen(callback)) << "still refused after the popup restarts";
}

}  // namespace
