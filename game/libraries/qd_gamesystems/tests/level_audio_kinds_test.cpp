// Sound and effect triggers placed by entity files: the audio trigger's lines to the five audio
// mailboxes and the music conductor, and the effect timer's random on and off times.
#include <memory>
#include <string>
#include <vector>

#include "audio_module_end.h"
#include "audio/AmbienceManager.h"
#include "audio/AudioHelper.h"
#include "audio/AudioMailMessage.h"
#include "audio/AudioManager.h"
#include "hybrid_fixture.h"
#include "hybrids/HybridAudioPlayers.h"
#include "hybrids/HybridAudioTrigger.h"
#include "hybrids/rfw/HybridBrisaEffect.h"
#include "hybrids/rfw/HybridBrisaEffectTimerTrigger.h"
#include "mailbox/PostOffice.h"
#include "AudioMain.h"
#include "services/AudioServicesHandler.h"
#include "presentation/camera_system/CameraManager.h"
#include "random_number_manager/RandomNumberManager.h"
#include "timetable_manager/TimeTableManager.h"
#include "testing/entity_file_writer.h"
#include "testing/audio_root.h"
#include "sound_stage.h"
#include "stream_fixture.h"

namespace {

using namespace HybridTest;
using Testing::EntityFileWriter;

class LevelAudioTest : public HybridFixture {
protected:
    // The handlers these tests attach hang from a root of their own.
    Testing::ScopedAudioRoot mAudioRoot;

protected:
    void SetUp() override {
        HybridFixture::SetUp();
        cHybridAudioTrigger::ResetForTests();
        cHybridAudioPlayerBase::ResetCountsForTests();
        gPostOffice.PreInit(Morwel::GlobalAllocator::GetSingleton());
        cTriggerMessage::sClassInfo.Register();
        cAudioMailMessage::sClassInfo.Register();
        gPostOffice.Init();
        gAudioManager.PreInit();
        gAudioManager.Init();
    }
    void TearDown() override {
        for (Hybrid* entity : mLive) {
            gHybridManager.HybridDestroy(entity);
        }
        for (cMailboxHandle& reader : mReaders) {
            reader.Deinit();
        }
        gPostOffice.PostDeInit();
        Testing::EndAudioModule();
        HybridFixture::TearDown();
        cHybridAudioTrigger::ResetForTests();
    }

    template <typename T>
    T* Load(EntityFileWriter& writer, const std::string& name) {
        const std::vector<u8> bytes = writer.Name(name).Build();
        auto* entity = static_cast<T*>(HybridTest::LoadLiveEntity(bytes, name.c_str()));
        if (entity != nullptr) {
            mLive.push_back(entity);
        }
        return entity;
    }
    // Registers the named mailboxes (the post office's list) with a reader on each, in the order given.
    void Mailboxes(const std::vector<cMailbox*>& boxes) {
        for (cMailbox* box : boxes) {
            box->Register();
            mReaders.emplace_back();
            mReaders.back().Create();
            mReaders.back().Init(box, true, false);
        }
    }
    // The line hashes a reader has received, oldest first; each mail is read.
    static std::vector<u32> Read(cMailboxHandle& reader) {
        std::vector<u32> lines;
        while (const cMailMessage* mail = reader.GetMail()) {
            EXPECT_EQ(mail->muID, cAudioMailMessage::suMailMessageClassID);
            EXPECT_EQ(mail->muSize, 12u);
            lines.push_back(static_cast<const cAudioMailMessage*>(mail)->m_MessageId);
            reader.SetMailAsReadAndDelete();
        }
        return lines;
    }
    static void Mail(Hybrid* volume, u32 type) {
        auto* mail = static_cast<cTriggerMessage*>(gPostOffice.AllocateMessageData(sizeof(cTriggerMessage)));
        ASSERT_NE(mail, nullptr);
        mail->muID = cTriggerMessage::suMailMessageClassID;
        mail->muSize = sizeof(cTriggerMessage);
        mail->m_MessageType = type;
        mail->m_HybridRef = nullptr;
        volume->GetMailBox()->SendMail(mail);
        volume->SimUpdate(cTime(0));
        EXPECT_EQ(volume->GetMailBox()->GetMail(), nullptr);
    }
    cHybridAudioTrigger* Trigger(const std::string& name, const char* enter, const char* exit, const char* inside) {
        EntityFileWriter writer("HybridAudioTrigger");
        if (enter != nullptr) writer.Text("LineOnEnter", enter);
        if (exit != nullptr) writer.Text("LineOnExit", exit);
        if (inside != nullptr) writer.Text("LineOnInside", inside);
        return Load<cHybridAudioTrigger>(writer, name);
    }

    // A mailbox of the test's own, alive until its readers have closed.
    cMailbox& Box(const char* name) { return *mBoxes.emplace_back(std::make_unique<cMailbox>(name)); }

