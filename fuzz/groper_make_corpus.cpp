// Seeds for groper_file_fuzz: option byte, state value, the GPR's 16-bit length, the GPR, then the GBS,
// each made by the fixture writers.
#include <cstdio>
#include <string>
#include <vector>

#include "testing/groper_file_writer.h"

namespace {

// The 16-bit length goes out high byte first, as the fuzz target reads it: a GPR of 300 bytes
// gives 0x01, 0x2C. The GBS needs no length because it is whatever follows, so the GPR must stay
// below 65536 bytes for the split to fall between the two.
void Write(const std::string& folder, const std::string& name, std::uint8_t options, std::uint8_t value,
           const std::vector<std::uint8_t>& gpr, const std::vector<std::uint8_t>& gbs) {
    std::vector<std::uint8_t> seed = {options, value, static_cast<std::uint8_t>(gpr.size() >> 8), static_cast<std::uint8_t>(gpr.size())};
    seed.insert(seed.end(), gpr.begin(), gpr.end());
    seed.insert(seed.end(), gbs.begin(), gbs.end());
    if (std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb")) {
        std::fwrite(seed.data(), 1, seed.size(), f);
        std::fclose(f);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    using namespace Testing;
    GroperDesc flip;
    flip.name = "Flip";
    GroperPassDesc pass;
    pass.textures = {"a", "b", "c", "d"};
    pass.flags = 0x2 | 0x4 | 0x8 | 0x40;
    pass.animSpeed = 3.0f;
    pass.rgbGrope = 2;
    pass.alphaGrope = 2;
    pass.waves[0] = GroperWaveDesc{};
    pass.waves[3] = GroperWaveDesc{0, 1, 0.2f, 0.1f, 2.0f, 0.5f, 0.0f, 1.0f, {0.1f, 0.1f, 0.1f, 0.1f, 0, 0}};
    pass.alphaTestGrope = 2;
    pass.waves[1] = GroperWaveDesc{};
    GroperUVDesc rotate;
    rotate.type = 1;
    rotate.wave = GroperWaveDesc{};
    GroperUVDesc scroll;
    scroll.type = 3;
    scroll.quantiseU = 0.25f;
    GroperUVDesc stretch;
    stretch.type = 4;
    GroperUVDesc projected;
    projected.type = 6;
    pass.uvs = {rotate, scroll, stretch, projected};
    pass.materialFlags = 0x100 | 0x4 | 0x1;
    pass.renderRegionName = "FullScreen";
    pass.cullType = 3;
    // Copied once `pass` is complete, so the second pass keeps its waves, alpha test, region and
    // cull type; the lines below replace textures, flags and blend mode and drop the UV entries.
    GroperPassDesc fade = pass;
    fade.textures = {"e"};
    fade.uvs.clear();
    fade.flags = 0x10 | 0x80 | 0x20;
    fade.fadeIn = 0.5f;
    fade.fadeOut = 0.5f;
    fade.loop = 2.0f;
    fade.blendMode = 3;
    flip.passes = {pass, fade};
    GroperDesc plain;
    plain.name = "Plain";
    plain.passes.push_back(GroperPassDesc{});
    BindGroupDesc group;
    group.baseTexture = "fuzzwall";
    group.node = "Fuzz/Object";
    group.flags = 0x4;
    // The fuzz target takes its state variable's name from the first binding, so without a name
    // here no state would be written. Each GPR holds one groper, so the group also names one that
    // is not loaded.
    group.bindings.push_back({0x1, 1.0f, "State", 0, {{"Flip", std::nullopt}, {"Plain", std::nullopt}, {"", 7}}});
    group.bindings.push_back({0, 0.0f, "Other", 0, {{"Flip", std::nullopt}}});
    const std::string folder = argv[1];
    // Option bit 1 loads the GPR before the GBS, bit 4 unloads it first, bits 2 and 4 together
    // form a registration argument, and 0x10 changes the flags of the first shower call. Thus 0x17
    // sets them all, while 0x05 passes (5 >> 1) & 3 = 2.
    Write(folder, "flip_group_first", 0x00, 0, GroperFileWriter::Build(flip), BindGroupFileWriter::Build(group));
    Write(folder, "flip_groper_first", 0x17, 1, GroperFileWriter::Build(flip), BindGroupFileWriter::Build(group));
    Write(folder, "plain_prepass", 0x03, 1, GroperFileWriter::Build(plain), BindGroupFileWriter::Build(group));
    Write(folder, "no_state", 0x05, 9, GroperFileWriter::Build(flip), BindGroupFileWriter::Build(group));
    return 0;
}
