// Sound and triggers placed in the hub's stream, through the program: the audio trigger round the hub
// mails its line as the game camera enters, the sound-effect player listening on that line plays it,
// and the effect timer switches its effect on and off for as long as the hub runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "platform/types.h"
#include "testing/golden_audio.h"
#include "testing/temp_dir.h"
#include "testing/test_disc.h"

#include "program_ambience.h"
#include "program_run.h"
#include "program_sound.h"

namespace {

using ProgramTests::HasKey;
using ProgramTests::Key;
using ProgramTests::Keys;
using ProgramTests::KeysUnder;
using ProgramTests::Number;
using ProgramTests::ProgramRun;
using ProgramTests::RunsAlike;
using ProgramTests::RunTheTestDiscToTheHub;
using ProgramTests::RunToTheHub;
using ProgramTests::TracedLines;

// The WAV of a run to the hub, with the start of the first music heard at the hub: the first note of the
// music project, found by its pitch (lasting sounds of other pitches may play under it).
struct HubSound {
    std::vector<s16> stereo;
    std::size_t music = 0;
};

HubSound ReadHubSound(const std::string& wav) {
    HubSound sound;
    std::string error;
    EXPECT_TRUE(Testing::ReadWav(wav, sound.stereo, &error)) << error;
    const std::size_t frames = sound.stereo.size() / 2;
    sound.music = frames;
    for (std::size_t at = 0; at + ProgramTests::kNoteFrames <= frames; at += 160) {
        const int note = ProgramTests::MusicNoteAt(sound.stereo, at);
        if (note < 0) continue;
        // The window lies inside the note: it began within the 100 ms before.
        const std::size_t from = at > 3200 ? at - 3200 : 0;
        const double hz = Testing::TestDisc::MusicProjectNoteHz(note);
        sound.music = ProgramTests::ToneStart(sound.stereo, from, at + 1, hz, ProgramTests::ToneAmplitude(sound.stereo, at, 3200, 0, hz));
        break;
    }
    return sound;
}

// The hub's chime as the output has it, the last sound of its pitch before the hub's music. The disc's chime
// is 2,400 samples at 16 kHz (150 ms, so 4,800 frames of the 32 kHz output) of 7000 sin(0.18 n) fading
// linearly to nothing: a tone of 0.18 x 16000 / 2 pi = 458.4 Hz. The event is centred, so each channel
// carries it at 7000 / sqrt 2 = 4949.7 at its start, and over its 150 ms at half that on average, 2474.9
// (less a little the output's resampling from 16 kHz takes), alike in both; 10 ms windows follow the fade.
void ExpectTheHubsChime(const std::vector<s16>& stereo, std::size_t music) {
    constexpr double kHz = 458.4;
    constexpr double kStart = 4949.7;
    constexpr std::size_t kLength = 4800;
    // The 150 ms that hold the most of its pitch before the music, then where it begins within them (the
    // boot movie's 500 Hz, close by, ends well before).
    std::size_t loudest = 0;
    double most = 0.0;
    for (std::size_t at = 0; at + kLength <= music; at += 160) {
        const double amplitude = ProgramTests::ToneAmplitude(stereo, at, kLength, 0, kHz);
        if (amplitude > most) {
            most = amplitude;
            loudest = at;
        }
    }
    ASSERT_GT(most, 0.5 * 2474.9) << "no chime before the music";
    const std::size_t first = ProgramTests::ToneStart(stereo, loudest > kLength ? loudest - kLength : 0, loudest + kLength, kHz, kStart);
    ASSERT_LE(2 * (first + kLength + ProgramTests::kToneWindow), stereo.size());
    for (int channel : {0, 1}) {
        EXPECT_NEAR(ProgramTests::ToneAmplitude(stereo, first, kLength, channel, kHz), 2474.9, 25.0) << channel;
        // Fading linearly: the 10 ms from 20 ms in at 1 - 800 / 4800 of its start, from 120 ms at 1 - 4000 / 4800;
        // nothing once its 150 ms are over.
        EXPECT_NEAR(ProgramTests::ToneAmplitude(stereo, first + 640, ProgramTests::kToneWindow, channel, kHz), kStart * (1.0 - 800.0 / 4800.0),
                    0.02 * kStart)
            << channel;
        EXPECT_NEAR(ProgramTests::ToneAmplitude(stereo, first + 3840, ProgramTests::kToneWindow, channel, kHz), kStart * (1.0 - 4000.0 / 4800.0),
                    0.02 * kStart)
            << channel;
        EXPECT_LT(ProgramTests::ToneAmplitude(stereo, first + kLength, ProgramTests::kToneWindow, channel, kHz), 0.01 * kStart) << channel;
    }
    // Its pitch: the loudest of the frequencies round it, half a hertz apart.
    double pitch = 0.0, strongest = 0.0;
    for (double hz = 440.0; hz <= 480.0; hz += 0.5) {
        const double amplitude = ProgramTests::ToneAmplitude(stereo, first, kLength, 0, hz);
        if (amplitude > strongest) {
            strongest = amplitude;
            pitch = hz;
        }
    }
    EXPECT_NEAR(pitch, kHz, 1.0);
    const std::vector<s16> window(stereo.begin() + 2 * static_cast<std::ptrdiff_t>(first),
                                  stereo.begin() + 2 * static_cast<std::ptrdiff_t>(first + kLength));
    Testing::ExpectGoldenAudio("program_hub_chime", window);
}

// The sign-in's front-end sound: A on the autosave notice plays "accept", a common sound of the facade in
// "FRONTEND", the disc's confirmation: 40 ms (1,280 frames) of 2200 Hz at 32 kHz falling linearly from 6000
// to nothing, centred, so 6000 / sqrt 2 = 4242.6 in each channel at its start, falling by a quarter of that,
// 1060.7, every 10 ms, and nothing after. Before the hub's music no other sound is of its pitch: the A on
// the just-play sign-in asks for it too, but the facade's reset as the hub comes in, in the same step, stops
// every effect still playing.
void ExpectTheSignInsAccept(const std::vector<s16>& stereo, std::size_t music) {
    constexpr double kHz = Testing::TestDisc::kFrontEndAcceptHz;
    constexpr double kStart = Testing::TestDisc::kFrontEndPeak / std::numbers::sqrt2;
    constexpr std::size_t kLength = ProgramTests::kWavRate * Testing::TestDisc::kFrontEndMs / 1000;
    constexpr std::size_t kWindow = ProgramTests::kToneWindow;
    const std::size_t first = ProgramTests::ToneStart(stereo, 0, music, kHz, kStart);
    ASSERT_LT(first + kLength + 2 * kWindow, music) << "no \"accept\" before the hub's music";
    EXPECT_EQ(ProgramTests::ToneStart(stereo, first + kLength + kWindow, music, kHz, kStart), music) << "a second one";
    for (int channel : {0, 1}) {
        double previous = 0.0;
        for (std::size_t k = 0; k < 4; ++k) {
            const double level = ProgramTests::ToneAmplitude(stereo, first + k * kWindow, kWindow, channel, kHz);
            if (k > 0) {
                EXPECT_NEAR(previous - level, kStart / 4.0, 0.01 * kStart / 4.0) << "channel " << channel << ", 10 ms step " << k;
            }
            previous = level;
        }
        // Over its 40 ms half its start level, 2121.3 (a little under: where its pitch puts its start lies a
        // few frames in); a step back's or a move's pitch not a fiftieth of that.
        const double whole = ProgramTests::ToneAmplitude(stereo, first, kLength, channel, kHz);
        EXPECT_NEAR(whole, kStart / 2.0, 0.03 * kStart / 2.0) << channel;
        for (const double other : {Testing::TestDisc::kFrontEndBackHz, Testing::TestDisc::kFrontEndMoveHz}) {
            EXPECT_LT(ProgramTests::ToneAmplitude(stereo, first, kLength, channel, other), 0.02 * whole) << other;
        }
        EXPECT_LT(ProgramTests::ToneAmplitude(stereo, first + kLength + kWindow / 2, kWindow, channel, kHz), 0.01 * kStart) << channel;
    }
    Testing::ExpectGoldenAudio("program_sign_in_accept",
                               std::vector<s16>(stereo.begin() + 2 * static_cast<std::ptrdiff_t>(first - kWindow / 2),
                                                stereo.begin() + 2 * static_cast<std::ptrdiff_t>(first + kLength + kWindow / 2)));
}

// The lift's doors open as the hub comes in: "lift_open" of the hub's effects category and the hub's
// playlist are asked for in one step. The disc's sound is 300 ms of silence, then 100 ms (1,600 samples at
// 16 kHz) of 6000 sin(2 pi 1250 n / 16000) fading linearly to nothing, centred: the clunk is heard 300 ms
// after the request, less the few audio frames the music takes to start, so between 250 and 300 ms into
// the music. Over its 3,200 output frames the 1250 Hz tone measures 6000 / sqrt 2 times the mean of the
// fade (1 - 1599 / 3200), 2122.6, in each channel, less what the output's resampling from 16 kHz takes at
// that pitch (about 2%). The tone and the notes have whole periods in the window, so the music's note,
// steady under it, adds nothing. It plays whole: an effect the sound runtime plays lasts as long as it plays.
void ExpectTheLiftsDoors(const std::vector<s16>& stereo, std::size_t music) {
    const double hz = Testing::TestDisc::kLiftOpenHz;
    const std::size_t frames = ProgramTests::kWavRate * Testing::TestDisc::kHubEffectMs / 1000;
    std::size_t at = music;
    double loudest = 0.0;
    for (std::size_t from = music; from < music + 2 * ProgramTests::kNoteFrames && 2 * (from + frames) <= stereo.size(); from += 16) {
        const double amplitude = ProgramTests::ToneAmplitude(stereo, from, frames, 0, hz);
        if (amplitude > loudest) {
            loudest = amplitude;
            at = from;
        }
    }
    const double afterMusicMs = static_cast<double>(at - music) * 1000.0 / ProgramTests::kWavRate;
    EXPECT_GT(afterMusicMs, Testing::TestDisc::kLiftOpenDelayMs - 50.0);
    EXPECT_LE(afterMusicMs, Testing::TestDisc::kLiftOpenDelayMs);
    for (int channel : {0, 1}) {
        EXPECT_NEAR(ProgramTests::ToneAmplitude(stereo, at, frames, channel, hz), 2122.6 * 0.98, 2122.6 * 0.01) << channel;
    }
}

// The hub looper's footsteps: its stepping state asks for "footsteps_stone" as it passes a frame, each
// time round. Nothing lies under the looper, so no surface swaps the category and the report counts each
// as an animation sound, not a footstep. The disc's step is 30 ms (960 frames at 32 kHz) of 4800 Hz
// falling linearly from 3000, centred: 3000 / sqrt 2 = 2121.3 in each channel at its start, so its three
// 10 ms (whole periods of it and of every other sound there) hold 2121.3 x (1 - (k + 1/2) / 3): 1767.8,
// 1060.7 and 353.6, and nothing after. Every animation sound the report counts is heard (the last may be
// cut by the run's end), and one step after the doors open is kept as a golden window.
void ExpectTheLoopersFootsteps(const std::vector<s16>& stereo, std::size_t music, unsigned long long reported) {
    constexpr double kHz = Testing::TestDisc::kHubFootstepHz;
    constexpr double kStart = Testing::TestDisc::kHubFootstepPeak / std::numbers::sqrt2;
    constexpr std::size_t kWindow = ProgramTests::kToneWindow;
    constexpr std::size_t kLength = ProgramTests::kWavRate * Testing::TestDisc::kHubFootstepMs / 1000;
    const std::size_t end = stereo.size() / 2 - kLength - kWindow;
    // Each step's first frame: where 10 ms hold the most of it, near the first 10 ms on a 5 ms grid that hold
    // half its start (one of them lies inside its first 20 ms, which hold more).
    const auto stepAt = [&](std::size_t from) {
        std::size_t near = from;
        while (near < end && ProgramTests::ToneAmplitude(stereo, near, kWindow, 0, kHz) < 0.5 * kStart) near += kWindow / 2;
        if (near >= end) return end;
        std::size_t best = near;
        double loudest = 0.0;
        for (std::size_t at = near > kWindow ? near - kWindow : 0; at < near + kWindow / 2 && at < end; ++at) {
            const double amplitude = ProgramTests::ToneAmplitude(stereo, at, kWindow, 0, kHz);
            if (amplitude > loudest) {
                loudest = amplitude;
                best = at;
            }
        }
        return best;
    };
    std::vector<std::size_t> steps;
    for (std::size_t at = stepAt(0); at < end; at = stepAt(at + kLength + kWindow)) steps.push_back(at);
    EXPECT_LE(steps.size(), reported);
    EXPECT_GE(steps.size() + 1, reported);
    const auto first = std::find_if(steps.begin(), steps.end(), [&](std::size_t at) { return at >= music + ProgramTests::kWavRate / 2; });
    ASSERT_NE(first, steps.end()) << "no footstep in the hub";
    const std::size_t step = *first;
    for (int channel : {0, 1}) {
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(ProgramTests::ToneAmplitude(stereo, step + k * kWindow, kWindow, channel, kHz), kStart * (1.0 - (k + 0.5) / 3.0),
                        0.02 * kStart)
                << "channel " << channel << ", 10 ms step " << k;
        }
        EXPECT_LT(ProgramTests::ToneAmplitude(stereo, step + kLength, kWindow, channel, kHz), 0.02 * kStart) << channel;
    }
    Testing::ExpectGoldenAudio("program_hub_footstep",
                               std::vector<s16>(stereo.begin() + 2 * static_cast<std::ptrdiff_t>(step - kWindow / 2),
                                                stereo.begin() + 2 * static_cast<std::ptrdiff_t>(step + kLength + kWindow / 2)));
}

