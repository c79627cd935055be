/*
 * Builds in memory the category, bank, stream and header files of a synthetic sound set, with
 * generated waves for the audio. Small helpers make the waves and the category events;
 * SoundRuntimeFiles assembles the effects, speech and load-bank files, then hands its list to
 * AddPlaybackFiles, which appends the playback and streaming ones. The same hash arrays feed the
 * events, the bank name tables and the streaming headers, so a sample's hash must keep its place
 * in all of them.
 */
#include <cmath>

#include <cstring>

#include "testing/sound_bank_writer.h"
#include "testing/sound_runtime_writers.h"
#include "testing/sound_stream_writer.h"
#include "testing/stream_user_data_writer.h"
#include "testing/test_disc.h"

namespace Testing {

namespace {

// The step is in radians per sample, so pitch depends on the rate the caller plays it at: 0.08 at
// 32000 Hz is about 407 Hz. The wave starts at zero, and level must stay within the 16-bit range
// because the cast does not clamp.
std::vector<std::int16_t> Tone(std::size_t samples, double step, double level) {
    std::vector<std::int16_t> out(samples);
    for (std::size_t i = 0; i < samples; ++i) out[i] = static_cast<std::int16_t>(level * std::sin(static_cast<double>(i) * step));
    return out;
}

// Each inner list becomes one sound and each hash in it one sample of that sound, so {{a, b}, {c}}
// gives two sounds, the first with two samples.
CategoryEvent RuntimeEvent(std::uint32_t id, const std::vector<std::vector<std::uint32_t>>& sounds) {
    CategoryEvent event;
    event.id = id;
    event.minReverb = 10;
    event.maxReverb = 40;
    for (const std::vector<std::uint32_t>& samples : sounds) {
        CategorySound sound;
        for (std::uint32_t hash : samples) sound.samples.push_back(CategorySample{100, 0, hash});
        event.sounds.push_back(sound);
    }
    return event;
}

// Silent XA blocks but for a square wave of `half` blocks up and as many down (filter 0, shift 2).
std::vector<std::uint8_t> XaSquare(int blocks, int half) {
    std::vector<std::uint8_t> out;
    for (int b = 0; b < blocks; ++b) {
        // One header byte and 14 data bytes make a block of 28 four-bit samples.
        out.push_back(0x02);
        // As signed nibbles 0x55 is +5, +5 and 0xBB is -5, -5, so the wave swings evenly about
        // zero. With half 3, blocks 0 to 2 are up and 3 to 5 down; half must not be zero.
        out.insert(out.end(), 14, (b / half) % 2 == 0 ? 0x55 : 0xBB);
    }
    return out;
}

// Unlike RuntimeEvent, gives every sound exactly one sample and its own flags, and leaves the
// reverb fields alone.
CategoryEvent PlayEvent(std::uint32_t id, std::uint16_t flags, const std::vector<std::pair<std::uint32_t, std::uint16_t>>& sounds) {
    CategoryEvent event;
    event.id = id;
    event.flags = flags;
    event.maxDistance = 60;
    for (const auto& [hash, soundFlags] : sounds) {
        CategorySound sound;
        sound.flags = soundFlags;
        sound.minPan = sound.maxPan = 50;  // straight ahead
        sound.samples.push_back(CategorySample{100, 0, hash});
        event.sounds.push_back(sound);
    }
    return event;
}

void AddPlaybackFiles(std::vector<TestDisc::RuntimeFile>& files) {
    const auto* s = TestDisc::kRuntimePlaySamples;
    const auto* e = TestDisc::kRuntimePlayEvents;
    files.push_back({TestDisc::kRuntimePlayCategory, "",
                     CategoryDataWriter{}
                         .BankName("audio/runtime/play")
                         .Event(PlayEvent(e[0], 0x200, {{s[0], 0}}))
                         .Event(PlayEvent(e[1], 0x100, {{s[1], 0}}))
                         .Event(PlayEvent(e[2], 0x8 | 0x80 | 0x200, {{s[2], 0x10}, {s[3], 0}, {s[4], 0x20}}))
                         .Event(PlayEvent(e[3], 0x10 | 0x80 | 0x200, {{s[5], 0}, {s[6], 0}, {s[7], 0}}))
                         .Build()});
    SoundBankWriter bank;
    // The first patch carries the eight hashes as user data over four zero samples; the eight
    // patches added below follow in the table's order, so reordering either side mismatches names
    // and audio.
    bank.Patch({SoundTimbre{}.UserData(BankNameTable({s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]})).Pcm16({{0, 0, 0, 0}}, 32000)});
    bank.Patch({SoundTimbre{}.Pcm16({Tone(6400, 0.08, 5000.0)}, 32000)});                    // 200 ms
    // The loop end is the index of the last sample, 3199 of 3200.
    bank.Patch({SoundTimbre{}.Pcm16({Tone(3200, 0.2, 5000.0)}, 32000).Loop(0, 3199)});      // looped
    // Steps of 0.12, 0.16 and 0.20 give the three sounds of the third event different pitches.
    for (int i = 0; i < 3; ++i) bank.Patch({SoundTimbre{}.Pcm16({Tone(1600, 0.12 + 0.04 * i, 4000.0)}, 32000)});
    // The sample count must match the blocks: 80 blocks of 28 samples are 2240. Half-periods of 1,
    // 2 and 3 blocks make each sound lower than the one before.
    for (int i = 0; i < 3; ++i) bank.Patch({SoundTimbre{}.Coded(10, {XaSquare(80, i + 1)}, 80 * 28, 32000)});
    files.push_back({TestDisc::kRuntimePlayBank, "", bank.Build()});

