// Animated materials drawn by the GPU's pixel device: three quads over one checker texture (scrolling,
// rotating) and a flip-book of three plain textures, each at two times half a second and two seconds
// after the states were first seen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Gropers/GroperShower.h"
#include "Gropers/Gropers.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "testing/frame_pictures.h"
#include "testing/golden.h"
#include "testing/groper_file_writer.h"
#include "Gropers/cGroperModule.h"
#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"
#include "picture_engines.h"

namespace {

class GroperPictureGolden : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PictureTest::StartEngines(harness));
    }
    void TearDown() override {
        for (u16 index : indices) {
            GROPERS::TextureUnRegister(index);
        }
        while (GROPERS::mpBindGroups != nullptr) {
            GROPERS::BindGroupBinUnLoad(GROPERS::mpBindGroups);
        }
        while (GROPERS::mpGropers != nullptr) {
            GROPERS::GroperBinUnLoad(GROPERS::mpGropers);
        }
        PictureTest::StopEngines();
    }

    // A groper of one pass and the bind group that puts it on `texture`; the material's table index.
    u16 Animated(const std::string& texture, Testing::GroperPassDesc pass) {
        Testing::GroperDesc groper;
        groper.name = texture + "_groper";
        pass.flags |= GROPER_PASS_INFINITE;
        pass.zTestMode = 1;  // always
        groper.passes.push_back(pass);
        Testing::BindGroupDesc group;
        group.baseTexture = texture;
        group.bindings.push_back({0, 0.0f, "State", 0, {{groper.name, std::nullopt}}});
        files.push_back(Testing::GroperFileWriter::Build(groper));
        EXPECT_NE(GROPERS::GroperBinLoad(files.back().data(), static_cast<u32>(files.back().size())), nullptr);
        files.push_back(Testing::BindGroupFileWriter::Build(group));
        EXPECT_NE(GROPERS::BindGroupBinLoad(files.back().data(), static_cast<u32>(files.back().size())), nullptr);
        indices.push_back(GROPERS::TextureRegister(texture.c_str(), "WORLD", 0, 0, 0, nullptr, 0.0f, false, nullptr));
        return indices.back();
    }

    // One frame at `ticks` drawing each material on a 128-pixel quad; the picture shown.
    Testing::Picture Draw(s32 ticks) {
        EXPECT_TRUE(harness.Frame(
            [&] {
                const s32 region = Testing::FrameHarness::FullScreenRegion();
                LayerManager::UpdateLayerMapping();
                RenderRegionManager::SetClearColour(region, 0x00302020u);
                const RenderRegion& r = RenderRegionManager::RenderRegionList[region];
                RenderRegionManager::SetOrthographicProjection(region, 1.0f, 1.0f, -1.0f, r.VirtualWidth / 2.0f,
                                                               r.VirtualHeight / 2.0f, 0.0f);
                GROPERSHOWER::SetTime(cTime(ticks));
                GROPERSHOWER::GroperShowerParams params;
                cMatrix at;
                at.BuildIdentity();
                params.mMatRef = Scene::Add_Matrix(at);
                for (std::size_t i = 0; i < indices.size(); ++i) {
                    const f32 x = 48.0f + 192.0f * static_cast<f32>(i);
                    GROPERSHOWER::Render(indices[i], Testing::FrameRect(x, 160.0f, x + 128.0f, 288.0f, 0xFFFFFFFFu, 0.0f, 1), params,
                                         0.0f, 0.0f, 0x10 | 0x20);
                }
            },
            true));
        return Testing::FrameHarness::Shown();
    }

    Testing::FrameHarness harness{PictureTest::Pixels()};
    std::vector<std::vector<std::uint8_t>> files;
    std::vector<u16> indices;
};

TEST_F(GroperPictureGolden, ScrollingRotatingAndFlipBookPasses) {
    static const u32 kQuarters[4] = {0xE03020FFu, 0x20C040FFu, 0x3050E0FFu, 0xE0D030FFu};
    Testing::RegisterRgbaTexture("golden_checker", 32, 32, [](u32 x, u32 y) { return kQuarters[(y / 16) * 2 + x / 16]; });
    Testing::RegisterRgbaTexture("golden_red", 8, 8, [](u32, u32) { return 0xE02020FFu; });
    Testing::RegisterRgbaTexture("golden_green", 8, 8, [](u32, u32) { return 0x20E020FFu; });
    Testing::RegisterRgbaTexture("golden_blue", 8, 8, [](u32, u32) { return 0x2020E0FFu; });

    Testing::GroperPassDesc scroll;
    scroll.textures = {"golden_checker"};
    scroll.materialFlags |= GROPER_MATERIAL_WRAPU | GROPER_MATERIAL_WRAPV;
    Testing::GroperUVDesc scrollStep;
    scrollStep.type = GROPER_UV_SCROLL;
    scrollStep.speedU = 0.25f;
    scrollStep.speedV = 0.0f;
    scroll.uvs.push_back(scrollStep);
    Animated("quad_scroll", scroll);

    Testing::GroperPassDesc rotate = scroll;
    Testing::GroperUVDesc rotateStep;
    rotateStep.type = GROPER_UV_ROTATE;
    rotateStep.speedU = 0.125f;  // an eighth of a turn a second
    rotate.uvs = {rotateStep};
    Animated("quad_rotate", rotate);

    Testing::GroperPassDesc flip;
    flip.textures = {"golden_red", "golden_green", "golden_blue"};
    flip.animSpeed = 1.0f;
    Animated("quad_flip", flip);

    Draw(300);  // the states are first seen
    const Testing::Picture early = Draw(300 + 1500);
    Testing::ExpectGolden("groper_passes_half_second", early.width, early.height, early.Rgba());
    const Testing::Picture later = Draw(300 + 6000);
    Testing::ExpectGolden("groper_passes_two_seconds", later.width, later.height, later.Rgba());
    // The flip-book shows its first frame (red) at 0.5 s and its third (blue) at 2 s: trunc(t x 1) mod 3. The
    // scroll has moved U by 0.125 at 0.5 s and by 0.5 at 2 s: the top-left corner shows the red
    // quarter, then the green one. Textured colours are doubled by the vertex colour's modulation.
    const auto dominant = [](u32 rgb) { return (rgb >> 16) > 0xC0 ? 'r' : ((rgb >> 8) & 0xFF) > 0xC0 ? 'g' : (rgb & 0xFF) > 0xC0 ? 'b' : '?'; };
    EXPECT_EQ(dominant(early.At(48 + 2 * 192 + 64, 224)), 'r');
    EXPECT_EQ(dominant(later.At(48 + 2 * 192 + 64, 224)), 'b');
    EXPECT_EQ(dominant(early.At(52, 164)), 'r');
    EXPECT_EQ(dominant(later.At(52, 164)), 'g');
}

}  // namespace