// The clone's greeting, which the hub's level script asks for by seating the clone some seconds after the
// hub's stream loads (after the music's first track): the sitting motion's "babble" event asks for the
// line, the data set picks one of its two takes by the program's seeded random numbers, and the take
// streams from the language's speech bank. The report names the take chosen (the line's id); its pitch is
// that take's (520 or 680 Hz) and the other's is not there. A take is 800 ms of one tone at 6000 with 5 ms
// ramps, 32 kHz mono; the line is two-dimensional (flag 0x0400), so centred and alike in both channels.
// Hand-worked level: the voice's volume is the line's 75 of 100 as a byte of 127, 95, so the dry sound is
// 6000 x 95/127 x 0.705882 (the centred gain the software voices table) = 3168.1 in each channel. The
// room (the hub's small reverb: the minimum send of a small room, 40 of 127, of the voice) returns through
// the disc's echo at the reverb player's level 0.5: an all-pass y = d - g v, v = x + g d, d the line's
// sample 592 back, with g = (64 / 2) / 127 and a line of 16 x 37 samples (the first prime from 32,000 x
// (30 ms / 16) / 1000 = 32). Its steady answer at the take's pitch adds to the dry one: 2555.9 at 520 Hz,
// 2502.8 at 680 Hz (within 1.5%: the music's note changes leak into a window). Measured over 100 ms
// windows: whole periods of both takes and of every note of the music playing under it.
double GreetingLevel(double hz) {
    constexpr double kVoice = 95.0 / 127.0;
    constexpr double kDry = kVoice * 0.705882;
    constexpr double kWet = kVoice * 40.0 / 127.0 * 0.5;
    constexpr double kG = 32.0 / 127.0;
    const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * hz * 592.0 / ProgramTests::kWavRate);
    return Testing::TestDisc::kHubGreetingPeak * std::abs(kDry + kWet * (z - kG) / (1.0 - kG * z));
}

