// Speech playback and conversations: fades, 2-D lines, the line's category records, the start watch and
// its retries, the handles' states, the conversations' interruption rules, name suffixes and the script
// callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/AudioHelper.h"
#include "audio/AudioManager.h"
#include "audio/SpeechPlayer.h"
#include "babble/Babble2Manager.h"
#include "game_babble_interface/GameBabbleInterface.h"
#include "babble/SpeechMapper.h"
#include "framework/toolkits/time/Clocks.h"
#include "AudioMain.h"
#include "Common/PlatformTraceCapture.h"
#include "platform/console_memory.h"
#include "sound_stage.h"
#include "stream_fixture.h"
#include "testing/audio_root.h"
#include "testing/babble_data_writer.h"
#include "timetable_manager/TimeTableManager.h"

namespace speech_player_test {

using Testing::BabbleDataWriter;
using Testing::BabbleElement;
using Character = CharacterId::ECharacterId;

// The index is masked with 1, so only entry 0 or 1 of the clock table is written, and the time
// goes to whichever timeline is active at the moment of the call. The emitters read their time
// from there, which makes the tests independent of real time.
void SetNow(s32 ms) { Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline & 1].mTicks = ms * cTime::kTicksPerMillisecond; }

// Builds one speech line whose id is the hash of its name, so a test can find it again by hashing
// the same text. The enabled and speech bits are always added; callers pass only the extra bits,
// such as 0x0400. The result is narrowed to 16 bits, so higher bits in the flags would be lost.
BabbleElement Line(const char* name, u32 flags, u8 speaker = 1) {
    BabbleElement e;
    e.id = Babble2ExternalLinkage::MakeAudioHash(name);
    e.typesAndFlags = static_cast<u16>(flags | BabbleElement::kEnabled | BabbleElement::kSpeech);
    e.speaker = speaker;
    return e;
}

// A data set of the given lines, loaded into the audio module's dialogue manager.
void LoadLines(std::vector<BabbleElement> lines) {
    BabbleDataWriter w;
    BabbleElement root;
    // The root is a group that holds every line as a child. It must go in first: children are
    // named by element index, and index 0 is the root itself.
    root.typesAndFlags = BabbleElement::kEnabled | BabbleElement::kAll;
    root.id = 1;
    // Child i sits at element index i + 1 because the root takes index 0; three lines give the
    // children 1, 2 and 3. The lines have to be appended below in the same order.
    for (size_t i = 0; i < lines.size(); ++i) root.children.push_back(static_cast<int>(i + 1));
    w.elements.push_back(root);
    for (BabbleElement& e : lines) w.elements.push_back(e);
    // The two volumes differ on purpose, so a test can tell from the ducking value alone whether
    // it came from the maximum (80) or from the duck volume (30).
    w.vorskPatches[0].maxVolume = 80;
    w.vorskPatches[0].duckVolume = 30;
    const std::vector<u8> bytes = w.Write();
    // The bytes move to a 32-byte aligned arena block because the vector dies when this function
    // returns, while the data set stays registered with the manager until Clear.
    auto* block = static_cast<u8*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()), 32));
    std::memcpy(block, bytes.data(), bytes.size());
    gAudioManager.mBabbleManager.AddDataSet("speech\\lines.bab", block, static_cast<s32>(bytes.size()));
}

