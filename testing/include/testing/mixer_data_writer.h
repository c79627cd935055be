#pragma once
// Writes mixer data ("MIXR", big-endian): the magic and total size, then the chunks INFO, FTRE (the fader
// tree's root node), FRDS (faders), DTRE (the decision tree's branches), PSET (snapshots) and, when there
// are names, STRT. Lists are 8 bytes (offset from the chunk's first byte, count); records follow their
// chunk's list header in the order a depth-first walk reaches them.
#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

struct MixerFaderTreeNode {
    std::uint32_t fader = 0;  // name hash
    std::vector<MixerFaderTreeNode> children;
};
struct MixerFader {
    std::uint32_t hash = 0;
    float value = 1.0f;
    bool muted = false;
};
struct MixerBranch;
struct MixerLeaf {
    std::uint32_t value = 0;  // the criterion's value
    std::uint32_t fader = 0;  // 0: none
    std::vector<MixerBranch> branches;
};
struct MixerBranch {
    std::uint32_t name = 0;  // the criterion's name
    std::vector<MixerLeaf> leaves;
};
struct MixerPreset {
    std::uint32_t hash = 0;
    std::vector<MixerFader> faders;
};
struct MixerString {
    std::uint32_t hash = 0;
    std::string name;
};

class MixerDataWriter {
public:
    std::uint32_t nameHash = 0;
    std::uint32_t version = 1;
    std::uint32_t defaultFader = 0;
    float defaultValue = 1.0f;
    MixerFaderTreeNode tree;  // the root; its own hash names no fader
    std::vector<MixerFader> faders;
    std::vector<MixerBranch> decisionTree;
    std::vector<MixerPreset> presets;
    std::vector<MixerString> strings;
    // Four-character ids of chunks to leave out ("PSET", ...).
    std::vector<std::string> omit;

    std::vector<std::uint8_t> Write() const;
};

}  // namespace Testing
