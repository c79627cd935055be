// Font files of any shape through the shader core's font: the load with its checks (and, for a file it
// accepts, the registration of its texture and material), measuring and drawing strings with kerning,
// line feeds, clip rectangles, mirrored and scaled glyphs and a matrix, inside a frame of the scene.
// The file gets its own copy in a block of exactly its size, so any access outside it is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "Maths/cMatrix.h"
#include "NGC/Font.h"
#include "NGC/Material.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "testing/frame_harness.h"

namespace {

void Quiet(void*, const char*) {}

Testing::FrameHarness& Harness() {
    static Testing::FrameHarness* harness = [] {
        auto* h = new Testing::FrameHarness();
        EngineTextureManager::Init(&h->Heap(), &h->Heap());
        EngineMaterialManager::Init(&h->Heap());
        return h;
    }();
    return *harness;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    Harness();
    auto* file = static_cast<std::uint8_t*>(std::malloc(size != 0 ? size : 1));
    if (size != 0) std::memcpy(file, data, size);
    // The first bytes also pick a string of the file's own codes, a clip rectangle and the scales.
    char own[17] = {};
    for (std::size_t i = 0; i < 16 && i < size; ++i) own[i] = static_cast<char>(data[size - 1 - i] | 1);
    const auto byte = [&](std::size_t i) { return size > i ? data[i] : std::uint8_t{0}; };
    const SRECT clip{static_cast<s16>(byte(0) - 64), static_cast<s16>(byte(1) - 64), static_cast<s16>(byte(2)),
                     static_cast<s16>(byte(3))};
    const f32 scale = (static_cast<f32>(byte(5)) - 128.0f) / 32.0f;

    // Frames are long: one frame takes many inputs' text, and a new one begins when its memory runs low.
    static u32 inputs = 0;
    if (Scene::in_scene && (++inputs % 256 == 0)) {
        Scene::End(true);
    }
    if (!Scene::in_scene) {
        Scene::Begin();
        Testing::FrameHarness::FullScreenRegion();
    }
    {
        FONT font;
        const u16 layers[4] = {1, 2, 3, 4};
        const ARGB white{255, 255, 255, 255};
        font.m_Kern = (byte(4) & 1) != 0;
        if (font.Load("Fuzz", reinterpret_cast<char*>(file), 0, "FE", white, white, 4, layers, false,
                      static_cast<u32>(size))) {
            cMatrix identity;
            identity.BuildIdentity();
            u64* matrix = Scene::Add_Matrix(identity);
            const char* texts[] = {"AB", "Hello, world!\n@ x\xE9\xFF", own, ""};
            for (const char* text : texts) {
                s32 x = 0, y = 0, w = 0, h = 0;
                font.gettextrect(text, &x, &y, &w, &h, -1);
                font.gettextrect(text, &x, &y, &w, &h, 3);
                font.drawcolouredtext(10, 20, 0x80808080u, text, 1.0f, 1.0f, -1);
                font._drawtext(5, 5, 0xFFFFFFFFu, &clip, text, nullptr, scale, -scale, 7);
                font._drawtext(0, 0, 0x80808080u, &clip, text, matrix, 2.0f, 0.5f, -1);
            }
            font.UnLoad();
        }
    }
    std::free(file);
    return 0;
}