    const auto* streamed = TestDisc::kRuntimeStreamSamples;
    CategoryEvent voice = PlayEvent(TestDisc::kRuntimeStreamEvents[0], 0x200, {{streamed[0], 0}});
    CategoryEvent loop = PlayEvent(TestDisc::kRuntimeStreamEvents[1], 0x200 | 0x100, {{streamed[1], 0}});
    files.push_back({TestDisc::kRuntimeStreamCategory, "", CategoryDataWriter{}.BankName("audio/runtime/stream").Event(voice).Event(loop).Build()});
    const char* userData = TestDisc::kRuntimeStreamUserData;
    StreamFile file;
    // The user data is copied without its terminating zero; only this first stream has any.
    file.Add(StreamUserDataWriter{}
                 .UserData(std::vector<std::uint8_t>(userData, userData + std::strlen(userData)))
                 .Stream(SoundStreamWriter{}.Request({Tone(4800, 0.05, 4000.0)}, 32000, 960).Build())
                 .Build());
    file.Add(StreamUserDataWriter{}.Stream(SoundStreamWriter{}.Request({Tone(1600, 0.15, 3000.0)}, 32000, 800).Build()).Build());
    files.push_back({TestDisc::kRuntimeStreamFile, "", file.bytes});
    // Built after both Add calls because it needs the offsets they recorded. The lengths are in
    // milliseconds and follow the tones: 4800 samples at 32000 Hz are 150, and 1600 are 50.
    files.push_back({TestDisc::kRuntimeStreamHeader, "",
                     StreamingBankHeaderWriter{}.Sample({file.offsets[0], 150, streamed[0]}).Sample({file.offsets[1], 50, streamed[1]}).Build()});
}

}  // namespace

std::vector<TestDisc::RuntimeFile> TestDisc::SoundRuntimeFiles() {
    std::vector<RuntimeFile> files;
    const auto* fx = kRuntimeEffectsSamples;
    files.push_back({kRuntimeEffectsCategory, "",
                     CategoryDataWriter{}
                         .BankName("audio/runtime/sfx")
                         .Event(RuntimeEvent(kRuntimeEffectsEvents[0], {{fx[0], fx[1]}, {fx[2]}}))
                         .Event(RuntimeEvent(kRuntimeEffectsEvents[1], {{fx[2]}}))
                         .Build()});
    SoundBankWriter effects;
    // Same layout as the playback bank: a name-table patch, then one patch per hash in order. Both
    // events use fx[2], yet it is stored once.
    effects.Patch({SoundTimbre{}.UserData(BankNameTable({fx[0], fx[1], fx[2]})).Pcm16({{0, 0, 0, 0}}, 32000)});
    for (int i = 0; i < 3; ++i) effects.Patch({SoundTimbre{}.Pcm16({Tone(3200, 0.05 * (i + 1), 6000.0)}, 32000)});
    files.push_back({kRuntimeEffectsBank, "", effects.Build()});

    files.push_back({kRuntimeSpeechCategory, "",
                     CategoryDataWriter{}
                         .BankName("audio/runtime/speech")
                         .Event(RuntimeEvent(kRuntimeSpeechEvent, {{kRuntimeSpeechSamples[0], kRuntimeSpeechSamples[1]}}))
                         .Build()});
    // These offsets and lengths are plain literals, not taken from stream data built here as in
    // AddPlaybackFiles.
    files.push_back({kRuntimeSpeechHeader, "",
                     StreamingBankHeaderWriter{}
                         .Sample({0, 1200, kRuntimeSpeechSamples[0]})
                         .Sample({8192, 800, kRuntimeSpeechSamples[1]})
                         .Build()});

    // Each load bank holds a single 50 ms tone, 800 samples at 16000 Hz, with no name table; the
    // step rises from 0.1 to 0.2, so the three banks differ in content.
    for (int i = 0; i < 3; ++i) {
        files.push_back({kRuntimeLoadBanks[i], kRuntimeLoadArchive,
                         SoundBankWriter{}.Patch({SoundTimbre{}.Pcm16({Tone(800, 0.1 + 0.05 * i, 4000.0)}, 16000)}).Build()});
    }
    AddPlaybackFiles(files);
    return files;
}

}  // namespace Testing