    std::vector<Hybrid*> mLive;
    std::vector<std::unique_ptr<cMailbox>> mBoxes;
    std::vector<cMailboxHandle> mReaders = [] {
        std::vector<cMailboxHandle> readers;
        readers.reserve(8);
        return readers;
    }();
};

using Lines = std::vector<u32>;

// [SECTION] Audio trigger

// Entering a stadium-exterior line sends nothing; leaving and being inside send their lines to all five
// mailboxes; entering and leaving tell the conductor once each, being inside never.
TEST_F(LevelAudioTest, AudioTriggerMailsItsLines) {
    Mailboxes({&Box("AudioSFX"), &Box("Music"), &Box("AudioReverb"), &Box("Ambience"), &Box("AudioMixer")});
    cHybridAudioTrigger* stadium = Trigger("Stadium", "stadium_ext", "door_out", "crowd_hum");
    cHybridAudioTrigger* town = Trigger("Town", "Town_Square", nullptr, nullptr);
    ASSERT_TRUE(stadium && town);
    const u32 out = audio::helper::MakeHash("door_out");
    const u32 hum = audio::helper::MakeHash("crowd_hum");
    const u32 square = audio::helper::MakeHash("town_square");
    EXPECT_TRUE(stadium->FilterMessage());
    Mail(stadium, ENTER);
    for (cMailboxHandle& reader : mReaders) EXPECT_TRUE(Read(reader).empty());
    EXPECT_EQ(gAudioManager.mMusicConductor.mExitedTriggerCount, 0u);
    Mail(stadium, INSIDE);
    EXPECT_EQ(gAudioManager.mMusicConductor.mExitedTriggerCount, 0u) << "inside never tells the conductor";
    Mail(stadium, EXIT);
    for (cMailboxHandle& reader : mReaders) EXPECT_EQ(Read(reader), (Lines{hum, out}));
    EXPECT_EQ(gAudioManager.mMusicConductor.mExitedTriggerCount, 1u);
    EXPECT_EQ(gAudioManager.mMusicConductor.mLastExitedTrigger, out);
    Mail(town, ENTER);
    Mail(town, EXIT);
    Mail(town, INSIDE);
    for (cMailboxHandle& reader : mReaders) EXPECT_EQ(Read(reader), (Lines{square})) << "absent lines send nothing";
    EXPECT_EQ(gAudioManager.mMusicConductor.mExitedTriggerCount, 2u);
    EXPECT_EQ(gAudioManager.mMusicConductor.mLastExitedTrigger, square);
    for (u32 i = 0; i < cHybridAudioTrigger::kMailboxes; ++i) EXPECT_EQ(cHybridAudioTrigger::MailsSent(i), 3u);
    gAudioManager.mpMusicConductor = nullptr;
    Mail(town, ENTER);
    EXPECT_EQ(gAudioManager.mMusicConductor.mExitedTriggerCount, 2u) << "no conductor, no call";
}

// The mailboxes are looked up by the first trigger only: one missing then is skipped by every later
// trigger, even once it exists; the others still get their mail.
TEST_F(LevelAudioTest, AudioMailboxesLookedUpOnce) {
    cMailbox& sfx = Box("AudioSFX");
    cMailbox& music = Box("Music");
    Mailboxes({&sfx});
    // The program's own "Music" mailbox is out of the post office's list for the first lookup.
    cMailbox& programMusic = cHybridMusicPlayer::smMailbox;
    cMailbox** link = &cMailbox::ms_pFirst;
    while (*link != nullptr && *link != &programMusic) link = &(*link)->mpNextMailbox;
    ASSERT_EQ(*link, &programMusic);
    *link = programMusic.mpNextMailbox;
    cHybridAudioTrigger* first = Trigger("First", "a", nullptr, nullptr);
    programMusic.mpNextMailbox = cMailbox::ms_pFirst;
    cMailbox::ms_pFirst = &programMusic;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_MusicMailboxHandle.mpMailbox, nullptr);
    Mailboxes({&music});
    cHybridAudioTrigger* second = Trigger("Second", "b", nullptr, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_SfxMailboxHandle.mpMailbox, &sfx);
    EXPECT_EQ(second->m_MusicMailboxHandle.mpMailbox, nullptr) << "looked up once per run";
    Mail(second, ENTER);
    EXPECT_EQ(Read(mReaders[0]), (Lines{audio::helper::MakeHash("b")}));
    EXPECT_TRUE(Read(mReaders[1]).empty());
    EXPECT_EQ(cHybridAudioTrigger::MailsSent(0), 1u);
    EXPECT_EQ(cHybridAudioTrigger::MailsSent(1), 0u);
}

// [SECTION] Players

