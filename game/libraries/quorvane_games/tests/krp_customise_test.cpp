// The mascot's dress-up manager on a wardrobe of the theme-record writer, a mascot entity whose
// animations end when the test says, and named streams that load on demand (a bulk or part stream
// brings its part models as the streaming system would): the hub's load, the entry into the menus and
// the exit back to the pod wall, the gender swap, the whole-outfit change and its cancelling, saving,
// the record, and the outfit services the rest of the program uses.
#include <gtest/gtest.h>

#include <memory>

#include "sound_stage.h"
#include "audio/AudioHelper.h"
#include "animated_character.h"

#include <string>
#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "DPR/DPR.h"
#include "DPR/GamePod.h"
#include "Krumple/KRP.h"
#include "Krumple/KRPCustomiseManager.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGameBase.h"
#include "fake_streams.h"
#include "hybrid_fixture.h"
#include "krp_outfit_fixture.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/render/PluginRenderSkinned.h"
#include "audio/CCTAudioManager.h"
#include "qd_core/MemoryStream.h"
#include "test_entity_type.h"

namespace {

using KrpTest::PartId;
using KrpTest::ThemeId;
using States = std::vector<u32>;

class CustomiseMascot : public TestEntityType<CustomiseMascot> {
public:
    PluginAnimate mAnimate;
    PluginRenderSkinned mSkin;
    static constexpr const char* kTypeName = "HybridTestCustomiseMascot";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(CustomiseMascot, mAnimate), ePLUGIN_ANIMATE),
            HybridPluginEntry(offsetof(CustomiseMascot, mSkin), ePLUGIN_RENDER_SKINNED),
        };
    }
};

cKRPCustomiseManager& Manager() { return gKRPCustomiseManager; }
cKRPCustomiseManager_SaveData& MainRecord() { return gcKRPCustomiseManager_SaveData[ISaveData::mMainPlayer_ProfileIndex]; }

class KrpCustomiseTest : public HybridTest::HybridFixture {
protected:
    std::unique_ptr<AnimTest::CharacterAssets> mCharacters;
    void SetUp() override {
        HybridFixture::SetUp();
        KrpTest::ResetManager();
        gQuorvaneProfileManager.Reset();
        ISaveData::mMainPlayer_ProfileIndex = ISaveData::kFirstGuestProfile;
        MainRecord().SetDefaults();
        // The mascot's animations are 60 frames long; the steps here do not advance them.
        Morwel::Clocks::Dispatcher::SetSimRate(1.0f / 25.0f);
        mCharacters = std::make_unique<AnimTest::CharacterAssets>();
        std::vector<AnimTest::StateDesc> states;
        for (const char* name : {"cs_krp_enter_01", "cs_krp_exit_01", "cs_krp_select_theme_01", "gs_krp_enter_02",
                                 "gs_krp_exit_01", "Generic_Idle", "Generic_Losing_Idle"}) {
            states.push_back({name, 60, 0.0f});
        }
        ASSERT_NE(mCharacters->Load("krp", {"root"}, states), nullptr);
        mMascot = HybridTest::MakeLiveEntity<CustomiseMascot>("Krumple");
        mMascot->mAnimate.SetRcbResource(mCharacters->Rcb("krp"));
        ASSERT_NE(mMascot->mAnimate.GetView(), nullptr);
        gKrumple.Update();
        gKrumple.SetModel("Krumple");
        KrpTest::AddTheme("Default", true, KrpTest::KrpThemeWriter::kDefault);
        KrpTest::AddTheme("Default", false, KrpTest::KrpThemeWriter::kDefault);
        KrpTest::AddTheme("Pirate", true, 0, Unlock_Party_1, eBodyPartType_Hat);
        KrpTest::AddTheme("Pirate", false, 0, Unlock_Party_1, eBodyPartType_Hat);
        KrpTest::AddTheme("GameShow", true, KrpTest::KrpThemeWriter::kHidden);
        // A bulk stream brings all its gender's models, a part stream ("M_Default/Hat") its part's.
        streams.onLoaded = [](const std::string& name) { Deliver(name, true); };
        streams.onUnloaded = [](const std::string& name) { Deliver(name, false); };
        Manager().m_Camera = nullptr;
        gAudioInterface.ClearPlayed();
    }
    void TearDown() override {
        mCharacters.reset();
        KrpTest::ResetManager();
        gKRPCustomiseManagerAnimations[0].name = nullptr;
        gKRPCustomiseManagerAnimations[0].id = 0;
        gKrumple.~Krumple();
        new (&gKrumple) Krumple();
        MainRecord().SetDefaults();
        HybridFixture::TearDown();
    }
    void RegisterTypes() override {
        HybridFixture::RegisterTypes();
        CustomiseMascot::sInfo.Register();
    }

