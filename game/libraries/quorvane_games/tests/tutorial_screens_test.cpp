// The game tutorial and the rules screen on the real UI manager: the tutorial's sound map, its once-only
// gesture sounds and streamed ambiences, "ACCEPT" silencing every tutorial sound before the next frame,
// and the rules' page sets from the front end and during a game, including a screen without any.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <optional>

#include "sound_stage.h"
#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/quorvane_screen_implementation/Tutorials/cFeGameTutorial.h"
#include "Frontend/quorvane_screen_implementation/Tutorials/cFeRulesDisplay.h"
#include "QuorvaneGameOptions.h"
#include "audio/AudioHelper.h"
#include "front_end_fixture.h"
#include "testing/hud_package_writer.h"
#include "audio_pool_reset.h"

namespace {

// The map is keyed by the hash of the event name. Two events may share a sample, as CARD_DEAL and
// TUT_CARD_DEAL do, and a sample's name need not repeat its event's: OPEN plays tut_open.
TEST(TutorialSoundMap, SamplesFollowTheEventNames) {
    const struct {
        const char* event;
        const char* sample;
    } rows[] = {
        {"CANNON_ENTER", "tut_cannon_enter"},  {"OPEN", "tut_open"},
        {"CARD_DEAL", "tut_card_deal"},        {"TUT_CARD_DEAL", "tut_card_deal"},
        {"TUT_SPIN_IT", "tut_spin_it"},        {"TUT_SPIN_IT_RESPONSE", "tut_spin_it_response"},
        {"MENU_IN", "menu_in"},                {"MENU_OUT", "menu_out"},
        {"TUT_BLOCK_ON_TOP_PERFECT", "tut_block_on_top_perfect"},
    };
    const GUISoundMapElement* map = cFeGameTutorial::TUTORIAL_SOUND_MAP;
    for (const auto& row : rows) {
        const u32 hash = FEHash(row.event);
        u32 found = 0;
        // The loop goes on after a match, so an event listed twice would give 2 and fail the check
        // below.
        for (u32 i = 0; i < cFeGameTutorial::kTutorialSounds; ++i) {
            if (map[i].soundId == hash) {
                EXPECT_STREQ(map[i].sampleName, row.sample) << row.event;
                ++found;
            }
        }
        EXPECT_EQ(found, 1u) << row.event;
    }
    // This event is kept out of the rows above because its two entries would break their rule of
    // exactly one match.
    u32 partSelection = 0;
    for (u32 i = 0; i < cFeGameTutorial::kTutorialSounds; ++i) {
        partSelection += map[i].soundId == FEHash("TUT_PART_SELECTION") ? 1 : 0;
    }
    EXPECT_EQ(partSelection, 2u) << "listed twice";
}

// A callback target that keeps the answers in order. They are stored as plain integers, so the
// same recorder serves the tutorial's choices and the rules screen's.
struct Recorded {
    static void Choice(Recorded* self, GenericChoice choice) { self->got.push_back(choice); }
    std::vector<s32> got;
};

class TutorialScreensTest : public FrontEndTest {
protected:
    // Being optional, the sound stage can be built after the base SetUp and destroyed before the
    // base TearDown, which a plain member could not do.
    std::optional<SoundTest::Stage> mStage;
    // These two messages exist only for the tests. The packages built in SetUp answer them with
    // the real reset and "NEXT" messages, so a press reaches the screen by way of its package.
    static inline const u32 kPressReset = FEHash("TEST_RESET");
    static inline const u32 kPressNext = FEHash("TEST_NEXT");