// The chain through the program's own mailbox: the trigger's enter line reaches the sound-effect player,
// which plays on its play line and stops on its stop line; other lines and other mail classes are
// read and dropped; the player reads only mail sent after it opened.
TEST_F(LevelAudioTest, SoundEffectPlayerFollowsItsLines) {
    SoundTest::Stage stage{{"hub", {{"chime", 0}}}};
    EntityFileWriter playerFile("HybridSoundFXPlayer");
    playerFile.Text("PlayMsg", "Hub_Chime").Text("StopMsg", "hub_hush");
    auto* player = Load<cHybridSoundFXPlayer>(playerFile, "Chime");
    cHybridAudioTrigger* trigger = Trigger("Door", "hub_chime", "hub_hush", "hub_other");
    ASSERT_TRUE(player && trigger);
    player->mAudio.Tweak(0, "hub");
    player->mAudio.Tweak(1, "chime");
    EXPECT_EQ(player->mMailbox.mpMailbox, &cHybridSoundFXPlayer::smMailbox);
    EXPECT_EQ(trigger->m_SfxMailboxHandle.mpMailbox, &cHybridSoundFXPlayer::smMailbox);
    Mail(trigger, INSIDE);
    player->SimUpdate(cTime(0));
    EXPECT_FALSE(player->mAudio.IsPlaying());
    Mail(trigger, ENTER);
    player->SimUpdate(cTime(0));
    EXPECT_TRUE(player->mAudio.IsPlaying());
    EXPECT_EQ(cHybridAudioPlayerBase::Plays(cHybridAudioPlayerBase::eSOUND_FX), 1u);
    auto* other = static_cast<cMailMessage*>(gPostOffice.AllocateMessageData(sizeof(cAudioMailMessage)));
    other->muID = cTriggerMessage::suMailMessageClassID;
    other->muSize = sizeof(cAudioMailMessage);
    static_cast<cAudioMailMessage*>(other)->m_MessageId = audio::helper::MakeHash("hub_hush");
    player->mMailbox.SendMail(other);
    player->SimUpdate(cTime(0));
    EXPECT_TRUE(player->mAudio.IsPlaying()) << "another class is not read";
    Mail(trigger, EXIT);
    player->SimUpdate(cTime(0));
    EXPECT_FALSE(player->mAudio.IsPlaying());
    EXPECT_EQ(cHybridAudioPlayerBase::Stops(cHybridAudioPlayerBase::eSOUND_FX), 1u);
    EXPECT_EQ(player->mMailbox.GetMail(), nullptr);
}

// [SECTION] Ambience and other players

class PlayersTest : public LevelAudioTest {
protected:
    void SetUp() override {
        LevelAudioTest::SetUp();
        audio::helper::ResetForTests();
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(1000);
        gTimeTableManager.m_CurrentTimeOfDay = TimeOfDay::MORNING_0900;
        mWriter.Create();
        mWriter.Init(&gAmbienceMailbox, false, true);
        mServices.SetMixerObject(&mMixerData);
        mMixer.Init(&mServices);
        gAudioMain->SetMixerHandler(&mMixer);
        mReverb.Init(&mServices);
        gAudioMain->SetReverbHandler(&mReverb);
    }
    void TearDown() override {
        sStage = nullptr;
        mWriter.Deinit();
        gAudioMain->SetMixerHandler(nullptr);
        gAudioMain->SetReverbHandler(nullptr);
        LevelAudioTest::TearDown();
        audio::helper::ResetForTests();
        Morwel::Clocks::m_GameClock[0] = cTime(0);
        g_pCurrentReverb = nullptr;
    }
    static s32 NowMs() { return Morwel::Clocks::m_GameClock[0].Milliseconds(); }
    // A line into a mailbox, as the audio trigger sends it.
    static void Post(cMailboxHandle& writer, const char* line) {
        cAudioMailMessage* mail = cAudioMailMessage::CreateNewMessage();
        ASSERT_NE(mail, nullptr);
        mail->m_MessageId = audio::helper::MakeHash(line);
        writer.SendMail(mail);
    }
    // Steps the entity (its plugins first) every 40 ms until `untilMs`; the times at which `plays` grew.
    template <typename Plays>
    static std::vector<s32> StepUntil(Hybrid* entity, s32 untilMs, Plays plays) {
        std::vector<s32> at;
        u32 before = plays();
        while (NowMs() < untilMs) {
            Morwel::Clocks::m_GameClock[0] += cTime::FromMilliseconds(40);
            if (sStage != nullptr) sStage->Advance(40);
            entity->ForEachPlugin([](HybridPlugin& plugin, const HybridPluginOffset&) {
                if (plugin.HasSimUpdate()) plugin.SimUpdate(Morwel::Clocks::m_GameClock[0]);
            });
            entity->SimUpdate(Morwel::Clocks::m_GameClock[0]);
            if (plays() != before) {
                at.push_back(NowMs());
                before = plays();
            }
        }
        return at;
    }
    static u32 Plays(cHybridAudioPlayerBase::PlayerKind kind) { return cHybridAudioPlayerBase::Plays(kind); }
    // A cosmetic-stream seed whose first draw in [-0.3, 0.3) satisfies the test.
    template <typename Wanted>
    static s32 SeedFor(Wanted wanted, float& r) {
        for (s32 seed = 1;; ++seed) {
            RandomNumber probe;
            probe.SetSeed(seed);
            r = probe.FRand(-0.3f, 0.3f);
            if (wanted(r)) return seed;
        }
    }

