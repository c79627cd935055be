// Hints: the table of 26 hints and its indexes, the played counts packed two bits per hint, the queue
// rules (once per queue, hidden or off, counted when queued, only current players, the two-bit limit,
// a full queue) and the two hint panels on the real UI manager.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "DPR/SettingsManager.h"
#include "FEngModule/FEng/FEObject.h"
#include "FEngModule/FEng/FEMsgResponse.h"
#include "FEngModule/FEngIntegration/FEInterface.h"
#include "Frontend/HintMessage.h"
#include "Frontend/HintTable.h"
#include "Profile/QuorvaneProfileManager.h"
#include "testing/fng_writer.h"
#include "ui_manager_fixture.h"

namespace {

// Restores the global state the hint tests share. The main player becomes the first guest profile,
// so calls with player -1 use that profile's record. The queue's callback is dropped because
// fixtures point it at their own vector, which dies with them. The hint counter and the built
// table are not touched here; fixtures that need them reset do it themselves.
void ResetHintState() {
    for (s32 profile = 0; profile < ISaveData::kProfileCount; ++profile) {
        gSettingsManager_SaveData[profile].SetDefaults();
    }
    gQuorvaneProfileManager.Reset();
    ISaveData::mMainPlayer_ProfileIndex = ISaveData::kFirstGuestProfile;
    gHintsQueue.Clear();
    gHintsQueue.m_Callback = Callback1<HintMessage*>();
    gHintsManager = HintsManager();
    gPopupHintDisplay = PopupHintDisplay();
}

// Seats are filled in call order, so seat i ends up on profile i.
void SeatPlayers(u32 count) {
    for (u32 i = 0; i < count; ++i) {
        gQuorvaneProfileManager.AddPlayer(i);
    }
}

// Builds the table as start-up does and takes it down again after the test.
class HintTableTest : public ::testing::Test {
protected:
    // The table is destroyed first so that numbering starts again at 0. The order of the build
    // steps fixes the indexes: 0 to 3, then 4, then 5 to 25. Played counts are stored by index, so
    // a changed order would attach saved counts to other hints.
    void SetUp() override {
        DestroyHints();
        BuildQuadrelHints();
        BuildHowToPlayHint();
        BuildVimboAndTorrelHints();
    }
    void TearDown() override { DestroyHints(); }
};

// One expected text hint. The text is a borrowed pointer, so its characters must outlive the row.
struct TextRow {
    const HintMessageFrontEnd* hint;
    u32 index;
    const char* text;
    // Plays allowed per player; 0 means no limit.
    u32 count;
    const char* package;
};

// Lists 24 of the 26 hints: 14 written out and 10 card hints. Indexes 9 and 11 are left out
// because they are gesture hints, which ExpectTable() checks through their own type.
std::vector<TextRow> TextRows() {
    const char* large = "LargeInteractDisplay.fng";
    const char* small = "SmallHintDisplay.fng";
    std::vector<TextRow> rows = {
        {gQuadrelHintDropChip.Get(), 0, "$QuadrelHintDropChip", 3, large},
        {gQuadrelHintBlocker.Get(), 1, "$QuadrelHintBlocker", 3, large},
        {gQuadrelHintCamera.Get(), 2, "$QuadrelHintCamera", 3, large},
        {gQuadrelHintTeleport.Get(), 3, "$QuadrelHintTeleport", 3, large},
        {gHintHowToPlay.Get(), 4, "$GamePodHintHowToPlay", 1, large},
        {gVimboHintMakeGesture.Get(), 5, "$VimboHintMakeGesture", 4, large},
        {gVimboHintSpeedAndPrecision.Get(), 6, "$VimboHintSpeedAndPrecision", 4, large},
        {gVimboHintWatchKrp.Get(), 7, "$VimboHintWatchKrp", 4, large},
        {gVimboHintWarmUp.Get(), 8, "", 4, large},
        {gTorrelHintDetachBlocks.Get(), 10, "$TorrelHintDetachBlocks", 3, large},
        {gTorrelHintNotPlacedBlocks.Get(), 12, "$TorrelHintNotPlacedBlocks", 0, small},
        {gTorrelHintOtherNotPlacedBlocks.Get(), 13, "$TorrelHintIncorrectlyPlacedBlocks", 0, small},
        {gTorrelHintSteadyHand.Get(), 14, "$TorrelHintSteadyHand", 0, small},
        {gTorrelHintTapBlocks.Get(), 15, "$TorrelHintTapBlocks", 0, small},
    };
    const char* cards[] = {"Red", "Yellow", "Blue", "Wild", "Pass", "Double", "Rainbow", "Bomb", "FollowLeader", "Hammertime"};
    // Static because the returned rows point into these strings after the function has ended. Each
    // call clears them, so rows from an earlier call must not be used after a new one.
    static std::vector<std::string> cardTexts;
    cardTexts.clear();
    // All strings are added before any c_str() is taken, since growing the vector can move them
    // and leave earlier pointers dangling.
    for (const char* card : cards) {
        cardTexts.push_back(std::string("$TorrelHintRemix") + card + "Card");
    }
    // Card hints follow at 16 + card, so "Red" is 16 and "Hammertime" is 25. The names above must
    // stay in the order of m_sRemixCardHints.
    for (u32 card = 0; card < TorrelHintsManager::kRemixCardCount; ++card) {
        rows.push_back({TorrelHintsManager::m_sRemixCardHints[card].Get(), 16 + card, cardTexts[card].c_str(), 0, small});
    }
    return rows;
}

void ExpectTable() {
    EXPECT_EQ(HintMessage::gNumHints, 26u);
    for (const TextRow& row : TextRows()) {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_NE(row.hint, nullptr) << row.index;
        EXPECT_EQ(row.hint->mHintIndex, row.index) << row.text;
        EXPECT_STREQ(row.hint->m_Message.value, row.text) << row.index;
        EXPECT_EQ(row.hint->mCount, row.count) << row.index;
        EXPECT_STREQ(row.hint->m_PackageId.name, row.package) << row.index;
        EXPECT_STREQ(row.hint->m_Package.name, "Prompt.fng") << row.index;
        EXPECT_FALSE(row.hint->m_FreezeGame) << row.index;
        EXPECT_EQ(std::u16string(row.hint->m_Icon), u"BUTTON_ACCEPT") << row.index;
        // Only the how-to-play hint, index 4, carries an action text.
        EXPECT_STREQ(row.hint->m_Action.value, row.index == 4 ? "$HintTitleContinue" : "") << row.index;
        // Building the table attaches no panel; the panel tests set m_Display themselves.
        EXPECT_EQ(row.hint->m_Display, nullptr) << row.index;
    }
    const struct {
        const HintMessageGesture* hint;
        u32 index;
        const char* text;
        u32 count;
        HintButtonType type;
    } gestures[] = {{gTorrelHintMoveCamera.Get(), 9, "$TorrelGestureMoveCamera", 0, HINTBUTTONTYPE_B},
                    {gTorrelHintPlaceBlocks.Get(), 11, "$TorrelGesturePlaceBlocks", 3, HINTBUTTONTYPE_A}};
    for (const auto& gesture : gestures) {
        EXPECT_EQ(gesture.hint->mHintIndex, gesture.index);
        EXPECT_STREQ(gesture.hint->text.value, gesture.text);
        EXPECT_EQ(gesture.hint->mCount, gesture.count);
        EXPECT_EQ(gesture.hint->type, gesture.type);
        EXPECT_EQ(gesture.hint->button, HINTBUTTONANIMATION_HOLD);
        EXPECT_EQ(gesture.hint->wiimote, HINTWIIMOTEANIMATION_POINTING);
        EXPECT_EQ(gesture.hint->m_Display, nullptr);
    }
}

// Checks the table as SetUp() built it, then builds it again step by step. The counter must go 0,
// 4, 5 and finally 26, which shows that destroying the hints also resets the numbering.
TEST_F(HintTableTest, TheStartUpStepsBuildTheTableInOrder) {
    ExpectTable();
    DestroyHints();
    EXPECT_EQ(HintMessage::gNumHints, 0u);
    BuildQuadrelHints();
    EXPECT_EQ(HintMessage::gNumHints, 4u);
    BuildHowToPlayHint();
    EXPECT_EQ(HintMessage::gNumHints, 5u);
    BuildVimboAndTorrelHints();
    ExpectTable();
}

TEST(HintMessage, GestureMessagesByAnimation) {
    // One message per animation in enum order. The loop is bounded by the enum's count, so a new
    // animation needs a new entry here or the loop reads past the array.
    const u32 expected[] = {0x2622D877, 0xD6C1DAA5, 0x73CF9239, 0xB595D368, 0x0281FAA5, 0xB698E60F,
                            0x7A72F4F6, 0xD14A32C7, 0x82B6F1B6, 0x1A9E61D0, 0x037BFFB1, 0x14F86608};
    for (u32 i = 0; i < HINTWIIMOTEANIMATION_COUNT; ++i) {
        EXPECT_EQ(HintWiimoteAnimationMessage(static_cast<HintWiimoteAnimation>(i)), expected[i]) << i;
    }
    // The count itself is the first value out of range and gives all ones instead of a message.
    EXPECT_EQ(HintWiimoteAnimationMessage(HINTWIIMOTEANIMATION_COUNT), 0xFFFFFFFFu);
}

class PlayedCountTest : public ::testing::Test {
protected:
    void SetUp() override { ResetHintState(); }
    void TearDown() override { ResetHintState(); }
};

// The played counts sit where saved settings expect them: word hint / 16, two bits from 2 x (hint mod 16).
TEST_F(PlayedCountTest, TwoBitsPerHintInTheMainProfilesWords) {
    // Hint 17 is in word 17 / 16 = 1 at shift 2 x 1 = 2, and hint 25 is in word 1 at shift 2 x 9 =
    // 18. Hint 15 takes the top two bits of word 0, the last place before the next word starts.
    const struct {
        s32 hint;
        u32 word;
        u32 shift;
    } cases[] = {{0, 0, 0}, {15, 0, 30}, {17, 1, 2}, {25, 1, 18}};
    const SettingsManager_SaveData& record = gSettingsManager_SaveData[ISaveData::kFirstGuestProfile];
    u32 expected[SettingsManager_SaveData::kHintWords] = {};
    for (const auto& c : cases) {
        gSettingsManager.SetHintPlayed(c.hint, -1, 3);
        // The expected words build up over the cases and are compared whole afterwards, so a stray
        // bit anywhere fails. They end as 0xC0000003 for word 0 and 0x000C000C for word 1.
        expected[c.word] |= 3u << c.shift;
        EXPECT_EQ(gSettingsManager.GetHintPlayed(c.hint, -1), 3u) << c.hint;
    }
    for (u32 w = 0; w < SettingsManager_SaveData::kHintWords; ++w) {
        EXPECT_EQ(record.mHintBitFlags[w], expected[w]) << "word " << w;
    }
    // 4 is binary 100, so its two low bits are 0 and the 3 stored before is overwritten with 0.
    gSettingsManager.SetHintPlayed(17, -1, 4);
    EXPECT_EQ(gSettingsManager.GetHintPlayed(17, -1), 0u) << "only the two low bits are kept";
    EXPECT_EQ(gSettingsManager.GetHintPlayed(16, -1), 0u);
    EXPECT_EQ(gSettingsManager.GetHintPlayed(25, -1), 3u) << "neighbours untouched";
    // 208 / 16 = 13 would be one word past the last, so the write is dropped and the read gives 0.
    gSettingsManager.SetHintPlayed(208, -1, 1);
    EXPECT_EQ(gSettingsManager.GetHintPlayed(208, -1), 0u) << "past the 208 hints the words hold";
    // Clearing the hints also clears the instruction flags, so they are made non-zero first.
    gSettingsManager_SaveData[ISaveData::kFirstGuestProfile].mInstructionsBitFlags = 5;
    gSettingsManager.ClearHintsPlayed(-1);
    EXPECT_EQ(gSettingsManager.GetHintPlayed(0, -1), 0u);
    EXPECT_EQ(record.mInstructionsBitFlags, 0u);
}

// Seat 1 is on profile 7, so its count must land in that record. Hint 2 sits at shift 4, hence 2
// << 4.
TEST_F(PlayedCountTest, SeatedPlayersUseTheirOwnProfiles) {
    gQuorvaneProfileManager.AddPlayer(101);
    gQuorvaneProfileManager.AddPlayer(7);
    gSettingsManager.SetHintPlayed(2, 1, 2);
    EXPECT_EQ(gSettingsManager_SaveData[7].mHintBitFlags[0], 2u << 4);
    EXPECT_EQ(gSettingsManager.GetHintPlayed(2, -1), 0u) << "the main profile is another";
    gSettingsManager.SetHintPlayed(2, 2, 1);
    EXPECT_EQ(gSettingsManager.GetHintPlayed(2, 2), 0u) << "an empty seat has no record";
}

// Popup hints through the show-hint wrappers; a popup hint leaves when it is skipped.
class HintQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetHintState();
        // Each hint a test creates takes the next index from this counter. Putting the old value
        // back in TearDown keeps test hints from using up indexes for later tests.
        savedCounter = HintMessage::gNumHints;
        // The queue reports each hint as it comes up, and null once it has run empty; both are
        // recorded in order.
        gHintsQueue.m_Callback = Callback1<HintMessage*>(
            [](void* c, HintMessage* hint) { static_cast<std::vector<HintMessage*>*>(c)->push_back(hint); }, &shown);
    }
    void TearDown() override {
        ResetHintState();
        HintMessage::gNumHints = savedCounter;
    }

    static HintMessageArgs Args() { return HintMessageArgs(GUISTRINGID_EMPTY, "$Hint", false, kHintPackageFrontEnd); }
    static HintMessagePopup MakeHint(u32 count) { return HintMessagePopup(Args(), count); }
    // Ends the hint at the front. Skipping a popup hint completes it at once, so the next waiting
    // hint is already at the front when this returns.
    static void Finish() {
        ASSERT_NE(gHintsQueue.Front(), nullptr);
        gHintsQueue.Front()->Skip();
    }

    u32 savedCounter = 0;
    std::vector<HintMessage*> shown;
};

