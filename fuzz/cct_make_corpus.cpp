// Writes seed inputs for cct_blob_fuzz into one folder: a 4-byte big-endian character length, a
// character blob and a motion-bank blob, made by the fixture writers with every kind of record.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/cct_writers.h"
#include "testing/motion_writers.h"
#include "testing/ska_writer.h"

namespace {

// Builds seed files by describing a character and a motion bank, turning both into bytes with the
// fixture writers and joining the two results into one file. Character varies only with its bone
// count, while Bank takes no argument and describes the same motions, states and transitions on
// each call. Two of the bank's five motions come from SkaOlder and SkaNewer. The descriptions
// refer to each other by plain numbers and name hashes, so an id, blend-shape name or state name
// has to be changed on both sides.
void Write(const std::string& path, const std::vector<std::uint8_t>& character, const std::vector<std::uint8_t>& bank) {
    // Each cast keeps the low byte of the shifted size, so 300 (0x12C) is stored as 00 00 01 2C.
    // The bank's length is not stored; the bank is whatever follows the character bytes.
    std::vector<std::uint8_t> bytes = {std::uint8_t(character.size() >> 24), std::uint8_t(character.size() >> 16),
                                       std::uint8_t(character.size() >> 8), std::uint8_t(character.size())};
    bytes.insert(bytes.end(), character.begin(), character.end());
    bytes.insert(bytes.end(), bank.begin(), bank.end());
    // The temporary stream is flushed and closed at the end of this statement. ofstream creates no
    // folders, so the target folder must already exist.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Testing::CharacterDesc Character(int bones) {
    Testing::CharacterDesc desc;
    desc.nameId = 0xC1;
    Testing::CharacterDesc::Skeleton skeleton;
    // The second value is the previous bone's index: bone 0 gets -1 and bone 4 gets 3. The last
    // value repeats 1, 1, 2.
    for (int b = 0; b < bones; ++b) skeleton.bones.push_back({"bone" + std::to_string(b), b - 1, 0, 0, b % 3 == 2 ? 2 : 1});
    desc.skeletons = {skeleton, skeleton};
    desc.numSkeletonBindings = 2;
    // Filter 1 follows the bone count. Filter 2 stays at 131, one more than the largest character
    // main asks for, so it exceeds the skeleton in each seed.
    desc.filters = {{1, bones, {}}, {2, 131, {}}};
    desc.uvFilters = {{3, 2, {}}};
    // The last bone is used here and in the pose adjustment, so bones must be at least 1; 0 would
    // give index -1. With one bone, the adjustment's pair is 0 and 0.
    desc.locators = {{{"hand", bones - 1}}, {}};
    desc.poseAdjustments = {{1, {0, bones - 1}}};
    desc.referencedContainerIds = {0x5A, 0x5B};
    desc.version = 26;
    desc.blendShapes = {"smile", "blink", "wink"};
    desc.uvAnims = {"eyes"};
    return desc;
}

using Testing::SkaBone;

// Every older kind: 16-bit and 8-bit rotations, static rotation; float, 16-bit, 8-bit and static
// translations; 16-bit scale.
std::vector<std::uint8_t> SkaOlder() {
    Testing::SkaWriter writer(Testing::SkaWriter::Generation::Older, 8);
    for (int b = 0; b < 6; ++b) {
        SkaBone bone;
        // Bones 0 and 3 get Euler16, 1 and 4 Euler8, 2 and 5 StaticEuler. The mask below cycles by
        // four instead, so bones 0 and 3 share a kind but have masks 0 and 3.
        bone.rotation = b % 3 == 0 ? SkaBone::Rotation::Euler16 : (b % 3 == 1 ? SkaBone::Rotation::Euler8 : SkaBone::Rotation::StaticEuler);
        bone.rotationMask = std::uint32_t(b % 4);
        bone.rotationBase = {1000 * b, 2000, 3000};
        bone.translation = static_cast<SkaBone::Translation>(b % 4);
        bone.translationMode = std::uint32_t((b + 1) % 4);
        bone.translationBase = {float(b), 1.0f, 2.0f};
        bone.scale = b == 4 ? SkaBone::Scale::Bits16 : SkaBone::Scale::None;
        bone.scaleMode = 2;
        for (std::uint32_t f = 0; f < 8; ++f) {
            // Masks 1 to 3 take one value per frame and mask 0 takes three, so only bones 0 and 4
            // get three here.
            const std::size_t rotations = bone.rotationMask >= 1 && bone.rotationMask <= 3 ? 1 : 3;
            // Frame 7 holds the largest values, 70 for rotation and 16 * 7 = 112 for translation,
            // so both fit in the 8-bit kinds.
            bone.rotationFrames.push_back(std::vector<std::uint32_t>(rotations, 10 * f));
            bone.floatFrames.push_back({float(f), 0.5f, 0.25f});
            bone.translationFrames.push_back(std::vector<std::uint32_t>(bone.translationMode == 0 ? 3 : 1, 16 * f));
            bone.scaleFrames.push_back({f});
        }
        writer.Bone(bone);
    }
    return writer.Build();
}

// Every newer rotation kind, translations without data, scale in every form, codes with pitched
// offsets, quaternions counted in 16-byte units and blend-shape tracks of every type.
std::vector<std::uint8_t> SkaNewer() {
    Testing::SkaWriter writer(Testing::SkaWriter::Generation::Newer, 8);
    const SkaBone::Rotation kinds[] = {SkaBone::Rotation::Identity,   SkaBone::Rotation::StaticEuler,
                                       SkaBone::Rotation::StaticQuat, SkaBone::Rotation::EulerCoded,
                                       SkaBone::Rotation::Quat16,     SkaBone::Rotation::FrameQuat,
                                       SkaBone::Rotation::QuatCoded512, SkaBone::Rotation::QuatCoded2048,
                                       SkaBone::Rotation::QuatCoded4096};
    for (std::size_t b = 0; b < std::size(kinds); ++b) {
        SkaBone bone;
        bone.rotation = kinds[b];
        // The mask depends on the position in kinds: EulerCoded gets 1, other even positions 0 and
        // other odd ones 5. Reordering the table therefore changes which kinds are written with a
        // partial mask.
        bone.rotationMask = kinds[b] == SkaBone::Rotation::EulerCoded ? 1 : std::uint32_t(b % 2 == 0 ? 0 : 5);
        bone.rotationBase = {100, 200, 300, 4000};
        // Nine bones cycle through the five translation values here and the four scale values
        // below, so each value is used at least once.
        bone.translation = static_cast<SkaBone::Translation>(b % 5);
        bone.translationBase = {1.0f, 2.0f, float(b)};
        bone.scale = static_cast<SkaBone::Scale>(b % 4);
        for (std::uint32_t f = 0; f < 8; ++f) {
            std::size_t values = 4;
            if (kinds[b] == SkaBone::Rotation::EulerCoded) values = 1;
            if (kinds[b] == SkaBone::Rotation::Quat16 || kinds[b] == SkaBone::Rotation::QuatCoded512 ||
                kinds[b] == SkaBone::Rotation::QuatCoded2048 || kinds[b] == SkaBone::Rotation::QuatCoded4096) {
                // QuatCoded2048, at position 7, has mask 5 and gets two values; the other three
                // kinds tested here sit at even positions and get four.
                values = bone.rotationMask == 0 ? 4 : 2;
            }
            bone.rotationFrames.push_back(std::vector<std::uint32_t>(values, 300 * f));
            bone.floatFrames.push_back({0.0f, float(f), 0.0f});
            bone.translationFrames.push_back({8 * f, f, 2 * f});
            bone.scaleFrames.push_back({f, 2 * f, 3 * f});
        }
        writer.Bone(bone);
    }
    writer.PitchedCodeOffsets(6).QuatSizeOn16();
    // "smile" and "blink" are blend shapes that Character also lists, so these hashes match only
    // while the names agree. The last two tracks carry 0 in place of a hash.
    writer.BlendShape({3, Testing::CctNameHash("smile"), {0, 10, 20, 30, 40, 50, 60, 70}});
    writer.BlendShape({2, Testing::CctNameHash("blink"), {10, 3, 50}});
    writer.BlendShape({0, 0, {0, 4, 100, 4, 127}});
    writer.BlendShape({1, 0, {1, 2, 3, 4, 5, 6, 7, 8}});
    return writer.Build();
}

Testing::MotionBankDesc Bank() {
    Testing::MotionBankDesc desc;
    // The same number as the nameId set in Character.
    desc.owner = 0xC1;
    desc.sourceCharNameId = 0xB1;
    desc.maxInstVars = 16;
    Testing::RawMotionWriter raw(5);
    for (int f = 0; f < 8; ++f) raw.Frame(std::vector<Testing::RawBone>(5));
    Testing::TrickyWriter tricky;
    Testing::StannockWriter stannock;
    for (int b = 0; b < 6; ++b) {
        tricky.Zero().Raw({0.0f, 0.5f, 1.0f}).QuantBytes(0.0f, 0.1f, {1, 2, 3}).One().Poly(8, {1.0f, 2.0f});
        // The 2 matches the two curves chained in the nested writer; the Group on the other writer
        // below is paired in the same way.
        tricky.Group(2, Testing::TrickyWriter().Poly(4, {1.0f, 0.0f}).QuantShorts(0.0f, 1.0f, {1, 2, 3, 4, 5}));
        tricky.Constant(3.0f).One().One().One();
        stannock.VecRaw({{0, 0, 0}, {0.1f, 0.2f, 0.3f}}).QuantBytes(0.0f, 0.01f, {100, 90}).VecPoly(8, {{1, 2, 3}, {4, 5, 6}});
    }
    tricky.Constant(0.5f).Constant(0.25f);
    stannock.Constant(0.5f).Group(2, Testing::StannockWriter().Poly(4, {1.0f, 0.0f}).Raw({1, 2, 3, 4}));
    const std::vector<std::uint8_t> data[5] = {raw.Build(), tricky.Build(), stannock.Build(), SkaOlder(), SkaNewer()};
    // Runs parallel to data: entry m is the compression code of blob m, so both arrays must be
    // reordered together. The two SKA blobs share code 0, which does not tell the generations
    // apart.
    const std::int32_t codes[5] = {3, 1, 4, 0, 0};
    for (int m = 0; m < 5; ++m) {
        Testing::CctMotionDesc motion;
        motion.id = m + 1;
        // Matches the eight raw frames above and the 8 passed to both SKA writers.
        motion.numFrames = 8;
        motion.gameMovementBone = 0;
        motion.skeletonFilterId = 1;
        motion.compression = codes[m];
        motion.data = data[m];
        motion.events = {{2.0f, "step", {{1, Testing::FloatBits(30.0f), ""}, {2, 0, "foot"}}, 0, 1}};
        desc.motions.push_back(motion);
    }
    Testing::CctNodeDesc play;
    play.motion = 1;
    Testing::CctNodeDesc rate;
    rate.type = 8;
    // Info entries are 32-bit words, so a float goes in as its bit pattern: 2.0f becomes
    // 0x40000000, whereas a plain 2 would be the integer 2.
    rate.info = {Testing::FloatBits(2.0f)};
    play.childInfo = {1};
    rate.children = {play};
    Testing::CctNodeDesc blend;
    blend.type = 5;
    blend.numFramesInstVarIndex = 1;
    blend.info = {0, 0, Testing::FloatBits(1.0f), 2};
    blend.children = {rate, play};
    Testing::CctNodeDesc select;
    select.type = 3;
    select.info = {3, 0, Testing::FloatBits(4.0f)};
    // A copy, so replacing its childInfo leaves play with the integer 1 for the other trees.
    Testing::CctNodeDesc weighted = play;
    weighted.childInfo = {Testing::FloatBits(1.0f)};
    select.children = {weighted, weighted};
    // Time mapping, layering and a Transition node between the others.
    const auto node = [](std::uint8_t type, std::vector<Testing::CctNodeDesc> children, std::vector<std::uint32_t> info) {
        Testing::CctNodeDesc n;
        n.type = type;
        // Each type is used once through this helper, so the indexes differ: type 1 gets 11 and
        // type 18 gets 28. A second node of the same type would share its index.
        n.numFramesInstVarIndex = std::int16_t(10 + type);
        n.children = std::move(children);
        n.info = std::move(info);
        return n;
    };
    // Filled by hand because the helper sets no motion and derives the index from the type.
    Testing::CctNodeDesc primary;
    primary.type = 22;
    primary.motion = 2;
    primary.numFramesInstVarIndex = 40;
    primary.info = {0, Testing::FloatBits(6.0f), Testing::FloatBits(1.0f)};
    const Testing::CctNodeDesc mix = node(
        1,
        {node(2, {play, node(4, {play}, {})}, {}),
         node(18, {node(17, {play}, {50, 51, Testing::FloatBits(1.0f), Testing::FloatBits(3.0f)}),
                   node(13, {play, primary, play}, {})},
              {})},
        {Testing::FloatBits(2.0f), Testing::FloatBits(4.0f), 0, 1, 0});
    desc.states = {{"Idle", std::nullopt}, {"Blend", blend}, {"Pick", select},
                   {"Mix", node(11, {node(15, {node(10, {play}, {Testing::FloatBits(1.0f), 0, 0})}, {Testing::FloatBits(0.5f)})}, {})},
                   {"Layers", mix}};
    Testing::CctTransitionDesc rule;
    // Targets are hashes of state names, so "Blend" here and "Idle" below must stay in the list of
    // states above.
    rule.toStateId = std::int32_t(Testing::CctNameHash("Blend"));
    rule.condition = Testing::CctConditionDesc{0, 0, 0.0f, {{11, 0, 1.0f, {}}, {10, 3, 0.0f, {}}}};
    rule.events = {{0.0f, "go", {}, -1, -1}};
    Testing::CctTransitionDesc any;
    any.toStateId = std::int32_t(Testing::CctNameHash("Idle"));
    desc.transitions = {rule, any};
    return desc;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    // The raw motion has 5 bones and the SKA ones 6 and 9, so the same bank is paired with
    // characters that have fewer, as many and more bones.
    for (int bones : {1, 5, 130}) {
        Write(folder + "/full" + std::to_string(bones), Testing::CharacterWriter(Character(bones)).Build(),
              Testing::MotionBankWriter(Bank()).Build());
    }
    // The smallest pair: a character with only a name id, and a bank with one state that has no
    // node tree and no motions.
    Testing::CharacterDesc bare;
    bare.nameId = 0xC1;
    Testing::MotionBankDesc empty;
    empty.states = {{"Only", std::nullopt}};
    Write(folder + "/bare", Testing::CharacterWriter(bare).Build(), Testing::MotionBankWriter(empty).Build());
    return 0;
}