    // Sounds that play, when a test has them: stepped with the game clock.
    static inline SoundTest::Stage* sStage = nullptr;
    RandomNumberManager mRandom;
    AmbienceManager mAmbienceManager;
    cMailboxHandle mWriter;
    audio::AudioServicesHandler mServices;
    Morwel::audio::Mixer mMixerData;
    audio::MixerHandler mMixer;
    audio::ReverbHandler mReverb;
};

// "Retrigger" 10 replays the ambience 10 s after its start when the draw is negative, up to 13 s when
// it is just below 0.3, never sooner; a play line while it plays does nothing; after the stop line it
// never retriggers. Other lines and other mail classes are read and dropped.
TEST_F(PlayersTest, PointAmbienceRetriggers) {
    for (const bool high : {false, true}) {
        SCOPED_TRACE(high ? "r near 0.3" : "r negative");
        float r = 0.0f;
        mRandom.m_NonCriticalRand.SetSeed(SeedFor([&](float v) { return high ? v > 0.29f : v < -0.1f; }, r));
        EntityFileWriter writer("HybridAmbiencePlayer");
        writer.Text("PlayMsg", "amb_birds").Text("StopMsg", "amb_quiet").U32("Retrigger", 10);
        writer.Plugin("PluginAmbience", 0).Text("CatName", "amb").Text("EventName", "birds");
        auto* player = Load<cHybridAmbiencePlayer>(writer, high ? "High" : "Low");
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->mAttributes.mRetriggerTime, 10000u);
        EXPECT_EQ(player->mAttributes.mTimeOfDay, 15u) << "mask 0 is every time of day";
        const u32 before = Plays(cHybridAudioPlayerBase::eAMBIENCE);
        auto plays = [before] { return Plays(cHybridAudioPlayerBase::eAMBIENCE) - before; };
        Post(mWriter, "amb_other");
        Post(mWriter, "amb_birds");
        const s32 start = NowMs() + 40;
        std::vector<s32> at = StepUntil(player, start + 1000, plays);
        ASSERT_EQ(at, (std::vector<s32>{start}));
        Post(mWriter, "amb_birds");
        at = StepUntil(player, start + 15000, plays);
        ASSERT_EQ(at.size(), 1u) << "one retrigger in 15 s";
        // Ready once the clock passes start + 10000 + the positive share of r x 10000.
        const s32 due = start + 10000 + (r > 0.0f ? static_cast<s32>(r * 10000.0f) : 0);
        EXPECT_GT(at[0], due);
        EXPECT_LE(at[0], due + 40);
        EXPECT_GE(at[0] - start, 10000);
        EXPECT_LE(at[0] - start, 13040);
        Post(mWriter, "amb_quiet");
        EXPECT_TRUE(StepUntil(player, NowMs() + 30000, plays).empty()) << "stopped for good";
        EXPECT_FALSE(player->mAttributes.mbActive);
        EXPECT_EQ(player->mMailbox.GetMail(), nullptr);
        gHybridManager.HybridDestroy(player);
        std::erase(mLive, player);
    }
}

