/*
 * Builds a sound bank in memory from timbres described as lists of tags. The SoundTimbre methods
 * append tags, and keep curves, envelopes and sample data aside with a four-byte placeholder in
 * the tag. SoundBankWriter collects timbres into patches, and its Build writes the header, the
 * slot table and the tags, then the blobs and finally the samples, filling in each placeholder
 * once its target's position is known. Build also notes in placed where the patches, tag data and
 * samples ended up.
 */
#include "testing/sound_bank_writer.h"

#include "testing/byte_writer.h"
#include "testing/dsp_adpcm_writer.h"

namespace Testing {
namespace {

// Gives the low bytes of the value, highest first. Negative numbers keep their two's complement
// form, so -2 in two bytes is FF FE.
std::vector<std::uint8_t> Be(std::int64_t value, int bytes) {
    std::vector<std::uint8_t> out;
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
    return out;
}

std::vector<std::uint8_t> Signed(const std::vector<std::int8_t>& table) {
    return std::vector<std::uint8_t>(table.begin(), table.end());
}

}  // namespace

SoundTimbre& SoundTimbre::Value(std::uint8_t tag, std::int64_t value, int bytes) {
    tags.push_back(Tag{tag, Be(value, bytes)});
    return *this;
}

SoundTimbre& SoundTimbre::Raw(std::uint8_t tag, const std::vector<std::uint8_t>& data, bool longLength) {
    Tag t{tag, data};
    // A length byte of 255 announces a four-byte length, so 254 bytes is the most the short form
    // can hold. longLength forces the long form for smaller data.
    t.longLength = longLength || data.size() >= 255;
    tags.push_back(t);
    return *this;
}

// A lone tag byte: Build writes neither a length nor data for it.
SoundTimbre& SoundTimbre::Pad() {
    Tag t{252, {}};
    t.standalone = true;
    tags.push_back(t);
    return *this;
}

// Stores an index into blobs, which stays valid as that vector grows. Build replaces the four zero
// bytes with the distance to the blob.
SoundTimbre& SoundTimbre::Pointer(std::uint8_t tag, std::vector<std::uint8_t> blob) {
    Tag t{tag, Be(0, 4)};
    t.blob = static_cast<int>(blobs.size());
    blobs.push_back(std::move(blob));
    tags.push_back(t);
    return *this;
}

SoundTimbre& SoundTimbre::Pcm16(const std::vector<std::vector<std::int16_t>>& channels, int rate) {
    static constexpr std::uint8_t kOffsetTags[6] = {136, 137, 148, 149, 162, 163};
    Value(130, static_cast<std::int64_t>(channels.size()), 1).Value(132, rate, 2);
    // The length comes from the first channel, so there must be at least one channel and the
    // others should be equally long.
    Value(133, static_cast<std::int64_t>(channels.front().size())).Value(160, 7, 1);
    // Each channel has its own offset tag, and the table has six.
    for (std::size_t c = 0; c < channels.size() && c < 6; ++c) {
        std::vector<std::uint8_t> bytes;
        for (std::int16_t s : channels[c]) {
            bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
            bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
        }
        Tag t{kOffsetTags[c], Be(0, 4)};
        t.channel = static_cast<int>(samples.size());
        samples.push_back(std::move(bytes));
        tags.push_back(t);
    }
    return *this;
}

// A negative loopEnd means no loop, and loopStart is then ignored.
SoundTimbre& SoundTimbre::DspAdpcm(const std::vector<std::int16_t>& input, int rate, int loopStart, int loopEnd) {
    const DspAdpcmSample encoded = DspAdpcmWriter::Encode(input);
    Value(130, 1, 1).Value(132, rate, 2).Value(133, static_cast<std::int64_t>(input.size())).Value(160, 18, 1);
    std::vector<std::uint8_t> coefs;
    for (std::int16_t c : encoded.coefs) {
        const auto be = Be(c, 2);
        coefs.insert(coefs.end(), be.begin(), be.end());
    }
    coefs.push_back(static_cast<std::uint8_t>(encoded.predScale));
    Raw(143, coefs);
    if (loopEnd >= 0) {
        // ADPCM decoding builds on the two previous output samples, so jumping back to the loop
        // start needs those two values and the predictor and scale in force there.
        const DspAdpcmSample::LoopContext ctx = encoded.LoopAt(static_cast<std::uint32_t>(loopStart));
        std::vector<std::uint8_t> loop = Be(ctx.yn1, 2);
        const auto yn2 = Be(ctx.yn2, 2);
        loop.insert(loop.end(), yn2.begin(), yn2.end());
        loop.push_back(static_cast<std::uint8_t>(ctx.predScale));
        Raw(141, loop);
        Loop(loopStart, loopEnd);
    }
    Tag t{136, Be(0, 4)};
    t.channel = static_cast<int>(samples.size());
    samples.push_back(encoded.data);
    tags.push_back(t);
    return *this;
}

// Takes channel data that is already encoded, so the caller must give the frame count; it is not
// worked out from the byte sizes.
SoundTimbre& SoundTimbre::Coded(int representation, const std::vector<std::vector<std::uint8_t>>& channels, int frames,
                                int rate) {
    static constexpr std::uint8_t kOffsetTags[6] = {136, 137, 148, 149, 162, 163};
    Value(130, static_cast<std::int64_t>(channels.size()), 1).Value(132, rate, 2).Value(133, frames);
    Value(160, representation, 1).RenderMode(0x4);
    for (std::size_t c = 0; c < channels.size() && c < 6; ++c) {
        Tag t{kOffsetTags[c], Be(0, 4)};
        t.channel = static_cast<int>(samples.size());
        samples.push_back(channels[c]);
        tags.push_back(t);
    }
    return *this;
}

// Each segment takes eight bytes, duration first and then level. A negative release leaves out its
// tag, while 0 is written.
SoundTimbre& SoundTimbre::Envelope(const std::vector<std::pair<std::int32_t, std::int32_t>>& segments, int release) {
    std::vector<std::uint8_t> blob;
    for (const auto& [duration, level] : segments) {
        for (std::uint8_t b : Be(duration, 4)) blob.push_back(b);
        for (std::uint8_t b : Be(level, 4)) blob.push_back(b);
    }
    Value(9, static_cast<std::int64_t>(segments.size()), 1);
    if (release >= 0) Value(8, release, 1);
    return Pointer(25, blob);
}

SoundTimbre& SoundTimbre::VolumeLfo(const std::vector<std::int8_t>& table, int randomStart) {
    Value(30, static_cast<std::int64_t>(table.size()), 1);
    if (randomStart != 0) Value(31, randomStart, 1);
    return Pointer(29, Signed(table));
}

SoundTimbre& SoundTimbre::PitchLfo(const std::vector<std::int8_t>& table, int depthCents, bool randomStart) {
    Value(33, static_cast<std::int64_t>(table.size()), 1).Value(34, depthCents, 2);
    if (randomStart) Value(35, 1, 1);
    return Pointer(32, Signed(table));
}

SoundTimbre& SoundTimbre::VolumeCurve(const std::vector<std::int8_t>& table) { return Pointer(18, Signed(table)); }

SoundTimbre& SoundTimbre::BendCurve(const std::vector<std::int8_t>& table, int rangeSemitones) {
    Value(10, rangeSemitones, 1);
    return Pointer(23, Signed(table));
}

// Looks like a pointer field but has no blob or channel attached, so Build leaves its four bytes
// zero.
SoundTimbre& SoundTimbre::AddressSlot() { return Raw(138, {0, 0, 0, 0}); }

SoundBankWriter& SoundBankWriter::Patch(const std::vector<SoundTimbre>& timbres) {
    mPatches.push_back(PatchDef{timbres, false, false});
    return *this;
}

SoundBankWriter& SoundBankWriter::GenericPatch(const SoundTimbre& timbre) {
    mPatches.push_back(PatchDef{{timbre}, true, false});
    return *this;
}

SoundBankWriter& SoundBankWriter::EmptySlot() {
    mPatches.push_back(PatchDef{{}, false, true});
    return *this;
}

std::vector<std::uint8_t> SoundBankWriter::Build() const {
    ByteWriter w;
    w.Bytes("BNK5").BE16(0).BE16(static_cast<std::uint32_t>(mPatches.size())).BE32(0).BE32(0).BE32(0);
    // The slot table starts right after the 20-byte header. Empty patches keep a zero here, so
    // later patches still have their own index.
    for (std::size_t i = 0; i < mPatches.size(); ++i) w.BE32(0);
    struct Fixup {
        std::size_t at;
        const SoundTimbre* timbre;
        int blob, channel;
        std::size_t patch;
    };
    std::vector<Fixup> fixups;
    placed.assign(mPatches.size(), Placed{});
    for (std::size_t p = 0; p < mPatches.size(); ++p) {
        const PatchDef& patch = mPatches[p];
        if (patch.empty) continue;
        w.Align(4);
        const std::size_t slot = 20 + 4 * p;
        placed[p].patch = w.Size();
        // The offset counts from the slot itself, not from the start of the file: patch 1 has its
        // slot at 24, so a patch placed at 64 is stored as 40.
        w.PatchBE32(slot, static_cast<std::uint32_t>(w.Size() - slot));
        if (patch.generic) w.Bytes("GSTR").BE32(0);
        else w.Bytes("PT").BE16(0);
        for (std::size_t t = 0; t < patch.timbres.size(); ++t) {
            const SoundTimbre& timbre = patch.timbres[t];
            for (const SoundTimbre::Tag& tag : timbre.tags) {
                w.U8(tag.tag);
                if (tag.standalone) continue;
                if (tag.longLength) w.U8(255).BE32(static_cast<std::uint32_t>(tag.data.size()));
                else w.U8(static_cast<std::uint32_t>(tag.data.size()));
                placed[p].tagData.push_back(w.Size());
                // Taken before the data is written, so the position is that of the placeholder's
                // first byte. The timbre pointer stays valid because Build does not change
                // mPatches.
                if (tag.blob >= 0 || tag.channel >= 0) fixups.push_back({w.Size(), &timbre, tag.blob, tag.channel, p});
                w.Bytes(tag.data.data(), tag.data.size());
            }
            // 254 says another timbre follows and 255 ends the patch, so a patch with two timbres
            // has one of each.
            w.U8(t + 1 < patch.timbres.size() ? 254 : 255);
        }
    }
    // Blobs, then the samples.
    for (const Fixup& f : fixups) {
        if (f.blob < 0) continue;
        w.Align(4);
        // Blob offsets are relative to the field that holds them: a field at 100 pointing to a
        // blob at 160 stores 60.
        w.PatchBE32(f.at, static_cast<std::uint32_t>(w.Size() - f.at));
        const auto& blob = f.timbre->blobs[static_cast<std::size_t>(f.blob)];
        w.Bytes(blob.data(), blob.size());
    }
    w.Align(32);
    const std::size_t first = w.Size();
    for (const Fixup& f : fixups) {
        if (f.channel < 0) continue;
        w.Align(32);
        // Sample offsets count from the start of the file, unlike blob offsets, and each sample
        // starts on a 32-byte boundary.
        w.PatchBE32(f.at, static_cast<std::uint32_t>(w.Size()));
        placed[f.patch].sampleData.push_back(w.Size());
        const auto& bytes = f.timbre->samples[static_cast<std::size_t>(f.channel)];
        w.Bytes(bytes.data(), bytes.size());
    }
    w.Align(32);
    w.PatchBE32(8, static_cast<std::uint32_t>(first));
    // Computed after the last alignment, so the sample area's size includes its tail padding and
    // is a multiple of 32.
    w.PatchBE32(12, static_cast<std::uint32_t>(w.Size() - first));
    return w.Data();
}

}  // namespace Testing
