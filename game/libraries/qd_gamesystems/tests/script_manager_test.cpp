// The script manager: registry and missions, timers, sound-effect ids, the streamed sound, cached
// trigger answers, entity fades and prompt handles.
#include <vector>

#include "sound_stage.h"
#include "stream_fixture.h"
#include "framework/core/commandline/CommandLine.h"
#include "Models/cModelInstanceManager.h"
#include "Models/cModelPropManager.h"
#include "Models/cModelSkinManager.h"
#include "script_fixture.h"
#include "testing/budget_allocator.h"

namespace {

using namespace ScriptTest;
using HybridTest::BareEntity;
using HybridTest::MakeLiveEntity;

class ScriptManagerTest : public ScriptFixture {
protected:
    // The skin manager's pool lives in this test's world and goes before the world's memory is reset.
    void SetUp() override {
        ScriptFixture::SetUp();
        cModelSkinManager::mSingleton.PreInit(Morwel::GlobalAllocator::GetSingleton());
    }
    void TearDown() override {
        cModelSkinManager::mSingleton.PostDeInit();
        ScriptFixture::TearDown();
    }
};

// A transition is answered once, by the first query of the step that sees it, and a pair not queried
// for more than 100 ms is forgotten.
TEST_F(ScriptManagerTest, TriggerAnswersTransitionsOncePerStep) {
    MakeLiveEntity<TriggerBox>("Gate");
    BareEntity* walker = MakeLiveEntity<BareEntity>("Walker");
    PlaceAt(walker, 0.0f, 0.0f, 0.0f);
    const HybridRef gate = RefTo("Gate");
    const HybridRef who = RefTo("Walker");

    StepAt(1000);
    EXPECT_FALSE(gScriptManager.HasEnteredTrigger(gate, who)) << "the first query only caches";
    EXPECT_FALSE(gScriptManager.HasExitedTrigger(gate, who));
    PlaceAt(walker, 3.0f, 0.0f, 0.0f);
    EXPECT_FALSE(gScriptManager.HasExitedTrigger(gate, who)) << "evaluated once per step";

    StepAt(1050);
    EXPECT_TRUE(gScriptManager.HasExitedTrigger(gate, who));
    EXPECT_TRUE(gScriptManager.HasExitedTrigger(gate, who)) << "the same answer for the rest of the step";
    EXPECT_FALSE(gScriptManager.HasEnteredTrigger(gate, who));
    StepAt(1100);
    EXPECT_FALSE(gScriptManager.HasExitedTrigger(gate, who)) << "reported for that step only";

    StepAt(1201);
    EXPECT_EQ(gScriptManager.GetTriggerInfo(0).m_HashedTriggerName, 0u) << "forgotten after 100 ms unqueried";
    PlaceAt(walker, 0.0f, 0.0f, 0.0f);
    StepAt(1250);
    EXPECT_FALSE(gScriptManager.HasEnteredTrigger(gate, who)) << "a forgotten pair starts over";

    // Unbound references and a trigger without a region answer false and cache nothing.
    MakeLiveEntity<BareEntity>("Plain");
    StepAt(1300);
    EXPECT_FALSE(gScriptManager.HasEnteredTrigger(RefTo("Plain"), who));
    EXPECT_FALSE(gScriptManager.HasEnteredTrigger(gate, RefTo("Nobody")));
    EXPECT_EQ(gScriptManager.GetTriggerInfo(1).m_HashedTriggerName, 0u);
}

// Fade out over 2 s, reverse a second in: the level goes on from one half without a jump and the fade-in
// ends a second later, fading left enabled at 0; a finished fade-out switches the entity off and records
// it; a ninth entity is refused while eight fade.
TEST_F(ScriptManagerTest, FadesReverseInPlaceAndFinish) {
    FadedModel* model = MakeLiveEntity<FadedModel>("Ghost");
    HybridRef ghost = RefTo("Ghost");
    // The render plugin's model: a prop needs an instance, from the instance module's pool.
    cModelInstanceManager::mSingleton.PreInit(Morwel::GlobalAllocator::GetSingleton());
    cModelPropManager::mSingleton.PreInit(Morwel::GlobalAllocator::GetSingleton());
    ResourceIdentifier mesh;
    mesh.m_Data[0] = ELFHASH::BuildHash("ghost");
    model->mRender.SetMesh(mesh);
    model->mSkinned.SetMeshResource(&mesh);
    ASSERT_NE(model->mRender.GetModelProp(), nullptr);
    ASSERT_NE(model->mSkinned.GetModelSkin(), nullptr);
    const cModelFade& prop = model->mRender.GetModelProp()->mFade;
    const cModelFade& skin = model->mSkinned.GetModelSkin()->mFade;

    StepAt(1000);
    EXPECT_TRUE(gScriptManager.Fade(ghost, 2.0f, true));
    EXPECT_FALSE(gScriptManager.Fade(ghost, 2.0f, true)) << "the same direction again";
    StepAt(2000);
    EXPECT_TRUE(prop.mbFadeEnabled);
    EXPECT_FLOAT_EQ(prop.mFadeLevel, 0.5f);
    EXPECT_FLOAT_EQ(skin.mFadeLevel, 0.5f);

    EXPECT_FALSE(gScriptManager.Fade(ghost, 2.0f, false)) << "a reversal starts no new fade";
    StepAt(2000);
    EXPECT_FLOAT_EQ(prop.mFadeLevel, 0.5f) << "no jump";
    StepAt(2500);
    EXPECT_FLOAT_EQ(prop.mFadeLevel, 0.25f);
    StepAt(3000);
    EXPECT_TRUE(prop.mbFadeEnabled);
    EXPECT_FLOAT_EQ(prop.mFadeLevel, 0.0f);
    EXPECT_FLOAT_EQ(skin.mFadeLevel, 0.0f);
    EXPECT_FALSE(gScriptManager.GetFadeInfo(0).m_Entity.IsBound()) << "the record is freed";
    EXPECT_FALSE(model->IsOff());

    ScriptHybridRef watcher;
    watcher.Register("Ghost");
    EXPECT_TRUE(gScriptManager.Fade(ghost, 1.0f, true));
    StepAt(4001);
    EXPECT_TRUE(model->IsOff());
    EXPECT_TRUE(watcher.GetFlagChanged(HybridRef::ePF_On));
    EXPECT_FALSE(watcher.GetFlag(HybridRef::ePF_On));
    EXPECT_TRUE(gScriptManager.Fade(ghost, 1.0f, false)) << "a fade-in switches the entity on first";
    EXPECT_FALSE(model->IsOff());
    EXPECT_TRUE(watcher.GetFlag(HybridRef::ePF_On));

    std::vector<HybridRef> others;
    const char* names[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8"};
    for (const char* name : names) {
        MakeLiveEntity<FadedModel>(name);
        others.push_back(RefTo(name));
    }
    for (u32 i = 0; i < 7; ++i) {
        EXPECT_TRUE(gScriptManager.Fade(others[i], 1.0f, true)) << names[i];
    }
    EXPECT_FALSE(gScriptManager.Fade(others[7], 1.0f, true)) << "a ninth fade is refused";
    HybridRef unloaded = RefTo("Unloaded");
    EXPECT_FALSE(gScriptManager.Fade(unloaded, 1.0f, true)) << "an entity that is not there";
}

// A faded skin has a fade model of its own, from the skin manager's heap: destroying the entity frees
// the skin and that model with it, and the fade's record no longer reaches them.
TEST_F(ScriptManagerTest, AFadedSkinGoesWithItsEntity) {
    Testing::BudgetAllocator heap;
    cModelSkinManager::mSingleton.PostDeInit();
    cModelSkinManager::mSingleton.PreInit(&heap);
    const int pool = heap.live;
    const u32 skins = cModelSkinManager::LiveSkins();
    FadedModel* model = MakeLiveEntity<FadedModel>("Ghost");
    const ResourceIdentifier mesh{{ELFHASH::BuildHash("ghost"), 0, 0, 0}};
    model->mSkinned.SetMeshResource(&mesh);
    cModelSkin* skin = model->mSkinned.GetModelSkin();
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(cModelSkinManager::LiveSkins(), skins + 1);
    EXPECT_EQ(model->mSkinned.mFileHash, mesh.m_Data[0]);

    HybridRef ghost = RefTo("Ghost");
    StepAt(1000);
    ASSERT_TRUE(gScriptManager.Fade(ghost, 2.0f, true));
    StepAt(2000);
    EXPECT_TRUE(skin->mFade.mbFadeEnabled);
    EXPECT_FLOAT_EQ(skin->mFade.mFadeLevel, 0.5f);
    ASSERT_NE(skin->mpFadeModel, nullptr);
    EXPECT_EQ(heap.live, pool + 1) << "the fade model";

    gHybridManager.HybridDestroy(model);
    EXPECT_EQ(cModelSkinManager::LiveSkins(), skins);
    EXPECT_EQ(heap.live, pool) << "the fade model went with the skin";
    StepAt(2500);
    EXPECT_EQ(heap.live, pool) << "the fade's record made nothing again";
    cModelSkinManager::mSingleton.PostDeInit();
    EXPECT_EQ(heap.live, 0);
    // The fixture's end gives the pool back to the world's heap, not to this test's.
    cModelSkinManager::mSingleton.PreInit(Morwel::GlobalAllocator::GetSingleton());
}

// Ids are the slot in the top byte and a serial: the first is 1; the serial after 0xFFFFFE is 0; stale
// and out-of-range ids are ignored; a negative volume and a pitch of -999 change nothing.
TEST_F(ScriptManagerTest, SoundEffectIdsCarrySlotAndSerial) {
    SoundTest::Stage stage{{"Hub", {{"Ding", 0}, {"Dong", 0}, {"Hum", 0}, {"Many", 0}, {"More", 0}}}};
    const cVector offset(1.0f, 2.0f, 3.0f);
    const s32 first = gScriptManager.PlaySoundEffect("Hub", "Ding", nullptr, offset);
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(gScriptManager.IsSoundEffectPlaying(first));
    const s32 second = gScriptManager.PlaySoundEffect("Hub", "Dong", nullptr, offset);
    EXPECT_EQ(second, (1 << 24) | 2);

    gScriptManager.StopSoundEffect(first);
    EXPECT_FALSE(gScriptManager.IsSoundEffectPlaying(first));
    gScriptManager.SetLastAudioSerialForTests(0xFFFFFE);
    const s32 wrapped = gScriptManager.PlaySoundEffect("Hub", "Ding", nullptr, offset);
    EXPECT_EQ(wrapped, 0) << "slot 0, serial 0";
    EXPECT_FALSE(gScriptManager.IsSoundEffectPlaying(first)) << "the old id of the slot is stale";
    gScriptManager.StopSoundEffect(first);
    EXPECT_TRUE(gScriptManager.IsSoundEffectPlaying(wrapped));
    EXPECT_FALSE(gScriptManager.IsSoundEffectPlaying(0x20000000));
    EXPECT_FALSE(gScriptManager.IsSoundEffectPlaying(-1));

    gScriptManager.StopSoundEffect(second);
    EXPECT_FALSE(gScriptManager.IsSoundEffectPlaying(second));

    // Positions follow the entity: offset plus its position, each step.
    BareEntity* follow = MakeLiveEntity<BareEntity>("Speaker");
    PlaceAt(follow, 10.0f, 0.0f, 0.0f);
    const s32 followed = gScriptManager.PlaySoundEffect("Hub", "Hum", follow, offset);
    EXPECT_NE(followed, -1);
    const audio::IEmitter* emitter = gScriptManager.GetSoundEffectInfo(static_cast<u32>(followed) >> 24).m_pEmitter;
    ASSERT_NE(emitter, nullptr);
    EXPECT_FLOAT_EQ(emitter->GetPos().mx, 11.0f);
    PlaceAt(follow, 20.0f, 0.0f, 0.0f);
    StepAt(100);
    EXPECT_FLOAT_EQ(emitter->GetPos().mx, 21.0f);
    EXPECT_FLOAT_EQ(emitter->GetPos().mz, 3.0f);

    for (s32 i = 0; i < 40; ++i) {
        gScriptManager.PlaySoundEffect("Hub", "Many", nullptr, offset);
    }
    EXPECT_EQ(gScriptManager.PlaySoundEffect("Hub", "More", nullptr, offset), -1) << "all 32 records play";
}

// Volume and pitch reach the emitter only within their ranges.
TEST_F(ScriptManagerTest, VolumeAndPitchKeepTheirRanges) {
    SoundTest::Stage stage{{"Hub", {{"Ding", 0, 0, true}}}};
    const s32 id = gScriptManager.PlaySoundEffect("Hub", "Ding", nullptr, cVector(0.0f, 0.0f, 0.0f));
    audio::IEmitter* used = gScriptManager.GetSoundEffectInfo(0).m_pEmitter;
    ASSERT_NE(SoundTest::Stage::Playing(used), nullptr);
    EXPECT_EQ(SoundTest::Stage::CategoryOf(used), audio::helper::MakeHash("hub"));
    gScriptManager.SetSoundEffectVolumeAndPitch(id, 0.5f, 3);
    EXPECT_EQ(SoundTest::Stage::Volume(used), 50);
    EXPECT_EQ(SoundTest::Stage::Pitch(used), 3);
    gScriptManager.SetSoundEffectVolumeAndPitch(id, -1.0f, -999);
    EXPECT_EQ(SoundTest::Stage::Volume(used), 50);
    EXPECT_EQ(SoundTest::Stage::Pitch(used), 3);
    // A pitch of -998 is passed on; the runtime takes only 0 to 100 and keeps what it had.
    gScriptManager.SetSoundEffectVolumeAndPitch(id, 0.0f, -998);
    EXPECT_EQ(SoundTest::Stage::Volume(used), 0);
    EXPECT_EQ(SoundTest::Stage::Pitch(used), 3);
}

// One streamed sound at a time, through the ambience manager; without one nothing plays; a stream that
// stopped on its own is noticed at the next step.
TEST_F(ScriptManagerTest, OneStreamedSoundThroughTheAmbienceManager) {
    const cVector offset(0.0f, 1.0f, 0.0f);
    EXPECT_FALSE(gScriptManager.PlayStreamingSound("Amb", "Wind", nullptr, offset));
    StreamTest::Services services{"Amb"};
    AmbienceManager ambience;
    services.Wrap(ambience);
    EXPECT_TRUE(gScriptManager.PlayStreamingSound("Amb", "Wind", nullptr, offset));
    EXPECT_FALSE(gScriptManager.PlayStreamingSound("Amb", "Rain", nullptr, offset)) << "one at a time";
    StepAt(100);
    EXPECT_TRUE(gScriptManager.IsStreamingSoundPlaying());
    gScriptManager.StopStreamingSound("Amb", "Wind");
    EXPECT_FALSE(ambience.IsPlaying(audio::helper::MakeHash("Amb"), audio::helper::MakeHash("Wind")));

    EXPECT_TRUE(gScriptManager.PlayStreamingSound("Amb", "Rain", nullptr, offset));
    ambience.SimUpdate(cTime::FromMilliseconds(0));  // heard
    ambience.StopStream(audio::helper::MakeHash("Amb"), audio::helper::MakeHash("Rain"));
    ambience.SimUpdate(cTime::FromMilliseconds(40));
    StepAt(200);
    EXPECT_FALSE(gScriptManager.IsStreamingSoundPlaying());
}

// A timer fires once after its expiry, with its entity and value; one whose entity is not loaded waits
// for it; removing all timers silences them.
TEST_F(ScriptManagerTest, TimersWaitForTheirEntities) {
    static std::vector<std::pair<Hybrid*, s32>> fired;
    fired.clear();
    const auto record = [](Hybrid* entity, s32 data) { fired.emplace_back(entity, data); };
    EXPECT_TRUE(gScriptManager.AddTimerCallback(RefTo("Late"), cTime::FromMilliseconds(100), record, 7));
    StepAt(200);
    EXPECT_TRUE(fired.empty()) << "its entity does not exist";
    BareEntity* late = MakeLiveEntity<BareEntity>("Late");
    StepAt(300);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0], std::make_pair(static_cast<Hybrid*>(late), 7));
    StepAt(400);
    EXPECT_EQ(fired.size(), 1u) << "once";