TEST_F(HintQueueTest, ShowsOneAtATimeAndTellsTheOwner) {
    HintMessagePopup first = MakeHint(0);
    HintMessagePopup second = MakeHint(0);
    EXPECT_EQ(second.mHintIndex, first.mHintIndex + 1);
    ShowHintCallbackWrapper<0>::Apply(&first);
    ShowHintCallbackWrapper<0>::Apply(&second);
    // Asking for another player does not queue the hint again: what counts is whether the hint
    // itself is in the queue.
    ShowHintCallbackWrapper<1>::Apply(&first);
    EXPECT_EQ(first.m_Display, &gPopupHintDisplay);
    EXPECT_EQ(gHintsQueue.Size(), 2u) << "a waiting or shown hint is queued once";
    EXPECT_EQ(shown, (std::vector<HintMessage*>{&first}));
    Finish();
    Finish();
    EXPECT_EQ(shown, (std::vector<HintMessage*>{&first, &second, nullptr}));
    EXPECT_EQ(gHintsQueue.Size(), 0u);
}

TEST_F(HintQueueTest, HiddenOrOffQueuesAndCountsNothing) {
    // With a seated player and a limit of 1 this hint would normally be queued and counted, so the
    // zeros below come from the two switches alone. The first is turned back before the second is
    // tried.
    SeatPlayers(1);
    HintMessagePopup hint = MakeHint(1);
    gHintsManager.mHintsHidden = true;
    ShowHintCallbackWrapper<0>::Apply(&hint);
    gHintsManager.mHintsHidden = false;
    gSettingsManager.SetHintsEnabled(false);
    ShowHintCallbackWrapper<0>::Apply(&hint);
    EXPECT_EQ(gHintsQueue.Size(), 0u);
    EXPECT_EQ(gSettingsManager.GetHintPlayed(static_cast<s32>(hint.mHintIndex), 0), 0u);
    EXPECT_TRUE(shown.empty());
}