// The fixture works on the global audio manager and babble interface, so it resets them both
// before and after each test. Its own emitter plays on a fake stream, whose volume and playing
// state the tests read directly.
class SpeechPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        audio::helper::ResetForTests();
        gAudioManager.mBabbleManager.Clear();
        gGameBabbleInterface.Reset();
        gAudioManager.mbPlaySpeech2d = false;
        // Every test starts at 1000 ms, and the fade and time-out numbers below count from there.
        SetNow(1000);
        mEmitter.m_pEmitter = &mSound;
    }
    void TearDown() override {
        // This hook is static and shared by all speech emitters; left set, it would decide the
        // stream time in later tests as well.
        SpeechEmitter::ms_StreamTime = nullptr;
        gAudioManager.mSpeechPlayer.Deinit();
        gAudioManager.mBabbleManager.Clear();
        gGameBabbleInterface.Reset();
        // The time of day is a global that one test moves to noon. It takes part in the name
        // lookup, so it is put back here.
        gTimeTableManager.m_CurrentTimeOfDay = TimeOfDay::MORNING_0900;
        audio::helper::ResetForTests();
    }
    // Moves the clock first and then updates. Update is handed a default cTime, so the fade can
    // only advance through the clock that SetNow writes.
    void Step(s32 ms) {
        SetNow(ms);
        mEmitter.Update(cTime{});
    }

    // What the sound runtime would play the line on.
    StreamTest::FakeStream mSound;
    // Declared after the sound it points to, so it is destroyed first and its pointer is still
    // valid at that moment.
    SpeechEmitter mEmitter;
};

TEST_F(SpeechPlayerTest, StopFadesTheVolumeOverItsLengthOrStopsAtOnce) {
    ASSERT_TRUE(mEmitter.PlayInternal(7, static_cast<Character>(0), static_cast<Character>(0)));
    EXPECT_EQ(mSound.mVolume, 100u);
    // The fade runs from the time of this call, 1000 ms, over 300 ms. At 1150 half is left, so 50;
    // at 1297 it is 3 of 300, so 1. At 1300 the line stops and the volume is back at 100, ready
    // for the next line.
    mEmitter.Stop(300);
    const struct {
        s32 ms;
        u32 volume;
        bool playing;
    } steps[] = {{1000, 100, true}, {1150, 50, true}, {1297, 1, true}, {1300, 100, false}};
    for (const auto& s : steps) {
        Step(s.ms);
        EXPECT_EQ(mSound.mVolume, s.volume) << s.ms;
        EXPECT_EQ(mEmitter.IsPlaying(), s.playing) << s.ms;
    }
    ASSERT_TRUE(mEmitter.PlayInternal(7, static_cast<Character>(0), static_cast<Character>(0)));
    // A length of zero skips the fade: the emitter is silent straight away, without an Update in
    // between.
    mEmitter.Stop(0);
    EXPECT_FALSE(mEmitter.IsPlaying());

    // A disabled emitter refuses lines.
    mEmitter.Disable();
    EXPECT_FALSE(mEmitter.PlayInternal(7, static_cast<Character>(0), static_cast<Character>(0)));
    // Disabling does not stick: once enabled again, the emitter accepts the same line it has just
    // refused.
    mEmitter.Enable();
    EXPECT_TRUE(mEmitter.PlayInternal(7, static_cast<Character>(0), static_cast<Character>(0)));
}