    static void Deliver(const std::string& name, bool arrived) {
        if (name == "KRPCustomise_M" || name == "KRPCustomise_F") {
            KrpTest::ArriveAll(name == "KRPCustomise_M", arrived);
            return;
        }
        const std::size_t slash = name.find('/');
        if (slash == std::string::npos || name.substr(slash + 1) == "Images") {
            return;
        }
        const auto* theme = static_cast<const cKRPTheme*>(
            KrpTest::Wardrobe().FindAsset(eKRPAssetType_Theme, static_cast<s32>(ELFHASH::BuildHash(name.substr(0, slash).c_str()))));
        for (u32 type = 0; type < eBodyPartType_NumberOfParts; ++type) {
            if (theme != nullptr && name.substr(slash + 1) == sKrpStreamDescriptions[type].mBodyPartName) {
                if (const cKRPBodyPart* part = KrpTest::Wardrobe().FindBodyPartFromTheme(theme, static_cast<eKRPBodyPartType>(type))) {
                    KrpTest::Arrive(part->mId, arrived);
                }
            }
        }
    }

    // One step of 40 ms; the state after it is traced when it changed.
    void Step() {
        mNow += 40;
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(mNow);
        gKrumple.Update();
        Manager().Update();
        if (trace.empty() || trace.back() != Manager().mState) {
            trace.push_back(Manager().mState);
        }
    }
    // Steps until the state is reached, finishing what is asked for on the way: every waiting stream,
    // and the mascot's animation.
    void RunTo(u32 state, int limit = 60) {
        for (int i = 0; i < limit && Manager().mState != state; ++i) {
            streams.CompleteAll();
            // The running animation passes its end.
            if (mMascot->mAnimate.m_Running) {
                ChrCntl_Extensions_AdvanceAnimAndBuildMatrices(mMascot->mAnimate.GetView(), 2.0f, nullptr, -1, nullptr);
            }
            Step();
        }
        ASSERT_EQ(Manager().mState, state);
    }
    States TakeTrace() {
        States taken;
        taken.swap(trace);
        return taken;
    }
    // The hub's load: the records, then the saved outfit part by part.
    void LoadHub() {
        Manager().Load();
        trace.push_back(Manager().mState);
        RunTo(cKRPCustomiseManager::kIdle);
    }
    // Into the menus from the pod wall.
    void Enter() {
        LoadHub();
        TakeTrace();
        hub.ChangeState(DPR::e_KRP_CUSTOMISE_MANAGER);
        trace.push_back(Manager().mState);
        RunTo(cKRPCustomiseManager::kMenus);
    }
    static s32 Worn(eKRPBodyPartType type) { return Manager().mCharacter.GetBodyPartId(type); }

    Testing::FakeStreams streams;
    DPR hub;
    CustomiseMascot* mMascot = nullptr;
    s32 mNow = 1000;
    States trace;
};

// The hub's load reads the records and installs the saved outfit, each part from its own stream; the
// hub waits for both. A record of zeros gives the male default outfit.
TEST_F(KrpCustomiseTest, TheHubLoadReadsTheRecordsAndInstallsTheSavedOutfit) {
    Manager().Load();
    EXPECT_EQ(Manager().mState, 2u);
    EXPECT_EQ(Manager().mNextState, 5u);
    EXPECT_FALSE(Manager().IsLoaded());
    Step();
    EXPECT_EQ(streams.TakeRequests(), std::vector<std::string>{"eKRPVLARGE KRPThemes"});
    Step();
    EXPECT_FALSE(Manager().mbAssetsLoaded) << "the records' stream is still on its way";
    ASSERT_TRUE(streams.Complete("KRPThemes"));
    Step();
    Step();
    EXPECT_TRUE(Manager().mbAssetsLoaded);
    EXPECT_EQ(Manager().mState, 6u);
    EXPECT_EQ(streams.TakeRequests().size(), 12u) << "one stream per part";
    EXPECT_FALSE(Manager().IsLoaded()) << "the outfit is still streaming";
    RunTo(cKRPCustomiseManager::kIdle);
    EXPECT_TRUE(Manager().IsLoaded());
    for (u32 type = 0; type < eBodyPartType_NumberOfParts; ++type) {
        EXPECT_EQ(Worn(static_cast<eKRPBodyPartType>(type)), PartId("Default", true, type)) << type;
    }
    EXPECT_EQ(Manager().mCharacter.GetGender(), eKRPGender_Male);
}

