// Font files of any shape through the render framework's font port: Load (header, tables and glyph image
// checked, the palette ramp and mark written, the texture and material registered), measuring and drawing
// of fixed texts and of text taken from the input's end, with every layout switch. The file lies in a
// console-memory block of exactly its size, so any access outside it is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Allocator/ITaggedAllocator.h"
#include "Common/PlatformTrace.h"
#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"
#include "cCustomGlyphSet.h"
#include "cTarnFont.h"
#include "framework/core/memory/FrameworkHeap.h"

namespace {

void Quiet(void*, const char*) {}

bool StartRegistries() {
    Zeph::Allocator::ITaggedAllocator& heap = Morwel::Framework::FrameworkGlobalHeap();
    EngineTextureManager::Init(&heap, &heap);
    EngineMaterialManager::Init(&heap);
    LayerManager::Init();
    Morwel::RFW::gCustomGlyphSet.AddGlyph("BTN", "fuzz_button");
    return true;
}

const char16_t* const kTexts[] = {
    u"AB AB\\nO M \\tA\\\\B",
    u"\\<style>A\\</>\\[BTN\\]\\[NONE",
    u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
    u"\\<",
    u"\\",
    u"\u00A0 \u00A0A\u3042\uFFFF?",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    static const bool started = StartRegistries();
    (void)started;
    Zeph::Allocator::ITaggedAllocator& heap = Morwel::Framework::FrameworkGlobalHeap();
    auto* file = static_cast<char*>(heap.Alloc(static_cast<u32>(size ? size : 1), "fuzz font", 0));
    if (file == nullptr) return 0;
    if (size != 0) std::memcpy(file, data, size);
    // Up to 48 characters of text from the input's end.
    char16_t tail[49] = {};
    const std::size_t count = size / 2 < 48 ? size / 2 : 48;
    for (std::size_t i = 0; i < count; ++i) {
        tail[i] = static_cast<char16_t>((data[size - 2 * count + 2 * i] << 8) | data[size - 2 * count + 2 * i + 1]);
    }
    {
        Morwel::RFW::cTarnFont font;
        if (font.Load("Fuzz", file, 0, "FE", static_cast<u32>(size))) {
            font.m_Kern = true;
            font.CopyMetrics(&font);
            const std::uint8_t switches = size != 0 ? data[size / 2] : 0;
            for (const char16_t* text : kTexts) {
                for (int pass = 0; pass < 2; ++pass) {
                    Morwel::RFW::RenderInfo info;
                    info.str = pass == 0 ? text : tail;
                    info.cliprect = {10.0f, 10.0f, 10.0f + static_cast<float>(switches), 200.0f};
                    info.xScale = info.yScale = (switches & 1) != 0 ? 1.5f : 1.0f;
                    info.justification = switches % 3;
                    info.bWrap = (switches & 2) != 0;
                    info.bRepeat = (switches & 4) != 0;
                    info.bClip = (switches & 8) != 0;
                    info.bGradient = (switches & 16) != 0;
                    info.colour = 0x80FFFFFFu;
                    info.gradient = (switches & 32) != 0 ? 0 : 0x80000000u;
                    font.GetFormatInfo(&info);
                    font.drawcolouredtext_clipped(&info);
                }
            }
            font.UnLoad();
            // The released texture and material go before their file does.
            EngineMaterialManager::GarbageCollect();
            EngineTextureManager::GarbageCollect();
        }
    }
    heap.Free(file, static_cast<u32>(size ? size : 1));
    return 0;
}