    void SetUp() override {
        FrontEndTest::SetUp();
        // The stage has to know the streamed samples by category, since the tests look up both the
        // category and the event an emitter was given.
        mStage.emplace(std::initializer_list<SoundTest::Category>{
            {"glimsy_tutorial_streamed", {{"tut_select_tiger", 0}, {"tut_select_whale", 0}, {"tut_select_gnome", 0}}},
            {"surjo_tutorial_streamed",
             {{"tut_germ_pulse", 0}, {"tut_germ_ambience", 0}, {"tut_body_cavity_ambience", 0}, {"tut_ventilator_ambience", 0}, {"tut_surjo_ambience", 0}}}});
        Testing::ScreenPackageWriter tutorial = Testing::ScreenPackageWriter::GameTutorial("TorrelIntro");
        // With this reply, pressing TEST_RESET makes the package itself send the reset of the
        // once-only counters.
        tutorial.Reply(kPressReset, cFeGameTutorial::kResetCounts);
        AddPackage(Keep("TorrelIntro"), tutorial.Build());
        AddPackage(Keep("SmallPrompt"), Testing::HudPackageWriter::PromptSmall("SmallPrompt"));
        Testing::ScreenPackageWriter rules = Testing::ScreenPackageWriter::Menu("Instructions", 7);
        rules.Reply(kPressNext, FEHash("NEXT"));
        AddPackage(Keep("Instructions"), Continuing(rules));
        AddPackage(Keep("BackCard_Instructions"), Testing::ScreenPackageWriter::BackCard("BackCard_Instructions"));
        Clean();
    }
    void TearDown() override {
        // Both holders are emptied before the audio state is cleaned, so no screen is left that
        // still uses it. The stage goes only after that.
        holder.Clear();
        second.Clear();
        Clean();
        mStage.reset();
        FrontEndTest::TearDown();
    }
    // This runs before and after each test, because the audio interface and the game options are
    // global. The two streamed slots are set to null so that the next test finds both emitters
    // free, and the play log is emptied so that its counts start from zero.
    static void Clean() {
        QuorvaneAudioTest::ResetAudioPool();
        gAudioInterface.mpStreamedEmitters[0] = nullptr;
        gAudioInterface.mpStreamedEmitters[1] = nullptr;
        gAudioInterface.ClearPlayed();
        for (u32 i = 0; i < cFeGameTutorial::kTutorialSounds; ++i) {
            gAudioInterface.StopSFX(cFeGameTutorial::TUTORIAL_SOUND_MAP[i].sampleName);
        }
        ResetGameOptionsForTests();
    }

    cFeGameTutorial* OpenTutorial() {
        auto* screen = holder.SetPackage(PackageIdentifier<cFeGameTutorial>("TorrelIntro.fng"));
        // ASSERT_NE returns without a value and cannot be used in a function that returns one, so
        // callers assert on the pointer again before using it.
        EXPECT_NE(screen, nullptr);
        return screen;
    }
    // The event is handed straight to the screen, without a script in the package having to send
    // it.
    static void Fire(cFeGameTutorial* screen, const char* event) { screen->HandleSpecialEvent(FEHash(event), nullptr, 0); }
    // Counts the entries for one sample in the play log since it was last cleared. Going through
    // std::string compares the characters and not the pointers.
    static u32 TimesPlayed(const char* sample) {
        u32 count = 0;
        for (u32 i = 0; i < gAudioInterface.GetPlayedCount(); ++i) {
            count += std::string(gAudioInterface.GetPlayed(i)) == sample ? 1 : 0;
        }
        return count;
    }
    static std::u16string PageText(const cFeRulesDisplay* rules) { return Text(rules->m_BackCard.mText); }

