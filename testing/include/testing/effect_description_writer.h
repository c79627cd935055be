#pragma once
// Writes effect descriptions for the sound library's effect buses: up to six variants (one per graph
// output count 1 to 6), each a list of modules and connections, big-endian, in the layout the mixer
// reads (an 8-byte lead, six module counts, six connection counts, then each variant's module records
// of 4 or 8 bytes and its 12-byte connection records).
#include <cstdint>
#include <vector>

namespace Testing {

class EffectDescriptionWriter {
public:
    enum Type : std::uint8_t {
        Source = 0,
        RcLowPass = 1,
        FirLowPass = 2,
        FirHighPass = 3,
        FirBandPass = 4,
        Resonator = 5,
        Amplifier = 6,
        Echo = 7,
        Mixer = 8,
        Splitter = 9,
    };

    // Starts the variant with `outputs` graph outputs (1 to 6); later calls add to it.
    EffectDescriptionWriter& Variant(int outputs);
    // Module records; `output` is the graph output the module feeds (0 none; a splitter's two nibbles).
    // Each returns the module's index within its variant.
    int AddSource(std::uint8_t output = 0);
    int AddRcLowPass(std::int16_t cutoffHz, std::int16_t gain256, std::uint8_t output = 0);
    int AddFir(Type type, std::int16_t cutoffHz, std::uint8_t output = 0);  // FirLowPass or FirHighPass
    int AddBandPass(std::int16_t lowHz, std::int16_t highHz, std::uint8_t output = 0);
    int AddResonator(std::int16_t centreHz, std::int16_t bandwidthHz, std::int16_t gain256, std::uint8_t output = 0);
    int AddAmplifier(std::int16_t gain256, std::uint8_t output = 0);
    int AddEcho(std::int16_t feedback, std::int16_t delayMs, std::uint8_t output = 0);
    int AddMixer(std::uint8_t output = 0);
    int AddSplitter(std::uint8_t firstOutput, std::uint8_t secondOutput);
    // Any record as given, for damaged descriptions.
    int AddRaw(const std::vector<std::uint8_t>& record);
    EffectDescriptionWriter& Connect(std::uint32_t from, std::uint32_t to, std::uint8_t link = 1, std::uint8_t input = 1);

    std::vector<std::uint8_t> Build() const;

private:
    struct Variant_ {
        std::vector<std::vector<std::uint8_t>> modules;
        std::vector<std::vector<std::uint8_t>> connections;
    };
    int Add(std::vector<std::uint8_t> record);
    Variant_ mVariants[6];
    int mCurrent = 0;
};

}  // namespace Testing