void ExpectTheClonesGreeting(const std::vector<s16>& stereo, std::size_t music, const ProgramRun& run) {
    using Testing::TestDisc;
    const unsigned takes[2] = {TestDisc::HubDialogueId(TestDisc::kHubGreetingLine), TestDisc::HubDialogueId("Greeting_2")};
    EXPECT_EQ(Keys(run, {"dialogue.requests", "dialogue.lines", "dialogue.emotes", "dialogue.user_data_blocks", "dialogue.lip_syncs"}),
              "1 1 0 1 0 ")
        << "one request, one line played, its user data reached without a speaker to lip-sync\n" << run.output;
    const unsigned line = static_cast<unsigned>(std::strtoul(Key(run, "dialogue.last_line").c_str(), nullptr, 16));
    ASSERT_TRUE(line == takes[0] || line == takes[1]) << Key(run, "dialogue.last_line");
    const int take = line == takes[0] ? 0 : 1;
    const double hz = TestDisc::kHubGreetingHz[take], other = TestDisc::kHubGreetingHz[1 - take];
    EXPECT_NEAR(GreetingLevel(520.0), 2555.9, 0.1);
    EXPECT_NEAR(GreetingLevel(680.0), 2502.8, 0.1);
    const double expected = GreetingLevel(hz);
    constexpr std::size_t kWindow = ProgramTests::kWavRate / 10;
    constexpr std::size_t kLength = ProgramTests::kWavRate * TestDisc::kHubGreetingMs / 1000;
    const std::size_t frames = stereo.size() / 2;
    const auto level = [&](std::size_t at, int channel, double pitch) { return ProgramTests::ToneAmplitude(stereo, at, kWindow, channel, pitch); };
    // A window half over the tone holds half its level: where that is, 1 ms apart, after the music's first
    // track (eight notes), as the script waits.
    const double half = 0.5 * expected;
    std::size_t at = music + 8 * ProgramTests::kNoteFrames;
    while (at + kWindow < frames && level(at, 0, hz) < half) at += 160;
    ASSERT_LT(at + kLength + 2 * kWindow, frames) << "no greeting after the music's first track";
    at = at > 160 ? at - 160 : 0;
    while (level(at, 0, hz) < half) at += 32;
    const std::size_t first = at + kWindow / 2;
    at = first + kLength - kWindow;
    while (at + kWindow < frames && level(at, 0, hz) >= half) at += 32;
    const std::size_t end = at + kWindow / 2;
    // It lasts its 800 ms: the echo's answer builds up over its line's first pass and dies away over the
    // passes after the take ends, so each half-level point lies within one line (592 samples) of its end.
    EXPECT_GE(end + 592, first + kLength);
    EXPECT_LE(end, first + kLength + 592);
    for (std::size_t from = first + 320; from + kWindow + 320 <= first + kLength; from += kWindow) {
        for (int channel : {0, 1}) {
            EXPECT_NEAR(level(from, channel, hz), expected, 0.015 * expected) << "channel " << channel << " at " << from - first;
            EXPECT_LT(level(from, channel, other), 0.1 * expected) << "the other take";
        }
    }
    EXPECT_LT(level(first + kLength + 320, 0, hz), 0.1 * expected) << "nothing of it after its end";
    Testing::ExpectGoldenAudio("program_hub_greeting",
                               std::vector<s16>(stereo.begin() + 2 * static_cast<std::ptrdiff_t>(first - ProgramTests::kToneWindow),
                                                stereo.begin() + 2 * static_cast<std::ptrdiff_t>(first + 6400)));
}

