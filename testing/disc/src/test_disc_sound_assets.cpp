#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "testing/collision_database_writer.h"
#include "testing/effect_description_writer.h"
#include "testing/lip_sync_writer.h"
#include "testing/sound_bank_writer.h"
#include "testing/sound_runtime_writers.h"
#include "testing/sound_stream_writer.h"
#include "testing/speech_user_data_writer.h"
#include "testing/stream_user_data_writer.h"
#include "testing/test_disc.h"

namespace Testing {

namespace {

// The audio hash of the system: FNV-1 over the lower-cased name taken as signed bytes.
std::uint32_t AudioHash(const char* name) {
    std::uint32_t hash = 0x811C9DC5u;
    for (; *name != '\0'; ++name) {
        auto c = static_cast<std::int8_t>(*name);
        if (c >= 'A' && c <= 'Z') c = static_cast<std::int8_t>(c + 32);
        hash = hash * 16777619u ^ static_cast<std::uint32_t>(static_cast<std::int32_t>(c));
    }
    return hash;
}

std::vector<std::int16_t> Chime(std::size_t samples, double step, double level) {
    std::vector<std::int16_t> out(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        const double fade = 1.0 - static_cast<double>(i) / static_cast<double>(samples);
        out[i] = static_cast<std::int16_t>(level * fade * std::sin(static_cast<double>(i) * step));
    }
    return out;
}

CategoryEvent OneSampleEvent(std::uint32_t id, std::uint32_t sample) {
    CategoryEvent event;
    event.id = id;
    event.flags = 0x200;  // two-dimensional: heard wherever the listener is
    event.maxDistance = 60;
    CategorySound sound;
    sound.minPan = sound.maxPan = 50;
    sound.samples.push_back(CategorySample{100, 0, sample});
    event.sounds.push_back(sound);
    return event;
}

}  // namespace

std::vector<std::int16_t> TestDisc::WinSting() {
    // Two notes, a fifth apart, each with 5 ms ramps so neither clicks.
    constexpr int rate = 32000;
    constexpr std::size_t note = rate * kWinStingMs / 2000;
    constexpr std::size_t ramp = rate / 200;
    std::vector<std::int16_t> out(2 * note);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::size_t at = i % note;
        const double hz = i < note ? kWinStingHz[0] : kWinStingHz[1];
        const double edge = std::min(1.0, static_cast<double>(std::min(at, note - 1 - at)) / static_cast<double>(ramp));
        out[i] = static_cast<std::int16_t>(kWinStingPeak * edge * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(at) / rate));
    }
    return out;
}

std::vector<std::int16_t> TestDisc::ThemeSting() {
    constexpr int rate = 32000;
    constexpr std::size_t length = rate * kThemeStingMs / 1000;
    constexpr std::size_t ramp = rate / 200;
    std::vector<std::int16_t> out(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double edge = std::min(1.0, static_cast<double>(std::min(i, length - 1 - i)) / static_cast<double>(ramp));
        out[i] = static_cast<std::int16_t>(kThemeStingPeak * edge * std::sin(2.0 * std::numbers::pi * kThemeStingHz * static_cast<double>(i) / rate));
    }
    return out;
}

