// The audio facade's effect slots: a registered name plays on one of 24 slots through an emitter of the
// sound-effect handler and its slot frees at the first step after the sound has ended; unknown names and
// a 25th effect get nothing; stopping and finding go by the event; a reset stops what still plays; and
// the ambience plays one slot, with slot 4 playing nothing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "audio/AudioHelper.h"
#include "audio/AudioManager.h"
#include "AudioMain.h"
#include "framework/toolkits/time/Clocks.h"
#include "services/CatEmitter.h"
#include "sound_stage.h"
#include "testing/audio_root.h"
#include "audio_module_end.h"
#include "audio_pool_reset.h"

namespace {

using QuorvaneAudio::Samples;
using SoundTest::Stage;

Samples gGameSounds[] = {{"quadrel", "fireworks"}, {"quadrel", "hover_loop"}, {"other", "FIREWORKS"},
                         {"quadrel", "combo_1"},   {nullptr, nullptr}};

class GameAudioTest : public ::testing::Test {
protected:
    // The handlers these tests attach hang from a root of their own.
    Testing::ScopedAudioRoot mAudioRoot;

protected:
    void SetUp() override {
        // The fireworks' sample lasts 100 ms; the others play until stopped.
        mStage.emplace(std::initializer_list<SoundTest::Category>{
            {"quadrel", {{"fireworks", 100}, {"hover_loop", 0}, {"combo_1", 0}}},
            {"other", {{"fireworks", 300}}},
            {"FRONTEND", {{"back", 0}}},
            {"garden", {{"birds", 0}}}});
        QuorvaneAudioTest::ResetAudioPool();
        gAudioInterface.Reset(gGameSounds);
        At(1000);
    }
    void TearDown() override {
        for (auto& slot : gAudioInterface.m_Emitter) {
            slot = QuorvaneAudio::AudioEmitterInstance{};
        }
        QuorvaneAudioTest::ResetAudioPool();
        gAudioInterface.Reset(nullptr);
        gAudioInterface.ClearPlayed();
        mStage.reset();
        At(0);
    }
    static void At(s32 ms) { Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(ms); }
    static u32 Playing() {
        u32 count = 0;
        for (const auto& slot : gAudioInterface.m_Emitter) {
            count += slot.m_eState == QuorvaneAudio::AES_PLAYING ? 1 : 0;
        }
        return count;
    }
    // Logic steps of 10 ms, the sound services' update after each.
    void StepFor(u32 ms) {
        for (u32 t = 0; t < ms; t += 10) {
            gAudioInterface.Process();
            mStage->Advance(10);
        }
    }