TEST_F(HintQueueTest, CountedWhenQueuedOncePerPlayer) {
    SeatPlayers(2);
    // The blocker stays in front so that the second hint has to wait, which separates being queued
    // from being shown.
    HintMessagePopup blocker = MakeHint(0);
    HintMessagePopup once = MakeHint(1);
    const s32 index = static_cast<s32>(once.mHintIndex);
    ShowHintCallbackWrapper<0>::Apply(&blocker);
    ShowHintCallbackWrapper<1>::Apply(&once);
    EXPECT_EQ(gSettingsManager.GetHintPlayed(index, 1), 1u) << "counted while it still waits";
    // The first call ends the blocker, the second the limited hint.
    Finish();
    Finish();
    ShowHintCallbackWrapper<1>::Apply(&once);
    EXPECT_EQ(gHintsQueue.Size(), 0u) << "player 1 has seen it";
    ShowHintCallbackWrapper<0>::Apply(&once);
    EXPECT_EQ(gHintsQueue.Size(), 1u) << "player 0 has not";
    EXPECT_EQ(gSettingsManager.GetHintPlayed(index, 0), 1u);
    Finish();
    ShowHintCallbackWrapper<3>::Apply(&once);
    ShowHintCallbackWrapper<2>::Apply(&once);
    EXPECT_EQ(gHintsQueue.Size(), 0u) << "seats 2 and 3 are empty with two players";
    // With no limit there is no played count to look up, so the empty seat 3 does not matter.
    HintMessagePopup unlimited = MakeHint(0);
    ShowHintCallbackWrapper<3>::Apply(&unlimited);
    EXPECT_EQ(gHintsQueue.Size(), 1u) << "an unlimited hint needs no player";
}