    GUIScreen holder{1};
    GUIScreen second{2};
    Recorded recorded;
};

TEST_F(TutorialScreensTest, PromptsAndTheTutorialsMixerSnapshot) {
    const u32 snapshot = audio::helper::MakeHash("tutorials");
    cFeGameTutorial* screen = OpenTutorial();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(Text(screen->mSkipFramePrompt.mText.mText), LabelText("$TutorialPromptNext"));
    EXPECT_EQ(Text(screen->mSkipAllPrompt.mText.mShadow), LabelText("$TutorialPromptPlay"));
    // The snapshot is held while the screen is open and must be gone once the holder is cleared,
    // or the tutorial's mix would stay on for whatever comes next.
    EXPECT_TRUE(audio::helper::IsSnapshotHeld(snapshot));
    screen->m_Callback.callback = MakeCallback(&Recorded::Choice, &recorded);
    Press(holder, kPressBack);
    EXPECT_EQ(recorded.got, (std::vector<s32>{GAMETUTORIALCHOICE_CONTINUE})) << "leaving always continues";
    holder.Clear();
    EXPECT_FALSE(audio::helper::IsSnapshotHeld(snapshot));
}

// A gesture sound plays once until the package resets the counters; other events play from the map.
TEST_F(TutorialScreensTest, GestureSoundsPlayOnceUntilTheReset) {
    cFeGameTutorial* screen = OpenTutorial();
    ASSERT_NE(screen, nullptr);
    Fire(screen, "TUT_SPIN_IT");
    // The second firing is swallowed, as the count of 1 below shows. TUT_BOX_IT still plays after
    // it, so the gestures are counted separately.
    Fire(screen, "TUT_SPIN_IT");
    Fire(screen, "TUT_BOX_IT");
    EXPECT_EQ(TimesPlayed("tut_spin_it"), 1u);
    EXPECT_EQ(TimesPlayed("tut_box_it"), 1u);
    // The package answers this press with kResetCounts, after which the gesture may sound once
    // more and the total becomes 2.
    Press(holder, kPressReset);
    Fire(screen, "TUT_SPIN_IT");
    EXPECT_EQ(TimesPlayed("tut_spin_it"), 2u);
    Fire(screen, "CARD_EXPAND");
    Fire(screen, "CARD_EXPAND");
    EXPECT_EQ(TimesPlayed("tut_card_expand"), 2u) << "only gestures are once-only";
    Fire(screen, "NOT_A_TUTORIAL_SOUND");
    // The five are spin, box, spin after the reset, and the card twice. An event missing from the
    // map adds nothing.
    EXPECT_EQ(gAudioInterface.GetPlayedCount(), 5u);
}

TEST_F(TutorialScreensTest, StreamedEventsTakeAFreeEmitterAndRecordNullWhenBothAreBusy) {
    cFeGameTutorial* screen = OpenTutorial();
    ASSERT_NE(screen, nullptr);
    Fire(screen, "SELECT_TIGER");
    Fire(screen, "TUT_GERM_PULSE");
    Fire(screen, "SELECT_WHALE");
    // Every streamed event adds an entry, even when nothing could play. The entries therefore
    // follow the order of events, and code that walks the list must expect nulls.
    ASSERT_EQ(screen->m_streamedEvents.size(), 3u);
    audio::IEmitter* first = gAudioInterface.mpStreamedEmitters[0];
    audio::IEmitter* second = gAudioInterface.mpStreamedEmitters[1];
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(screen->m_streamedEvents[0], first);
    EXPECT_EQ(SoundTest::Stage::CategoryOf(first), audio::helper::MakeHash("glimsy_tutorial_streamed"));
    EXPECT_EQ(SoundTest::Stage::Event(first), audio::helper::MakeHash("tut_select_tiger"));
    EXPECT_EQ(SoundTest::Stage::Event(second), audio::helper::MakeHash("tut_germ_pulse"));
    EXPECT_EQ(screen->m_streamedEvents[2], nullptr) << "both busy: nothing plays";
    EXPECT_EQ(gAudioInterface.GetPlayedCount(), 0u) << "streamed events are not UI sounds";

    // One finishes: its emitter takes the next streamed event.
    first->Stop();
    Fire(screen, "TUT_SURJO_AMBIENCE");
    EXPECT_EQ(screen->m_streamedEvents.back(), first);
    EXPECT_EQ(SoundTest::Stage::CategoryOf(first), audio::helper::MakeHash("surjo_tutorial_streamed"));
    EXPECT_EQ(SoundTest::Stage::Event(first), audio::helper::MakeHash("tut_surjo_ambience"));
    screen->HandleSpecialEvent(0x7A408BE3, nullptr, 0);
    // The last entry was first a moment ago, so a null here shows that this event added an entry
    // of its own. The first emitter has just been taken again and the second was never stopped.
    EXPECT_EQ(screen->m_streamedEvents.back(), nullptr);
}

// "ACCEPT" stops the map's sounds still playing and the streamed ones, then asks for the next frame.
TEST_F(TutorialScreensTest, AcceptSilencesEveryTutorialSoundBeforeTheNextFrame) {
    cFeGameTutorial* screen = OpenTutorial();
    ASSERT_NE(screen, nullptr);
    // This sound is started outside the screen as a control: it must still be playing after the
    // accept.
    gAudioInterface.PlaySFX("hub_ambience");
    Fire(screen, "CANNON_ENTER");
    Fire(screen, "TUT_SHAKE_IT");
    Fire(screen, "TUT_GERM_AMBIENCE");
    // Checked first, because the expectations after the press would also hold if the sounds had
    // never started.
    ASSERT_TRUE(gAudioInterface.IsSFXPlaying("tut_cannon_enter"));
    ASSERT_TRUE(gAudioInterface.mpStreamedEmitters[0]->IsPlaying());
    Press(holder, FEMSG_PadAccept);
    EXPECT_FALSE(gAudioInterface.IsSFXPlaying("tut_cannon_enter"));
    EXPECT_FALSE(gAudioInterface.IsSFXPlaying("tut_shake_it"));
    // The slot keeps its emitter after the accept; only its playing stops, and the screen's own
    // list is emptied.
    EXPECT_FALSE(gAudioInterface.mpStreamedEmitters[0]->IsPlaying());
    EXPECT_TRUE(screen->m_streamedEvents.empty());
    EXPECT_TRUE(gAudioInterface.IsSFXPlaying("hub_ambience")) << "only the tutorial's sounds";
    EXPECT_EQ(LastLayout(screen->GetPackage()), FEHash("SKIPFRAME"));
}

// Picture search from the front end: two sets of two texts, "NEXT" running through all four and round.
TEST_F(TutorialScreensTest, RulesFromTheFrontEndPageThroughEverySet) {
    auto* rules = holder.SetPackage(PackageIdentifier<cFeRulesDisplay>("Instructions.fng"));
    ASSERT_NE(rules, nullptr);
    rules->m_Callback.callback = MakeCallback(&Recorded::Choice, &recorded);
    // The adaptor turns the menu's generic choices into the rules screen's own, which is what the
    // recorder then sees.
    rules->m_Callback.adaptor = &GetRulesDisplayChoice;
    rules->SetForFrontend(eGLIMSY);
    // m_numPages counts sets and not texts: two sets of two texts give four steps of "NEXT".
    EXPECT_EQ(rules->m_numPages, 2u);
    EXPECT_EQ(VisibleItems(rules), 2u);
    EXPECT_EQ(Text(rules->m_MenuItems[1].mText.mText), LabelText("$InstructionsNext"));
    // The text shown before any press is taken first, so four presses give five entries, and the
    // fifth being equal to the first shows the wrap.
    std::vector<std::u16string> shown{PageText(rules)};
    for (int next = 0; next < 4; ++next) {
        Press(holder, kPressNext);
        shown.push_back(PageText(rules));
    }
    EXPECT_EQ(shown, (std::vector<std::u16string>{LabelText("$GlimsyInstructionsOriginal1"), LabelText("$GlimsyInstructionsOriginal2"),
                                                  LabelText("$GlimsyInstructionsAdvanced1"), LabelText("$GlimsyInstructionsAdvanced2"),
                                                  LabelText("$GlimsyInstructionsOriginal1")}));
    // The screen stays in the holder after it answers, so the item and the back press can be tried
    // one after the other on the same screen.
    PressItem(holder, 0);
    Press(holder, kPressBack);
    EXPECT_EQ(recorded.got, (std::vector<s32>{RULESDISPLAYCHOICE_BACK, RULESDISPLAYCHOICE_BACK})) << "leaving is always back";
}

// During a game only the set of the mode played shows; one text leaves only the return item.
TEST_F(TutorialScreensTest, RulesDuringAGameShowTheModePlayed) {
    // The mode has to be set before SetForCurrentGame, which picks the set by it.
    gVimboOptions.gameMode = 0;
    auto* rules = holder.SetPackage(PackageIdentifier<cFeRulesDisplay>("Instructions.fng"));
    ASSERT_NE(rules, nullptr);
    rules->SetForCurrentGame(eVIMBO);
    // One set with a single text leaves "NEXT" nowhere to go, so its item is hidden and only the
    // return item is visible.
    EXPECT_EQ(rules->m_numPages, 1u);
    EXPECT_TRUE(rules->IsSinglePage());
    EXPECT_EQ(VisibleItems(rules), 1u);
    EXPECT_EQ(Text(rules->m_MenuItems[0].mText.mText), LabelText("$InstructionsReturn"));
    EXPECT_EQ(PageText(rules), LabelText("$VimboInstructionsOriginal1"));

    gQuadrelOptions.gameMode = 1;  // the third mode
    // Calling this again on an open screen replaces the earlier game's set, so the screen need not
    // be rebuilt.
    rules->SetForCurrentGame(eQUADREL);
    EXPECT_EQ(PageText(rules), LabelText("$QuadrelInstructionsClassic1"));
}

// No set (a mode matching none, or a game without rules): an empty text, the return item alone, and
// "NEXT" ignored, while another rules screen keeps its own sets.
TEST_F(TutorialScreensTest, ARulesScreenWithoutSetsShowsNothingAndIgnoresNext) {
    // This screen gets its sets first and stays open in the other holder while the empty ones come
    // and go, so any sharing of sets between screens would show at the end.
    auto* full = holder.SetPackage(PackageIdentifier<cFeRulesDisplay>("Instructions.fng"));
    ASSERT_NE(full, nullptr);
    full->SetForFrontend(eTORREL);
    for (const QuorvaneGame game : {eVIMBO, eLINTU, eDPR}) {
        // The mode matters to eVIMBO alone: it has rules, but none for mode 7. The other two games
        // give no set by themselves.
        gVimboOptions.gameMode = 7;
        // Each pass puts a new screen into the second holder, so the pointer is good only until
        // the next pass.
        auto* empty = second.SetPackage(PackageIdentifier<cFeRulesDisplay>("Instructions.fng"));
        ASSERT_NE(empty, nullptr);
        empty->SetForCurrentGame(game);
        EXPECT_EQ(empty->m_numPages, 0u) << game;
        EXPECT_EQ(PageText(empty), u"") << game;
        EXPECT_EQ(VisibleItems(empty), 1u) << game;
        Press(second, kPressNext);
        EXPECT_EQ(PageText(empty), u"") << game;
        // With no sets no index is valid, so "NEXT" must leave both at 0 and not step into an
        // empty list.
        EXPECT_EQ(empty->m_currentPage, 0u);
        EXPECT_EQ(empty->m_currentString, 0u);
    }
    EXPECT_EQ(PageText(full), LabelText("$TorrelInstructionsOriginal1"));
    Press(holder, kPressNext);
    // Each of these sets has one text, so a single "NEXT" goes straight from the original set to
    // the advanced one, where eGLIMSY needed two.
    EXPECT_EQ(PageText(full), LabelText("$TorrelInstructionsAdvanced1"));
}

}  // namespace