    std::optional<Stage> mStage;
};

TEST_F(GameAudioTest, AnEffectsSlotFreesOnceItsSoundHasEnded) {
    audio::IEmitter* fireworks = gAudioInterface.PlaySFX("Fireworks");
    ASSERT_NE(fireworks, nullptr);
    EXPECT_EQ(Stage::CategoryOf(fireworks), audio::helper::MakeHash("quadrel")) << "the first registration of the event wins";
    EXPECT_EQ(gAudioInterface.GetEmitterByName("fireworks"), fireworks);
    audio::IEmitter* hover = gAudioInterface.PlaySFX("hover_loop");
    ASSERT_NE(hover, nullptr);
    EXPECT_NE(hover, fireworks);

    // The fireworks' 100 ms play out; their slot frees at the step after.
    StepFor(90);
    EXPECT_TRUE(fireworks->IsPlaying());
    EXPECT_EQ(Playing(), 2u);
    u32 elapsed = 90;
    while (Playing() == 2 && elapsed < 1000) {
        StepFor(10);
        elapsed += 10;
    }
    EXPECT_GE(elapsed, 100u);
    EXPECT_LE(elapsed, 100u + Stage::kEndSlackMs + 20) << "the update that learns it, the step that frees it";
    EXPECT_FALSE(fireworks->IsPlaying());
    EXPECT_EQ(gAudioInterface.GetEmitterByName("fireworks"), nullptr);
    EXPECT_TRUE(hover->IsPlaying()) << "a loop plays on";
    EXPECT_EQ(gAudioInterface.GetEmitterByName("hover_loop"), hover);

    // The slot keeps its emitter for the next effect.
    EXPECT_EQ(gAudioInterface.PlaySFX("combo_1"), fireworks);
    EXPECT_EQ(audio::helper::LiveEmitterCount(), 2u);
    // An effect whose category is not loaded does not start: the slot stays free.
    Samples missing[] = {{"nowhere", "thud"}, {nullptr, nullptr}};
    gAudioInterface.AddSamples(missing);
    EXPECT_EQ(gAudioInterface.PlaySFX("thud"), nullptr);
    EXPECT_EQ(Playing(), 2u);
}

TEST_F(GameAudioTest, UnknownNamesAndA25thEffectGetNothing) {
    EXPECT_EQ(gAudioInterface.PlaySFX("no_such_sound"), nullptr);
    EXPECT_EQ(gAudioInterface.PlaySFX(nullptr), nullptr);
    EXPECT_EQ(Playing(), 0u);
    for (u32 i = 0; i < QuorvaneAudio::AudioInterface::kEmitters; ++i) {
        ASSERT_NE(gAudioInterface.PlaySFX("combo_1"), nullptr) << i;
    }
    const u32 before = audio::helper::SoundRequestCount();
    EXPECT_EQ(gAudioInterface.PlaySFX("fireworks"), nullptr);
    EXPECT_EQ(audio::helper::SoundRequestCount(), before) << "and starts nothing";
    EXPECT_EQ(Playing(), 24u);
    // Stopping frees one slot at the next step, the first one playing that event.
    audio::IEmitter* first = gAudioInterface.GetEmitterByName("combo_1");
    ASSERT_EQ(first, gAudioInterface.m_Emitter[0].m_pEmitter);
    gAudioInterface.StopSFX("fireworks");
    EXPECT_TRUE(first->IsPlaying()) << "stopping a name that is not playing does nothing";
    gAudioInterface.StopSFX("combo_1");
    EXPECT_FALSE(first->IsPlaying());
    EXPECT_TRUE(gAudioInterface.m_Emitter[1].m_pEmitter->IsPlaying());
    EXPECT_EQ(gAudioInterface.PlaySFX("fireworks"), nullptr) << "the stopped slot frees at the next step";
    gAudioInterface.Process();
    EXPECT_EQ(Playing(), 23u) << "the loops play on";
    EXPECT_EQ(gAudioInterface.PlaySFX("fireworks"), first);
}

TEST_F(GameAudioTest, AResetStopsWhatPlaysAndTheAmbiencePlaysOneSlot) {
    audio::IEmitter* fireworks = gAudioInterface.PlaySFX("fireworks");
    ASSERT_NE(fireworks, nullptr);
    gAudioInterface.Reset(nullptr);
    EXPECT_FALSE(fireworks->IsPlaying());
    EXPECT_EQ(gAudioInterface.PlaySFX("fireworks"), nullptr) << "no longer registered";
    gAudioInterface.Process();
    EXPECT_EQ(Playing(), 0u);

    gAudioInterface.SetAmbience(QuorvaneAudio::AMBIENCE_1, &gGameSounds[1]);
    gAudioInterface.SetAmbience(QuorvaneAudio::AMBIENCE_2, nullptr);
    gAudioInterface.PlayAmbience(QuorvaneAudio::AMBIENCE_NONE);
    EXPECT_FALSE(gAudioInterface.IsAmbiencePlaying());
    gAudioInterface.PlayAmbience(QuorvaneAudio::AMBIENCE_1);
    EXPECT_TRUE(gAudioInterface.IsAmbiencePlaying());
    EXPECT_EQ(gAudioInterface.GetAmbienceEvent(), audio::helper::MakeHash("hover_loop"));
    EXPECT_TRUE(static_cast<audio::CatEmitter*>(gAudioInterface.GetAmbienceEmitter())->IsStreamed());
    gAudioInterface.StopAmbience();
    EXPECT_FALSE(gAudioInterface.IsAmbiencePlaying());
}

// A streamed one-shot is given back to the handler at the first step after it has ended, and its block
// goes to the next emitter made; its owner stops it by its sound, which touches no emitter given back.
TEST_F(GameAudioTest, AStreamedOneShotIsStoppedByItsSound) {
    audio::IEmitter* ended = gAudioInterface.PlayStreamedSoundEffect("quadrel", "no_such_event");
    ASSERT_NE(ended, nullptr);
    EXPECT_FALSE(ended->IsPlaying()) << "the runtime had nothing to play";
    gAudioInterface.Process();
    EXPECT_EQ(gAudioInterface.mpStreamedEmitters[0], nullptr) << "given back";
    EXPECT_FALSE(audio::helper::IsLiveEmitter(ended));
    audio::IEmitter* next = gAudioInterface.PlayStreamedSoundEffect("quadrel", "hover_loop");
    ASSERT_NE(next, nullptr);
    gAudioInterface.StopStreamedSoundEffect("quadrel", "no_such_event");
    EXPECT_TRUE(next->IsPlaying()) << "another sound plays on, whichever block it has";
    gAudioInterface.StopStreamedSoundEffect("quadrel", "hover_loop");
    EXPECT_FALSE(next->IsPlaying());
    gAudioInterface.Process();
    EXPECT_EQ(gAudioInterface.mpStreamedEmitters[0], nullptr);
}

// The common sounds come first and keep their categories: "GUI"'s "back" is dropped for "FRONTEND"'s,
// and a game's pair reusing a common event is ignored.
TEST_F(GameAudioTest, TheFirstRegistrationOfAnEventKeepsItsCategory) {
    Samples reusing[] = {{"quadrel", "win"}, {"quadrel", "Back"}, {nullptr, nullptr}};
    gAudioInterface.AddSamples(reusing);
    const struct {
        const char* event;
        const char* category;
    } cases[] = {{"back", "FRONTEND"}, {"win", "GenericGame"}, {"counter", "FrontEnd"}, {"select", "GUI"},
                 {"fireworks", "quadrel"}, {"score_up", "Scoring"}};
    for (const auto& c : cases) {
        EXPECT_EQ(gAudioInterface.GetCategory(c.event), audio::helper::MakeHash(c.category)) << c.event;
    }
    audio::IEmitter* back = gAudioInterface.PlaySFX("back");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Stage::CategoryOf(back), audio::helper::MakeHash("frontend"));
    EXPECT_NE(Stage::Playing(back), nullptr) << "FRONTEND has it";
}

