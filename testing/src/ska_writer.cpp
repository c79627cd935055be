/*
 * Builds animation files in memory from bone descriptions, in either of two big-endian layouts.
 * Build picks the layout by generation; both builders first walk the bones to collect flags, masks
 * and base values, then walk the frames to collect the animated values. Each kind of value goes to
 * its own stream, in the order the bones were added, so a bone's flags tell which streams hold its
 * data. The streams are then joined through Sections, which notes their file positions in mLayout,
 * and the header is written last because it needs their sizes.
 */
#include "testing/ska_writer.h"

#include <utility>

#include "testing/byte_writer.h"

namespace Testing {

namespace {

using Rotation = SkaBone::Rotation;
using Translation = SkaBone::Translation;
using Scale = SkaBone::Scale;

// Packs bits from the top of each byte downwards. The byte vector grows only when a bit needs
// room, so its size is also the start of the next code after a Flush.
class BitWriter {
public:
    // A two-bit prefix selects the payload width: 3 for zero with no payload, 2 for four bits, 1
    // for eight and 0 for twelve. So 5 becomes 10 0101 (six bits) and 300 becomes 00 000100101100
    // (fourteen bits).
    void Code(std::uint32_t value) {
        if (value == 0) {
            Bits(3, 2);
        } else if (value < 16) {
            Bits(2, 2);
            Bits(value, 4);
        } else if (value < 256) {
            Bits(1, 2);
            Bits(value, 8);
        } else {
            // Only the low twelve bits are kept, so values must stay at or below 4095 to survive.
            Bits(0, 2);
            Bits(value, 12);
        }
    }
    // Ends the current byte.
    void Flush() { mBit = 8; }
    std::vector<std::uint8_t>& Bytes() { return mBytes; }

private:
    void Bits(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (mBit == 8) {
                mBytes.push_back(0);
                mBit = 0;
            }
            mBytes.back() |= static_cast<std::uint8_t>(((value >> i) & 1u) << (7 - mBit));
            ++mBit;
        }
    }
    std::vector<std::uint8_t> mBytes;
    // 8 means that no byte is open, so the next bit appends a new one. Flushing twice, or before
    // the first code, therefore adds no empty byte.
    int mBit = 8;
};

// A mask section: entries of `bits` bits, LSB first in big-endian words, 8 bytes per word's worth.
std::vector<std::uint8_t> Mask(const std::vector<std::uint32_t>& entries, int bits) {
    // Two-bit entries fit 16 to a word and four-bit entries fit 8.
    const std::size_t perWord = 32 / static_cast<std::size_t>(bits);
    // Two words are reserved for each word of entries, but the entries fill only the first half
    // and the rest stays zero. With 17 two-bit entries, two words are used and four are written,
    // 16 bytes in all. An empty list gives an empty section.
    std::vector<std::uint32_t> words(2 * ((entries.size() + perWord - 1) / perWord), 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Entry 0 takes the lowest bits, and the mask keeps a large entry from spilling into its
        // neighbours. Four-bit entries 1 and 2 give the word 0x00000021.
        words[i / perWord] |= (entries[i] & ((1u << bits) - 1)) << (static_cast<std::size_t>(bits) * (i % perWord));
    }
    ByteWriter out;
    for (std::uint32_t w : words) out.BE32(w);
    return out.Data();
}

// How many values a component mode stores: one for modes 1 to 3, else three.
std::size_t ModeValues(std::uint32_t mode) { return mode >= 1 && mode <= 3 ? 1 : 3; }

bool IsCodedQuat(Rotation r) {
    return r == Rotation::QuatCoded512 || r == Rotation::QuatCoded2048 || r == Rotation::QuatCoded4096;
}
// Tells which rotations add an entry to the newer layout's single rotation mask list. Static
// rotations have none, so an entry's index counts only the masked bones before it, not all bones.
bool TakesRotationMask(Rotation r) {
    return r == Rotation::Quat16 || r == Rotation::EulerCoded || r == Rotation::FrameQuat || IsCodedQuat(r);
}

// Writes the first three of the four base components; the fourth is used only by Quat.
void Angles(ByteWriter& out, const std::array<std::int32_t, 4>& base) {
    for (int a = 0; a < 3; ++a) out.BE16(static_cast<std::uint32_t>(base[a]));
}
void Quat(ByteWriter& out, const std::array<std::int32_t, 4>& base) {
    for (std::int32_t c : base) out.BE16(static_cast<std::uint32_t>(c));
}
void Floats(ByteWriter& out, const std::array<float, 3>& v) {
    for (float f : v) out.FloatBE(f);
}
void Values(ByteWriter& out, const std::vector<std::uint32_t>& values, int width) {
    for (std::uint32_t v : values) {
        if (width == 1) {
            out.U8(v);
        } else {
            out.BE16(v);
        }
    }
}

// Sections laid one after another from the frame data, each recorded in the layout.
class Sections {
public:
    // Keeps a reference to the layout map, so the map must outlive this object.
    Sections(std::map<std::string, std::size_t>& layout, std::size_t start) : mLayout(layout), mStart(start) {}
    void Add(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        // Records the position in the file, not within the frame data: with a start of 256 and 8
        // bytes already laid, the next section is noted at 264. An empty section is still
        // recorded, at the same position as the section after it.
        mLayout[name] = mStart + mOut.Size();
        mOut.Bytes(bytes.data(), bytes.size());
    }
    void Add(const std::string& name, const ByteWriter& bytes) { Add(name, bytes.Data()); }
    const std::vector<std::uint8_t>& Data() const { return mOut.Data(); }

private:
    std::map<std::string, std::size_t>& mLayout;
    std::size_t mStart;
    ByteWriter mOut;
};

// Rounds the end of the bone records up to a multiple of 16: a 240-byte header with three 8-byte
// records ends at 264, so the frame data starts at 272. This must agree with the Align(16) each
// builder does after writing the records, or the recorded positions would be off.
std::size_t FrameDataStart(std::size_t header, std::size_t records) { return (header + records + 15) & ~std::size_t{15}; }

void PadTo16(ByteWriter& out) { out.Align(16); }

}  // namespace