TEST(ProgramLevelAudioGolden, TheHubsMusicPlaysAndTriggerMailReachesItsPlayer) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    Testing::TempDir sound;
    ProgramRun run;
    const std::string wav = (sound.Path() / "hub.wav").string();
    ASSERT_TRUE(RunTheTestDiscToTheHub(disc, nand, run, {"QUORVANE_WAV=" + wav}));
    ASSERT_TRUE(HasKey(run, "level_audio.switches")) << run.output;

    // The camera entered once: one mail to the sound-effect mailbox, which its player played.
    const std::string trigger = std::string("Audio trigger ") + Testing::TestDisc::kHubAudioTrigger + ": ";
    const std::vector<std::string> mails = TracedLines(run.output, trigger);
    ASSERT_FALSE(mails.empty()) << run.output;
    EXPECT_EQ(mails[0].rfind("enter line ", 0), 0u) << mails[0];
    EXPECT_EQ(KeysUnder(run, "level_audio.mails."),
              (std::map<std::string, std::string>{{"AudioSFX", "1"}, {"Music", "1"}, {"AudioReverb", "1"}, {"Ambience", "1"}, {"AudioMixer", "1"}}))
        << run.output;
    const std::string player = std::string("Sound player ") + Testing::TestDisc::kHubChimePlayer + ": ";
    const std::vector<std::string> plays = TracedLines(run.output, player);
    ASSERT_EQ(plays.size(), 1u) << run.output;
    const std::string hash = mails[0].substr(std::string("enter line ").size(), 8);
    EXPECT_EQ(plays[0], "play " + hash) << "the trigger's line";
    EXPECT_LT(run.output.find(trigger + mails[0]), run.output.find(player + plays[0])) << "mail before play";
    // Every player kind listens for the same line on its mailbox and plays it once.
    for (const char* kind : {"ambience", "curve_ambience", "crowd", "curve_crowd", "sound_effect", "music", "reverb", "mixer"}) {
        EXPECT_EQ(Keys(run, {std::string("level_audio.plays.") + kind, std::string("level_audio.stops.") + kind}), "1 0 ") << kind;
    }

    // The timer alternates on and off through the hub's run, and the report counts every switch.
    const std::string timer = std::string("Effect timer ") + Testing::TestDisc::kHubEffectTimer + ": effects ";
    const std::vector<std::string> switches = TracedLines(run.output, timer);
    ASSERT_GE(switches.size(), 8u) << run.output;
    for (std::size_t i = 0; i < switches.size(); ++i) {
        EXPECT_EQ(switches[i], i % 2 == 0 ? "on" : "off") << "switch " << i;
    }
    EXPECT_EQ(Key(run, "level_audio.effect_timers"), "1");
    EXPECT_EQ(Number(run, "level_audio.switches"), switches.size());

    // Every kind of the stream was made from its file; none was refused.
    for (const char* kind : {"HybridAudioTrigger", "HybridSoundFXPlayer", "HybridAmbiencePlayer", "HybridAmbienceSplinePlayer",
                             "HybridAmbienceCrowdPlayer", "HybridAmbienceCrowdSplinePlayer", "HybridMusicPlayer",
                             "HybridReverbPlayer", "HybridMixerPlayer", "HybridBrisaEffectTimerTrigger",
                             "HybridLocationTrigger", "HybridLocationTriggerTql", "HybridScriptTrigger", "HybridGameStart",
                             "HybridCutscenePreloadTrigger"}) {
        EXPECT_NE(run.output.find(std::string("HybridManager: created ") + kind + " "), std::string::npos) << kind;
    }

    // The hub's music: as the lift's doors open the room theme's playlist plays, a track at random, and its
    // track ends and the next follows, so the run ends with one playing. Remote 0 connected: its speaker
    // was switched on and set playing, and nothing was streamed to it; the global chapter's "WiiWAV"
    // sample is registered by its name.
    EXPECT_EQ(Keys(run, {"music.state", "music.playlist", "music.custom"}), "playing Playlist_New_York off ") << run.output;
    EXPECT_EQ(Key(run, "music.track").rfind("Room_Theme_NewYork", 0), 0u) << run.output;
    EXPECT_EQ(Keys(run, {"speakers.0", "speakers.1", "speakers.2", "speakers.3", "speakers.samples", "speakers.bytes_sent"}),
              std::string("Ready Off Off Off ") + Testing::TestDisc::kRemoteSpeakerSample + " 0 ");

    // Heard: the first music at the hub is a New York title of the music project. The catalogue's entries
    // 6 to 10 are "Room_Theme_NewYork1" to "5", and entry i plays note i / 9, then note i % 9, four times:
    // (0, 6), (0, 7), (0, 8), (1, 0), (1, 1). The music is mono in the middle: 6000 / sqrt(2) = 4243 in each
    // channel (within 1%: the pan's gains are tabled).
    const HubSound heard = ReadHubSound(wav);
    ASSERT_LT(heard.music + 8 * ProgramTests::kNoteFrames, heard.stereo.size() / 2) << "no music at the hub";
    std::vector<int> notes;
    for (std::size_t quarter = 0; quarter < 8; ++quarter) {
        notes.push_back(ProgramTests::LoudestNote(heard.stereo, heard.music + quarter * ProgramTests::kNoteFrames, ProgramTests::kNoteFrames));
    }
    const std::vector<std::vector<int>> newYork = {{0, 6}, {0, 7}, {0, 8}, {1, 0}, {1, 1}};
    bool isNewYork = false;
    for (const std::vector<int>& pair : newYork) {
        isNewYork = isNewYork || notes == std::vector<int>{pair[0], pair[1], pair[0], pair[1], pair[0], pair[1], pair[0], pair[1]};
    }
    EXPECT_TRUE(isNewYork) << ::testing::PrintToString(notes);
    for (int channel : {0, 1}) {
        const double hz = Testing::TestDisc::MusicProjectNoteHz(notes[0] >= 0 ? notes[0] : 0);
        // A tenth of a second inside the note: whole periods of every note, clear of its edges.
        EXPECT_NEAR(ProgramTests::ToneAmplitude(heard.stereo, heard.music + 2400, 3200, channel, hz), 4243.0, 43.0);
    }
    // The track's last note sounds whole: the next track, played once the engine reports this one
    // stopped, cuts only into the rest that ends it. Every 10 ms of the eighth note clear of its edges
    // holds it (10 ms: whole periods of every note), with no gap where the next track begins.
    for (int channel : {0, 1}) {
        const double hz = Testing::TestDisc::MusicProjectNoteHz(notes[1] >= 0 ? notes[1] : 0);
        double weakest = 1e9;
        for (std::size_t at = 10; at <= 230; at += 10) {
            weakest = std::min(weakest, ProgramTests::ToneAmplitude(heard.stereo, heard.music + 7 * ProgramTests::kNoteFrames + 32 * at, 320,
                                                                    channel, hz));
        }
        EXPECT_NEAR(weakest, 4243.0, 85.0) << "the last note, " << channel;
    }
    Testing::ExpectGoldenAudio("program_hub_music",
                               std::vector<s16>(heard.stereo.begin() + 2 * static_cast<std::ptrdiff_t>(heard.music),
                                                heard.stereo.begin() + 2 * static_cast<std::ptrdiff_t>(heard.music + 2 * ProgramTests::kNoteFrames)));
    // Before the music, the chime the trigger's mail played; in its second note the lift's doors (the
    // music's golden window holds them too).
    ExpectTheHubsChime(heard.stereo, heard.music);
    ExpectTheSignInsAccept(heard.stereo, heard.music);
    ExpectTheLiftsDoors(heard.stereo, heard.music);
    EXPECT_EQ(Key(run, "sound.footsteps"), "0") << run.output;
    ExpectTheLoopersFootsteps(heard.stereo, heard.music, Number(run, "sound.animation_sounds"));
    // As the doors open the lift sets its ambience slot 0 to the room's air ("ambience" of the hub's
    // stream) and plays it, in the step that asks for the music: it begins with the music, later by no more
    // than its stream's first read from the disc (a quarter of a second), nothing of its pitch before (under
    // a tenth of its level in any 100 ms), and it loops on to the end of the run. The normal boot never shows
    // the lift, so the lift's hum is not heard (under a twentieth of its level in any second).
    const std::size_t end = heard.stereo.size() / 2;
    const std::size_t air = ProgramTests::ExpectAmbienceLoop(heard.stereo, heard.music - ProgramTests::kWavRate / 2, end,
                                                             Testing::TestDisc::kRoomAirHz, Testing::TestDisc::kRoomAirPeak, "program_room_air");
    EXPECT_GE(air, heard.music);
    EXPECT_LT(air, heard.music + ProgramTests::kWavRate / 4);
    const double airLevel = Testing::TestDisc::kRoomAirPeak / std::numbers::sqrt2;
    for (std::size_t at = 0; at + 3200 + ProgramTests::kToneWindow <= air; at += 1600) {
        ASSERT_LT(ProgramTests::ToneAmplitude(heard.stereo, at, 3200, 0, Testing::TestDisc::kRoomAirHz), 0.1 * airLevel)
            << "the room's air " << (air - at) * 1000 / ProgramTests::kWavRate << " ms before it begins";
    }
    for (std::size_t at = 0; at + ProgramTests::kWavRate <= end; at += ProgramTests::kWavRate / 2) {
        EXPECT_LT(ProgramTests::ToneAmplitude(heard.stereo, at, ProgramTests::kWavRate, 0, Testing::TestDisc::kLiftHumHz),
                  0.05 * Testing::TestDisc::kLiftHumPeak / std::numbers::sqrt2)
            << "the lift's hum at " << at / ProgramTests::kWavRate << " s";
    }
    ExpectTheClonesGreeting(heard.stereo, heard.music, run);

    const Testing::TempDir again;
    const std::string secondWav = (sound.Path() / "again.wav").string();
    EXPECT_TRUE(RunsAlike(run, RunToTheHub(disc, again, {"QUORVANE_WAV=" + secondWav}), {"level_audio.", "music.", "dialogue."}));
    EXPECT_TRUE(ReadHubSound(secondWav).stereo == heard.stereo) << "the two runs' sound differs";
}