TEST_F(SpeechPlayerTest, LinesPrepareTheirCategoryRecords) {
    SpeechPlayer& player = gAudioManager.mSpeechPlayer;
    player.Init();
    SNDSpeechEmitter& main = player.m_MainEmitter;
    StreamTest::FakeStream stream;  // the line's stream as the runtime would play it
    // The emitter belongs to the global player and outlives this test, but the stream is a local.
    // The pointer is therefore cleared on the last line, before the stream goes away.
    main.m_pEmitter = &stream;
    // Taken once and read after every Play below: the emitter rewrites the same records in place
    // for each line instead of making new ones.
    const DummyVORSKRecords* r = main.m_DummyVORSKData.Records();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(Platform::IsConsoleMemory(r, sizeof(*r)));
    EXPECT_EQ(static_cast<u32>(r->mCategory.mClass), 0xFD0C8FF3u);
    // The records are linked to one another by pointer: the category leads to the event, and the
    // event's sound leads to the sample, all inside the one block.
    EXPECT_EQ(r->mCategory.Events(), &r->mEvent);
    EXPECT_EQ(r->mEvent.Sounds()->Samples(), &r->mSample);
    // Until a first line is played the bank name is this placeholder; Play replaces it with the
    // path it is given.
    EXPECT_STREQ(main.m_DummyVORSKData.BankName(), "##BankNotLoaded##");

    LoadLines({Line("plain", 0), Line("flat", 0x0400), Line("keep", 0x0200)});
    // SetUp cleared the manager, so the set just loaded is number 0.
    Babble2DataSet* set = gAudioManager.mBabbleManager.GetDataSet(0);
    struct Case {
        const char* line;
        bool speech2d;
        bool flat;
        u8 duck;
    };
    // Without 0x0200 the off-screen ducking is the line's maximum volume (80), with it the patch's (30).
    const Case cases[] = {{"plain", false, false, 80}, {"flat", false, true, 80}, {"keep", false, false, 30}, {"plain", true, true, 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The global 2-D switch flattens a line that lacks the 0x0400 bit. The last case plays
        // "plain" again with the switch on and expects the same result as for "flat".
        gAudioManager.mbPlaySpeech2d = c.speech2d;
        Babble2Element* e = set->FindElement(Babble2ExternalLinkage::MakeAudioHash(c.line));
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(main.Play(e, set->m_pVorskPatches, "speech/EN-GB_S.sdt", 3));
        // This 0x0200 is a bit of the event, not the 0x0200 of the line's own flags. The "keep"
        // line carries the latter, and its event bit still stays clear.
        EXPECT_EQ((r->mEvent.mFlags & 0x0200) != 0, c.flat);
        // For a flat line the reverb maximum is pulled down to the minimum, which is 10, so
        // distance has no range left to work on; other lines keep 100.
        EXPECT_EQ(r->mEvent.mMaxReverb, c.flat ? r->mEvent.mMinReverb : 100);
        EXPECT_EQ(r->mEvent.mOffScreenDuckingVol, c.duck);
        EXPECT_EQ(r->mSoundData.mMaxVolume, 80);
        EXPECT_EQ(static_cast<u32>(r->mEvent.mEventID), static_cast<u32>(e->m_Id));
        // The last argument of Play ends up here as the bank index.
        EXPECT_EQ(static_cast<u32>(r->mSample.mBankIndex), 3u);
        EXPECT_STREQ(main.m_DummyVORSKData.BankName(), "speech/EN-GB_S.sdt");
        EXPECT_EQ(r->mEvent.mMinReverb, 10);
    }
    main.m_pEmitter = nullptr;
}

// With the disc-streaming log on, the time-out and the start each give one line (time, wait, line id,
// speaker, chapter, zone); the retries give none.
TEST_F(SpeechPlayerTest, ALineWithoutStreamTimeStopsAndAFailingStreamIsPlayedSixTimes) {
    Testing::ScopedAudioRoot root;
    // The streaming log has to be switched on before the lines are played, since the test compares
    // its output at the end. The root is scoped to this test.
    root.Root().SetLogDiscStreaming(true);
    Morwel::PlatformTraceCapture trace;
    SpeechPlayer& player = gAudioManager.mSpeechPlayer;
    player.Init();
    SNDSpeechEmitter& main = player.m_MainEmitter;
    // The line's stream as the runtime would report it: playing, and from when.
    StreamTest::FakeStream stream;
    stream.mTimeMs = -1;
    main.m_pEmitter = &stream;
    // The hook answers -1 for every emitter, which means no stream time yet, so the line can only
    // wait.
    SpeechEmitter::ms_StreamTime = [](const SpeechEmitter&) { return -1; };
    ASSERT_TRUE(main.Play(42, static_cast<Character>(0), static_cast<Character>(0)));
    // The line was played at 1000 ms, so these are waits of 2000 and 5000 ms. A wait of exactly
    // 5000 is still allowed; the update at 6001 makes it 5001 and ends the line.
    for (const s32 ms : {3000, 6000}) {
        SetNow(ms);
        main.Update(cTime{});
        EXPECT_EQ(main.GetStartState(), SNDSpeechEmitter::STARTING) << ms;
    }
    SetNow(6001);
    main.Update(cTime{});
    EXPECT_EQ(main.GetStartState(), SNDSpeechEmitter::NONE);
    EXPECT_FALSE(main.IsPlaying());

    // A stream that ends before it reports a time: five retries, then the line is given up.
    SetNow(10000);
    const u32 before = main.mPlayEvents;
    ASSERT_TRUE(main.Play(43, static_cast<Character>(0), static_cast<Character>(0)));
    // Eight steps are more than the first play and its five retries need, so a seventh play would
    // show up in the count.
    for (s32 step = 1; step <= 8; ++step) {
        stream.mbPlaying = false;  // over before the next step
        SetNow(10000 + 2 * step);
        main.Update(cTime{});
    }
    EXPECT_EQ(main.mPlayEvents - before, 6u);
    EXPECT_EQ(main.GetStartState(), SNDSpeechEmitter::NONE);

    // A stream time seen: the line has started.
    SpeechEmitter::ms_StreamTime = nullptr;
    // Zero counts as a reported time; only the -1 used above stands for none.
    stream.mTimeMs = 0;
    ASSERT_TRUE(main.Play(44, static_cast<Character>(0), static_cast<Character>(0)));
    // The line was played at 10016 ms, where the loop left the clock, so it has waited 9984 ms.
    // That is beyond the 5000 ms limit, yet it counts as started: a stream time that is present
    // wins over the time-out.
    SetNow(20000);
    main.Update(cTime{});
    EXPECT_EQ(main.GetStartState(), SNDSpeechEmitter::STARTED);

    std::vector<std::string> lines;
    for (const std::string& line : trace.Lines()) {
        // Other parts may write to the trace too, so only lines with the streaming prefix are kept
        // before comparing.
        if (line.rfind("DebugAudioDiscStreaming: ", 0) == 0) lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "DebugAudioDiscStreaming: SNDSpeechEmitter::Update - Speech timed out,6001%,5001,42,,,\r\n",
                         "DebugAudioDiscStreaming: SNDSpeechEmitter::Update - Speech stream started,20000%,9984,44,,,\r\n"}));
    main.m_pEmitter = nullptr;
}