// The menus are entered through 8, 10, 9, 12, 11, 13, 14, 15 and left through 17, 18, 19, 22, 21, 20,
// 42, 1 back to the pod wall; leaving without a change writes nothing.
TEST_F(KrpCustomiseTest, EntryAndExitRunTheirSequencesAndAnUnchangedOutfitIsNotSaved) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    EXPECT_EQ(TakeTrace(), (States{8, 10, 9, 12, 11, 13, 14, 15}));
    EXPECT_TRUE(streams.Holds("KRPCustomise"));
    EXPECT_TRUE(streams.Holds("KRPCustomise_M"));
    EXPECT_EQ(Manager().mCurrentScreenType, cKRPCustomiseManager::eCurrentScreenType_MainMenu);
    EXPECT_EQ(gKrumple.mCurrentIdleAnimations, gKRPCustomiseManagerAnimations);
    EXPECT_EQ(Worn(eBodyPartType_Hat), PartId("Default", true, eBodyPartType_Hat)) << "worn again from the bulk stream";

    MainRecord().mLastShownKrumplePoints = 7;
    const u32 saves = gQuorvaneProfileManager.m_SaveNowRequests;
    Manager().MainMenuResult(KRPMAINMENUCHOICE_BACK);
    trace.push_back(Manager().mState);
    RunTo(cKRPCustomiseManager::kIdle);
    EXPECT_EQ(TakeTrace(), (States{17, 18, 19, 22, 21, 20, 42, 1}));
    EXPECT_EQ(hub.m_State, DPR::e_GAME_POD);
    EXPECT_EQ(gQuorvaneProfileManager.m_SaveNowRequests, saves);
    EXPECT_EQ(MainRecord().mBodyPartIds[0], 0) << "untouched";
    EXPECT_FALSE(streams.Holds("KRPCustomise_M"));
    EXPECT_TRUE(Manager().IsLoaded()) << "the saved outfit is worn again";
    EXPECT_EQ(gKrumple.mCurrentIdleAnimations, gGamePodIdleAnimations);
}

// Asked to open while the saved outfit is still being installed, the editor waits as the next state.
TEST_F(KrpCustomiseTest, ActivationWhileInstallingTheSaveQueuesTheEditor) {
    Manager().mbAssetsLoaded = true;
    Manager().Load();
    EXPECT_EQ(Manager().mState, 5u);
    Manager().Activate();
    EXPECT_EQ(Manager().mState, 5u);
    EXPECT_EQ(Manager().mNextState, 8u);
    Step();
    EXPECT_EQ(Manager().mState, 6u);
    Manager().BeginInstallSaveGameFlow();
    EXPECT_EQ(Manager().mNextState, 8u) << "one flow waits at a time";
    RunTo(8);
}