// Four plays cannot be recorded in two bits: the hint stops after three instead of showing for ever.
TEST_F(HintQueueTest, ACountAboveThreeStopsAfterThreePlays) {
    SeatPlayers(2);
    // The stored count can reach 3 at most. Writing 4 would keep only the low bits and store 0,
    // starting the count again, so a limit of 4 has to behave like 3.
    HintMessagePopup four = MakeHint(4);
    const s32 index = static_cast<s32>(four.mHintIndex);
    for (s32 player : {0, 1}) {
        u32 plays = 0;
        // Six attempts leave room for the hint to come back after its third play if the count
        // wrapped.
        for (int attempt = 0; attempt < 6; ++attempt) {
            // The player is a template argument of the wrapper, so it cannot be passed from the
            // loop variable.
            if (player == 0) {
                ShowHintCallbackWrapper<0>::Apply(&four);
            } else {
                ShowHintCallbackWrapper<1>::Apply(&four);
            }
            if (gHintsQueue.Size() == 1) {
                ++plays;
                Finish();
            }
        }
        EXPECT_EQ(plays, 3u) << "player " << player;
        EXPECT_EQ(gSettingsManager.GetHintPlayed(index, player), 3u) << "player " << player;
    }
}

TEST_F(HintQueueTest, ANinthHintIsDroppedUncounted) {
    SeatPlayers(1);
    // The queue holds pointers to these hints. A deque does not move its elements when it grows at
    // the end, so their addresses stay valid.
    std::deque<HintMessagePopup> hints;
    for (int i = 0; i < 9; ++i) {
        hints.emplace_back(Args(), 3u);
    }
    for (HintMessagePopup& hint : hints) {
        ShowHintCallbackWrapper<0>::Apply(&hint);
    }
    EXPECT_EQ(gHintsQueue.Size(), HintMessageQueue::kCapacity);
    EXPECT_FALSE(gHintsQueue.Contains(&hints[8]));
    EXPECT_EQ(gSettingsManager.GetHintPlayed(static_cast<s32>(hints[8].mHintIndex), 0), 0u);
    // Pushing directly is refused as well, so the limit belongs to the queue and not to the
    // wrapper.
    EXPECT_FALSE(gHintsQueue.Push(&hints[8]));
    // Hint 3 is waiting and is removed; hint 0 is being shown and stays. That takes the queue from
    // 8 to 7 and makes room for the ninth hint, which joins at the end.
    gHintsQueue.Remove(&hints[3]);
    gHintsQueue.Remove(&hints[0]);
    EXPECT_EQ(gHintsQueue.Size(), 7u) << "the shown hint leaves only through its done callback";
    ShowHintCallbackWrapper<0>::Apply(&hints[8]);
    EXPECT_TRUE(gHintsQueue.Contains(&hints[8]));
    std::vector<HintMessage*> order;
    while (gHintsQueue.Front() != nullptr) {
        order.push_back(gHintsQueue.Front()->GetHint());
        Finish();
    }
    EXPECT_EQ(order, (std::vector<HintMessage*>{&hints[0], &hints[1], &hints[2], &hints[4], &hints[5], &hints[6],
                                                &hints[7], &hints[8]}));
}

