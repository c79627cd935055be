#include "testing/effect_file_writer.h"
#include "testing/test_disc.h"
#include "testing/texture_writers.h"

namespace Testing {

namespace {

// A post-processing descriptor's flags and texture name, the flag that keeps it on while its effect lives.
constexpr std::uint32_t kPostProFlags = 16;
constexpr std::uint32_t kPostProTexture = 36;
constexpr std::uint32_t kPostProInfinite = 0x2;
// A texture tint key: colour, blend mode, tint type, divisions, inner and outer radius, texture repeat.
constexpr std::uint32_t kTintKeySize = 40;
constexpr std::uint32_t kTintRgba = 4;
constexpr std::uint32_t kTintBlendMode = 8;
constexpr std::uint32_t kTintType = 12;
constexpr std::uint32_t kTintDivisions = 16;
constexpr std::uint32_t kTintInner = 20;
constexpr std::uint32_t kTintOuter = 24;
constexpr std::uint32_t kTintRepeat = 28;
constexpr std::uint32_t kBlendSourceAlpha = 1;  // the key's blend mode: the material's is one more
constexpr std::uint32_t kTintRing = 2;

}  // namespace

// The hub's vignette: a texture tint ring on the white paint round the middle of the screen, from
// kHubVignetteRadii[0] to [1] of the half screen, which lightens only the picture's corners. The pod wall's
// overlay carries it (test_disc_effects.cpp): the hosted games and the game show take that screen away, so
// the ring is drawn over the hub's pictures alone.
std::vector<TestDiscAsset> TestDisc::HubVignette() {
    EffectFileWriter vignette(0x5647544Eu);  // "VGTN"
    const EffectFileWriter::Ref ring = vignette.PostProDescriptor(vignette.PostProGroup(), "TEXTURETINT");
    vignette.U32(ring, kPostProFlags, kPostProInfinite).Name(ring, kPostProTexture, kHubModelPaint);
    // The effect's scale picks the key: the interface's effects are drawn at scale 1, so keys 0 and 1 alike.
    for (int k = 0; k < 2; ++k) {
        const EffectFileWriter::Ref key = vignette.PostProBehaviour(ring, kTintKeySize);
        vignette.U32(key, kTintRgba, kHubVignetteColour).U32(key, kTintBlendMode, kBlendSourceAlpha).U32(key, kTintType, kTintRing);
        vignette.U32(key, kTintDivisions, kHubVignetteDivisions).F32(key, kTintInner, kHubVignetteRadii[0]);
        vignette.F32(key, kTintOuter, kHubVignetteRadii[1]).U32(key, kTintRepeat, 1);
    }
    return {{std::string(kHubVignette) + ".bef", "BEF", vignette.Build()}};
}

// The focus map: white, its alpha (the share of the sharp picture) whole over the near and middle part of
// the focus range and kFocusMapFarAlpha at its far end, linear (each texel A, R, G, B, row after row) as
// its image declares, so the loader lays it out in the GPU's tiles; the four rows alike.
std::vector<TestDiscAsset> TestDisc::FocusMap() {
    constexpr std::uint8_t kRgba8 = 0x16;
    constexpr std::uint32_t kRows = 4;
    std::vector<std::uint8_t> level(std::size_t{kFocusMapWidth} * kRows * 4, 0xFF);
    for (std::uint32_t y = 0; y < kRows; ++y) {
        for (std::uint32_t x = 0; x < kFocusMapWidth; ++x) {
            level[(std::size_t{y} * kFocusMapWidth + x) * 4] = x < kFocusMapSharp ? 0xFF : kFocusMapFarAlpha;
        }
    }
    ShapeWriter writer;
    writer.Image(kRgba8, kFocusMapWidth, kRows, 0, false, {level});
    return {{std::string(kFocusMap) + ".tga", "TGA", writer.Build()}};
}

}  // namespace Testing