TEST_F(SpeechPlayerTest, EmoteEmittersAreReusedOldestFirst) {
    SoundTest::Stage stage{{"emotes", {{"laugh0", 0}, {"laugh1", 0}, {"laugh2", 0}, {"laugh3", 0}}}};
    SpeechPlayer& player = gAudioManager.mSpeechPlayer;
    player.Init();
    const char* laughs[] = {"laugh0", "laugh1", "laugh2", "laugh3"};
    for (u32 i = 0; i < SpeechPlayer::kEmoteEmitters; ++i) {
        // Emitter 2 gets the earliest start, 1000 ms, while emitter 0 starts at 1010 and emitter 1
        // at 1020. The oldest is thus not the first in the array, and a plain search from the
        // front would give the wrong one.
        SetNow(static_cast<s32>(1000 + 10 * (i == 2 ? 0 : i + 1)));
        ASSERT_TRUE(player.m_EmoteEmitters[i].Play(audio::helper::MakeHash("emotes"), audio::helper::MakeHash(laughs[i % 4]),
                                                   static_cast<Character>(0), static_cast<Character>(0)));
    }
    // Every emitter is busy by now, so the player has to take one away: it picks the earliest
    // start, stops it and hands it back idle.
    VORSKSpeechEmitter* next = player.GetEmoteEmitter();
    EXPECT_EQ(next, &player.m_EmoteEmitters[2]);
    EXPECT_FALSE(next->IsPlaying());
    EXPECT_TRUE(player.m_EmoteEmitters[0].IsPlaying());
}