// Packs the values without a byte break between them, in the same coding the newer layout uses for
// its frames. Values 0 and 5 become 11 and 10 0101, which share the single byte 0xE5.
std::vector<std::uint8_t> SkaCodes(const std::vector<std::uint32_t>& values) {
    BitWriter bits;
    for (std::uint32_t v : values) bits.Code(v);
    return bits.Bytes();
}

SkaWriter& SkaWriter::Bone(const SkaBone& bone) {
    mBones.push_back(bone);
    return *this;
}

SkaWriter& SkaWriter::BlendShape(const SkaBlendShape& shape) {
    mBlendShapes.push_back(shape);
    return *this;
}

// Changes how the rotation code offsets are stored in the newer layout; 0 keeps them as plain byte
// offsets.
SkaWriter& SkaWriter::PitchedCodeOffsets(std::uint16_t pitch) {
    mCodePitch = pitch;
    return *this;
}

// Affects the newer layout only: the quat section is padded to 16 bytes, its size is stored in
// units of 16, and the first header word becomes 3 instead of 1.
SkaWriter& SkaWriter::QuatSizeOn16() {
    mQuatOn16 = true;
    return *this;
}

std::vector<std::uint8_t> SkaWriter::Build() {
    // Drops positions from an earlier Build, so the map describes only the latest output.
    mLayout.clear();
    return mGeneration == Generation::Older ? BuildOlder() : BuildNewer();
}

