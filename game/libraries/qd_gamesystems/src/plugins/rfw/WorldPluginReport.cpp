/*
 * Gathers the world plugins' use of render records into one report, from three independent
 * sources. Plugins call WorldPluginRecordMade as they take a record, which feeds running totals;
 * BuildWorldPluginReport copies those, then walks the entities to count what their plugins hold
 * now, and last asks the managers what they have in use. Building the report changes nothing, so
 * it can be repeated.
 */
#include "plugins/rfw/WorldPluginReport.h"

#include <initializer_list>

#include "cBloomRender.h"
#include "cFogMapRender.h"
#include "cLights.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/region/PluginTrigger.h"
#include "plugins/rfw/PluginBrisa.h"
#include "plugins/rfw/PluginFade.h"
#include "plugins/rfw/cPluginBloom.h"
#include "plugins/rfw/cPluginLight.h"

namespace {

// Indexed by EWorldPluginRecord. Giving a record back does not lower a total; only the reset for
// tests does.
u32 gMade[eWORLD_RECORDS] = {};

// Every plugin of `kind` of one entity.
template <typename T, typename Visit>
void EachPlugin(Hybrid* entity, u32 kind, Visit visit) {
    // An entity may carry several plugins of one kind; the index rises until the manager returns
    // null, which ends the walk.
    for (u32 n = 0;; ++n) {
        auto* plugin = static_cast<T*>(gHybridManager.GetpPluginIndexed(entity, kind, n));
        if (plugin == nullptr) {
            return;
        }
        visit(*plugin);
    }
}

}  // namespace

void WorldPluginRecordMade(EWorldPluginRecord record) {
    // A value outside the enum's records is ignored instead of writing past the array.
    if (record < eWORLD_RECORDS) {
        ++gMade[record];
    }
}

void WorldPluginRecordsResetForTests() {
    for (u32& made : gMade) {
        made = 0;
    }
}

WorldPluginReport BuildWorldPluginReport() {
    WorldPluginReport report;
    for (u32 r = 0; r < eWORLD_RECORDS; ++r) {
        report.made[r] = gMade[r];
    }
    // Inactive entities are walked too; otherwise records their plugins still hold would look like
    // ones not given back.
    for (u32 list : {HybridManager::eLIST_ACTIVE, HybridManager::eLIST_INACTIVE}) {
        for (Hybrid* entity = gHybridManager.mpHybridList[list]; entity != nullptr; entity = entity->mpNext) {
            EachPlugin<cPluginLight>(entity, cPluginLight::kKind, [&](const cPluginLight& p) {
                report.held[eWORLD_LIGHT] += p.mLightHandle != cPluginLight::kNoLight ? 1u : 0u;
            });
            EachPlugin<cPluginLightModulator>(entity, cPluginLightModulator::kKind, [&](const cPluginLightModulator& p) {
                report.held[eWORLD_MODULATOR] += p.mModClient.mpModulator != nullptr ? 1u : 0u;
            });
            EachPlugin<cPluginBloom>(entity, cPluginBloom::kKind, [&](const cPluginBloom& p) {
                report.held[eWORLD_BLOOM] += p.mpInstance != nullptr ? 1u : 0u;
            });
            EachPlugin<cPluginBloomRay>(entity, cPluginBloomRay::kKind, [&](const cPluginBloomRay& p) {
                report.held[eWORLD_BLOOM_RAY] += p.mpInstance != nullptr ? 1u : 0u;
            });
            EachPlugin<cPluginFogMap>(entity, cPluginFogMap::kKind, [&](const cPluginFogMap& p) {
                report.held[eWORLD_FOG_MAP] += p.mpFogMapInstance != nullptr ? 1u : 0u;
            });
            EachPlugin<PluginBrisa>(entity, PluginBrisa::kKind, [&](const PluginBrisa& p) {
                // A plugin whose effect has no instance is left out of both counts, so effectsOn
                // cannot exceed effects.
                if (p.mBrisaEffect.mpEff != nullptr) {
                    ++report.effects;
                    report.effectsOn += p.IsOn() ? 1u : 0u;
                }
            });
            EachPlugin<PluginFade>(entity, PluginFade::kKind, [&](const PluginFade& p) {
                ++report.fades;
                // The array has slots for states 0 to 5; FadeState_FadeTo is 6 and would fall
                // outside.
                if (p.GetFadeState() < 6) {
                    ++report.fadeStates[p.GetFadeState()];
                }
            });
        }
    }
    report.inManagers[eWORLD_LIGHT] = cLights::Singleton.world_lights.lights;
    report.inManagers[eWORLD_MODULATOR] = cLights::Singleton.light_modulators;
    // Counted from the allocation flags of the manager's own array, independently of the plugins'
    // pointers.
    for (const sBloomInstance& bloom : gBloomRender.mBloomInstances) {
        report.inManagers[eWORLD_BLOOM] += bloom.mAllocFlag != 0 ? 1u : 0u;
    }
    for (const sBloomRayInstance& ray : gBloomRender.mBloomRayInstances) {
        report.inManagers[eWORLD_BLOOM_RAY] += ray.mAllocFlag != 0 ? 1u : 0u;
    }
    report.inManagers[eWORLD_FOG_MAP] = cFogMapRender::mSingleton.FogMapCount();
    // The trigger states serve directly as indices, so ENTER to INSIDE must stay within the three
    // slots of mails.
    for (u32 type = ENTER; type <= INSIDE; ++type) {
        report.mails[type] = PluginTrigger::MailsSent(static_cast<ETriggerState>(type));
    }
    return report;
}
