#pragma once
// Writes sound banks of version 5: a big-endian header, self-relative patch offsets, patches made of
// timbres, each a tag stream (tag byte, length byte or 255 and a 4-byte length, data), and the sample
// data after the tables. A timbre names only the tags a test gives it: the library's defaults stand
// for the rest. Curves, envelopes and LFO tables are placed after the patches and reached through
// self-relative pointers; each channel's samples start on a 32-byte boundary.
#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

class SoundTimbre {
public:
    // A tag holding a big-endian value of `bytes` bytes (1 .. 4).
    SoundTimbre& Value(std::uint8_t tag, std::int64_t value, int bytes = 4);
    // A tag holding the bytes as they are (255 bytes or more take the long length form).
    SoundTimbre& Raw(std::uint8_t tag, const std::vector<std::uint8_t>& data, bool longLength = false);
    // Pads, and the tags that stand alone.
    SoundTimbre& Pad();

    SoundTimbre& Velocities(int low, int high) { return Value(1, low, 1).Value(2, high, 1); }
    SoundTimbre& Keys(int low, int high) { return Value(3, low, 1).Value(4, high, 1); }
    SoundTimbre& RootKey(int key) { return Value(7, key, 1); }
    SoundTimbre& Priority(int p) { return Value(6, p, 1); }
    SoundTimbre& Pan(int pan) { return Value(12, pan, 1); }
    SoundTimbre& Volume(int vol) { return Value(14, vol, 1); }
    SoundTimbre& Detune(int cents) { return Value(16, cents, 2); }
    SoundTimbre& RenderMode(int mode) { return Value(140, mode, 2); }
    SoundTimbre& UserData(const std::vector<std::uint8_t>& data) { return Raw(20, data); }

    // One channel per entry of 16-bit samples (representation 7); sets channels, rate and frames.
    SoundTimbre& Pcm16(const std::vector<std::vector<std::int16_t>>& channels, int rate);
    // DSP-ADPCM (representation 18) of one channel, its coefficient block and, when it loops, the loop
    // context at loopStart.
    SoundTimbre& DspAdpcm(const std::vector<std::int16_t>& samples, int rate, int loopStart = -1, int loopEnd = -1);
    // Coded data for the stream decoders, kept as given (one channel's bytes per entry).
    SoundTimbre& Coded(int representation, const std::vector<std::vector<std::uint8_t>>& channels, int frames, int rate);
    SoundTimbre& Loop(int start, int end) { return Value(134, start).Value(135, end); }

    // Envelope segments {duration in 100 Hz ticks (negative: hold), level 0 .. 127}; also sets tag 9.
    SoundTimbre& Envelope(const std::vector<std::pair<std::int32_t, std::int32_t>>& segments, int release = -1);
    SoundTimbre& VolumeLfo(const std::vector<std::int8_t>& table, int randomStart = 0);
    SoundTimbre& PitchLfo(const std::vector<std::int8_t>& table, int depthCents, bool randomStart = false);
    SoundTimbre& VolumeCurve(const std::vector<std::int8_t>& table);  // 128 entries
    SoundTimbre& BendCurve(const std::vector<std::int8_t>& table, int rangeSemitones);
    // Tag 138: a 4-byte slot inside the bank.
    SoundTimbre& AddressSlot();

    struct Tag {
        std::uint8_t tag = 0;
        std::vector<std::uint8_t> data;
        bool longLength = false;
        bool standalone = false;  // 252 pad
        int blob = -1;            // a self-relative pointer to blobs[blob]
        int channel = -1;         // a bank offset of this channel's samples
    };
    std::vector<Tag> tags;
    std::vector<std::vector<std::uint8_t>> blobs;
    std::vector<std::vector<std::uint8_t>> samples;

private:
    SoundTimbre& Pointer(std::uint8_t tag, std::vector<std::uint8_t> blob);
};

class SoundBankWriter {
public:
    SoundBankWriter& Patch(const std::vector<SoundTimbre>& timbres);
    // A generic patch ("GSTR" head; its tags start 8 bytes in).
    SoundBankWriter& GenericPatch(const SoundTimbre& timbre);
    SoundBankWriter& EmptySlot();
    std::vector<std::uint8_t> Build() const;

    // Where the last Build put things, for tests that damage them.
    struct Placed {
        std::size_t patch = 0;                 // start of each patch
        std::vector<std::size_t> tagData;      // start of each tag's data, in order
        std::vector<std::size_t> sampleData;   // start of each channel's samples
    };
    mutable std::vector<Placed> placed;

private:
    struct PatchDef {
        std::vector<SoundTimbre> timbres;
        bool generic = false;
        bool empty = false;
    };
    std::vector<PatchDef> mPatches;
};

}  // namespace Testing