// Each animated bone must supply data for at least mNumFrames frames, since the per-frame lists
// are read with at(), which throws when one is too short.
std::vector<std::uint8_t> SkaWriter::BuildOlder() {
    const std::size_t frames = static_cast<std::size_t>(mNumFrames);
    std::vector<std::uint32_t> mask16R, mask8R, mask16T, mask8T, mask16S;
    ByteWriter records, staticR, base8R, base16R, frames16R, frames8R, floatT, frames16T, frames8T, staticT, base16T,
        base8T, frames16S, base16S;
    std::size_t pitch16R = 0, pitch8R = 0, pitch16T = 0, pitch8T = 0, pitch16S = 0, numFloat = 0, numStatic = 0;
    for (const SkaBone& b : mBones) {
        std::uint32_t flags = 0;
        std::uint32_t axes = 0;
        switch (b.rotation) {
            case Rotation::StaticEuler:
                flags |= 0x10;
                ++numStatic;
                Angles(staticR, b.rotationBase);
                break;
            case Rotation::Euler16:
                flags |= 0x20;
                axes = static_cast<std::uint32_t>(ModeValues(b.rotationMask));
                mask16R.push_back(b.rotationMask);
                Angles(base16R, b.rotationBase);
                // The pitch is the number of values this stream takes per frame, summed over its
                // bones. One bone with mode 2 and another with mode 0 give 1 + 3 = 4.
                pitch16R += ModeValues(b.rotationMask);
                break;
            case Rotation::Euler8:
                // Contains the 0x20 bit of the 16-bit form plus 0x200, so both forms share a flag
                // and the extra bit marks the 8-bit one.
                flags |= 0x220;
                axes = static_cast<std::uint32_t>(ModeValues(b.rotationMask));
                mask8R.push_back(b.rotationMask);
                Angles(base8R, b.rotationBase);
                pitch8R += ModeValues(b.rotationMask);
                break;
            default:
                break;
        }
        switch (b.translation) {
            case Translation::Float:
                flags |= 0x40;
                ++numFloat;
                break;
            case Translation::Bits16:
                flags |= 0x80;
                mask16T.push_back(b.translationMode);
                Floats(base16T, b.translationBase);
                pitch16T += ModeValues(b.translationMode);
                break;
            case Translation::Bits8:
                flags |= 0x100;
                mask8T.push_back(b.translationMode);
                Floats(base8T, b.translationBase);
                pitch8T += ModeValues(b.translationMode);
                break;
            default:
                Floats(staticT, b.translationBase);
                break;
        }
        if (b.scale == Scale::Bits16) {
            flags |= 0x800;
            mask16S.push_back(b.scaleMode);
            for (std::uint16_t s : b.scaleBase) base16S.BE16(s);
            pitch16S += ModeValues(b.scaleMode);
        }
        records.BE32(flags).BE16(axes).BE16(b.translation == Translation::Static ? 0 : 3);
    }
    // Frames form the outer loop, so all values of one frame lie together and a stream's pitch
    // leads from one frame to the next. Swapping the loops would group values by bone and make the
    // pitches wrong.
    for (std::size_t f = 0; f < frames; ++f) {
        for (const SkaBone& b : mBones) {
            if (b.rotation == Rotation::Euler16) Values(frames16R, b.rotationFrames.at(f), 2);
            if (b.rotation == Rotation::Euler8) Values(frames8R, b.rotationFrames.at(f), 1);
            if (b.translation == Translation::Float) Floats(floatT, b.floatFrames.at(f));
            if (b.translation == Translation::Bits16) Values(frames16T, b.translationFrames.at(f), 2);
            if (b.translation == Translation::Bits8) Values(frames8T, b.translationFrames.at(f), 1);
            if (b.scale == Scale::Bits16) Values(frames16S, b.scaleFrames.at(f), 2);
        }
    }
    // Both scale sections have their sizes stored in units of 16 bytes, so they are padded before
    // those sizes are taken.
    PadTo16(frames16S);
    PadTo16(base16S);

    // 240 is the exact length of the header written below; adding or removing a header field must
    // keep that total.
    const std::size_t start = FrameDataStart(240, records.Size());
    mLayout["bones"] = 240;
    mLayout["frameData"] = start;
    Sections s(mLayout, start);
    // The header gives sizes and counts, not a position for each section, so the order of these
    // calls is part of the format. A section moved here must move for the reader too.
    s.Add("mask16R", Mask(mask16R, 4));
    s.Add("mask8R", Mask(mask8R, 2));
    s.Add("mask16T", Mask(mask16T, 2));
    s.Add("mask8T", Mask(mask8T, 2));
    s.Add("mask16S", Mask(mask16S, 2));
    s.Add("staticR", staticR);
    s.Add("base8R", base8R);
    s.Add("base16R", base16R);
    s.Add("frames16R", frames16R);
    s.Add("frames8R", frames8R);
    s.Add("floatT", floatT);
    s.Add("frames16T", frames16T);
    s.Add("frames8T", frames8T);
    s.Add("staticT", staticT);
    s.Add("base16T", base16T);
    s.Add("base8T", base8T);
    s.Add("frames16S", frames16S);
    s.Add("base16S", base16S);

    const auto n = [](std::size_t v) { return static_cast<std::uint32_t>(v); };
    ByteWriter out;
    out.BE32(0).BE32(n(frames8R.Size())).BE16(n(mask16R.size() + mask8R.size())).BE16(n(mask16R.size()));
    out.BE16(n(frames)).BE16(n(frames - 1));
    // Times are in seconds at 60 frames per second: 30 frames give a length of 0.5.
    out.FloatBE(1.0f / 60.0f).FloatBE(float(frames) / 60.0f).FloatBE(float(frames) / 60.0f);
    out.BE32(n(mBones.size())).BE16(0).BE16(0).BE32(n(records.Size()));
    // This is the size of the whole file, as the frame data comes last and start already includes
    // the alignment gap.
    out.BE32(n(start + s.Data().size()));
    out.BE16(n(numStatic)).BE16(n(mask8R.size()));
    out.BE32(n(frames16R.Size())).BE32(n(base8R.Size())).BE32(n(staticR.Size()));
    out.BE32(n(s.Data().size())).BE32(n(floatT.Size())).BE32(n(staticT.Size())).BE32(n(s.Data().size()));
    out.Zeros(12);
    out.BE16(n(pitch16R)).BE16(n(pitch8R));
    out.BE32(n(base16R.Size())).BE32(n(base16T.Size())).BE32(n(base8T.Size())).BE32(n(frames16T.Size()));
    out.BE32(n(frames8T.Size()));
    out.BE16(n(frames)).BE16(n(numFloat)).BE16(n(mask16T.size())).BE16(n(mask8T.size())).BE16(n(pitch16T)).BE16(n(pitch8T));
    out.BE32(0);
    // Nine characters and no terminator; the one-byte pitch that follows brings the next 16-bit
    // fields back to an even position.
    out.Bytes("SKAMOTION", 9);
    out.U8(n(pitch16S)).BE16(n(mask16S.size())).BE16(n(base16S.Size() / 16)).BE16(n(frames16S.Size() / 16));
    // The fields so far take 144 bytes, and this filler brings the header to 240.
    out.Bytes(std::vector<std::uint8_t>(96, 0xA5).data(), 96);
    out.Bytes(records.Data().data(), records.Size());
    out.Align(16);
    out.Bytes(s.Data().data(), s.Data().size());
    return out.Data();
}