// Without a stop line an ambience plays once per play line; a time of day its mask leaves out plays
// nothing. Tweak keeps "Retrigger" as given (ms) and restarts the wait, and stores the snap flag inverted.
TEST_F(PlayersTest, AmbienceWithoutStopAndTweaks) {
    EntityFileWriter writer("HybridAmbiencePlayer");
    writer.Text("PlayMsg", "amb_once").U32("Retrigger", 1).U32("TimeofDay", 1u << TimeOfDay::NOON_1200);
    writer.Plugin("PluginAmbience", 0).Text("CatName", "amb").Text("EventName", "once");
    auto* player = Load<cHybridAmbiencePlayer>(writer, "Once");
    ASSERT_NE(player, nullptr);
    auto plays = [] { return Plays(cHybridAudioPlayerBase::eAMBIENCE); };
    Post(mWriter, "amb_once");
    EXPECT_TRUE(StepUntil(player, NowMs() + 400, plays).empty()) << "morning is not in the mask";
    gTimeTableManager.m_CurrentTimeOfDay = TimeOfDay::NOON_1200;
    Post(mWriter, "amb_once");
    EXPECT_EQ(StepUntil(player, NowMs() + 5000, plays).size(), 1u) << "no stop line: no retrigger";
    Post(mWriter, "amb_once");
    EXPECT_EQ(StepUntil(player, NowMs() + 400, plays).size(), 1u);
    const u32 five = 5;
    player->Tweak(2, &five);
    EXPECT_EQ(player->mAttributes.mRetriggerTime, 5u);
    EXPECT_EQ(player->mAttributes.mTriggerTime, 0u);

    EntityFileWriter curveFile("HybridAmbienceSplinePlayer");
    curveFile.Text("PlayMsg", "amb_curve").U32("TimeofDay", 0);
    auto* curve = Load<cHybridAmbienceSplinePlayer>(curveFile, "Curve");
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->mAttributes.mTimeOfDay, 0u) << "only the point ambience widens a zero mask";
    EXPECT_TRUE(curve->mAttributes.mbStreamed);
    EXPECT_FALSE(curve->mAttributes.mbSnap);
    const u32 zero = 0;
    curve->Tweak(7, &zero);
    EXPECT_TRUE(curve->mAttributes.mbSnap) << "stored inverted";
    const u8 off = 0;
    curve->Tweak(6, &off);
    EXPECT_FALSE(curve->mAttributes.mbStreamed);
}

// The crowds play only their positive event; a crowd whose emitter cannot be made plays nothing and
// tries again at its next retrigger; a streamed crowd takes its stream from the ambience manager.
TEST_F(PlayersTest, CrowdsPlayPositiveAndRetryAFailedEmitter) {
    EntityFileWriter writer("HybridAmbienceCrowdPlayer");
    writer.Text("PlayMsg", "crowd_go").Text("StopMsg", "crowd_stop").U32("Retrigger", 1).U32("Streamed?", 0);
    writer.Text("Category", "crowds").Text("Event - Crowd (Positive)", "cheer").Text("Event - Crowd (Negative)", "boo");
    auto* crowd = Load<cHybridAmbienceCrowdPlayer>(writer, "Crowd");
    ASSERT_NE(crowd, nullptr);
    EXPECT_FALSE(crowd->mbNeutral);
    EXPECT_EQ(crowd->mCrowdState, cHybridAudioPlayerBase::eNONE);
    auto plays = [] { return Plays(cHybridAudioPlayerBase::eCROWD); };
    Post(mWriter, "crowd_go");
    EXPECT_TRUE(StepUntil(crowd, NowMs() + 400, plays).empty()) << "no sound-effect handler, no emitter";
    EXPECT_EQ(crowd->mpCurrentEmitter, nullptr);
    {
        SoundTest::Stage stage{{"crowds", {{"cheer", 200}, {"boo", 200}}}};
        sStage = &stage;
        const std::vector<s32> at = StepUntil(crowd, NowMs() + 1500, plays);
        ASSERT_EQ(at.size(), 1u) << "tried again at the next retrigger";
        ASSERT_NE(crowd->mpCurrentEmitter, nullptr);
        EXPECT_EQ(SoundTest::Stage::CategoryOf(crowd->mpCurrentEmitter), audio::helper::MakeHash("crowds"));
        EXPECT_EQ(audio::helper::RefusedEffectCount(), 0u) << "the cheer played";
        // Each cheer of 200 ms ends, and the crowd cheers again at its next retrigger.
        EXPECT_GE(StepUntil(crowd, NowMs() + 5000, plays).size(), 2u);
        ASSERT_GT(audio::helper::SoundRequestCount(), 2u);
        for (u32 i = 0; i < audio::helper::SoundRequestCount() && i < audio::helper::kMaxRecordedRequests; ++i) {
            EXPECT_EQ(audio::helper::GetSoundRequest(i).mEvent, audio::helper::MakeHash("cheer")) << "never the negative event";
        }
        Post(mWriter, "crowd_stop");
        StepUntil(crowd, NowMs() + 40, plays);
        gHybridManager.HybridDestroy(crowd);  // its emitter goes with the stage's handler
        std::erase(mLive, crowd);
        sStage = nullptr;
    }

    StreamTest::Services services{"crowds"};
    EntityFileWriter streamed("HybridAmbienceCrowdPlayer");
    streamed.Text("PlayMsg", "crowd_go").Text("Category", "crowds").Text("Event - Crowd (Positive)", "cheer");
    auto* stream = Load<cHybridAmbienceCrowdPlayer>(streamed, "Stream");
    Post(mWriter, "crowd_go");
    StepUntil(stream, NowMs() + 40, [] { return 0u; });
    EXPECT_EQ(stream->mpCurrentStream, &AmbienceManager::GetInstance()->mEmitters[0]) << "the ambience manager's stream";
    EXPECT_EQ(stream->mpCurrentEmitter, nullptr);
    EXPECT_TRUE(stream->mbNeutral);
}

