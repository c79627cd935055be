// Animated-material files of any shape: a "GPR" and a "GBS" block cut from the input (a 16-bit length of
// the first, then the second), each in a block of exactly its size, loaded through the two asset handlers
// in the order the input's first byte picks; a material registered for the bind group's base texture
// (with a depth prepass on request), its state written into the render data channel, iterated at several
// render times, shown into a frame by the three showers, then unregistered and both files unloaded. After
// each input nothing may stay attached or registered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "Gropers/GroperShower.h"
#include "Gropers/Gropers.h"
#include "Gropers/cGroperAssetHandlers.h"
#include "NGC/Scene.h"
#include "Vodez/Vodez.h"
#include "testing/frame_submissions.h"
#include "testing/render_framework_harness.h"

namespace {

void Quiet(void*, const char*) {}

std::uint8_t* Copy(const std::uint8_t* data, std::size_t size) {
    auto* block = static_cast<std::uint8_t*>(std::malloc(size != 0 ? size : 1));
    if (size != 0) {
        std::memcpy(block, data, size);
    }
    return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    static Testing::RenderFrameworkHarness* harness = new Testing::RenderFrameworkHarness();
    if (size < 4 || size > (1u << 16)) {
        return 0;
    }
    const std::uint8_t options = data[0];
    const std::uint32_t value = data[1];
    std::size_t first = (std::size_t{data[2]} << 8) | data[3];
    data += 4;
    size -= 4;
    if (first > size) {
        first = size;
    }
    std::uint8_t* gpr = Copy(data, first);
    std::uint8_t* gbs = Copy(data + first, size - first);
    const u32 gprSize = static_cast<u32>(first);
    const u32 gbsSize = static_cast<u32>(size - first);
    if ((options & 1) != 0) {
        gGroperGpbHandler.Init(gpr, gprSize, nullptr);
        gGroperGbbHandler.Init(gbs, gbsSize, nullptr);
    } else {
        gGroperGbbHandler.Init(gbs, gbsSize, nullptr);
        gGroperGpbHandler.Init(gpr, gprSize, nullptr);
    }
    const cGroperBindGroup* group = GROPERS::BindGroupFindByBlock(gbs);
    const char* texture = group != nullptr && group->mpBaseTextureName != nullptr ? group->mpBaseTextureName : "fuzz";
    cVodezReader* id = VODEZ::ReaderCreate(nullptr, "Fuzz/Object", "Placement", "cMatrix", cTime(0), 64);
    cVodezWriter* state = nullptr;
    if (group != nullptr && group->mBindingCount != 0 && group->mpBindings[0].mpVodezVarName != nullptr) {
        state = VODEZ::WriterCreate(nullptr, "Fuzz/Object", group->mpBindings[0].mpVodezVarName, "U32", cTime(0), 4, 0, 0);
        if (state != nullptr) {
            VODEZ::WriterUpdateForTeleport(state, &value, cTime(1));
        }
    }
    const u16 index = GROPERS::TextureRegister(texture, "WORLD", 0, 0, (options >> 1) & 3u, id, 0.0f, false, nullptr);
    GROPERS::TexturePostRegister(index);
    for (s32 ticks : {1, 300, 1500, 4500, 30000, 300000}) {
        cGroperIterator it;
        if (it.Init(index, cTime(ticks))) {
            for (int draws = 0; draws < 256 && it.PassBuild(); ++draws) {
            }
        }
    }
    harness->Frame([&] {
        GROPERSHOWER::SetTime(cTime(900));
        GROPERSHOWER::GroperShowerParams params;
        cMatrix at;
        at.BuildIdentity();
        params.mMatRef = Scene::Add_Matrix(at);
        params.mColour = 0x60FFFFFFu;
        const u32* quad = Testing::FrameQuad(1.0f, 0xFFFFFFFFu);
        GROPERSHOWER::Render(index, quad, params, 0.0f, 0.0f, (options & 0x10) != 0 ? 0x200u : 0x80u);
        GROPERSHOWER::RenderFlat(index, quad, params, 0.0f, 0.0f, 0);
        GROPERSHOWER::RenderFade(index, quad, params, 0.0f, 0.0f, 0x20);
    });
    harness->Frames().ClearEvents();  // the harness keeps every GPU event it saw
    GROPERS::TextureUnRegister(index);
    if (state != nullptr) {
        VODEZ::WriterDestroy(state, cTime(0));
    }
    VODEZ::ReaderDestroy(id, cTime(0));
    if ((options & 4) != 0) {
        gGroperGpbHandler.DeInit(gpr, gprSize, nullptr);
        gGroperGbbHandler.DeInit(gbs, gbsSize, nullptr);
    } else {
        gGroperGbbHandler.DeInit(gbs, gbsSize, nullptr);
        gGroperGpbHandler.DeInit(gpr, gprSize, nullptr);
    }
    if (GROPERS::mpGropers != nullptr || GROPERS::mpBindGroups != nullptr || (GROPERS::mMaterialActiveFlags[index >> 5] >> (index & 31)) & 1u) {
        std::abort();
    }
    std::free(gpr);
    std::free(gbs);
    return 0;
}