// The developer option "nobootupflow" takes the lift past the boot screens, which shows the lift at once
// and starts the title playlist: "Playlist_Gameshow", the catalogue's first six titles,
// cues 0 to 5, each note 0 (300 Hz), then note k (300 + 100 k Hz) for k of 0 to 5, four times, at 6000 /
// sqrt 2 = 4243 in each channel (within 1%); with nobody pressing anything the lift stays at the sign-in
// and the playlist goes on. The first music of the run is such a title, and the report names the playlist.
// Shown, the lift plays its hum on its ambience slot 1 ("lift" of the global chapter) from its first
// seconds to the end of the run, as its doors never open.
TEST(ProgramLevelAudioGolden, WithoutTheBootScreensTheLiftHumsAndStartsTheTitlePlaylist) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    const std::string wav = (nand.Path() / "title.wav").string();
    const ProgramRun run = ProgramTests::RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                                     "QUORVANE_FRAMES=300", "QUORVANE_WAV=" + wav},
                                                    {ProgramTests::ProgramPath(), "-nobootupflow"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Keys(run, {"music.playlist", "music.track"}).rfind("Playlist_Gameshow Gameshow_Track", 0), 0u) << run.output;
    std::vector<s16> stereo;
    ASSERT_TRUE(Testing::ReadWav(wav, stereo, &error)) << error;
    using ProgramTests::kNoteFrames;
    const std::size_t frames = stereo.size() / 2;
    const auto note = [&](std::size_t from) { return ProgramTests::LoudestNote(stereo, from + 800, 3200, 4000.0); };
    // The first 5 ms step from which four quarter seconds read 0, k, 0, k. (The hub loads behind the lift
    // meanwhile: its music player's request restarts the title once, and its chime sounds.)
    const auto titleAt = [&](std::size_t from) {
        const int k = note(from + kNoteFrames);
        return note(from) == 0 && k >= 0 && k <= 5 && note(from + 2 * kNoteFrames) == 0 && note(from + 3 * kNoteFrames) == k;
    };
    std::size_t first = 0;
    while (first + 4 * kNoteFrames < frames && !titleAt(first)) first += 160;
    ASSERT_LT(first + 4 * kNoteFrames, frames) << "no title of the playlist is heard";
    EXPECT_LT(first, static_cast<std::size_t>(3 * ProgramTests::kWavRate)) << "the title comes late";
    const int k = note(first + kNoteFrames);
    for (int channel : {0, 1}) {
        EXPECT_NEAR(ProgramTests::ToneAmplitude(stereo, first + 2 * kNoteFrames + 1600, 3200, channel, 300.0), 4243.0, 43.0) << channel;
        EXPECT_NEAR(ProgramTests::ToneAmplitude(stereo, first + 3 * kNoteFrames + 1600, 3200, channel,
                                                Testing::TestDisc::MusicProjectNoteHz(k)),
                    4243.0, 43.0)
            << channel;
    }
    const std::size_t hum = ProgramTests::ExpectAmbienceLoop(stereo, 0, frames, Testing::TestDisc::kLiftHumHz, Testing::TestDisc::kLiftHumPeak,
                                                             "program_lift_hum");
    // Slot 0 holds the same "lift" since the reset, so only the slot the lift played tells it is slot 1.
    EXPECT_EQ(Key(run, "sound.ambience_slot"), "1") << run.output;
    EXPECT_LT(hum, static_cast<std::size_t>(2 * ProgramTests::kWavRate)) << "the hum comes late";
}