// Picking the other gender in the main menu swaps the outfit through 26, 27, 23, 24, 25, 28, 29, 31;
// each part becomes its theme twin's, or the other gender's default where the twin is locked.
TEST_F(KrpCustomiseTest, PickingTheOtherGenderSwapsTheOutfitOnTheWayIn) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    TakeTrace();
    KrpTest::Part(PartId("Pirate", true, eBodyPartType_Hat))->mFlags &= ~KRPFlags::kLocked;
    Manager().mCharacter.SetBodyPartId(eBodyPartType_Hat, PartId("Pirate", true, eBodyPartType_Hat));
    Manager().mCharacter.SetBodyPartId(eBodyPartType_Nose, PartId("Pirate", true, eBodyPartType_Nose));
    Manager().mCharacter.ResolveAllParts(false);
    Manager().MainMenuResult(KRPMAINMENUCHOICE_FEMALE);
    trace.push_back(Manager().mState);
    RunTo(cKRPCustomiseManager::kMenus);
    EXPECT_EQ(TakeTrace(), (States{26, 27, 23, 24, 25, 28, 29, 31, 15}));
    EXPECT_EQ(Manager().mCharacter.GetGender(), eKRPGender_Female);
    EXPECT_TRUE(streams.Holds("KRPCustomise_F"));
    EXPECT_EQ(Worn(eBodyPartType_Nose), PartId("Pirate", false, eBodyPartType_Nose)) << "the twin theme's part";
    EXPECT_EQ(Worn(eBodyPartType_Hat), PartId("Default", false, eBodyPartType_Hat)) << "the twin's hat is locked";
    EXPECT_EQ(Worn(eBodyPartType_Mouth), PartId("Default", false, eBodyPartType_Mouth));
    EXPECT_EQ(Manager().mCurrentScreenType, cKRPCustomiseManager::eCurrentScreenType_Customise);
    EXPECT_EQ(CCTAudioManager::mKRPGender, 1);
}

// A whole theme is put on through 32, 33 (parts change at frame 40 of the spin) and 34; its locked hat
// is left out. "No" in the confirmation then restores the outfit of the customise screen's start
// through 35, 32, 33, 34, 36, back at the main menu; leaving afterwards writes nothing.
TEST_F(KrpCustomiseTest, ChangeAllThenNoRestoresTheSnapshotOutfit) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    Manager().MainMenuResult(KRPMAINMENUCHOICE_CUSTOM);
    EXPECT_EQ(Manager().mCurrentScreenType, cKRPCustomiseManager::eCurrentScreenType_Customise);
    TakeTrace();
    Manager().CustomiseSetTheme(ThemeId("Pirate", true));
    EXPECT_EQ(Manager().mState, 32u);
    EXPECT_EQ(Manager().mNextState, 15u);
    Step();
    Step();
    EXPECT_EQ(Manager().mState, 33u) << "the spin has not reached frame 40";
    EXPECT_EQ(Worn(eBodyPartType_Nose), PartId("Default", true, eBodyPartType_Nose));
    mMascot->mAnimate.GetView()->frameNum = 40.0f;
    Step();
    EXPECT_EQ(Manager().mState, 34u);
    EXPECT_EQ(Worn(eBodyPartType_Nose), PartId("Pirate", true, eBodyPartType_Nose));
    EXPECT_EQ(Worn(eBodyPartType_Hat), PartId("Default", true, eBodyPartType_Hat)) << "locked";
    RunTo(cKRPCustomiseManager::kMenus);
    EXPECT_EQ(TakeTrace(), (States{33, 34, 15}));
    EXPECT_EQ(gAudioInterface.GetPlayed(gAudioInterface.GetPlayedCount() - 1), std::string("accept"));

    Manager().AreYouSureResult(MESSAGEBOXCHOICE_NO);
    trace.push_back(Manager().mState);
    mMascot->mAnimate.GetView()->frameNum = 40.0f;
    RunTo(cKRPCustomiseManager::kMenus);
    EXPECT_EQ(TakeTrace(), (States{35, 32, 33, 34, 36, 15}));
    EXPECT_EQ(Worn(eBodyPartType_Nose), PartId("Default", true, eBodyPartType_Nose));
    EXPECT_EQ(Manager().mCurrentScreenType, cKRPCustomiseManager::eCurrentScreenType_MainMenu);
    Manager().MainMenuResult(KRPMAINMENUCHOICE_BACK);
    EXPECT_EQ(MainRecord().mBodyPartIds[1], 0);
}

// "No" after a change across genders swaps back through 35, 37, 38, 23, 24, 25, 39, 29, 36.
TEST_F(KrpCustomiseTest, NoAcrossGendersSwapsBack) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    Manager().mSelectedGender = eKRPGender_Female;
    Manager().SelectCustomiseScreen();
    RunTo(cKRPCustomiseManager::kMenus);
    TakeTrace();
    ASSERT_EQ(Manager().mCharacter.GetGender(), eKRPGender_Female);
    Manager().AreYouSureResult(MESSAGEBOXCHOICE_NO);
    trace.push_back(Manager().mState);
    RunTo(cKRPCustomiseManager::kMenus);
    EXPECT_EQ(TakeTrace(), (States{35, 37, 38, 23, 24, 25, 39, 29, 36, 15}));
    EXPECT_EQ(Manager().mCharacter.GetGender(), eKRPGender_Male);
    EXPECT_EQ(Worn(eBodyPartType_Body), PartId("Default", true, eBodyPartType_Body));
}