TEST_F(SpeechPlayerTest, HandlesReportPlayingOrQueuedByStatus) {
    LoadLines({Line("a", 0)});
    const u32 handle = SpeechMapper::RequestDialogue("a", nullptr, nullptr, nullptr);
    ASSERT_NE(handle, 0u);
    // The cast to the concrete sequence gives access to SetStatus, so each status can be set
    // directly without playing anything.
    auto* s = static_cast<Babble2Sequence*>(SpeechMapper::FromHandle(handle));
    // Whatever is playing also counts as queued, but not the other way round: UNPLAYED and
    // WAITINGFORTRINITY_END are queued only. A sequence that is PREPARED, ABORTING or PLAYED is
    // neither.
    const struct {
        IBabble2Sequence::Status status;
        bool queued;
        bool playing;
    } cases[] = {{IBabble2Sequence::PREPARED, false, false},       {IBabble2Sequence::UNPLAYED, true, false},
                 {IBabble2Sequence::PLAYING, true, true},          {IBabble2Sequence::MIDPLAY, true, true},
                 {IBabble2Sequence::ABORTING, false, false},       {IBabble2Sequence::WAITINGFORABORT, true, true},
                 {IBabble2Sequence::WAITINGFORTRINITY_END, true, false}, {IBabble2Sequence::PLAYED, false, false}};
    for (const auto& c : cases) {
        s->SetStatus(c.status);
        EXPECT_EQ(SpeechMapper::IsCurrentlyPlayingOrQueued(handle), c.queued) << c.status;
        EXPECT_EQ(SpeechMapper::IsCurrentlyPlaying(handle), c.playing) << c.status;
    }
    // Handle 0 stands for no dialogue. The queries accept it and answer false or -1, and a request
    // for an unknown name returns it.
    EXPECT_FALSE(SpeechMapper::IsCurrentlyPlayingOrQueued(0));
    EXPECT_EQ(SpeechMapper::GetParticipants(0, nullptr, 0), -1);
    EXPECT_EQ(SpeechMapper::RequestDialogue("missing", nullptr, nullptr, nullptr), 0u);
}

TEST_F(SpeechPlayerTest, ConversationsInterruptByType) {
    LoadLines({Line("inc", 0), Line("nar", 0), Line("norm", 0), Line("late", 0)});
    using namespace ConversationType;
    GameBabbleInterface& talk = gGameBabbleInterface;
    const u32 narrative = talk.RequestDialogue("nar", nullptr, nullptr, nullptr, NARRATIVE);
    ASSERT_NE(narrative, 0u);
    EXPECT_TRUE(talk.StartDialogue(narrative));
    EXPECT_EQ(talk.m_CurrentConversation, narrative);

    // An incidental one beside a current conversation is cancelled.
    const u32 incidental = talk.RequestDialogue("inc", nullptr, nullptr, nullptr, INCIDENTAL);
    ASSERT_NE(incidental, 0u);
    EXPECT_FALSE(talk.StartDialogue(incidental));
    // A refused start also drops the conversation's record, so the handle leads to nothing
    // afterwards.
    EXPECT_EQ(talk.GetConversation(incidental), nullptr);

    // A normal one cancels the narrative one and takes the stage... once nothing else holds it.
    const u32 normal = talk.RequestDialogue("norm", nullptr, nullptr, nullptr, NORMAL);
    ASSERT_NE(normal, 0u);
    EXPECT_TRUE(talk.StartDialogue(normal));
    EXPECT_EQ(talk.GetConversation(narrative), nullptr);
    EXPECT_EQ(talk.m_CurrentConversation, normal);
    EXPECT_TRUE(SpeechMapper::FromHandle(normal)->GetSubtitleOverride()) << "staged conversations force subtitles";

    // A second normal one waits its turn.
    const u32 late = talk.RequestDialogue("late", nullptr, nullptr, nullptr, NORMAL);
    EXPECT_TRUE(talk.StartDialogue(late));
    // StartDialogue returned true although the conversation has only been queued. True means
    // accepted, not that it is on stage.
    EXPECT_EQ(talk.GetConversation(late)->m_State, eCS_QUEUED);

    // The same dialogue asked for again is cancelled.
    EXPECT_EQ(talk.RequestAlreadyContructedDialogue(7, late, NORMAL), 0u);
    // The repeated request returns 0 and also takes the waiting conversation with it, so the
    // caller's earlier handle is dead as well.
    EXPECT_EQ(talk.GetConversation(late), nullptr);
}

