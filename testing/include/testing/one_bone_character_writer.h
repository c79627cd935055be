#pragma once
// A character of one bone, "root", with its motion bank, as the test disc's props and stand-ins wear: one
// skeleton, filter 9 over the bone, and states that each play one motion of the root under a frame-rate
// node of rate 1, entered from any state over two frames.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/cct_writers.h"
#include "testing/ska_writer.h"

namespace Testing {

class OneBoneCharacterWriter {
public:
    explicit OneBoneCharacterWriter(std::uint32_t nameId);
    // A state of `frames` frames whose root rests at the origin, one still translation for them all.
    OneBoneCharacterWriter& StillState(const std::string& name, int frames);
    // The same, with events the motion sends as it passes their frames.
    OneBoneCharacterWriter& StillState(const std::string& name, int frames, std::vector<CctEventDesc> events);
    // A state of `frames` frames whose root stands at `step` x f in frame f, written frame by frame (a
    // step of zero keeps it at the origin).
    OneBoneCharacterWriter& SteppingState(const std::string& name, int frames, const std::array<float, 3>& step);
    // The same, with events the motion sends as it passes their frames.
    OneBoneCharacterWriter& SteppingState(const std::string& name, int frames, const std::array<float, 3>& step,
                                          std::vector<CctEventDesc> events);
    // A state of `frames` frames whose root stands still at `at` in all of them.
    OneBoneCharacterWriter& StandingState(const std::string& name, int frames, const std::array<float, 3>& at,
                                          std::vector<CctEventDesc> events = {});
    // The character's blend shapes by name (a character of version 26, which carries them).
    OneBoneCharacterWriter& BlendShapes(std::vector<std::string> names);
    // A state of `frames` frames whose root rests at the origin while the blend-shape tracks (one per
    // shape, each a weight a frame) play.
    OneBoneCharacterWriter& BlendingState(const std::string& name, int frames, const std::vector<SkaBlendShape>& shapes);
    // The character ("RCB") and its bank ("BNK"), each with the loader's 16 bytes in front.
    std::vector<std::uint8_t> CharacterAsset() const;
    std::vector<std::uint8_t> BankAsset() const;

private:
    void AddState(const std::string& name, CctMotionDesc motion, std::vector<CctEventDesc> events);

    CharacterDesc mCharacter;
    MotionBankDesc mBank;
};

}  // namespace Testing