// Leaving with a changed outfit writes its attached ids and gender into the main player's record and
// saves at once, asking for the save it starts when none was pending; the points are kept.
TEST_F(KrpCustomiseTest, LeavingWithAChangedOutfitSavesItsIdsAndGender) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    Manager().CustomiseSetTheme(ThemeId("Pirate", true));
    mMascot->mAnimate.GetView()->frameNum = 40.0f;
    RunTo(cKRPCustomiseManager::kMenus);
    MainRecord().mLastShownKrumplePoints = 9;
    const u32 saves = gQuorvaneProfileManager.m_SaveNowRequests;
    gQuorvaneProfileManager.mMemCardEnabled = true;
    gQuorvaneProfileManager.mPendingSave = false;
    gQuorvaneProfileManager.mSaveDelayTimer.Reset();
    ASSERT_TRUE(gQuorvaneProfileManager.IsMemcardEnabled());
    Manager().MainMenuResult(KRPMAINMENUCHOICE_BACK);
    EXPECT_EQ(gQuorvaneProfileManager.m_SaveNowRequests, saves + 1);
    EXPECT_FALSE(gQuorvaneProfileManager.mPendingSave);
    EXPECT_NE(gQuorvaneProfileManager.mSaveDelayTimer.m_State, GameTimer::STATE_STOPPED) << "the save was not started";
    for (u32 type = 0; type < eBodyPartType_NumberOfParts; ++type) {
        const char* theme = type == eBodyPartType_Hat ? "Default" : "Pirate";
        EXPECT_EQ(MainRecord().mBodyPartIds[type], PartId(theme, true, type)) << type;
    }
    EXPECT_EQ(MainRecord().mSelectedGender, 0);
    EXPECT_EQ(MainRecord().mLastShownKrumplePoints, 9);
}

// LEFT turns the mascot by -0.09828125 radians about y and RIGHT by +0.09828125, on the main menu as on
// the customise screen: from a facing of 0.3 the mascot faces 0.3 -+ one step.
TEST_F(KrpCustomiseTest, LeftAndRightTurnTheMascotAStepEachWayOnBothMenus) {
    constexpr f32 kStep = 0.09828125f;
    struct Case {
        const char* what;
        void (*choose)(cKRPCustomiseManager&);
        f32 turn;
    };
    const Case cases[] = {
        {"main menu left", [](cKRPCustomiseManager& m) { m.MainMenuResult(KRPMAINMENUCHOICE_ROTATELEFT); }, -kStep},
        {"main menu right", [](cKRPCustomiseManager& m) { m.MainMenuResult(KRPMAINMENUCHOICE_ROTATERIGHT); }, kStep},
        {"customise left", [](cKRPCustomiseManager& m) { m.CustomiseResult(KRPCUSTOMISECHOICE_ROTATELEFT); }, -kStep},
        {"customise right", [](cKRPCustomiseManager& m) { m.CustomiseResult(KRPCUSTOMISECHOICE_ROTATERIGHT); }, kStep},
    };
    for (const Case& c : cases) {
        mMascot->mPosition.BuildRotateY(0.3f);
        c.choose(Manager());
        cMatrix expected;
        expected.BuildRotateY(0.3f + c.turn);
        EXPECT_NEAR(mMascot->mPosition.GetAxisZ().x, expected.GetAxisZ().x, 1e-5f) << c.what;
        EXPECT_NEAR(mMascot->mPosition.GetAxisZ().z, expected.GetAxisZ().z, 1e-5f) << c.what;
        EXPECT_NEAR(mMascot->mPosition.GetAxisX().z, expected.GetAxisX().z, 1e-5f) << c.what;
    }
}