// The curve ambience follows the point of its curve nearest the camera while it plays; with snapping it
// jumps from control point to control point; the debug camera counts while it is active.
TEST_F(PlayersTest, CurveAmbienceFollowsTheCamera) {
    SoundTest::Stage stage{{"amb", {{"river", 0}}}};
    sStage = &stage;
    CameraManager cameras;
    EntityFileWriter writer("HybridAmbienceSplinePlayer");
    // A straight curve along x from 0 to 30: three segments, anchors at 0, 10, 20, 30.
    writer.Text("PlayMsg", "amb_river").U32("Streamed?", 0);
    writer.Vectors("Bezier", {0, 0, 0, 0, 10.0f / 3, 0, 0, 0, 20.0f / 3, 0, 0, 0, 10, 0, 0, 0, 40.0f / 3, 0, 0, 0,
                              50.0f / 3, 0, 0, 0, 20, 0, 0, 0, 70.0f / 3, 0, 0, 0, 80.0f / 3, 0, 0, 0, 30, 0, 0, 0});
    writer.Plugin("PluginAudio", 0).Text("CatName", "amb").Text("EventName", "river");
    auto* player = Load<cHybridAmbienceSplinePlayer>(writer, "River");
    ASSERT_NE(player, nullptr);
    Post(mWriter, "amb_river");
    cameras.m_ViewMatrix.wa = cVector(12.0f, 5.0f, 3.0f, 1.0f);
    StepUntil(player, NowMs() + 80, [] { return 0u; });
    ASSERT_TRUE(player->mAudio.IsPlaying());
    EXPECT_NEAR(player->mPosition.wa.x, 12.0f, 0.01f);
    EXPECT_NEAR(player->mPosition.wa.y, 0.0f, 0.01f);
    EXPECT_EQ(player->mPosition.wa.w, 1.0f);
    EXPECT_EQ(player->mAudio.mpPosition, &player->mPosition.wa);
    const u32 snapOn = 1;
    player->Tweak(7, &snapOn);  // stored inverted: off
    player->mAttributes.mbSnap = true;
    StepUntil(player, NowMs() + 40, [] { return 0u; });
    EXPECT_NEAR(player->mPosition.wa.x, 10.0f, 0.01f) << "the nearest control point";
    cameras.m_DebugCam.m_Active = true;
    cameras.m_DebugCam.m_Matrix.wa = cVector(17.0f, 0.0f, 0.0f, 1.0f);
    StepUntil(player, NowMs() + 40, [] { return 0u; });
    EXPECT_NEAR(player->mPosition.wa.x, 20.0f, 0.01f) << "the debug camera's";

    EntityFileWriter bare("HybridAmbienceSplinePlayer");
    bare.Translation(4.0f, 5.0f, 6.0f).Text("PlayMsg", "amb_river").U32("Streamed?", 0);
    auto* still = Load<cHybridAmbienceSplinePlayer>(bare, "NoCurve");
    ASSERT_NE(still, nullptr);
    still->mAudio.Tweak(0, "amb");
    still->mAudio.Tweak(1, "river");
    Post(mWriter, "amb_river");
    StepUntil(still, NowMs() + 80, [] { return 0u; });
    EXPECT_TRUE(still->mAudio.IsPlaying());
    EXPECT_EQ(still->mPosition.wa.x, 4.0f) << "a curve without points places nothing";
    EXPECT_EQ(still->mAudio.mpPosition, nullptr);
    sStage = nullptr;
}

