// Curve-animation assets of any shape through the "ANIM" handler: the check and conversion, then every
// curve evaluated at times before, on, between and after its keys (which writes each curve's cache),
// then the unload. The file gets its own copy in a block of exactly its size, so any access outside it
// is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "presentation/AnimManager/AnimManager.h"

namespace {

void Quiet(void*, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    auto* file = static_cast<std::uint8_t*>(std::malloc(size != 0 ? size : 1));
    if (size != 0) std::memcpy(file, data, size);
    cRillFileIdentifier id;
    id.SetFileName("Fuzz.anim", "ANIM");
    if (gAnimAssetHandler.Init(file, static_cast<u32>(size), &id)) {
        AnimAssetClient* client = gAnimAssetHandler.GetAnimData("Fuzz");
        if (client == nullptr) std::abort();
        const float start = client->GetStartTime();
        const float end = client->GetEndTime();
        for (u32 i = 0; i < client->GetCurveCount(); ++i) {
            if (client->GetCurveNameAt(i) == nullptr) std::abort();
            animCurve* curve = client->GetCurveAt(i);
            const float first = curve->GetStartTime();
            const float last = curve->GetEndTime();
            const float span = last - first;
            const float times[] = {first - 2.5f * span - 0.1f, first - 0.5f * span, first, first + 0.3f * span,
                                   first + 0.5f * span, last, last + 0.7f * span, last + 3.25f * span + 0.1f,
                                   first + 0.3f * span, start, end, -1e30f, 1e30f};
            for (float time : times) curve->Evaluate(time);
            for (s32 k = 0; k < curve->numKeys && k < 64; ++k) curve->Evaluate(curve->Keys()[k].time);
        }
        gAnimAssetHandler.DeInit(file, static_cast<u32>(size), &id);
        if (gAnimAssetHandler.GetAnimData("Fuzz") != nullptr) std::abort();
    }
    std::free(file);
    return 0;
}