// The turn back to the start direction is skipped when the mascot already faces within 0.1 of it;
// otherwise the mascot turns at 1.5 a second and ends exactly on it.
TEST_F(KrpCustomiseTest, AutoRotationTurnsBackUnlessAlreadyFacingTheStart) {
    Hybrid* start = HybridTest::MakeLiveEntity<CustomiseMascot>("KRPCustomiseStartPosition");
    start->mPosition.BuildIdentity();
    start->mPosition.SetTrans(cVector(1.0f, 2.0f, 3.0f, 1.0f));
    Manager().mKrpStartPositionHybridRef.Register("KRPCustomiseStartPosition");
    mMascot->mPosition.BuildRotateY(0.4f);  // 1 - cos 0.4 = 0.079
    EXPECT_FALSE(Manager().AutoRotateKRP_Start());
    mMascot->mPosition.BuildRotateY(0.5f);  // 1 - cos 0.5 = 0.122
    ASSERT_TRUE(Manager().AutoRotateKRP_Start());
    Step();
    EXPECT_FALSE(Manager().AutoRotateKRP_Update()) << "the first step only notes the time";
    int steps = 1;
    mNow += 400;
    Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(mNow);
    EXPECT_FALSE(Manager().AutoRotateKRP_Update());
    EXPECT_FLOAT_EQ(Manager().mAutoRotateWeight, 0.6f);
    for (; steps < 10 && !Manager().AutoRotateKRP_Update(); ++steps) {
        mNow += 400;
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(mNow);
    }
    EXPECT_EQ(Manager().mAutoRotateWeight, 1.0f);
    EXPECT_NEAR(mMascot->mPosition.GetAxisZ().z, 1.0f, 1e-5f);
    EXPECT_EQ(mMascot->mPosition.GetAxisW().x, 1.0f) << "at the start position";
    Manager().mKrpStartPositionHybridRef.UnRegister();
}

// A highlighted theme's sting plays after 1000 ms unless another highlight came first; the first
// highlight after the customise screen opens plays none.
TEST_F(KrpCustomiseTest, TheStingFollowsAHighlightThatStaysForASecond) {
    SoundTest::Stage stage{{"krumple_stings", {{"sting_Pirate", 0}, {"sting_Default", 0}}}};
    ASSERT_NO_FATAL_FAILURE(Enter());
    Manager().mSkipFirstSting = true;
    cKRPCustomiseManager::CustomiseSetThemeCallback(&Manager(), static_cast<u32>(ThemeId("Pirate", true)));
    EXPECT_FALSE(Manager().mStingCallback.IsActive()) << "the first highlight";
    cKRPCustomiseManager::CustomiseSetThemeCallback(&Manager(), static_cast<u32>(ThemeId("Default", true)));
    for (int i = 0; i < 24; ++i) {
        Step();
    }
    EXPECT_FALSE(Manager().mPlayingSting) << "960 ms";
    cKRPCustomiseManager::CustomiseSetThemeCallback(&Manager(), static_cast<u32>(ThemeId("Pirate", true)));
    for (int i = 0; i < 24; ++i) {
        Step();
    }
    EXPECT_FALSE(Manager().mPlayingSting) << "re-armed by the later highlight";
    Step();
    EXPECT_TRUE(Manager().mPlayingSting);
    EXPECT_EQ(gAudioInterface.GetAmbienceEvent(), audio::helper::MakeHash("sting_Pirate"));
    gAudioInterface.StopAmbience();
    gAudioInterface.ForgetEmittersForTests();  // the stage's handler goes with the stage
}

// The win animation of a whole theme, else of the gender's default theme, else "Generic_Win".
TEST_F(KrpCustomiseTest, WinAnimationsFollowTheOutfit) {
    KrpTest::MarkAllLoaded();
    Manager().InstallThemeByName("M_Pirate");
    EXPECT_STREQ(Manager().GetKrpWinAnimations(), "winidle_Pirate");
    Manager().InstallThemeByName("M_Nobody");
    EXPECT_STREQ(Manager().GetKrpWinAnimations(), "winidle_Pirate") << "an unknown name changes nothing";
    Manager().mCharacter.SetBodyPartId(eBodyPartType_Nose, PartId("Default", true, eBodyPartType_Nose));
    Manager().mCharacter.ResolveAllParts(false);
    EXPECT_STREQ(Manager().GetKrpWinAnimations(), "winidle_Default");
    KrpTest::Wardrobe().mThemes.clear();
    EXPECT_STREQ(Manager().GetKrpWinAnimations(), "Generic_Win");
}