std::vector<TestDiscAsset> TestDisc::SoundAssets(const std::string& stream) {
    std::vector<TestDiscAsset> assets;
    if (stream == "Global") {
        const std::uint32_t chime = AudioHash("door_chime_a");
        SoundBankWriter bank;
        bank.Patch({SoundTimbre{}.UserData(BankNameTable({chime})).Pcm16({{0, 0, 0, 0}}, 32000)});
        // Short: the global chapter has little room left (a 19 KB bank held the games' loads back).
        bank.Patch({SoundTimbre{}.Pcm16({Chime(2400, 0.18, 7000.0)}, 16000)});  // 150 ms
        assets.push_back({kHubSoundBankAsset, "SDT", bank.Build()});
        assets.push_back({kHubSoundCategoryAsset, "MAP",
                          CategoryDataWriter{}.BankName("Global\\hub_sfx").Event(OneSampleEvent(AudioHash(kHubSoundEvent), chime)).Build()});
        EffectDescriptionWriter room;
        room.Variant(1);
        room.AddSource();
        room.AddEcho(64, 30, 1);
        room.Connect(0, 1);
        assets.push_back({kHubReverbAsset, "FX", room.Build()});
        // The speech of the current language: its bank name ends in "_S", which the runtime replaces by
        // the language's name, so it plays from the language's streamed bank, whose header comes with
        // the chapter's localised file (LocalisedSoundAssets).
        assets.push_back({kSpeechCategoryAsset, "SPEECH",
                          CategoryDataWriter{}.BankName("Global\\Speech\\voice_S").Event(OneSampleEvent(AudioHash("hub_hello"), AudioHash("hub_hello_a"))).Build()});
        // The fanfares every game's results play, streamed: only the small header and category sit in the
        // global chapter, the sample in the loose kFanfareStreamFile.
        const std::uint32_t sting = AudioHash(kWinSting);
        const std::uint32_t stingSample = AudioHash((std::string(kWinSting) + "_a").c_str());
        assets.push_back({kFanfareHeaderAsset, "SDH", StreamingBankHeaderWriter{}.Sample({0, kWinStingMs, stingSample}).Build()});
        assets.push_back({kFanfareCategoryAsset, "MAP", CategoryDataWriter{}.BankName("Global\\fanfares").Event(OneSampleEvent(sting, stingSample)).Build()});
        // The mascot's theme stings, streamed the same way: every theme's sting plays the one sample.
        const std::uint32_t themeSting = AudioHash("theme_sting_a");
        assets.push_back({kThemeStingHeaderAsset, "SDH", StreamingBankHeaderWriter{}.Sample({0, kThemeStingMs, themeSting}).Build()});
        CategoryDataWriter stings;
        stings.BankName("Global\\krumple_stings");
        for (const char* theme : {"Default", "Pirate"}) stings.Event(OneSampleEvent(AudioHash((std::string(theme) + "_sting").c_str()), themeSting));
        assets.push_back({kThemeStingCategoryAsset, "MAP", stings.Build()});
    } else if (stream == "DPR") {
        // The hub's streamed bank: a header in the hub's stream, its samples in the loose stream file.
        assets.push_back({kHubStreamHeaderAsset, "SDH", StreamingBankHeaderWriter{}.Sample({0, 200, AudioHash("lobby_air_a")}).Build()});
        // The hub's ambience streams from it, looping until stopped; its crowd's cheer plays once, which
        // leaves the stream slots to the room's air the lift plays, the speech and the stings.
        CategoryEvent looping = OneSampleEvent(AudioHash("lobby_air"), AudioHash("lobby_air_a"));
        looping.flags |= 0x100;
        assets.push_back({kHubAmbienceCategoryAsset, "MAP", CategoryDataWriter{}.BankName("DPR\\hub_stream").Event(looping).Build()});
        assets.push_back({kHubCrowdCategoryAsset, "MAP",
                          CategoryDataWriter{}.BankName("DPR\\hub_stream").Event(OneSampleEvent(AudioHash("cheer"), AudioHash("lobby_air_a"))).Build()});
        // The hub's own effects ("DPR"): the lift's doors opening, a clunk once they have moved a while, and
        // the saucer's landing, each a fading tone of its own pitch, from the hub's memory bank.
        const std::size_t tone = static_cast<std::size_t>(kHubEffectRate * kHubEffectMs / 1000);
        const auto fading = [&](double hz) { return Chime(tone, 2.0 * std::numbers::pi * hz / kHubEffectRate, kHubEffectPeak); };
        std::vector<std::int16_t> liftOpen(static_cast<std::size_t>(kHubEffectRate * kLiftOpenDelayMs / 1000), 0);
        const std::vector<std::int16_t> clunk = fading(kLiftOpenHz);
        liftOpen.insert(liftOpen.end(), clunk.begin(), clunk.end());
        SoundBankWriter bank;
        bank.Patch({SoundTimbre{}.UserData(BankNameTable({AudioHash("lift_open_a"), AudioHash("china_land_a")})).Pcm16({{0, 0, 0, 0}}, 32000)});
        bank.Patch({SoundTimbre{}.Pcm16({liftOpen}, kHubEffectRate)});
        const std::size_t landing = static_cast<std::size_t>(kClutterLandRate * kHubEffectMs / 1000);
        bank.Patch({SoundTimbre{}.Pcm16({Chime(landing, 2.0 * std::numbers::pi * kClutterLandHz / kClutterLandRate, kHubEffectPeak)},
                                        kClutterLandRate)});
        assets.push_back({kHubEffectsBankAsset, "SDT", bank.Build()});
        assets.push_back({kHubEffectsCategoryAsset, "MAP",
                          CategoryDataWriter{}
                              .BankName("DPR\\dpr_sfx")
                              .Event(OneSampleEvent(AudioHash("lift_open"), AudioHash("lift_open_a")))
                              .Event(OneSampleEvent(AudioHash(kClutterLandEvent), AudioHash("china_land_a")))
                              .Build()});
        // The collision sounds of the hub's clutter: the china saucer landing on anything.
        CollisionDatabaseWriter collisions;
        collisions.records.push_back({AudioHash("DPR"), AudioHash(kClutterLandEvent), AudioHash("impact"),
                                      {AudioHash("china"), AudioHash("small"), AudioHash("saucer")}, {}});
        collisions.records.push_back({AudioHash("DPR"), AudioHash(kClutterLandEvent), AudioHash("impact"), {AudioHash("china"), 0, 0}, {}});
        assets.push_back({kHubCollisionAsset, "CAD", collisions.Write()});
    }
    return assets;
}

