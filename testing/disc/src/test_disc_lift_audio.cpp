/*
 * Makes the two looping ambiences of the lift scene, the lift's hum and the room's air. Each is
 * described once in a table entry, from which Assets builds the bank header and category that
 * belong in a disc stream, and File builds the runtime file with the sound itself. Both sides
 * depend on the same loop length and the same entry, so a change there reaches header, category
 * and samples together.
 */
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "testing/audio_hash.h"
#include "testing/sound_runtime_writers.h"
#include "testing/sound_stream_writer.h"
#include "testing/stream_user_data_writer.h"
#include "testing/test_disc.h"

namespace Testing {

namespace {

// Filled by position in the two constants below, so the order of the fields matters; swapping two
// of the string fields would still compile.
struct LiftAmbience {
    const char* category;  // the category's name, also its event's
    const char* categoryAsset;
    const char* headerAsset;
    const char* bank;
    const char* file;
    double hz;
    double peak;
};

const LiftAmbience kHum = {"lift", TestDisc::kLiftHumCategoryAsset, TestDisc::kLiftHumHeaderAsset, "Global\\lift",
                           TestDisc::kLiftHumStreamFile, TestDisc::kLiftHumHz, TestDisc::kLiftHumPeak};
const LiftAmbience kAir = {"ambience", TestDisc::kRoomAirCategoryAsset, TestDisc::kRoomAirHeaderAsset, "DPR\\ambience",
                           TestDisc::kRoomAirStreamFile, TestDisc::kRoomAirHz, TestDisc::kRoomAirPeak};

// A streamed bank's header and category: one continuous event, centred and heard wherever the listener is.
std::vector<TestDiscAsset> Assets(const LiftAmbience& sound) {
    // The sample's id, for instance the hash of "lift_a". The header declares it and the
    // category's sound plays it, so both must use this one value.
    const std::uint32_t sample = AudioHash(std::string(sound.category) + "_a");
    CategoryEvent looping;
    looping.id = AudioHash(sound.category);
    looping.flags = 0x200 | 0x100;  // two-dimensional, continuous
    looping.maxDistance = 60;
    CategorySound centred;
    // Equal limits leave no spread, so the pan is fixed at the centre.
    centred.minPan = centred.maxPan = 50;
    centred.samples.push_back(CategorySample{100, 0, sample});
    // The sound is copied into the event here, so its sample has to be added first.
    looping.sounds.push_back(centred);
    return {{sound.headerAsset, "SDH", StreamingBankHeaderWriter{}.Sample({0, TestDisc::kAmbienceLoopMs, sample}).Build()},
            {sound.categoryAsset, "MAP", CategoryDataWriter{}.BankName(sound.bank).Event(looping).Build()}};
}

TestDisc::RuntimeFile File(const LiftAmbience& sound) {
    StreamFile file;
    // Wraps the tone from the inside out: a sound stream holding a single mono request, then the
    // user data container, then the file.
    file.Add(StreamUserDataWriter{}.Stream(SoundStreamWriter{}.Request({TestDisc::AmbienceLoop(sound.hz, sound.peak)}, TestDisc::kAmbienceRate, 800).Build()).Build());
    return {sound.file, "", file.bytes};
}

}  // namespace

// The wave starts at phase zero, so the loop joins smoothly only if hz times the loop's length is
// a whole number of cycles: 100 Hz over 2000 ms would give 200. The peak must stay within 32767 to
// fit a sample.
std::vector<std::int16_t> TestDisc::AmbienceLoop(double hz, double peak) {
    std::vector<std::int16_t> pcm(kAmbienceRate * kAmbienceLoopMs / 1000);
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        pcm[i] = static_cast<std::int16_t>(std::lround(peak * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kAmbienceRate)));
    }
    return pcm;
}

// The hum goes into the Global stream and the air into DPR; other streams get nothing.
std::vector<TestDiscAsset> TestDisc::LiftAudioAssets(const std::string& stream) {
    // The lift's hum plays while the lift is shown or its doors close, before the hub's stream is there.
    if (stream == "Global") return Assets(kHum);
    if (stream == "DPR") return Assets(kAir);
    return {};
}

std::vector<TestDisc::RuntimeFile> TestDisc::LiftAudioFiles() { return {File(kHum), File(kAir)}; }

}  // namespace Testing
