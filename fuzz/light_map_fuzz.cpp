// Light-modulation maps of any shape: the map's bytes in a block of exactly their size, descriptor and
// depth bytes steered by the input's first byte, loaded by the modulator plugin's asset client, sampled
// at points across and around the laid-out map (every texel read comes from the block), placed again
// and unloaded. After each input no modulator may stay in use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "Maths/cBound.h"
#include "cLights.h"
#include "plugins/rfw/cPluginLight.h"

namespace {

void Quiet(void*, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    static bool ready = [] {
        cLights::Singleton.PreInit(nullptr);
        return true;
    }();
    (void)ready;
    if (size < 1 || size > (1u << 20)) {
        return 0;
    }
    const std::uint8_t options = data[0];
    ++data;
    --size;
    auto* block = static_cast<std::uint8_t*>(std::malloc(size != 0 ? size : 1));
    if (size != 0) {
        std::memcpy(block, data, size);
    }
    // Most inputs should get past the header's fixed bytes, so the size rule is what is explored.
    if ((options & 1) != 0 && size >= 18) {
        block[0] = 0;
        block[1] = 0;
        block[2] = 2;
        block[16] = 32;
        block[17] = (options & 2) != 0 ? 0x20 : 0x00;
    }
    cPluginLightModulatorClient client;
    client.OnLoad(block, static_cast<u32>(size), nullptr);
    if (client.mpModulator != nullptr) {
        cLightModulator& m = *client.mpModulator;
        const float scale = 1.0f + static_cast<float>(options >> 4);
        m.SetPos(cVector(0.0f, 0.0f, 0.0f, 1.0f), cVector(scale, 0.0f, 0.0f, 0.0f), cVector(0.0f, 0.0f, scale, 0.0f));
        cBound bound;
        bound.min = cVector(-0.5f, -0.5f, -0.5f, 0.0f);
        bound.max = cVector(0.5f, 0.5f, 0.5f, 0.0f);
        cMatrix at;
        at.BuildIdentity();
        for (int i = -2; i <= 18; ++i) {
            for (int j = -2; j <= 18; ++j) {
                const cVector point(scale * static_cast<float>(i) / 16.0f, (i + j) % 3 - 1.0f,
                                    scale * static_cast<float>(j) / 16.0f, 1.0f);
                float depth = 0.0f;
                float nearEdge = 0.0f;
                (void)m.GetModulationFactor(depth, nearEdge, bound, at, &point);
                (void)cLights::Singleton.ModulationAt(bound, at, point);
            }
        }
    }
    client.OnUnLoad(block, static_cast<u32>(size), nullptr);
    if (client.mpModulator != nullptr || cLights::Singleton.light_modulators != 0) {
        std::abort();
    }
    std::free(block);
    return 0;
}