// Reverb: (5, 40) for a large room, (5, 20) for a small one; the last player to get its line is the
// current reverb, and destroying another one leaves it. Music and mixer players hand on their line.
TEST_F(PlayersTest, ReverbMusicAndMixerPlayers) {
    cMailboxHandle reverbWriter, musicWriter, mixerWriter;
    reverbWriter.Init(&cHybridReverbPlayer::smMailbox, false, true);
    musicWriter.Init(&cHybridMusicPlayer::smMailbox, false, true);
    mixerWriter.Init(&cHybridMixerPlayer::smMailbox, false, true);
    EntityFileWriter largeFile("HybridReverbPlayer");
    largeFile.Text("SetReverbMsg", "rev_hall").Float("Level", 0.75f).U32("Type", LARGE);
    largeFile.Plugin("PluginReverb", 0).Text("SoftwareName", "hall");
    EntityFileWriter smallFile("HybridReverbPlayer");
    smallFile.Text("SetReverbMsg", "rev_booth").Float("Level", 0.25f).U32("Type", SMALL);
    auto* large = Load<cHybridReverbPlayer>(largeFile, "Hall");
    auto* small = Load<cHybridReverbPlayer>(smallFile, "Booth");
    ASSERT_TRUE(large && small);
    Post(reverbWriter, "rev_hall");
    large->SimUpdate(cTime(0));
    small->SimUpdate(cTime(0));
    EXPECT_EQ(g_pCurrentReverb, large);
    EXPECT_EQ(gAudioMain->Get3DReverbMinDistance(), 5.0f);
    EXPECT_EQ(gAudioMain->Get3DReverbMaxDistance(), 40.0f);
    EXPECT_EQ(mReverb.GetCurrentTag(), static_cast<s32>(audio::helper::MakeHash("hall")));
    Post(reverbWriter, "rev_booth");
    large->SimUpdate(cTime(0));
    small->SimUpdate(cTime(0));
    EXPECT_EQ(g_pCurrentReverb, small);
    EXPECT_EQ(gAudioMain->Get3DReverbMaxDistance(), 20.0f);
    gHybridManager.HybridDestroy(large);
    std::erase(mLive, large);
    EXPECT_EQ(g_pCurrentReverb, small) << "destroying another leaves it";
    gHybridManager.HybridDestroy(small);
    std::erase(mLive, small);
    EXPECT_EQ(g_pCurrentReverb, nullptr);

    EntityFileWriter musicFile("HybridMusicPlayer");
    musicFile.Text("PlayMsg", "mus_lobby").Plugin("PluginMusic", 0).Text("MpfName", "lobby").Text("EventName", "start");
    auto* music = Load<cHybridMusicPlayer>(musicFile, "Music");
    EntityFileWriter mixerFile("HybridMixerPlayer");
    mixerFile.Text("ApplyMsg", "mix_quiet").Plugin("PluginMixer", 0).Text("Fader/Snapshot Name", "quiet").U32("EventType", 3);
    auto* mixer = Load<cHybridMixerPlayer>(mixerFile, "Mixer");
    ASSERT_TRUE(music && mixer);
    Post(musicWriter, "mus_lobby");
    Post(mixerWriter, "mix_quiet");
    music->SimUpdate(cTime(0));
    mixer->SimUpdate(cTime(0));
    EXPECT_EQ(audio::helper::LastMusicEvent().mEvent, audio::helper::MakeHash("start"));
    EXPECT_EQ(mMixer.GetCurrentSnapshotHash(), audio::helper::MakeHash("quiet"));
    EXPECT_EQ(cHybridAudioPlayerBase::Plays(cHybridAudioPlayerBase::eMUSIC), 1u);
    EXPECT_EQ(cHybridAudioPlayerBase::Plays(cHybridAudioPlayerBase::eMIXER), 1u);
    reverbWriter.Deinit();
    musicWriter.Deinit();
    mixerWriter.Deinit();
}

// [SECTION] Effect timer

class EffectTimerTest : public LevelAudioTest {
protected:
    cHybridBrisaEffect* Effect(const std::string& name) {
        EntityFileWriter writer("HybridBrisaEffect");
        writer.Plugin("PluginBrisa", 0).U32("StartOn", 0);
        return Load<cHybridBrisaEffect>(writer, name);
    }
    cHybridBrisaEffectTimerTrigger* Timer(const std::string& name, float repeat, float repeatVar, float duration,
                                          float durationVar, const std::vector<std::string>& effects) {
        EntityFileWriter writer("HybridBrisaEffectTimerTrigger");
        writer.Float("RepeatBase", repeat).Float("RepeatVariance", repeatVar);
        writer.Float("DurationBase", duration).Float("DurationVariance", durationVar);
        for (u32 i = 0; i < effects.size(); ++i) {
            writer.Words("Effect" + std::to_string(i + 1), {EntityFileWriter::Hash(effects[i]), 0, 0, 0});
        }
        return Load<cHybridBrisaEffectTimerTrigger>(writer, name);
    }
    RandomNumberManager mRandom;
};

// With both variances 0 the effects come on every "RepeatBase" seconds, measured from each start, for
// "DurationBase" seconds; switching on plays the entity's sound; unknown identifiers are skipped.
TEST_F(EffectTimerTest, ZeroVariancesRepeatExactly) {
    SoundTest::Stage stage{{"fx", {{"torch", 0}}}};
    cHybridBrisaEffect* fx = Effect("Torch");
    cHybridBrisaEffectTimerTrigger* timer = Timer("Timer", 2.0f, 0.0f, 0.5f, 0.0f, {"Nobody", "Torch"});
    ASSERT_TRUE(fx && timer);
    fx->mAudio.Tweak(0, "fx");
    fx->mAudio.Tweak(1, "torch");
    std::vector<std::pair<s32, bool>> switches;  // ms, on
    bool was = fx->mBrisa.mDesiredActive;
    for (s32 ms = 0; ms <= 6000; ms += 40) {
        if (ms == 40) {
            EXPECT_TRUE(fx->mAudio.IsPlaying());
        }
        timer->SimUpdate(cTime::FromMilliseconds(ms));
        if (fx->mBrisa.mDesiredActive != was) {
            was = fx->mBrisa.mDesiredActive;
            switches.push_back({ms, was});
        }
    }
    // Off on the first step past each end (the end itself still counts as on).
    using Switches = std::vector<std::pair<s32, bool>>;
    EXPECT_EQ(switches, (Switches{{0, true}, {520, false}, {2000, true}, {2520, false}, {4000, true}, {4520, false},
                                  {6000, true}}));
    EXPECT_EQ(timer->mSwitchCount, 7u);
}

