/*
 * Supplies the hook table through which post-processing plugins draw. The init and de-init hooks
 * do nothing; the render hook acts only for a plugin named "FASTTINT", writing the product of copy
 * colour and tint back to the active region.
 */
#include "Brisa/cBrisaPostProRender.h"

#include <cstring>

#include "BrisaRecords.h"
#include "NGC/RenderRegion.h"

namespace BrisaPostProRender {

u32 msRenders = 0;
u32 msDraws = 0;

u32 FastTintColour(u32 copyRGBA, u32 tintRGBA) {
    u32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Copy byte 200 with tint byte 128 gives trunc(200 x 0.50196) = 100. The tint factor is at
        // most 1, so a byte cannot overflow into its neighbour.
        const float c = static_cast<float>((copyRGBA >> shift) & 0xFFu);
        const float t = static_cast<float>((tintRGBA >> shift) & 0xFFu) / 255.0f;
        out |= (static_cast<u32>(c * t) & 0xFFu) << shift;
    }
    return out;
}

namespace {

void RenderInit(cBrisaPostProPlugin*, cBrisaPostProBehaviour*, cBrisaPostProDescriptor*) {}

void RenderDeInit(cBrisaPostProPlugin*, cBrisaPostProBehaviour*, cBrisaPostProDescriptor*) {}

void Render(cBrisaPostProPlugin* plugin, cBrisaPostProBehaviour* behaviour, cBrisaPostProDescriptor*, cBrisaBindings*, float) {
    ++msRenders;
    if (plugin == nullptr || behaviour == nullptr || std::strcmp(plugin->GetpName(), "FASTTINT") != 0) {
        return;
    }
    const s32 region = RenderRegionManager::active_RenderRegion;
    if (region < 0 || region >= static_cast<s32>(RenderRegionManager::kMaxRegions)) {
        return;
    }
    // The cast rests on the name check above, since nothing else tells the behaviour's type.
    const auto* tint = reinterpret_cast<const cBrisaPostProBehaviourFastTint*>(behaviour);
    const u32 copy = RenderRegionManager::RenderRegionList[region].RenderCopyTarget_rgba;
    RenderRegionManager::SetCopyRGBA(region, FastTintColour(copy, tint->mRGBA.m_RGBA));
    ++msDraws;
}

constexpr sBrisaPostProRenderHooks kHooks = {&RenderInit, &RenderDeInit, &Render};

}  // namespace

const sBrisaPostProRenderHooks& Hooks() { return kHooks; }

}  // namespace BrisaPostProRender
