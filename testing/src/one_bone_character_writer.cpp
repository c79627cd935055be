/*
 * Builds a matching character and motion bank for tests, both around a skeleton with a single root
 * bone. The state methods each turn a root motion into bank data through AddState, which also adds
 * the state and a transition to it. Blend shape names go into the character alone. The two asset
 * methods serialize what has been collected up to that call.
 */
#include "testing/one_bone_character_writer.h"

#include "testing/ska_writer.h"

namespace Testing {

namespace {

// The constructor registers the filter under this id and each motion refers to it, so both sides
// must use the same constant.
constexpr std::int32_t kFilter = 9;
constexpr std::uint8_t kFrameRateNode = 8;
constexpr std::uint8_t kEventCheckNode = 11;

// A root with float translation needs one entry in floatFrames for each of the frames given here.
CctMotionDesc RootMotion(const SkaBone& root, int frames) {
    CctMotionDesc motion;
    motion.numFrames = frames;
    motion.skeletonFilterId = kFilter;
    motion.compression = 0;
    motion.data = SkaWriter(SkaWriter::Generation::Newer, frames).Bone(root).Build();
    return motion;
}

}  // namespace

// The same id names the character and marks the bank's owner, which ties the two assets together.
OneBoneCharacterWriter::OneBoneCharacterWriter(std::uint32_t nameId) {
    mCharacter.nameId = nameId;
    mCharacter.skeletons.push_back({std::nullopt, {{"root", -1, 0, 0, 1}}, true, {}});
    mCharacter.filters = {{kFilter, 1, {}}};
    mBank.owner = nameId;
    mBank.maxInstVars = 8;
}

OneBoneCharacterWriter& OneBoneCharacterWriter::StillState(const std::string& name, int frames) {
    return StillState(name, frames, {});
}

OneBoneCharacterWriter& OneBoneCharacterWriter::StillState(const std::string& name, int frames, std::vector<CctEventDesc> events) {
    SkaBone root;
    root.rotation = SkaBone::Rotation::Identity;
    root.translation = SkaBone::Translation::Static;
    AddState(name, RootMotion(root, frames), std::move(events));
    return *this;
}

// Without events the shared rate-one helper builds the state. With events the tree is built here,
// from the motion leaf up to the check node, because children are stored by value and must be
// complete before they are copied into a parent.
void OneBoneCharacterWriter::AddState(const std::string& name, CctMotionDesc motion, std::vector<CctEventDesc> events) {
    if (events.empty()) {
        AddRateOneState(mBank, name, std::move(motion));
        return;
    }
    // Only an event-check node sends a motion's events, and it finds its motion three nodes down: the
    // motion under two frame-rate nodes of rate 1.
    motion.events = std::move(events);
    CctNodeDesc play;
    // The index the motion will get from the push_back below, so nothing may be added to motions
    // in between.
    play.motion = static_cast<std::int32_t>(mBank.motions.size());
    CctNodeDesc inner;
    inner.type = kFrameRateNode;
    inner.info = {FloatBits(1.0f)};
    inner.children = {play};
    // Copies type and rate from inner; only the children are then replaced, which gives the second
    // rate node.
    CctNodeDesc outer = inner;
    outer.children = {inner};
    CctNodeDesc check;
    check.type = kEventCheckNode;
    check.children = {outer};
    mBank.motions.push_back(std::move(motion));
    mBank.states.push_back({name, check});
    CctTransitionDesc rule;
    rule.fromStateId = -1;
    // The state is addressed by the hash of its name, so the name here must be the one stored with
    // the state.
    rule.toStateId = static_cast<std::int32_t>(CctNameHash(name));
    rule.duration = 2.0f;
    mBank.transitions.push_back(rule);
}

OneBoneCharacterWriter& OneBoneCharacterWriter::SteppingState(const std::string& name, int frames,
                                                              const std::array<float, 3>& step) {
    return SteppingState(name, frames, step, {});
}

OneBoneCharacterWriter& OneBoneCharacterWriter::SteppingState(const std::string& name, int frames,
                                                              const std::array<float, 3>& step, std::vector<CctEventDesc> events) {
    SkaBone root;
    root.rotation = SkaBone::Rotation::Identity;
    root.translation = SkaBone::Translation::Float;
    for (int f = 0; f < frames; ++f) {
        // Positions are multiples of the step and start at zero: a step of 2 over three frames
        // gives 0, 2, 4.
        const float at = static_cast<float>(f);
        root.floatFrames.push_back({step[0] * at, step[1] * at, step[2] * at});
    }
    AddState(name, RootMotion(root, frames), std::move(events));
    return *this;
}

OneBoneCharacterWriter& OneBoneCharacterWriter::StandingState(const std::string& name, int frames, const std::array<float, 3>& at,
                                                              std::vector<CctEventDesc> events) {
    SkaBone root;
    root.rotation = SkaBone::Rotation::Identity;
    root.translation = SkaBone::Translation::Float;
    // Repeats the position for every frame, so the root stays away from the origin without moving,
    // stored as float frames like a stepping motion.
    for (int f = 0; f < frames; ++f) root.floatFrames.push_back({at[0], at[1], at[2]});
    AddState(name, RootMotion(root, frames), std::move(events));
    return *this;
}

OneBoneCharacterWriter& OneBoneCharacterWriter::BlendShapes(std::vector<std::string> names) {
    // Sets the version along with the names, so a character without this call keeps its default
    // version. A second call replaces the names.
    mCharacter.version = 26;
    mCharacter.blendShapes = std::move(names);
    return *this;
}

OneBoneCharacterWriter& OneBoneCharacterWriter::BlendingState(const std::string& name, int frames,
                                                              const std::vector<SkaBlendShape>& shapes) {
    SkaBone root;
    root.rotation = SkaBone::Rotation::Identity;
    root.translation = SkaBone::Translation::Static;
    // Does not use RootMotion, because the shapes must be added to the writer before Build
    // produces the data.
    SkaWriter motion(SkaWriter::Generation::Newer, frames);
    motion.Bone(root);
    for (const SkaBlendShape& shape : shapes) motion.BlendShape(shape);
    CctMotionDesc desc;
    desc.numFrames = frames;
    desc.skeletonFilterId = kFilter;
    desc.compression = 0;
    desc.data = motion.Build();
    // The empty event list sends this state through the rate-one helper.
    AddState(name, std::move(desc), {});
    return *this;
}

// Works on the stored description without changing it, so more states can be added and the assets
// written again.
std::vector<std::uint8_t> OneBoneCharacterWriter::CharacterAsset() const { return CharacterWriter(mCharacter).Asset(); }

std::vector<std::uint8_t> OneBoneCharacterWriter::BankAsset() const { return MotionBankWriter(mBank).Asset(); }

}  // namespace Testing