// The generator: seed × 69069 + 41, u from the seed's low 23 bits as a float in [1, 2) less 1; repeat
// first, then duration.
TEST_F(EffectTimerTest, DrawsFromTheLinearCongruence) {
    cHybridBrisaEffectTimerTrigger* timer = Timer("Timer", 0.0f, 10.0f, 1.0f, 1.0f, {});
    ASSERT_NE(timer, nullptr);
    timer->mRandomSeed.mSeed = 0xFFFFFFFFu;
    timer->SimUpdate(cTime(3000));
    // 0xFFFFFFFF × 69069 + 41 = 0xFFFEF25C (mod 2^32): low bits 0x7EF25C = 8319580, u = 8319580 / 2^23.
    EXPECT_EQ(timer->mRandomSeed.mSeed, 0xE3D2BFD5u);
    EXPECT_EQ(timer->mRepeatNext.mTicks, 3000 + 29753) << "3000 × 10 × 0.99177122";
    // Then 0xE3D2BFD5: low bits 0x52BFD5 = 5423061, u = 0.64647925; 3000 × (u + 1) = 4939.44.
    EXPECT_EQ(timer->mDurationNext.mTicks, 3000 + 4939);
    EXPECT_EQ(timer->mState, 1u);
}

// A stored time further ahead than the four settings' sum counts as due: a waiting timer starts and an
// on timer switches off at once.
TEST_F(EffectTimerTest, FarFutureTimesSwitchAtOnce) {
    cHybridBrisaEffect* fx = Effect("Torch");
    cHybridBrisaEffectTimerTrigger* timer = Timer("Timer", 1.0f, 1.0f, 1.0f, 1.0f, {"Torch"});
    ASSERT_TRUE(fx && timer);
    timer->mRepeatNext = cTime(3000 * 5);  // 5 s ahead, the sum is 4 s
    timer->SimUpdate(cTime(0));
    EXPECT_EQ(timer->mState, 1u);
    EXPECT_TRUE(fx->mBrisa.mDesiredActive);
    timer->mDurationNext = cTime(3000 * 3);
    timer->SimUpdate(cTime(0));
    EXPECT_EQ(timer->mState, 1u) << "3 s ahead is plausible";
    timer->mDurationNext = cTime(3000 * 5);
    timer->SimUpdate(cTime(0));
    EXPECT_EQ(timer->mState, 0u);
    EXPECT_FALSE(fx->mBrisa.mDesiredActive);
}

// The generator is seeded at Init from the cosmetic stream: a run repeats with the same stream, and two
// timers of one run differ. Tweaks store the settings and the identifiers.
TEST_F(EffectTimerTest, SeededFromTheCosmeticStream) {
    mRandom.m_NonCriticalRand.SetSeed(1234);
    cHybridBrisaEffectTimerTrigger* a = Timer("A", 1.0f, 1.0f, 1.0f, 1.0f, {});
    cHybridBrisaEffectTimerTrigger* b = Timer("B", 1.0f, 1.0f, 1.0f, 1.0f, {});
    ASSERT_TRUE(a && b);
    const u32 seedA = a->mRandomSeed.mSeed;
    EXPECT_NE(seedA, b->mRandomSeed.mSeed);
    mRandom.m_NonCriticalRand.SetSeed(1234);
    cHybridBrisaEffectTimerTrigger* again = Timer("Again", 1.0f, 1.0f, 1.0f, 1.0f, {});
    EXPECT_EQ(again->mRandomSeed.mSeed, seedA);
    const float repeat = 7.5f;
    again->Tweak(1, &repeat);
    EXPECT_EQ(again->mRepeatBase, 7.5f);
    const ResourceIdentifier id{{EntityFileWriter::Hash("Torch"), 0, 0, 0}};
    again->Tweak(9, &id);
    EXPECT_EQ(again->mEntityGUIDs[4], id);
    again->Tweak(0, &repeat);
    again->Tweak(10, &id);
    EXPECT_EQ(again->mRepeatBase, 7.5f);
}

}  // namespace