// Unlike the older layout, this one uses two-byte bone records and can store rotations and scales
// as variable-length codes, which need a table of frame offsets. The same rule holds for input: a
// per-frame list shorter than mNumFrames makes at() throw.
std::vector<std::uint8_t> SkaWriter::BuildNewer() {
    const std::size_t frames = static_cast<std::size_t>(mNumFrames);
    std::vector<std::uint32_t> mask16R, mask16T, mask8T, mask16S;
    ByteWriter records, staticR, baseR, floatT, frames16T, frames8T, staticT, base16T, base8T, quat, base16S, frames16S,
        staticS;
    std::size_t pitch16T = 0, pitch8T = 0, numFloat = 0, numStatic = 0, numStaticS = 0;
    for (const SkaBone& b : mBones) {
        std::uint32_t flags = 0;
        switch (b.rotation) {
            case Rotation::StaticQuat:
                flags |= 0x8000;
                // Static quats write four values and static Euler angles three into the same
                // stream, so the step from one bone to the next depends on the bone's flags.
                Quat(staticR, b.rotationBase);
                break;
            case Rotation::StaticEuler:
                flags |= 0x0100;
                Angles(staticR, b.rotationBase);
                break;
            case Rotation::Quat16:
                flags |= 0x0001;
                Quat(baseR, b.rotationBase);
                break;
            case Rotation::EulerCoded:
                flags |= 0x0200;
                Angles(baseR, b.rotationBase);
                break;
            case Rotation::FrameQuat:
                // Has a mask entry and per-frame values but no base, so it must not advance the
                // base stream.
                flags |= 0x4000;
                break;
            case Rotation::QuatCoded512:
            case Rotation::QuatCoded2048:
            case Rotation::QuatCoded4096:
                flags |= b.rotation == Rotation::QuatCoded512 ? 0x0004 : (b.rotation == Rotation::QuatCoded2048 ? 0x0040 : 0x0020);
                Quat(baseR, b.rotationBase);
                break;
            default:
                break;
        }
        numStatic += b.rotation == Rotation::StaticQuat || b.rotation == Rotation::StaticEuler ? 1 : 0;
        if (TakesRotationMask(b.rotation)) mask16R.push_back(b.rotationMask);
        switch (b.translation) {
            case Translation::Bits8:
                flags |= 0x1000;
                mask8T.push_back(b.translationMode);
                Floats(base8T, b.translationBase);
                pitch8T += ModeValues(b.translationMode);
                break;
            case Translation::Bits16:
                flags |= 0x0800;
                mask16T.push_back(b.translationMode);
                Floats(base16T, b.translationBase);
                pitch16T += ModeValues(b.translationMode);
                break;
            case Translation::Float:
                flags |= 0x0400;
                ++numFloat;
                break;
            case Translation::None:
                // Stores no translation at all, unlike Static, which sets no flag but adds three
                // floats to staticT.
                flags |= 0x2000;
                break;
            case Translation::Static:
                Floats(staticT, b.translationBase);
                break;
        }
        switch (b.scale) {
            case Scale::Bits16:
                flags |= 0x0002;
                mask16S.push_back(b.scaleMode);
                for (std::uint16_t v : b.scaleBase) base16S.BE16(v);
                break;
            case Scale::Coded:
                // Coded scales share the mask list with 16-bit scales but write no base, so
                // mask16S can have more entries than base16S has bases.
                flags |= 0x0008;
                mask16S.push_back(b.scaleMode);
                break;
            case Scale::Static:
                flags |= 0x0010;
                ++numStaticS;
                for (std::uint16_t v : b.scaleBase) staticS.BE16(v);
                break;
            case Scale::None:
                break;
        }
        records.BE16(flags);
    }
    BitWriter rotCodes, scaleCodes;
    std::vector<std::size_t> rotStarts, scaleStarts;
    std::size_t quatPitch = 0, scalePitch = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        // Starts each frame on a fresh byte, because the offset tables can only address whole
        // bytes. If frame 0 takes 14 bits, frame 1 starts at byte 2.
        rotCodes.Flush();
        scaleCodes.Flush();
        rotStarts.push_back(rotCodes.Bytes().size());
        scaleStarts.push_back(scaleCodes.Bytes().size());
        const std::size_t quatBefore = quat.Size();
        const std::size_t scaleBefore = frames16S.Size();
        for (const SkaBone& b : mBones) {
            if (b.rotation == Rotation::Quat16 || b.rotation == Rotation::FrameQuat) Values(quat, b.rotationFrames.at(f), 2);
            if (b.rotation == Rotation::EulerCoded || IsCodedQuat(b.rotation)) {
                for (std::uint32_t v : b.rotationFrames.at(f)) rotCodes.Code(v);
            }
            if (b.translation == Translation::Float) Floats(floatT, b.floatFrames.at(f));
            if (b.translation == Translation::Bits16) Values(frames16T, b.translationFrames.at(f), 2);
            if (b.translation == Translation::Bits8) Values(frames8T, b.translationFrames.at(f), 1);
            if (b.scale == Scale::Bits16) Values(frames16S, b.scaleFrames.at(f), 2);
            if (b.scale == Scale::Coded) {
                for (std::uint32_t v : b.scaleFrames.at(f)) scaleCodes.Code(v);
            }
        }
        // Measured in bytes and overwritten on each pass, so the last frame's size is what the
        // header gets. This relies on each frame storing the same number of values.
        quatPitch = quat.Size() - quatBefore;
        scalePitch = frames16S.Size() - scaleBefore;
    }
    // Padding waits until the loop is done, so it counts towards the section's size but not
    // towards quatPitch.
    if (mQuatOn16) PadTo16(quat);
    // With a pitch, the first entry holds the pitch itself and each later one the difference
    // between the real start and f * pitch, wrapped to 16 bits. For pitch 10 and starts 0, 12 and
    // 19, the entries are 10, 2 and 0xFFFF (that is, -1). Without codes the table stays empty.
    const auto offsetTable = [&](const std::vector<std::size_t>& starts, std::uint16_t pitch) {
        ByteWriter table;
        if (starts.empty() || rotCodes.Bytes().empty()) return table;
        for (std::size_t f = 0; f < starts.size(); ++f) {
            table.BE16(pitch == 0 ? static_cast<std::uint32_t>(starts[f])
                                  : (f == 0 ? pitch : static_cast<std::uint32_t>(starts[f] - f * pitch) & 0xFFFF));
        }
        return table;
    };
    ByteWriter rotOffsets = offsetTable(rotStarts, mCodePitch);
    ByteWriter scaleOffsets;
    // Scale offsets are plain byte offsets whatever the code pitch, and the table is left out when
    // no scale is coded.
    if (!scaleCodes.Bytes().empty()) {
        for (std::size_t start : scaleStarts) scaleOffsets.BE16(static_cast<std::uint32_t>(start));
    }
    ByteWriter rotCodeBytes, scaleCodeBytes;
    // The header counts code bytes in units of four, so the codes are padded here. The frame
    // starts were taken earlier and do not move.
    rotCodeBytes.Bytes(rotCodes.Bytes().data(), rotCodes.Bytes().size()).Align(4);
    scaleCodeBytes.Bytes(scaleCodes.Bytes().data(), scaleCodes.Bytes().size()).Align(4);
    ByteWriter blend, blendOffsets;
    for (const SkaBlendShape& shape : mBlendShapes) {
        blendOffsets.BE16(static_cast<std::uint32_t>(blend.Size()));
        blend.U8(shape.type);
        // Only these two types carry a hash, and it is little-endian, unlike the offsets around
        // it.
        if (shape.type == 2 || shape.type == 3) blend.LE32(shape.hash);
        blend.Bytes(shape.bytes.data(), shape.bytes.size());
    }
    // One closing offset marks the end of the data, so a shape's size is the next offset minus its
    // own. A single type 2 shape with 3 bytes gives offsets 0 and 8.
    if (!mBlendShapes.empty()) blendOffsets.BE16(static_cast<std::uint32_t>(blend.Size()));

    // 208 is the exact header length, and the records take two bytes per bone: five bones end at
    // 218, so the frame data starts at 224.
    const std::size_t start = FrameDataStart(208, records.Size());
    mLayout["bones"] = 208;
    mLayout["frameData"] = start;
    Sections s(mLayout, start);
    s.Add("mask16R", Mask(mask16R, 4));
    s.Add("mask16T", Mask(mask16T, 2));
    s.Add("mask8T", Mask(mask8T, 2));
    s.Add("mask16S", Mask(mask16S, 2));
    s.Add("staticR", staticR);
    s.Add("baseR", baseR);
    s.Add("floatT", floatT);
    s.Add("frames16T", frames16T);
    s.Add("frames8T", frames8T);
    s.Add("staticT", staticT);
    s.Add("base16T", base16T);
    s.Add("base8T", base8T);
    s.Add("rotOffsets", rotOffsets);
    s.Add("rotCodes", rotCodeBytes);
    s.Add("quat", quat);
    s.Add("base16S", base16S);
    s.Add("frames16S", frames16S);
    s.Add("scaleOffsets", scaleOffsets);
    s.Add("scaleCodes", scaleCodeBytes);
    s.Add("staticS", staticS);
    s.Add("blend", blend);
    s.Add("blendOffsets", blendOffsets);

    const auto n = [](std::size_t v) { return static_cast<std::uint32_t>(v); };
    ByteWriter out;
    out.BE32(mQuatOn16 ? 3 : 1).BE32(n(staticR.Size())).BE32(n(floatT.Size())).BE32(n(staticT.Size())).BE32(n(staticS.Size()));
    out.BE16(n(quatPitch)).BE16(0).BE32(n(baseR.Size()));
    out.BE16(n(mBones.size())).BE16(n(records.Size())).BE16(n(base16T.Size())).BE16(n(base8T.Size()));
    out.BE16(n(frames16T.Size())).BE16(n(frames8T.Size())).BE16(n(frames)).BE16(n(rotOffsets.Size()));
    out.BE16(n(rotCodeBytes.Size() / 4)).BE16(n(mask16R.size())).BE16(n(numStatic));
    // A 40-byte stream is padded to 48 and stored as 3 in the first case, and stored as 40 in the
    // second.
    out.BE16(n(mQuatOn16 ? quat.Size() / 16 : quat.Size()));
    out.BE16(n(numFloat)).BE16(n(mask16T.size())).BE16(n(mask8T.size())).BE16(n(pitch16T)).BE16(n(pitch8T));
    out.BE16(n(scalePitch)).BE16(n(mask16S.size())).BE16(n(base16S.Size())).BE16(n(frames16S.Size()));
    out.BE16(n(scaleOffsets.Size())).BE16(n(scaleCodeBytes.Size() / 4)).BE16(n(numStaticS));
    out.BE16(0).BE16(0).BE16(n(mBlendShapes.size())).BE16(n(blend.Size())).BE16(0).BE16(0);
    // Filler and the twelve zeros after it extend the 88 bytes of fields to the full 208.
    out.Bytes(std::vector<std::uint8_t>(108, 0xA5).data(), 108);
    out.Zeros(12);
    out.Bytes(records.Data().data(), records.Size());
    out.Align(16);
    out.Bytes(s.Data().data(), s.Data().size());
    return out.Data();
}

}  // namespace Testing
