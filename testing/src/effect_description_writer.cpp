/*
 * Builds an effect description of several variants, each a list of module records and a list of
 * connections. Variant selects the one that the Add methods and Connect then extend. Build writes
 * the module counts of all variants, then all connection counts, and then each variant's modules
 * followed by its connections.
 */
#include "testing/effect_description_writer.h"

#include "testing/byte_writer.h"

namespace Testing {

namespace {

// Parameters follow the two leading bytes in big-endian. One parameter fills a 4-byte record, two
// make 6 bytes padded to 8, and a fourth would be cut off.
std::vector<std::uint8_t> Record(std::uint8_t type, std::uint8_t output, std::initializer_list<std::int16_t> params) {
    std::vector<std::uint8_t> r{type, output};
    for (std::int16_t p : params) {
        r.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(p) >> 8));
        r.push_back(static_cast<std::uint8_t>(p & 0xFF));
    }
    // Records are 4 or 8 bytes whatever parameters they carry.
    r.resize(r.size() <= 4 ? 4 : 8, 0);
    return r;
}

}  // namespace

EffectDescriptionWriter& EffectDescriptionWriter::Variant(int outputs) {
    // outputs counts from 1, while the index counts from 0. It is not checked, so it has to name
    // an existing variant.
    mCurrent = outputs - 1;
    return *this;
}

// Returns the module's index within the selected variant, so the same number can occur in several
// variants.
int EffectDescriptionWriter::Add(std::vector<std::uint8_t> record) {
    auto& modules = mVariants[mCurrent].modules;
    modules.push_back(std::move(record));
    return static_cast<int>(modules.size()) - 1;
}

int EffectDescriptionWriter::AddSource(std::uint8_t output) { return Add(Record(Source, output, {})); }
int EffectDescriptionWriter::AddRcLowPass(std::int16_t cutoffHz, std::int16_t gain256, std::uint8_t output) {
    // The parameter before the cutoff is written as 0, as in the band pass.
    return Add(Record(RcLowPass, output, {0, cutoffHz, gain256}));
}
int EffectDescriptionWriter::AddFir(Type type, std::int16_t cutoffHz, std::uint8_t output) {
    return Add(Record(type, output, {cutoffHz}));
}
int EffectDescriptionWriter::AddBandPass(std::int16_t lowHz, std::int16_t highHz, std::uint8_t output) {
    return Add(Record(FirBandPass, output, {0, lowHz, highHz}));
}
int EffectDescriptionWriter::AddResonator(std::int16_t centreHz, std::int16_t bandwidthHz, std::int16_t gain256, std::uint8_t output) {
    return Add(Record(Resonator, output, {centreHz, bandwidthHz, gain256}));
}
int EffectDescriptionWriter::AddAmplifier(std::int16_t gain256, std::uint8_t output) {
    return Add(Record(Amplifier, output, {gain256}));
}
int EffectDescriptionWriter::AddEcho(std::int16_t feedback, std::int16_t delayMs, std::uint8_t output) {
    return Add(Record(Echo, output, {feedback, delayMs, 0}));
}
int EffectDescriptionWriter::AddMixer(std::uint8_t output) { return Add(Record(Mixer, output, {})); }
int EffectDescriptionWriter::AddSplitter(std::uint8_t firstOutput, std::uint8_t secondOutput) {
    // Both outputs share one byte, the first in the low half: 1 and 2 give 0x21. Each therefore
    // has to fit in 4 bits.
    return Add(Record(Splitter, static_cast<std::uint8_t>(firstOutput | secondOutput << 4), {}));
}
// Taken as it is, without the padding to 4 or 8 bytes, so records of other lengths can be made.
int EffectDescriptionWriter::AddRaw(const std::vector<std::uint8_t>& record) { return Add(record); }

EffectDescriptionWriter& EffectDescriptionWriter::Connect(std::uint32_t from, std::uint32_t to, std::uint8_t link,
                                                          std::uint8_t input) {
    ByteWriter w;
    // Every connection takes 12 bytes, the last two of them zero.
    w.BE32(from).BE32(to).U8(link).U8(input).Zeros(2);
    mVariants[mCurrent].connections.push_back(w.Data());
    return *this;
}

std::vector<std::uint8_t> EffectDescriptionWriter::Build() const {
    ByteWriter w;
    w.Bytes("EFXDESC1");
    for (const Variant_& v : mVariants) w.BE32(static_cast<std::uint32_t>(v.modules.size()));
    for (const Variant_& v : mVariants) w.BE32(static_cast<std::uint32_t>(v.connections.size()));
    for (const Variant_& v : mVariants) {
        for (const auto& m : v.modules) w.Bytes(m.data(), m.size());
        for (const auto& c : v.connections) w.Bytes(c.data(), c.size());
    }
    return w.Data();
}

}  // namespace Testing