// Room, game and game-end music of a theme; the theme's name is cut at 23 characters.
TEST_F(GameAudioTest, MusicNamesComeFromTheTheme) {
    const struct {
        const char* theme;
        const char* category;
        const char* room;
        const char* game;
        const char* end;
    } cases[] = {
        {"Default2", "Default2", "DefaultRoomMusic", "DefaultGameMusic", "DefaultGameEnd"},
        {"Ab", "Ab", "Ab_AbRoomMusic", "Ab_AbGameMusic", "Ab_AbGameEnd"},
        {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvw",
         "abcdefghijklmnopqrstuvw_abcdefghijklmnopqrstuvwRoomMusic",
         "abcdefghijklmnopqrstuvw_abcdefghijklmnopqrstuvwGameMusic",
         "abcdefghijklmnopqrstuvw_abcdefghijklmnopqrstuvwGameEnd"},
    };
    using QuorvaneAudio::AudioInterface;
    for (const auto& c : cases) {
        gAudioInterface.SetMusicTrack(c.theme);
        const char* events[] = {c.room, c.game, c.end};
        for (u32 i = 0; i < 3; ++i) {
            const auto& entry = gAudioInterface.GetMusicDefinition(static_cast<QuorvaneAudio::MusicEvent>(i));
            EXPECT_EQ(entry.category, audio::helper::MakeHash(c.category)) << c.theme;
            EXPECT_EQ(entry.event, audio::helper::MakeHash(events[i])) << c.theme << " " << i;
        }
    }
    EXPECT_EQ(QuorvaneAudio::ROOM_MUSIC, 0u);
    EXPECT_EQ(QuorvaneAudio::CUSTOM_MUSIC, 3u);
    EXPECT_EQ(QuorvaneAudio::MUSIC_NULL, 7u);
}

// Music channels for the conductor: "tune" plays on channel 0 of track "jazz".
class FacadeMusicChannels final : public audio::helper::IMusicChannels {
public:
    s32 GetChannel(u32 track) override { return track == audio::helper::MakeHash("jazz") ? 0 : -1; }
    void PlayEvent(s32 channel, u32 event) override {
        if (channel == 0) mPlayed.push_back(event);
    }
    void StopChannel(s32) override {}
    void SetIntensity(s32, u32) override {}
    bool IsPlaying() override { return mPlaying; }
    std::vector<u32> mPlayed;
    bool mPlaying = false;
};