// The loudest 100 ms of the music project's notes in [from, to): each window's loudest note, the largest
// over windows 5 ms apart, so that some window lies inside a note whatever the notes' phase.
double LoudestMusic(const std::vector<s16>& stereo, std::size_t from, std::size_t to, int channel) {
    double loudest = 0.0;
    for (std::size_t at = from; at + 3200 <= to && 2 * (at + 3200) <= stereo.size(); at += 160) {
        for (int note = 0; note < Testing::TestDisc::kMusicProjectNotes; ++note) {
            loudest = std::max(loudest, ProgramTests::ToneAmplitude(stereo, at, 3200, channel, Testing::TestDisc::MusicProjectNoteHz(note)));
        }
    }
    return loudest;
}

// The mascot's dress-up (dress-up.input): moving the theme carousel on to the Pirate theme plays the
// theme's sting after a short delay, under the snapshot "krumple_sting", which the disc's mixer gives as
// the music fader at a quarter over 500 ms; once the sting has played "default" brings the music back.
// The room's music is heard lowered under the sting and whole before and after it. Hand-worked: the
// mixer's decision tree puts the music project's channel under "music"; the channel hands the engine
// the integer part of 127 x the fader's value, which the engine takes as a volume scale of at most 100,
// and the stream plays at 127 x scale / 100 (integer) of 127. At 1.0 the scale is 100: full, 6000 /
// sqrt 2 = 4243 in each channel; at 0.25 it is 31, so 39 / 127 of that: 1303. The sting is centred:
// kThemeStingPeak / sqrt 2 = 3535.5 in each channel, for kThemeStingMs.
TEST(ProgramLevelAudioGolden, TheDressUpsThemeStingLowersTheRoomsMusicUnderIt) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    const std::string wav = (nand.Path() / "dress-up.wav").string();
    const ProgramRun run = ProgramTests::RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                                     "QUORVANE_FRAMES=2300", "QUORVANE_WAV=" + wav,
                                                     "QUORVANE_INPUT=" QUORVANE_SOURCE_DIR "/testing/disc/dress-up.input"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<s16> stereo;
    ASSERT_TRUE(Testing::ReadWav(wav, stereo, &error)) << error;
    constexpr double kSting = Testing::TestDisc::kThemeStingHz;
    constexpr std::size_t kMs = ProgramTests::kWavRate / 1000;
    // The sting's start, within 5 ms: the first 10 ms that hold it at half its level.
    std::size_t sting = 0;
    while (2 * (sting + 320) <= stereo.size() && ProgramTests::ToneAmplitude(stereo, sting, 320, 0, kSting) < 0.5 * 3535.5) sting += kMs;
    ASSERT_LT(2 * (sting + 2200 * kMs), stereo.size()) << "no theme sting is heard";
    ASSERT_GT(sting, 700 * kMs);
    for (int channel : {0, 1}) {
        EXPECT_NEAR(LoudestMusic(stereo, sting - 700 * kMs, sting - 300 * kMs, channel), 4243.0, 43.0) << "before, " << channel;
        // The fader starts falling a little before the sting is heard and is at its quarter well inside it;
        // the sting plays whole over the lowered music.
        EXPECT_NEAR(LoudestMusic(stereo, sting + 400 * kMs, sting + 900 * kMs, channel), 1303.0, 13.0) << "under, " << channel;
        EXPECT_NEAR(ProgramTests::ToneAmplitude(stereo, sting + 100 * kMs, 3200, channel, kSting), 3535.5, 35.0) << channel;
        EXPECT_NEAR(ProgramTests::ToneAmplitude(stereo, sting + 800 * kMs, 3200, channel, kSting), 3535.5, 35.0) << channel;
        EXPECT_LT(ProgramTests::ToneAmplitude(stereo, sting + 1100 * kMs, 3200, channel, kSting), 10.0) << "the sting lasts a second";
        EXPECT_NEAR(LoudestMusic(stereo, sting + 1700 * kMs, sting + 2200 * kMs, channel), 4243.0, 43.0) << "after, " << channel;
    }
    EXPECT_EQ(Key(run, "sound.snapshot"), "2ea8fb98") << "\"default\" at the end";
    Testing::ExpectGoldenAudio("program_dress_up_theme_sting",
                               std::vector<s16>(stereo.begin() + 2 * static_cast<std::ptrdiff_t>(sting - 300 * kMs),
                                                stereo.begin() + 2 * static_cast<std::ptrdiff_t>(sting + 300 * kMs)));
}

