// The entity script layer: recording on bound and waiting references, hiding, effects, save flags and
// integers of the global script, look-at bones, numbered reference lists, music hashes, the movie
// command and the lifecycle of script entities.
#include <string>

#include "animated_character.h"
#include "render_channel.h"
#include "Common/PlatformTraceCapture.h"
#include "game_babble_interface/GameBabbleInterface.h"
#include "cFadeRender.h"
#include "environment_manager/EnvironmentManager.h"
#include "presentation/EventHandler.h"
#include "hybrids/presentation/HybridGameCamera.h"
#include "presentation/game_camera_manager/GameCameraManager.h"
#include "script_fixture.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "testing/effects_runtime.h"
#include "test_entity_type.h"

namespace {

using namespace ScriptTest;
using HybridTest::BareEntity;
using HybridTest::MakeLiveEntity;
using Script = cHybridScriptBase;

class ScriptLayerTest : public ScriptFixture {};

// Switching off an entity that is not loaded records the setting on every reference waiting for it;
// when it loads, its references switch it off.
TEST_F(ScriptLayerTest, SettingsBeforeLoadingAreReplayedOnLoad) {
    ScriptHybridRef door;
    door.Register("Door");
    ScriptHybridRef alsoDoor;
    alsoDoor.Register("Door");
    ScriptHybridRef window;
    window.Register("Window");
    Script::SetOn(door, false);
    EXPECT_TRUE(alsoDoor.GetFlagChanged(HybridRef::ePF_On)) << "every reference waiting under the name";
    EXPECT_FALSE(window.GetFlagChanged(HybridRef::ePF_On));

    BareEntity* entity = MakeLiveEntity<BareEntity>("Door");
    EXPECT_EQ(door.GetpHybrid(), entity);
    EXPECT_TRUE(entity->IsOff());
    EXPECT_FALSE(Script::IsOn(door));
    Script::SetOn(alsoDoor, true);
    EXPECT_TRUE(door.GetFlag(HybridRef::ePF_On)) << "a bound entity's references record too";
    EXPECT_TRUE(Script::IsOn(door));
}

// Hiding records only when a render plugin or a character acted, or the entity is not there.
TEST_F(ScriptLayerTest, HidingRecordsOnlyWhatActed) {
    MakeLiveEntity<BareEntity>("Rock");
    FadedModel* statue = MakeLiveEntity<FadedModel>("Statue");
    ScriptHybridRef rock, model, missing;
    rock.Register("Rock");
    model.Register("Statue");
    missing.Register("Missing");
    Script::SetHidden(rock, true);
    EXPECT_FALSE(rock.GetFlagChanged(HybridRef::ePF_Hidden));
    Script::SetHidden(model, true);
    EXPECT_TRUE(model.GetFlag(HybridRef::ePF_Hidden));
    EXPECT_TRUE(statue->mRender.IsHidden());
    EXPECT_TRUE(statue->mSkinned.IsHidden());
    Script::SetHidden(missing, true);
    EXPECT_TRUE(missing.GetFlag(HybridRef::ePF_Hidden));
}

// A plugin setter acts on its plugin and records on the entity's script references; on an entity without
// the plugin it does nothing and records nothing; for an entity not loaded yet it only records.
TEST_F(ScriptLayerTest, PluginSettersRecordWhenThePluginActedOrTheEntityIsAbsent) {
    struct Setter {
        const char* name;
        void (*set)(HybridRef&);
        bool (*acted)(const Gadget&);
        bool (*recorded)(const ScriptHybridRef&);
    };
    const Setter setters[] = {
        {"SetStatic", [](HybridRef& r) { Script::SetStatic(r, true); }, [](const Gadget& g) { return g.mPhysics.GetStatic(); },
         [](const ScriptHybridRef& r) { return r.GetFlag(HybridRef::ePF_Static); }},
        {"SetTargetableForSpells", [](HybridRef& r) { Script::SetTargetableForSpells(r, true); },
         [](const Gadget& g) { return g.mNonCombat.m_Targetable; },
         [](const ScriptHybridRef& r) { return r.GetFlag(HybridRef::ePF_Targetable); }},
        {"SetLoftaHeight", [](HybridRef& r) { Script::SetLoftaHeight(r, 2.5f); },
         [](const Gadget& g) { return g.mNonCombat.m_LoftaHeight == 2.5f; },
         [](const ScriptHybridRef& r) { return r.m_LoftaHeightChanged && r.m_LoftaHeight == 2.5f; }},
        {"SetGroperState", [](HybridRef& r) { Script::SetGroperState(r, 3); }, [](const Gadget& g) { return g.mGroper.GetValue() == 3; },
         [](const ScriptHybridRef& r) { return r.m_GroperStateChanged && r.m_GroperState == 3; }},
        {"ResetIntoState", [](HybridRef& r) { Script::ResetIntoState(r, PossibleStates::STATE_B, cTime(30)); },
         [](const Gadget& g) { return g.mStates.m_CurrentState == PossibleStates::STATE_B; },
         [](const ScriptHybridRef& r) { return r.m_StateChanged && r.m_State == PossibleStates::STATE_B; }},
        {"SetMissionSpamFrequency", [](HybridRef& r) { Script::SetMissionSpamFrequency(r, 1.5f, 2.0009f); },
         [](const Gadget& g) { return g.mAI.mMissionSpamMin == 1500 && g.mAI.mMissionSpamMax == 2000; },
         [](const ScriptHybridRef& r) { return r.m_MissionSpamFrequencyChanged; }},
        {"SetUseMissionSpamSpeech", [](HybridRef& r) { Script::SetUseMissionSpamSpeech(r, true); },
         [](const Gadget& g) { return g.mAI.mbUseMissionSpam; },
         [](const ScriptHybridRef& r) { return r.GetFlag(HybridRef::ePF_UsesMissionSpam); }},
    };
    HybridTest::RenderChannel channel;
    Gadget* gadget = MakeLiveEntity<Gadget>("Gadget");
    gadget->mGroper.Tweak(0, "State");  // a groper publishes, and keeps a value, only with a variable
    MakeLiveEntity<BareEntity>("Plain");
    for (const Setter& setter : setters) {
        ScriptHybridRef onGadget, onPlain, onMissing;
        onGadget.Register("Gadget");
        onPlain.Register("Plain");
        onMissing.Register("Missing");
        setter.set(onGadget);
        setter.set(onPlain);
        setter.set(onMissing);
        EXPECT_TRUE(setter.acted(*gadget)) << setter.name;
        EXPECT_TRUE(setter.recorded(onGadget)) << setter.name;
        EXPECT_TRUE(onPlain.IsSafeToReassign()) << setter.name << ": nothing recorded without the plugin";
        EXPECT_TRUE(setter.recorded(onMissing)) << setter.name;
    }
    EXPECT_FLOAT_EQ(Script::GetLoftaHeight(RefTo("Gadget")), 2.5f);
    EXPECT_FLOAT_EQ(Script::GetLoftaHeight(RefTo("Plain")), 0.0f);
    // The world is reset under the entities; the trigger's item list lives on the host heap.
    gHybridManager.HybridDestroy(gadget);
}

// Questions and moves through plugins: the trigger plugin answers when there is no region plugin,
// command states, placement through physics or the matrix, and the active game camera's cut.
TEST_F(ScriptLayerTest, TriggersCommandsPlacementAndCameraCuts) {
    Gadget* gadget = MakeLiveEntity<Gadget>("Gadget");
    BareEntity* ball = MakeLiveEntity<BareEntity>("Ball");
    PlaceAt(ball, 1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(Script::TriggerContains(RefTo("Gadget"), RefTo("Ball")));
    EXPECT_FALSE(Script::TriggerContains(RefTo("Gadget"), cVector(3.0f, 1.0f, 1.0f)));
    EXPECT_FALSE(Script::TriggerContains(RefTo("Ball"), RefTo("Gadget"))) << "no region and no trigger plugin";
    StepAt(100);
    EXPECT_FALSE(Script::HasExitedTrigger(RefTo("Gadget"), RefTo("Ball")));
    PlaceAt(ball, 5.0f, 1.0f, 1.0f);
    StepAt(150);
    EXPECT_TRUE(Script::HasExitedTrigger(RefTo("Gadget"), RefTo("Ball")));

    gadget->mAI.mCurrentCommand = 4;
    gadget->mAI.mFinishedCommand = 6;
    EXPECT_EQ(Script::GetNpcCommandStatus(RefTo("Gadget"), 6), 2);
    EXPECT_EQ(Script::GetNpcCommandStatus(RefTo("Gadget"), 4), 1);
    EXPECT_EQ(Script::GetNpcCommandStatus(RefTo("Gadget"), 5), 0);
    EXPECT_EQ(Script::GetNpcCommandStatus(RefTo("Ball"), 4), 0);

    cMatrix target;
    target.BuildIdentity();
    target.SetAxisW(cVector(7.0f, 0.0f, 0.0f, 1.0f));
    Script::SetPosition(RefTo("Gadget"), target);
    cMatrix body;
    gadget->mPhysics.GetTransform(body);
    EXPECT_FLOAT_EQ(body.GetAxisW().x, 7.0f) << "the body is moved with its entity";
    EXPECT_FLOAT_EQ(Script::GetPosition(RefTo("Gadget")).GetAxisW().x, 7.0f);
    Script::SetPosition(RefTo("Ball"), target);
    EXPECT_FLOAT_EQ(ball->mPosition.GetAxisW().x, 7.0f);
    EXPECT_FLOAT_EQ(Script::GetPosition(RefTo("Nobody")).GetAxisW().x, 0.0f) << "identity for nothing";

    Script::GameCameraCut();
    GameCameraManager cameras;
    Script::GameCameraCut();
    cHybridGameCamera camera;
    cameras.RegisterGameCamera(&camera);
    Script::GameCameraCut();
    EXPECT_EQ(camera.m_GameCameraCut, 2);

    const s32 help = Script::StartHelp(1, HybridRef(), HybridRef());
    EXPECT_TRUE(Script::IsHelpActive(help));
    EXPECT_TRUE(Script::IsAnyPromptVisible());
    Script::StopHelp(help);
    EXPECT_FALSE(Script::IsHelpActive(help));
    EXPECT_FALSE(Script::IsAnyPromptVisible());
    gHybridManager.HybridDestroy(gadget);
}

// Switching an effect on wakes a sleeping entity first; the setting is recorded.
TEST_F(ScriptLayerTest, EffectOnWakesASleeper) {
    Effect* torch = MakeLiveEntity<Effect>("Torch");
    Testing::EffectsRuntime effects(Morwel::GlobalAllocator::GetSingleton());
    ASSERT_TRUE(effects.ok);
    effects.Load(torch->mEffect.mBrisaEffect);
    torch->mbIsAsleep = 1;
    torch->mbDontSleep = 1;
    ScriptHybridRef reference;
    reference.Register("Torch");
    EXPECT_TRUE(Script::IsAsleep(reference));
    Script::SetBrisaEffectOn(reference, true);
    EXPECT_EQ(torch->mbIsAsleep, 0);
    EXPECT_EQ(torch->mbDontSleep, 0);
    EXPECT_TRUE(Script::IsBrisaEffectOn(reference));
    EXPECT_TRUE(reference.GetFlag(HybridRef::ePF_EffectOn));
    Script::SetBrisaEffectOn(reference, false);
    EXPECT_FALSE(Script::IsBrisaEffectOn(reference));
    torch->mEffect.mBrisaEffect.DeInit();

    MakeLiveEntity<BareEntity>("Plain");
    ScriptHybridRef plain;
    plain.Register("Plain");
    Script::SetBrisaEffectOn(plain, true);
    EXPECT_FALSE(plain.GetFlagChanged(HybridRef::ePF_EffectOn)) << "no effect plugin, nothing recorded";
}

// Without a global script flags read false and integers 0 (difficulty 1); with one they are kept; an
// index plus offset outside the 32 flags or 25 integers reads false or 0 and writes nothing.
TEST_F(ScriptLayerTest, SaveFlagsAndIntsLiveInTheGlobalScript) {
    using Flags = GlobalSaveFlags::EGlobalSaveFlags;
    using Ints = GlobalSaveInts::EGlobalSaveInts;
    Script::SetSaveFlag(GlobalSaveFlags::GAME_OPTIONS_CAMERA_CONTROLS_X_INVERTED, true, 0);
    EXPECT_FALSE(Script::GetSaveFlag(GlobalSaveFlags::GAME_OPTIONS_CAMERA_CONTROLS_X_INVERTED, 0));
    EXPECT_EQ(Script::GetSaveInt(GlobalSaveInts::GAME_OPTIONS_SCREEN_BRIGHTNESS, 0), 0);
    EXPECT_EQ(Script::GetDifficultyLevel(), 1);
    EXPECT_EQ(Script::GetTime(), cTime(0));

    cHybridScriptGlobal* global = MakeGlobalScript();
    ASSERT_NE(global, nullptr);
    Script::SetSaveFlag(GlobalSaveFlags::GAME_OPTIONS_CAMERA_CONTROLS_X_INVERTED, true, 0);
    EXPECT_TRUE(Script::GetSaveFlag(GlobalSaveFlags::GAME_OPTIONS_CAMERA_CONTROLS_X_INVERTED, 0));
    Script::SetSaveFlag(GlobalSaveFlags::JUST_MADE_POTION, true, 22);
    EXPECT_EQ(global->Data.SaveFlags, (1u << 3) | (1u << 31));

    struct FlagCase {
        Flags flag;
        s32 offset;
    };
    for (const FlagCase& bad : {FlagCase{GlobalSaveFlags::JUST_MADE_POTION, 23}, FlagCase{GlobalSaveFlags::NONE, -1},
                                FlagCase{GlobalSaveFlags::GAME_OPTIONS_AUTOSAVE_ENABLED, 0x7FFFFFFF},
                                FlagCase{static_cast<Flags>(-40), 8},
                                // The sum is -2^32: taken to 32 bits it would name flag 0.
                                FlagCase{static_cast<Flags>(INT32_MIN), INT32_MIN}}) {
        Script::SetSaveFlag(bad.flag, true, bad.offset);
        EXPECT_FALSE(Script::GetSaveFlag(bad.flag, bad.offset)) << bad.flag << "+" << bad.offset;
    }
    EXPECT_EQ(global->Data.SaveFlags, (1u << 3) | (1u << 31)) << "no write outside the flags";

    Script::SetSaveInt(GlobalSaveInts::DIFFICULTY_LEVEL, 3, 0);
    Script::SetSaveInt(GlobalSaveInts::GAME_OPTIONS_CONTROLLER_CONFIGURATION, 9, 2);
    EXPECT_EQ(Script::GetDifficultyLevel(), 3);
    EXPECT_EQ(Script::GetSaveInt(GlobalSaveInts::GAME_OPTIONS_SCREEN_BRIGHTNESS, 4), 9);
    for (s32 offset : {3, -23, 1000, -0x7FFFFFFF}) {
        Script::SetSaveInt(GlobalSaveInts::GAME_OPTIONS_CONTROLLER_CONFIGURATION, 5, offset);
        EXPECT_EQ(Script::GetSaveInt(GlobalSaveInts::GAME_OPTIONS_CONTROLLER_CONFIGURATION, offset), 0) << offset;
    }
    EXPECT_EQ(Script::GetSaveInt(static_cast<Ints>(24), 0), 9);
    EXPECT_EQ(Script::GetSaveInt(GlobalSaveInts::NONE, 0), 0);
}

// The global script's own flag accessors refuse indices outside its 32 flags, reading and writing alike.
TEST_F(ScriptLayerTest, GlobalSaveFlagsOutsideTheWordAreRefused) {
    cHybridScriptGlobal* global = MakeGlobalScript();
    ASSERT_NE(global, nullptr);
    for (s32 index : {-1, 32, 33, INT32_MIN, INT32_MAX}) {
        global->Data.SaveFlags = 0xFFFFFFFFu;
        EXPECT_FALSE(global->GetSaveFlag(index)) << index;
        global->SetSaveFlag(index, false);
        EXPECT_EQ(global->Data.SaveFlags, 0xFFFFFFFFu) << "clearing " << index;
        global->Data.SaveFlags = 0;
        global->SetSaveFlag(index, true);
        EXPECT_EQ(global->Data.SaveFlags, 0u) << "setting " << index;
    }
    global->SetSaveFlag(31, true);
    EXPECT_TRUE(global->GetSaveFlag(31));
    EXPECT_EQ(global->Data.SaveFlags, 0x80000000u);
}

// Placed by a level, the global script brings the picture in from black once, 5 s of its own updates
// after it starts (the first update only starts the count; 4.9 s is too early, 5.1 s late enough), over 1 s.
TEST_F(ScriptLayerTest, TheGlobalScriptFadesThePictureInFiveSecondsAfterItStarts) {
    EnvironmentManager environment;
    environment.Initialise();
    cHybridScriptGlobal* global = MakeGlobalScript();
    ASSERT_NE(global, nullptr);
    global->PostInit();
    const cFadeRequest untouched{7, -1.0f, 7, 7};
    cFadeRender::mSingleton.mRequest = untouched;
    for (s32 ms = 100000; ms <= 104900; ms += 700) {
        global->Update(cTime::FromMilliseconds(ms));
    }
    EXPECT_EQ(cFadeRender::mSingleton.mRequest.mDuration, untouched.mDuration) << "4.9 s after the first update";
    global->Update(cTime::FromMilliseconds(105100));
    const cFadeRequest& request = cFadeRender::mSingleton.mRequest;
    EXPECT_EQ(request.mDirection, 0u) << "a fade in";
    EXPECT_EQ(request.mDuration, 1.0f);
    EXPECT_EQ(request.mColour, 0u) << "from black";
    cFadeRender::mSingleton.mRequest = untouched;
    for (s32 ms = 106000; ms <= 120000; ms += 1000) {
        global->Update(cTime::FromMilliseconds(ms));
    }
    EXPECT_EQ(cFadeRender::mSingleton.mRequest.mDuration, untouched.mDuration) << "only once";
    cFadeRender::mSingleton.mActive = false;
    cFadeRender::mSingleton.mTransitioning = false;
}

// The look-at point is the first of the preferred bones the skeleton has, in world space; without an
// animation plugin the entity's position; nothing for an entity that is not there.
TEST_F(ScriptLayerTest, LookAtPrefersTheHead) {
    // Bone b stands b units above the root: "camera_look_at" at 1, "head" at 2.
    AnimTest::CharacterAssets assets;
    ASSERT_NE(assets.Load("host", {"root", "camera_look_at", "head"}, {{"Idle", 2}}), nullptr);
    Posed* posed = MakeLiveEntity<Posed>("Host");
    PlaceAt(posed, 10.0f, 0.0f, 0.0f);
    posed->mAnimate.SetRcbResource(assets.Rcb("host"));
    ASSERT_TRUE(posed->mAnimate.StartAnimationByName("Idle", false, false, Callback0<void>()));
    cVector out(0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(Script::GetBestLookAtPosition(RefTo("Host"), out));
    EXPECT_FLOAT_EQ(out.x, 10.0f);
    EXPECT_FLOAT_EQ(out.y, 2.0f);
    EXPECT_FLOAT_EQ(out.z, 0.0f);
    EXPECT_FLOAT_EQ(out.w, 0.0f);

    BareEntity* plain = MakeLiveEntity<BareEntity>("Plain");
    PlaceAt(plain, 1.0f, 2.0f, 3.0f);
    ASSERT_TRUE(Script::GetBestLookAtPosition(RefTo("Plain"), out));
    EXPECT_FLOAT_EQ(out.z, 3.0f);
    EXPECT_FALSE(Script::GetBestLookAtPosition(RefTo("Nobody"), out));
}

// Numbered names from 1, with the suffix after the number; long names are cut to 127 characters.
TEST_F(ScriptLayerTest, ReferenceListsAreNumberedFromOne) {
    HybridRef podiums[4];
    ScriptUtils::RegisterHybridrefList(podiums, 4, "Podium", nullptr);
    HybridRef suffixed[4];
    ScriptUtils::RegisterHybridrefList(suffixed, 4, "Podium", "_A");
    for (s32 n = 1; n <= 4; ++n) {
        const std::string name = "Podium" + std::to_string(n);
        EXPECT_EQ(podiums[n - 1].GetHash(), ELFHASH::BuildHash(name.c_str())) << name;
        EXPECT_EQ(suffixed[n - 1].GetHash(), ELFHASH::BuildHash((name + "_A").c_str())) << name << "_A";
    }
    const std::string longPrefix(126, 'L');
    HybridRef cut[2];
    ScriptUtils::RegisterHybridrefList(cut, 2, longPrefix.c_str(), "_tail");
    EXPECT_EQ(cut[1].GetHash(), ELFHASH::BuildHash((longPrefix + "2").c_str()));
}

// Music events carry the FNV-1 hashes of the lower-cased names; null hashes to 0.
TEST_F(ScriptLayerTest, MusicNamesHashWithFnv1) {
    Script::PlayMusic("A", "Music_Hub");
    EXPECT_EQ(audio::helper::LastMusicEvent().mCategory, 0x050C5D7Eu);
    EXPECT_EQ(audio::helper::LastMusicEvent().mEvent, 0x9BE4303Au);
    Script::PlayMusic(nullptr, "STINGER");
    EXPECT_EQ(audio::helper::LastMusicEvent().mCategory, 0u);
    EXPECT_EQ(audio::helper::LastMusicEvent().mEvent, 0x04ABAE55u);
    EXPECT_EQ(audio::helper::MusicEventCount(), 2u);
}

// The movie command carries the name and 1; a name that could change the command line is refused.
TEST_F(ScriptLayerTest, MovieNamesCannotChangeTheCommand) {
    static std::string arguments;
    arguments.clear();
    static const Presentation::EventHandler::CommandRow rows[] = {
        {"FMVPlayback", [](const char* text) {
             arguments = text;
             return true;
         }},
    };
    Presentation::EventHandler::SetCommandTable(rows, 1);
    EXPECT_TRUE(Script::StartFMVCutscene("Intro_Movie"));
    EXPECT_EQ(arguments, "Intro_Movie 1");
    arguments.clear();
    Morwel::PlatformTraceCapture trace;
    for (const char* bad : {"Intro 0", "Intro\n", "Intro\t2", "", static_cast<const char*>(nullptr)}) {
        EXPECT_FALSE(Script::StartFMVCutscene(bad));
    }
    EXPECT_TRUE(arguments.empty());
    EXPECT_TRUE(trace.Contains("StartFMVCutscene - WARNING"));
    Presentation::EventHandler::SetCommandTable(nullptr, 0);
}

// A script entity registers under its id while initialised; starting and ending its mission drive the
// mission state; shutting down drops its dialogue and state callbacks once; a script whose mission is
// already complete switches itself off at once.
class MissionScript : public TestEntityType<MissionScript, cHybridScriptBase> {
public:
    ScriptId::EScriptId GetScriptId() const override { return static_cast<ScriptId::EScriptId>(12); }
    void Shutdown() override { ++mShutdowns; }
    void MissionAvailable() override { ++mAvailableCalls; }

    u32 mShutdowns = 0;
    u32 mAvailableCalls = 0;

    static constexpr const char* kTypeName = "HybridTestMissionScript";
};

class ScriptEntityTest : public ScriptLayerTest {
protected:
    void RegisterTypes() override {
        ScriptLayerTest::RegisterTypes();
        MissionScript::sInfo.Register();
    }
};

TEST_F(ScriptEntityTest, ScriptsRegisterAndRunTheirMissions) {
    const auto id = static_cast<ScriptId::EScriptId>(12);
    gScriptManager.SetMissionAvailable(id, true);
    MissionScript* script = MakeLiveEntity<MissionScript>("Quest");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(gScriptManager.GetScript(id), script);
    EXPECT_EQ(script->mbDontSleep, 1);
    EXPECT_EQ(script->mAvailableCalls, 1u) << "its mission was available when it went live";

    script->StartMission();
    EXPECT_TRUE(gScriptManager.IsOnMission(id));
    EXPECT_EQ(gScriptManager.GetPrimaryMission(), id);
    EXPECT_TRUE(FE::gMissionStatus.m_LastStarted);
    static const auto noLine = [](Hybrid*, u32) {};
    static const auto noState = [](Hybrid*, HybridRef&, PossibleStates::EPossibleStates, PossibleStates::EPossibleStates) {};
    ASSERT_TRUE(gGameBabbleInterface.EnableScriptCallback(script, "Quest-Hello", noLine));
    ASSERT_TRUE(PluginStateManager::AddScriptCallback(script, script, noState));

    script->EndMission(false);
    EXPECT_TRUE(gScriptManager.GetMissionComplete(id));
    EXPECT_FALSE(script->IsMissionActive());
    EXPECT_TRUE(script->IsOff());
    EXPECT_EQ(script->mShutdowns, 1u) << "switching off shuts the script down";
    EXPECT_EQ(gGameBabbleInterface.ScriptCallbackCount(script), 0u);
    EXPECT_EQ(PluginStateManager::ScriptCallbackCount(script), 0u);
    StepAt(100);
    EXPECT_EQ(gScriptManager.GetPrimaryMission(), ScriptId::NONE) << "a complete mission stops being primary";

    gHybridManager.HybridDestroy(script);
    EXPECT_EQ(gScriptManager.GetScript(id), nullptr);

    MissionScript* again = MakeLiveEntity<MissionScript>("Quest");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->IsOff()) << "its mission is already complete";
    EXPECT_TRUE(again->IsShutdown());
    EXPECT_EQ(again->mShutdowns, 1u) << "switched off once, shut down once";
}

}  // namespace