// The two panels on the real UI manager: each package answers OUTRO with CONTINUE, as its hint-out
// animation does when it ends.
class HintPanelTest : public UiManagerTest {
protected:
    void SetUp() override {
        UiManagerTest::SetUp();
        // The queue is cleared before the hints are destroyed, here and in TearDown, so it never
        // points at hints that are gone.
        ResetHintState();
        DestroyHints();
        BuildQuadrelHints();
        BuildHowToPlayHint();
        BuildVimboAndTorrelHints();
        AddPackage("Text.fng", Panel("Text", "MESSAGETEXT"));
        AddPackage("Gesture.fng", Panel("Gesture", "TEXT"));
        gHintsQueue.m_Callback = Callback1<HintMessage*>(
            [](void* c, HintMessage* hint) { static_cast<std::vector<HintMessage*>*>(c)->push_back(hint); }, &shown);
    }
    void TearDown() override {
        ResetHintState();
        DestroyHints();
        UiManagerTest::TearDown();
    }

    // Builds a package with one string object and two responses. The object is found by the hash
    // of its name, so textName must be the one the display class looks up: MESSAGETEXT for the
    // text panel, TEXT for the gesture panel.
    static std::vector<u8> Panel(const char* name, const char* textName) {
        Testing::FngWriter w(name);
        w.Object(Testing::FngObject{FE_String, 11, FEHashUpper(textName), 0, 0xFFFF, 0, {}, {}, {}, {}});
        w.PackageResponse({FEMSG_Outro, {{FERESP_MessageToGame, FEMSG_Continue, "", 0}}});
        w.PackageResponse({FEMSG_Intro, {{FERESP_MessageToGame, kIntroSeen, "", 0}}});
        return w.Build();
    }
    // A string object with no text yet reads as empty. The GUIString must already be bound to its
    // object, because that is not checked.
    static std::u16string Text(const GUIString& text) {
        const char16_t* chars = text.GetFEString()->string.GetString();
        return chars != nullptr ? std::u16string(chars) : std::u16string();
    }