// The studio asks for its outfit as "M_Gameshow", the show's intro as "M_GameShow": theme names are
// compared by their case-folding hash, so both find the one record "M_GameShow" and put on all twelve of
// its parts; a name that differs by more than case finds nothing.
TEST_F(KrpCustomiseTest, ThemeNamesDifferingOnlyInCaseFindTheSameOutfit) {
    KrpTest::MarkAllLoaded();
    for (const char* name : {"M_GameShow", "M_Gameshow", "m_gameshow"}) {
        Manager().InstallThemeByName("M_Default");
        ASSERT_EQ(Worn(eBodyPartType_Hat), KrpTest::PartId("Default", true, eBodyPartType_Hat));
        Manager().InstallThemeByName(name);
        for (u32 type = 0; type < eBodyPartType_NumberOfParts; ++type) {
            EXPECT_EQ(Worn(static_cast<eKRPBodyPartType>(type)), KrpTest::PartId("GameShow", true, type)) << name << " part " << type;
        }
    }
    Manager().InstallThemeByName("M_Game_Show");
    EXPECT_EQ(Worn(eBodyPartType_Hat), KrpTest::PartId("GameShow", true, eBodyPartType_Hat)) << "an unknown name changes nothing";
}

// 54 bytes: twelve big-endian ids, the gender in two bytes, the points; read back the same. Negative
// ids read as 0 and a gender other than 0 or 1 as male; a short stream changes nothing. Slots of 104
// or more have no record.
TEST(KrpOutfitRecord, BytesRoundTripAndBadValues) {
    cKRPCustomiseManager_SaveData record(3);
    for (u32 i = 0; i < 12; ++i) {
        record.mBodyPartIds[i] = static_cast<s32>(0x01020300 + i);
    }
    record.mSelectedGender = 1;
    record.mLastShownKrumplePoints = -2;
    std::vector<u8> bytes(60, 0xEE);
    MemoryOutputStream out(bytes.data(), static_cast<s32>(bytes.size()));
    record.Serialise(out);
    ASSERT_EQ(out.BytesWritten(), 54);
    std::vector<u8> expected;
    for (u32 i = 0; i < 12; ++i) {
        expected.insert(expected.end(), {0x01, 0x02, 0x03, static_cast<u8>(i)});
    }
    expected.insert(expected.end(), {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFE});
    EXPECT_EQ(std::vector<u8>(bytes.begin(), bytes.begin() + 54), expected);

    cKRPCustomiseManager_SaveData read(3);
    MemoryInputStream in(bytes.data(), 54);
    ASSERT_TRUE(read.Deserialise(in));
    EXPECT_EQ(read.mBodyPartIds[11], 0x0102030B);
    EXPECT_EQ(read.mSelectedGender, 1);
    EXPECT_EQ(read.mLastShownKrumplePoints, -2);

    bytes[0] = 0xFF;
    bytes[49] = 7;
    MemoryInputStream bad(bytes.data(), 54);
    ASSERT_TRUE(read.Deserialise(bad));
    EXPECT_EQ(read.mBodyPartIds[0], 0);
    EXPECT_EQ(read.mSelectedGender, 0);
    MemoryInputStream cut(bytes.data(), 53);
    EXPECT_FALSE(read.Deserialise(cut));
    EXPECT_EQ(read.mLastShownKrumplePoints, -2);

    EXPECT_EQ(cKRPCustomiseManager_SaveData::GetByProfile(104), nullptr);
    EXPECT_EQ(cKRPCustomiseManager_SaveData::GetByProfile(103), &gcKRPCustomiseManager_SaveData[103]);
}

// The dress-up's idle set starts as fifteen empty entries: no name, not looping, id 0.
TEST(KrpCustomiseAnimations, TheIdleSetStartsEmpty) {
    for (const KRP::AnimationState& state : gKRPCustomiseManagerAnimations) {
        EXPECT_EQ(state.name, nullptr);
        EXPECT_FALSE(state.isLooping);
        EXPECT_EQ(state.id, 0);
    }
    EXPECT_STREQ(KRPAnimationsNames[7], "cs_krp_select_body_01");
    EXPECT_STREQ(KRPAnimationsNames[14], "cs_krp_exit_01");
}

}  // namespace
