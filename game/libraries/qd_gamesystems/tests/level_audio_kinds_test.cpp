// Sound and effect triggers placed by entity files: the audio trigger's lines to the five audio
// mailboxes and the music conductor, and the effect timer's random on and off times.
#include <cstring>
#include <string>
#include <vector>

#include "audio/AudioHelper.h"
#include "audio/AudioMailMessage.h"
#include "audio/AudioManager.h"
#include "hybrid_fixture.h"
#include "hybrids/HybridAudioPlayers.h"
#include "hybrids/HybridAudioTrigger.h"
#include "hybrids/rfw/HybridBrisaEffect.h"
#include "hybrids/rfw/HybridBrisaEffectTimerTrigger.h"
#include "mailbox/PostOffice.h"
#include "random_number_manager/RandomNumberManager.h"
#include "testing/entity_file_writer.h"

namespace {

using namespace HybridTest;
using Testing::EntityFileWriter;

class LevelAudioTest : public HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        cHybridAudioTrigger::ResetForTests();
        cHybridAudioPlayerBase::ResetCountsForTests();
        gPostOffice.PreInit(Morwel::GlobalAllocator::GetSingleton());
        cTriggerMessage::sClassInfo.Register();
        cAudioMailMessage::sClassInfo.Register();
        gPostOffice.Init();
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
        HybridFixture::TearDown();
        cHybridAudioTrigger::ResetForTests();
    }

    template <typename T>
    T* Load(EntityFileWriter& writer, const std::string& name) {
        const std::vector<u8> bytes = writer.Name(name).Build();
        auto* data = static_cast<char*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()), 4));
        std::memcpy(data, bytes.data(), bytes.size());
        if (!gHybridAssetHandler.Init(data, static_cast<u32>(bytes.size()), nullptr)) {
            return nullptr;
        }
        gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
        auto* entity = static_cast<T*>(gHybridManager.GetpHybridFromEntityName(name.c_str(), 0));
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

    std::vector<Hybrid*> mLive;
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
    cMailbox sfx("AudioSFX"), music("Music"), reverb("AudioReverb"), ambience("Ambience"), mixer("AudioMixer");
    Mailboxes({&sfx, &music, &reverb, &ambience, &mixer});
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
    cMailbox sfx("AudioSFX"), music("Music");
    Mailboxes({&sfx});
    cHybridAudioTrigger* first = Trigger("First", "a", nullptr, nullptr);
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
    EntityFileWriter playerFile("HybridSoundFXPlayer");
    playerFile.Text("PlayMsg", "Hub_Chime").Text("StopMsg", "hub_hush");
    auto* player = Load<cHybridSoundFXPlayer>(playerFile, "Chime");
    cHybridAudioTrigger* trigger = Trigger("Door", "hub_chime", "hub_hush", "hub_other");
    ASSERT_TRUE(player && trigger);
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
    cHybridBrisaEffect* fx = Effect("Torch");
    cHybridBrisaEffectTimerTrigger* timer = Timer("Timer", 2.0f, 0.0f, 0.5f, 0.0f, {"Nobody", "Torch"});
    ASSERT_TRUE(fx && timer);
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