    static constexpr u32 kIntroSeen = 0x1234;
    std::vector<HintMessage*> shown;
};

TEST_F(HintPanelTest, TextHintShowsItsTextAndLeavesOnSkip) {
    SeatPlayers(1);
    FEPackage* package = gFEngManager.PushPackage("Text.fng", 1, false, 2);
    ASSERT_NE(package, nullptr);
    {
        // The inner scope ends the display before its package is unloaded. Both hints share this
        // one panel, so the second can only take it over when the first has finished.
        cFeHintDisplay display(package);
        ASSERT_TRUE(display.m_Text.IsValid());
        gQuadrelHintDropChip->m_Display = &display;
        gHintHowToPlay->m_Display = &display;
        EXPECT_TRUE(QueueHint(*gQuadrelHintDropChip, 0));
        EXPECT_TRUE(QueueHint(*gHintHowToPlay, 0));
        EXPECT_EQ(Text(display.m_Text), u"$QuadrelHintDropChip");
        EXPECT_FALSE(display.mCallback.IsNull());
        // Skip sends OUTRO, the package answers CONTINUE, and that completes the hint and lets the
        // queue start the next one, all before this call returns.
        gQuadrelHintDropChip->Skip();
        EXPECT_EQ(Text(display.m_Text), u"$GamePodHintHowToPlay") << "the next hint follows on the same panel";
        gHintHowToPlay->Cancel();
        EXPECT_EQ(shown, (std::vector<HintMessage*>{gQuadrelHintDropChip.Get(), gHintHowToPlay.Get(), nullptr}));
        // The display's callback is set only while a hint is using the panel.
        EXPECT_TRUE(display.mCallback.IsNull());
    }
    gFEngManager.UnloadPackage(package);
}

TEST_F(HintPanelTest, GestureHintPlaysOutOnlyWhileVisible) {
    FEPackage* package = gFEngManager.PushPackage("Gesture.fng", 1, false, 2);
    ASSERT_NE(package, nullptr);
    {
        cFeHintDisplayGesture display(package);
        gTorrelHintMoveCamera->m_Display = &display;
        int reported = 0;
        // A counter stands in for the done callback to show that neither Skip nor Cancel completes
        // a hint whose panel was never shown. It is taken off again before the hint is really
        // queued.
        display.m_Callback = Callback0<>([](void* c) { ++*static_cast<int*>(c); }, &reported);
        gTorrelHintMoveCamera->Skip();
        gTorrelHintMoveCamera->Cancel();
        EXPECT_EQ(reported, 0) << "nothing is sent while the panel is not visible";
        display.m_Callback = Callback0<>();
        // No player is seated in this test; seat 3 is accepted because this hint's count is 0.
        EXPECT_TRUE(QueueHint(*gTorrelHintMoveCamera, 3)) << "an unlimited hint";
        EXPECT_TRUE(display.m_Visible);
        EXPECT_EQ(Text(display.m_Text), u"$TorrelGestureMoveCamera");
        gTorrelHintMoveCamera->Cancel();
        EXPECT_FALSE(display.m_Visible);
        EXPECT_EQ(shown, (std::vector<HintMessage*>{gTorrelHintMoveCamera.Get(), nullptr}));
    }
    gFEngManager.UnloadPackage(package);
}

}  // namespace