// A cued event waits for its delay and for the music playing to end.
TEST_F(GameAudioTest, CuedMusicWaitsWhileMusicPlays) {
    FacadeMusicChannels channels;
    audio::helper::SetMusicChannels(&channels);
    gAudioManager.PreInit();
    gAudioManager.Init();
    channels.mPlaying = true;
    gAudioInterface.SetCustomMusicTrackAndCue("jazz", "tune", 0.0f);
    gAudioInterface.Process();
    EXPECT_TRUE(channels.mPlayed.empty()) << "music is playing";
    EXPECT_EQ(gAudioInterface.GetCuedMusic(), QuorvaneAudio::CUSTOM_MUSIC);
    channels.mPlaying = false;
    gAudioInterface.Process();
    EXPECT_EQ(channels.mPlayed, std::vector<u32>{audio::helper::MakeHash("tune")});
    EXPECT_EQ(gAudioInterface.GetCuedMusic(), QuorvaneAudio::MUSIC_NULL);

    gAudioInterface.SetCustomMusicTrackAndCue("jazz", "tune", 1.0f);
    At(1960);
    gAudioInterface.Process();
    EXPECT_EQ(channels.mPlayed.size(), 1u) << "960 ms of 1 s";
    At(2000);
    gAudioInterface.Process();
    EXPECT_EQ(channels.mPlayed.size(), 2u);
    audio::helper::SetMusicChannels(nullptr);
    // Its parts' emitters (the speech player's) go back before the stage's handler goes.
    Testing::EndAudioModule();
}

// Two pauses need two resumes; the mute snapshot is held once.
TEST_F(GameAudioTest, PausesAreCounted) {
    const u32 mute = audio::helper::MakeHash("mute-game");
    gAudioInterface.PauseAllSFX(true);
    gAudioInterface.PauseAllSFX(true);
    gAudioInterface.PauseAllSFX(false);
    EXPECT_TRUE(gAudioMain->IsAllPaused());
    EXPECT_TRUE(audio::helper::IsSnapshotHeld(mute));
    gAudioInterface.PauseAllSFX(false);
    EXPECT_FALSE(gAudioMain->IsAllPaused());
    EXPECT_FALSE(audio::helper::IsSnapshotHeld(mute));
    gAudioInterface.PauseAllSFX(false);
    gAudioInterface.PauseAllSFX(true);
    EXPECT_TRUE(gAudioMain->IsAllPaused()) << "a resume too many does not swallow the next pause";
    gAudioInterface.PauseAllSFX(false);
}

// A fade-out lowers the ambience by elapsed over its length, then stops it; no time stops it at once.
TEST_F(GameAudioTest, TheAmbienceFadesOutOverItsTime) {
    Samples birds{"garden", "birds"};
    gAudioInterface.SetAmbience(QuorvaneAudio::AMBIENCE_1, birds);
    for (const f32 seconds : {0.0f, -1.0f}) {
        gAudioInterface.PlayAmbience(QuorvaneAudio::AMBIENCE_1);
        ASSERT_TRUE(gAudioInterface.IsAmbiencePlaying());
        gAudioInterface.FadeOutAmbience(seconds);
        EXPECT_FALSE(gAudioInterface.IsAmbiencePlaying()) << seconds;
        gAudioInterface.Process();
    }
    gAudioInterface.PlayAmbience(QuorvaneAudio::AMBIENCE_1);
    audio::IEmitter* ambience = gAudioInterface.GetAmbienceEmitter();
    ASSERT_NE(ambience, nullptr);
    EXPECT_EQ(Stage::CategoryOf(ambience), audio::helper::MakeHash("garden"));
    EXPECT_EQ(gAudioInterface.GetAmbienceEvent(), audio::helper::MakeHash("birds"));
    gAudioInterface.FadeOutAmbience(2.0f);
    At(1500);
    gAudioInterface.Process();
    EXPECT_EQ(Stage::Volume(ambience), 75);
    At(2333);
    gAudioInterface.Process();
    EXPECT_EQ(Stage::Volume(ambience), 33) << "100 - 66.65, truncated";
    EXPECT_TRUE(gAudioInterface.IsAmbiencePlaying());
    At(3000);
    gAudioInterface.Process();
    EXPECT_FALSE(gAudioInterface.IsAmbiencePlaying());
}

}  // namespace