    EXPECT_TRUE(gScriptManager.AddTimerCallback(RefTo("Late"), cTime::FromMilliseconds(500), record, 8));
    StepAt(500);
    EXPECT_EQ(fired.size(), 1u) << "not before its expiry has passed";
    gScriptManager.RemoveAllTimerCallbacks();
    StepAt(600);
    EXPECT_EQ(fired.size(), 1u);
}

// Script ids outside 0 to 104 change no table; missions become available when every prerequisite is
// complete; a null mission completes as it becomes available; the front end does not re-evaluate.
TEST_F(ScriptManagerTest, RegistryAndMissions) {
    cHybridScriptGlobal* global = MakeGlobalScript();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(gScriptManager.GetGlobalScript(), global);
    for (s32 id : {-1, 105, 4096}) {
        gScriptManager.RegisterScript(global, static_cast<ScriptId::EScriptId>(id));
        gScriptManager.UnregisterScript(static_cast<ScriptId::EScriptId>(id));
        gScriptManager.SetMissionAvailable(static_cast<ScriptId::EScriptId>(id), true);
        gScriptManager.SetMissionComplete(static_cast<ScriptId::EScriptId>(id), true);
        EXPECT_EQ(gScriptManager.GetScript(static_cast<ScriptId::EScriptId>(id)), nullptr) << id;
        EXPECT_FALSE(gScriptManager.GetMissionComplete(static_cast<ScriptId::EScriptId>(id))) << id;
    }
    EXPECT_EQ(gScriptManager.GetGlobalScript(), global);
    EXPECT_EQ(gScriptManager.GetChapterCompletionMission(static_cast<ChapterId::EChapterId>(3)), 4);

    const auto id = [](s32 n) { return static_cast<ScriptId::EScriptId>(n); };
    ASSERT_TRUE(gScriptManager.AddMissionLink(id(2), id(3)));
    ASSERT_TRUE(gScriptManager.AddMissionLink(id(4), id(3)));
    ASSERT_TRUE(gScriptManager.AddMissionLink(id(3), id(5)));
    gScriptManager.SetMissionNull(id(5), true);
    gScriptManager.SetMissionComplete(id(2), true);
    EXPECT_FALSE(gScriptManager.GetMissionAvailable(id(3))) << "mission 4 is still open";
    gScriptManager.SetMissionComplete(id(4), true);
    EXPECT_TRUE(gScriptManager.GetMissionAvailable(id(3)));
    gScriptManager.SetMissionComplete(id(3), true);
    EXPECT_TRUE(gScriptManager.GetMissionAvailable(id(5)));
    EXPECT_TRUE(gScriptManager.GetMissionComplete(id(5))) << "a null mission completes at once";

    ASSERT_TRUE(gScriptManager.AddMissionLink(id(6), id(7)));
    gScriptManager.SetMissionComplete(id(6), false);
    gScriptManager.SetSuspendProgressUpdate(true);
    gScriptManager.SetCurrentChapter(ChapterId::FRONT_END);
    EXPECT_TRUE(gScriptManager.GetSuspendProgressUpdate());
    EXPECT_EQ(cHybridScriptBase::GetCurrentChapter(), ChapterId::FRONT_END);
    gScriptManager.SetCurrentChapter(ChapterId::LANGUAGE_SELECT);
    EXPECT_FALSE(gScriptManager.GetSuspendProgressUpdate());
}