// FNV-1 over the lower-cased name: how the game names its sounds.
unsigned SoundHash(const char* name) {
    unsigned h = 0x811C9DC5u;
    for (; *name != '\0'; ++name) {
        int c = static_cast<signed char>(*name);
        if (c >= 'A' && c <= 'Z') {
            c += 32;
        }
        h = (h * 16777619u) ^ static_cast<unsigned>(c);
    }
    return h;
}

// The sound-effect player's own sound reaches the sound services once, on its plugin's emitter; the
// report counts the events asked for and one collision sound, the late saucer's landing (heard in the
// clutter's test). The dialogue line counts the hub's data set and carrousel.
TEST(ProgramLevelAudio, ThePlayersSoundIsRequestedOnce) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    ProgramRun run;
    ASSERT_TRUE(RunTheTestDiscToTheHub(disc, nand, run));
    char request[96];
    std::snprintf(request, sizeof request, "effect request category 0x%08X event 0x%08X", SoundHash("hub_sfx"),
                  SoundHash("door_chime"));
    const std::vector<std::string> requests = TracedLines(run.output, "audio: ");
    EXPECT_EQ(std::count(requests.begin(), requests.end(), std::string(request)), 1) << run.output;
    ASSERT_TRUE(HasKey(run, "sound.requests")) << run.output;
    const unsigned long long total = Number(run, "sound.requests"), effects = Number(run, "sound.effects");
    EXPECT_GE(effects, 1u);
    EXPECT_EQ(total, effects + Number(run, "sound.streams") + Number(run, "sound.music"));
    EXPECT_EQ(requests.size(), total) << "each request traced";
    EXPECT_EQ(Key(run, "sound.collision_sounds"), "1");
    // The hub's ambience and its crowd stream from the disc at once, each holding one of the two stream
    // slots; neither is refused.
    EXPECT_EQ(Keys(run, {"sound.ambience_streams_most", "sound.ambience_refused"}), "2 0 ") << run.output;
    // The hub's collision database reached the collision sounds through its asset handler (two records);
    // the first saucer's landings came inside its first seconds, so only the late saucer's last landing
    // played. Effects the sound services refused are among those asked for.
    EXPECT_LE(Number(run, "sound.effects_refused"), effects);
    EXPECT_EQ(Keys(run, {"sound.collision_records", "sound.collisions_played", "sound.collisions_dropped"}), "2 1 0 ") << run.output;
    // The lift set its ambience slot 0 to the room's air as the doors opened, and it plays to the end.
    EXPECT_EQ(Key(run, "sound.ambience_slot"), "0") << run.output;

    // The hub's dialogue data set and its zone's effect carrousel reach their handlers (the greeting the
    // hub's script asks for is heard in the music's test).
    EXPECT_EQ(Keys(run, {"dialogue.sets", "dialogue.carrousels", "dialogue.emote_carrousels", "dialogue.effect_carrousels"}), "1 1 0 1 ")
        << run.output;
}

}  // namespace