namespace {

// The stream file of the hub's speech: each take of the greeting after its lip-sync data, where the
// bank's header says it lies.
StreamFile HubSpeechStream() {
    StreamFile file;
    for (int take = 0; take < 2; ++take) {
        LipSyncWriter lips;
        for (int n = 0; n < TestDisc::kHubGreetingVisemes; ++n) {
            // Open ("AAAOOW" at full intensity) on the even tenths, neutral on the odd ones; end times in
            // centiseconds.
            const bool open = n % 2 == 0;
            lips.Entry(open ? 100 : 0, open ? 8 : 40, static_cast<std::uint16_t>(10 * (n + 1)));
        }
        const std::vector<std::uint8_t> adat = SpeechUserDataWriter{}.Entry("LIP1", lips.Bytes()).Bytes();
        // The stream's own user-data head is the block's: what follows "ADAT", its version and length.
        const std::vector<std::uint8_t> body(adat.begin() + 12, adat.end());
        file.Add(StreamUserDataWriter{}
                     .UserData(body)
                     .Stream(SoundStreamWriter{}.Request({TestDisc::HubGreetingTake(take)}, 32000, 800).Build())
                     .Build());
    }
    return file;
}

}  // namespace

std::vector<std::int16_t> TestDisc::HubGreetingTake(int take) {
    constexpr int rate = 32000;
    constexpr std::size_t length = rate * kHubGreetingMs / 1000;
    constexpr std::size_t ramp = rate / 200;
    std::vector<std::int16_t> out(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double edge = std::min(1.0, static_cast<double>(std::min(i, length - 1 - i)) / static_cast<double>(ramp));
        out[i] = static_cast<std::int16_t>(kHubGreetingPeak * edge *
                                           std::sin(2.0 * std::numbers::pi * kHubGreetingHz[take & 1] * static_cast<double>(i) / rate));
    }
    return out;
}

std::vector<TestDiscAsset> TestDisc::LocalisedSoundAssets(const std::string& stream, const std::string& language) {
    if (stream == "DPR") {
        const StreamFile speech = HubSpeechStream();
        return {{HubSpeechHeaderAsset(language), "SDH",
                 StreamingBankHeaderWriter{}
                     .Sample({speech.offsets[0], kHubGreetingMs, HubDialogueId(kHubGreetingLine)})
                     .Sample({speech.offsets[1], kHubGreetingMs, HubDialogueId("Greeting_2")})
                     .Build()}};
    }
    if (stream != "Global") return {};
    return {{SpeechBankHeaderAsset(language), "SDH", StreamingBankHeaderWriter{}.Sample({0, 200, AudioHash("hub_hello_a")}).Build()}};
}

std::string TestDisc::HubSpeechHeaderAsset(const std::string& language) {
    return "Revolution\\Audio\\DPR\\Speech\\" + language + "_S.sdh";
}

std::string TestDisc::HubSpeechStreamFile(const std::string& language) { return "DPR/Speech/" + language + "_S.sdt"; }

std::string TestDisc::SpeechBankHeaderAsset(const std::string& language) {
    return "Revolution\\Audio\\Global\\Speech\\" + language + "_S.sdh";
}

std::string TestDisc::SpeechStreamFile(const std::string& language) { return "Global/Speech/" + language + "_S.sdt"; }

std::vector<TestDisc::RuntimeFile> TestDisc::SoundAssetFiles() {
    StreamFile file;
    file.Add(StreamUserDataWriter{}.Stream(SoundStreamWriter{}.Request({Chime(6400, 0.03, 3000.0)}, 32000, 800).Build()).Build());
    // The hub's stream is silent: its ambience and crowd loop under the music without touching what the
    // music's checks hear.
    StreamFile hub;
    hub.Add(StreamUserDataWriter{}.Stream(SoundStreamWriter{}.Request({std::vector<std::int16_t>(6400, 0)}, 32000, 800).Build()).Build());
    StreamFile fanfare;
    fanfare.Add(StreamUserDataWriter{}.Stream(SoundStreamWriter{}.Request({WinSting()}, 32000, 800).Build()).Build());
    StreamFile themeStings;
    themeStings.Add(StreamUserDataWriter{}.Stream(SoundStreamWriter{}.Request({ThemeSting()}, 32000, 800).Build()).Build());
    std::vector<RuntimeFile> files = {{kHubStreamFile, "", hub.bytes}, {kFanfareStreamFile, "", fanfare.bytes},
                                      {kThemeStingStreamFile, "", themeStings.bytes}};
    for (const std::string& language : GameLanguages()) files.push_back({SpeechStreamFile(language), "", file.bytes});
    const StreamFile speech = HubSpeechStream();
    for (const std::string& language : GameLanguages()) files.push_back({HubSpeechStreamFile(language), "", speech.bytes});
    return files;
}

}  // namespace Testing