// A prompt handle that is no longer shown is dropped at the next step.
TEST_F(ScriptManagerTest, PromptHandlesFollowTheirPrompts) {
    const HybridRef none;
    const s32 tasks = FE::gInGamePrompts.SetPrompt(1, none, 0.0f, 0, none);
    const s32 map = FE::gInGamePrompts.SetPrompt(2, none, 0.0f, 0, none);
    gScriptManager.SetTasksStartedPromptHandle(tasks);
    gScriptManager.SetMapPromptHandle(map);
    FE::gInGamePrompts.RemovePrompt(tasks);
    StepAt(100);
    EXPECT_EQ(gScriptManager.GetTasksStartedPromptHandle(), -1);
    EXPECT_EQ(gScriptManager.GetMapPromptHandle(), map);
    FE::gInGamePrompts.RemovePrompt(map);
    EXPECT_EQ(FE::gInGamePrompts.SetPrompt(3, none, 0.0f, 0, none), tasks) << "a handle is its slot: the first free one again";
    FE::gInGamePrompts.Reset();
}

void ParseCommandLine(std::vector<const char*> options) {
    options.insert(options.begin(), "quorvane");
    Morwel::Framework::CommandLine::GetSingleton().Parse(static_cast<int>(options.size()),
                                                         const_cast<char**>(options.data()));
}

// "AllSpells" on the command line unlocks all 16 abilities at Init; without it none is unlocked.
TEST_F(ScriptManagerTest, AllSpellsUnlocksEveryAbility) {
    ParseCommandLine({"-AllSpells"});
    gScriptManager.Init();
    EXPECT_TRUE(gScriptManager.GetAllAbilities());
    EXPECT_EQ(gScriptManager.GetAbilityCount(), 16u);
    ParseCommandLine({});
    gScriptManager.Init();
    EXPECT_EQ(gScriptManager.GetAbilityCount(), 0u);
    EXPECT_EQ(gScriptManager.GetCurrentChapter(), ChapterId::NONE);
}

}  // namespace