namespace {

// Music through the program: the global chapter's music asset is claimed by the "MVK" handler and given
// channel 0 of the music handler; "nomusic" leaves the handler out (the asset is claimed and ignored),
// "disableaudio" the audio services, with the sound-bank runtime, as well, and the run is silent; the audio
// asset handlers are registered either way.
TEST(ProgramLevelAudio, MusicAssetsReachTheMusicHandlerUnlessMusicIsOff) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    ProgramRun run;
    ASSERT_TRUE(RunTheTestDiscToTheHub(disc, nand, run));
    EXPECT_EQ(Keys(run, {"music_assets.assets", "music_assets.channels"}), "1 1 ") << run.output;
    const unsigned long long registered = Number(run, "music_assets.registered"), ready = Number(run, "music_assets.ready");
    EXPECT_LE(ready, registered);
    EXPECT_LE(registered, 1u);
    // The audio services start the sound-bank runtime; its bank loads wait for the level loader's gate.
    ASSERT_TRUE(HasKey(run, "sound_runtime.categories")) << run.output;
    const unsigned long long categories = Number(run, "sound_runtime.categories"), banks = Number(run, "sound_runtime.banks");
    EXPECT_EQ(Key(run, "sound_runtime.loads_waiting"), "0");
    // The disc's sound assets: the global chapter's effects category, the menus' common sounds
    // ("FRONTEND"), the current language's speech, the fanfares, the mascot's theme stings, the lift's hum,
    // the hub's ambience and crowd streams, the room's air, the looper's footsteps and the hub's own
    // effects, over the global chapter's two memory banks, the speech's, the fanfares', the stings', the
    // hum's, the hub's and the room air's streamed banks and the footsteps' and the hub's memory banks; and
    // the streamed bank of the clone's speech in the hub (its header in the hub's localised file), which no
    // category names: a dialogue line plays from it by the data set's bank name. The clone's greeting,
    // the run's one dialogue line, registered the speech emitter's own category records as it played,
    // and with them their bank, which is a name only ("##BankNotLoaded##": the line's sample reads the
    // speech bank by its index), so never loaded.
    EXPECT_EQ(Key(run, "dialogue.lines"), "1") << run.output;
    EXPECT_EQ(categories, 11u + 1u) << run.output;
    EXPECT_EQ(banks, 11u + 1u) << run.output;
    EXPECT_EQ(Number(run, "sound_runtime.loaded"), banks - 1);
    // The global chapter's mixer data gives the mixer its four faders; the user interface's eleven
    // emitters and the hub's placed effects hold category emitters. The services hold what the runtime
    // registered (less the speech records' bank, which they never registered), and the one music asset
    // the handler took.
    ASSERT_TRUE(HasKey(run, "audio_services.categories")) << run.output;
    EXPECT_EQ(Number(run, "audio_services.categories"), categories);
    EXPECT_EQ(Number(run, "audio_services.banks"), banks - 1);
    EXPECT_EQ(Number(run, "audio_services.banks_loaded"), banks - 1);
    EXPECT_EQ(Key(run, "audio_services.music"), "1");
    EXPECT_EQ(Number(run, "audio_services.music_ready"), ready);
    EXPECT_EQ(Key(run, "audio_services.faders"), "4");
    const unsigned long long emitters = Number(run, "audio_services.emitters");
    EXPECT_GE(emitters, 11u);
    // The user interface's ten sound-effect emitters and its speech emitter are category emitters.
    EXPECT_GE(Number(run, "audio_services.category_emitters"), 11u);
    EXPECT_LE(Number(run, "audio_services.category_emitters"), emitters);
    EXPECT_EQ(Key(run, "audio_services.category_emitter_pool"), "128");
    // Beside them the hub's reverb setting ("FX").
    EXPECT_EQ(Number(run, "audio_services.resources"), categories + (banks - 1) + 1 + 1) << run.output;
    // The hub's reverb player chose the hub's reverb setting: one effects bus runs it.
    EXPECT_EQ(Key(run, "audio.effect_buses"), "1") << run.output;
    const std::string handlers = "SPEECH FX MXR MVK SDT SDH MAP";
    EXPECT_EQ(Key(run, "audio_asset_handlers.types"), handlers) << run.output;

    const auto withOption = [&](const char* option) {
        std::vector<std::string> settings = {"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FRAMES=900", "QUORVANE_TRACE=1",
                                             "QUORVANE_INPUT=" QUORVANE_SOURCE_DIR "/testing/disc/to-the-hub.input"};
        return ProgramTests::RunQuickly(settings, {ProgramTests::ProgramPath(), option});
    };
    const ProgramRun noMusic = withOption("-nomusic");
    ASSERT_EQ(noMusic.exitCode, 0) << noMusic.output;
    EXPECT_FALSE(HasKey(noMusic, "music_assets.assets")) << noMusic.output;
    EXPECT_EQ(Key(noMusic, "audio.sound_library"), "started");
    EXPECT_TRUE(HasKey(noMusic, "sound_runtime.categories")) << noMusic.output;
    const ProgramRun disabled = withOption("-disableaudio");
    ASSERT_EQ(disabled.exitCode, 0) << disabled.output;
    EXPECT_FALSE(HasKey(disabled, "music_assets.assets")) << disabled.output;
    EXPECT_FALSE(HasKey(disabled, "sound_runtime.categories")) << disabled.output;
    EXPECT_FALSE(HasKey(disabled, "audio_services.categories")) << disabled.output;
    EXPECT_EQ(Key(disabled, "audio.sound_library"), "not started") << disabled.output;
    // Silent, with the asset handlers there to claim the audio data of the files it loads.
    EXPECT_EQ(Keys(disabled, {"audio.peak", "audio.loud_frames"}), "0 0 ") << disabled.output;
    EXPECT_EQ(Key(disabled, "audio_asset_handlers.types"), handlers) << disabled.output;
}

}  // namespace
