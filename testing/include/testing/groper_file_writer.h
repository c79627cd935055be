#pragma once
// Writers of animated-material files: "GPR" (a groper: root record, passes of 208 bytes with their
// material settings at 164, texture-coordinate steps of 112 bytes, wave forms of 56 bytes) and "GBS" (a
// bind group: root record of 44 bytes, bindings of 24 bytes, states of 12 bytes). Big-endian. Offsets
// count from the record that holds them, except a step's wave form and the two names of a pass's
// material settings (from the pass) and a state's groper name (from its binding); an empty name or an
// absent wave form is written as offset 0. Records are laid out root first, then the pass (or binding)
// array, then each pass's steps, wave forms and strings (each binding's states and strings).
// Composable with AssetFileWriter: Asset("water.gpr", "GPR", GroperFileWriter::Build(desc)).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Testing {

struct GroperWaveDesc {
    std::uint32_t id = 0;
    std::uint32_t type = 6;  // SIN
    float base = 0.0f;
    float phase = 0.0f;
    float freq = 1.0f;
    float amp = 1.0f;
    float clampMin = 0.0f;
    float clampMax = 1.0f;
    // base, phase, freq, amp, clamp minimum, clamp maximum
    std::array<float, 6> variances{};
};

struct GroperUVDesc {
    std::uint32_t type = 0;
    std::optional<GroperWaveDesc> wave;
    std::array<float, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float baseU = 0.0f;
    float baseV = 0.0f;
    float speedU = 1.0f;
    float speedV = 1.0f;
    float quantiseU = 0.0f;
    float quantiseV = 0.0f;
};

struct GroperPassDesc {
    std::array<std::uint8_t, 32> head{};  // bytes 0-31 (colour base and range, which loading recomputes)
    std::vector<std::string> textures;    // names of slots 0 to 7; "" for none
    std::optional<std::uint8_t> textureCount;  // default: textures.size()
    std::uint32_t flags = 0;
    std::uint32_t baseTextureFlags = 0;
    float duration = 1.0f;
    float fadeIn = 0.0f;
    float fadeOut = 0.0f;
    float loop = 0.0f;
    float pause = 0.0f;
    float animSpeed = 0.0f;
    std::array<std::optional<GroperWaveDesc>, 4> waves;  // ALPHA, ALPHATEST, MIPMAPBIAS, RGB
    std::vector<GroperUVDesc> uvs;
    std::uint32_t rgba0 = 0x80808080u;
    std::uint32_t rgba1 = 0x80808080u;
    std::uint8_t cullType = 0;
    std::uint8_t shaderType = 0;
    std::uint8_t rgbGrope = 0;
    std::uint8_t alphaGrope = 0;
    std::uint8_t mipMapBiasGrope = 0;
    std::uint8_t alphaTestGrope = 0;
    // Material settings.
    std::uint32_t materialFlags = 0x100;
    std::int32_t layer = 0;
    float mipMapBias = 0.0f;
    std::uint32_t surface = 0;
    std::int32_t zBias = 0;
    std::string renderRegionName;
    std::string layerGroupName;
    std::uint16_t blendMode = 1;
    std::uint16_t region = 0;
    std::uint16_t bindWidth = 256;
    std::uint16_t bindHeight = 256;
    std::uint8_t textureMode = 4;
    std::uint8_t alphaTestMode = 1;
    std::uint8_t alphaTestValue = 0;
    std::uint8_t zTestMode = 2;
};

struct GroperDesc {
    std::uint32_t version = 0x00010002;
    std::string name;
    std::vector<GroperPassDesc> passes;
};

// Where the writer put things, as offsets into the file.
struct GroperFileLayout {
    std::vector<std::size_t> passes;    // each pass record
    std::vector<std::size_t> uvArrays;  // each pass's step array (0 without steps)
    std::size_t nameOffset = 0;
};

class GroperFileWriter {
public:
    static std::vector<std::uint8_t> Build(const GroperDesc& desc, GroperFileLayout* layout = nullptr);
};

struct GroperStateDesc {
    std::string groper;                  // "" for none
    std::optional<std::uint32_t> hash;   // default: the ELF hash of the name
};

struct GroperBindingDesc {
    std::uint32_t flags = 0;  // 0x1 cross-fade
    float crossFadeTime = 0.0f;
    std::string variable;
    std::uint32_t variableHash = 0;
    std::vector<GroperStateDesc> states;
};

struct BindGroupDesc {
    std::uint32_t version = 0x00010000;
    std::string baseTexture;
    std::string node;
    std::uint32_t baseTextureHash = 0;  // stored; loading recomputes it when the name is present
    std::uint32_t nodeHash = 0;
    std::uint32_t flags = 0;
    std::uint32_t instanceTemplate = 0;
    std::uint32_t instances = 0;
    std::vector<GroperBindingDesc> bindings;
};

struct BindGroupFileLayout {
    std::vector<std::size_t> bindings;
    std::vector<std::size_t> stateArrays;
};

class BindGroupFileWriter {
public:
    static std::vector<std::uint8_t> Build(const BindGroupDesc& desc, BindGroupFileLayout* layout = nullptr);
};

}  // namespace Testing