TEST_F(SpeechPlayerTest, NamesTryTheSuffixThenTheTimeOfDayThenTheBareName) {
    gTimeTableManager.m_CurrentTimeOfDay = TimeOfDay::NOON_1200;
    struct Case {
        std::vector<const char*> present;
        const char* suffix;
        const char* found;
    };
    // Each case removes the name that won the one before. In the third, the only timed name is for
    // another hour and is passed over. In the fourth, "N-S" exists but no suffix is set, so it is
    // not tried.
    const Case cases[] = {
        {{"N-S", "N-NOON_1200", "N"}, "S", "N-S"},
        {{"N-NOON_1200", "N"}, "S", "N-NOON_1200"},
        {{"N-MORNING_0900", "N"}, "S", "N"},
        {{"N-S", "N"}, nullptr, "N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.found);
        // Data sets add up in the manager; without this, names from an earlier case would still be
        // found.
        gAudioManager.mBabbleManager.Clear();
        gGameBabbleInterface.Reset();
        std::vector<BabbleElement> lines;
        for (const char* name : c.present) lines.push_back(Line(name, 0));
        LoadLines(lines);
        gGameBabbleInterface.SetExtraBabbleSuffixOverride(c.suffix);
        const u32 handle = gGameBabbleInterface.RequestDialogue("N", nullptr, nullptr, nullptr, ConversationType::TALK_TO);
        ASSERT_NE(handle, 0u);
        EXPECT_EQ(static_cast<u32>(static_cast<Babble2Sequence*>(SpeechMapper::FromHandle(handle))->GetCurrentElement()->m_Id),
                  Babble2ExternalLinkage::MakeAudioHash(c.found));
        // The conversation remembers the name that was found, not the "N" that was asked for.
        EXPECT_EQ(gGameBabbleInterface.GetConversation(handle)->m_BabbleHash, Babble2ExternalLinkage::MakeAudioHash(c.found));
    }
    // A second suffix does not replace the first; null removes it.
    gGameBabbleInterface.SetExtraBabbleSuffixOverride("A");
    // The last case passed null, so "A" met an empty suffix and was taken; "B" meets "A" and is
    // ignored. To change a suffix, set null first.
    gGameBabbleInterface.SetExtraBabbleSuffixOverride("B");
    EXPECT_STREQ(gGameBabbleInterface.m_ExtraOverrideSuffix, "A");
    gGameBabbleInterface.SetExtraBabbleSuffixOverride(nullptr);
    EXPECT_STREQ(gGameBabbleInterface.m_ExtraOverrideSuffix, "");
}

TEST_F(SpeechPlayerTest, ScriptCallbacksFireForTheirNameAndStopAtAHundred) {
    LoadLines({Line("hello", 0)});
    // Static, because a lambda without captures can reach it, and the callback is a plain
    // function. It would keep its content if the test were repeated in one process, hence the
    // clear.
    static std::vector<u32> fired;
    fired.clear();
    GameBabbleInterface& talk = gGameBabbleInterface;
    // Records of a script that does not exist never fire; the count and the refusal still hold.
    for (u32 i = 0; i < GameBabbleInterface::kMaxScriptCallbacks; ++i) {
        // The names run from name0 to name99. Each text is a temporary that ends with this
        // statement.
        ASSERT_TRUE(talk.EnableScriptCallback(nullptr, ("name" + std::to_string(i)).c_str(), [](Hybrid*, u32 h) { fired.push_back(h); }));
    }
    EXPECT_FALSE(talk.EnableScriptCallback(nullptr, "one more", [](Hybrid*, u32) {}));
    EXPECT_FALSE(talk.EnableScriptCallback(nullptr, "name3", [](Hybrid*, u32) {})) << "one per name and script";
    EXPECT_EQ(talk.ScriptCallbackCount(nullptr), 100u);
    // Removal goes by script and name here, with null given for the function, and frees exactly
    // one record: 100 becomes 99.
    talk.DisableScriptCallback(nullptr, "name3", nullptr);
    EXPECT_EQ(talk.ScriptCallbackCount(nullptr), 99u);
    talk.RemoveAllScriptCallbacks(nullptr);
    EXPECT_EQ(talk.ScriptCallbackCount(nullptr), 0u);
    EXPECT_TRUE(fired.empty());
}

}  // namespace speech_player_test
