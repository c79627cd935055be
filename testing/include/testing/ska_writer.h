#pragma once
// Writer of SKA motion blocks (big-endian), which MotionBankWriter embeds at the motion record + 64.
// - Older generation: a 240-byte header (first word 0), 8-byte bone records (flags, animated
//   rotation axes, translated axes) from offset 240, then from the next 16-byte boundary: masks
//   (16-bit rotation 4-bit entries; 8-bit rotation, 16-bit and 8-bit translation, 16-bit scale
//   2-bit entries), static rotations, 8-bit and 16-bit rotation bases, 16-bit and 8-bit rotation
//   frames, float, 16-bit and 8-bit translation frames, static translations, 16-bit and 8-bit
//   translation bases, 16-bit scale frames and bases (both in 16-byte units).
// - Newer generation: a 208-byte header (first word 1, or 3 with the quaternion section counted in
//   16-byte units), 2-byte bone records from offset 208, then from the next 16-byte boundary: masks
//   (16-bit rotation 4-bit entries; 16-bit and 8-bit translation, 16-bit scale 2-bit entries),
//   static rotations, rotation bases, float, 16-bit and 8-bit translation frames, static
//   translations, 16-bit and 8-bit translation bases, rotation code frame offsets and codes,
//   per-frame quaternions, 16-bit scale bases and frames, scale code offsets and codes, static
//   scales, blend-shape records and their offsets.
// A mask of n entries takes 8 ceil(n / entries per word) bytes; a code is a 2-bit prefix and 12 (00),
// 8 (01), 4 (10) or no (11: value 0) bits, most significant first; each frame's codes start on a byte.
// The header's pointer words are filled with 0xA5 bytes: preparation overwrites them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Testing {

// One bone of an SKA block, in stored units: angles in 1/65536 turns, quaternion components in
// 1/4096, translation and scale deltas in 1/1024 above their base.
struct SkaBone {
    enum class Rotation {
        Identity,
        StaticEuler,   // rotationBase[0..2]
        StaticQuat,    // newer: rotationBase[0..3]
        Euler16,       // older: base angles; per frame the u16 angles the mode selects
        Euler8,        // older: base angles; per frame the byte deltas (angle = base - 16 byte)
        EulerCoded,    // newer: base angles; per frame the codes (angle = base - 16 code)
        Quat16,        // newer: base quaternion; per frame the u16 deltas of the selected components
        FrameQuat,     // newer: per frame four s16 components
        QuatCoded512,  // newer: base quaternion; per frame one code per selected component
        QuatCoded2048,
        QuatCoded4096,
    };
    enum class Translation { Static, Float, Bits16, Bits8, None };
    enum class Scale { None, Bits16, Coded, Static };

    Rotation rotation = Rotation::Identity;
    // The bone's mask entry: a component mode (1 angle 0, 2 angle 2, 3 angle 1, 0 all) for Euler
    // kinds (8-bit: 2-bit modes), component bits (1 x, 2 y, 4 z, 8 w, 0 all) for quaternion kinds.
    std::uint32_t rotationMask = 0;
    std::array<std::int32_t, 4> rotationBase{};
    std::vector<std::vector<std::uint32_t>> rotationFrames{};  // per data frame, the stored values in order

    Translation translation = Translation::Static;
    std::uint32_t translationMode = 0;  // 1 x, 2 y, 3 z, 0 all three
    std::array<float, 3> translationBase{};  // the static value, or the base of the deltas
    std::vector<std::vector<std::uint32_t>> translationFrames{};  // Bits16 and Bits8
    std::vector<std::array<float, 3>> floatFrames{};             // Float

    Scale scale = Scale::None;
    std::uint32_t scaleMode = 0;
    std::array<std::uint16_t, 3> scaleBase{};
    std::vector<std::vector<std::uint32_t>> scaleFrames{};  // Bits16 values or codes
};

// A newer-generation blend-shape track: types 1 and 3 hold one weight byte per data frame, types 0
// and 2 the weight at frame 0 then (frame step, weight) pairs; types 2 and 3 carry a name hash.
struct SkaBlendShape {
    std::uint8_t type = 1;
    std::uint32_t hash = 0;
    std::vector<std::uint8_t> bytes;
};

class SkaWriter {
public:
    enum class Generation { Older, Newer };
    SkaWriter(Generation generation, int numFrames) : mGeneration(generation), mNumFrames(numFrames) {}
    SkaWriter& Bone(const SkaBone& bone);
    SkaWriter& BlendShape(const SkaBlendShape& shape);
    // Rotation code offsets as a pitch in o[0] and signed corrections (frame f at f pitch + o[f]).
    SkaWriter& PitchedCodeOffsets(std::uint16_t pitch);
    // Header flag bit 1: the per-frame quaternion section's size counted in 16-byte units.
    SkaWriter& QuatSizeOn16();
    std::vector<std::uint8_t> Build();
    // Where Build wrote: "bones", "frameData" and each section by name ("rotCodes", "quat", ...).
    const std::map<std::string, std::size_t>& Layout() const { return mLayout; }

private:
    std::vector<std::uint8_t> BuildOlder();
    std::vector<std::uint8_t> BuildNewer();

    Generation mGeneration;
    int mNumFrames;
    std::vector<SkaBone> mBones;
    std::vector<SkaBlendShape> mBlendShapes;
    std::uint16_t mCodePitch = 0;
    bool mQuatOn16 = false;
    std::map<std::string, std::size_t> mLayout;
};

// The codes of `values` as the decoder reads them, padded to a whole byte.
std::vector<std::uint8_t> SkaCodes(const std::vector<std::uint32_t>& values);

}  // namespace Testing
