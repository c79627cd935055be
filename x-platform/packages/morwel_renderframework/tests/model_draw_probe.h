#pragma once
// What the model drawing tests share: a module that renders after the model managers and keeps what the
// frame holds by then (a name outside the framework's order sorts first, so it waits for them), readers
// of those submissions, and a shadow-casting light.
#include <vector>

#include "ModuleSystem/cModuleManager.h"
#include "ModuleSystem/iModule.h"
#include "NGC/Primitive.h"
#include "Types/RenderFrameWorkTypes.h"
#include "cLights.h"
#include "testing/frame_submissions.h"

class ModelDrawProbe final : public iModule {
public:
    const char* GetpModuleName() const override { return "ModelDrawProbe"; }
    int Render(sRenderView& view, const cTime&) override {
        for (const char* manager : {"ModelInstanceManager", "ModelSkinManager"}) {
            if (cModuleManager::GetMe()->FindByName(manager) != nullptr && !CheckPrerequisite(manager)) {
                return MODULE_MOVE_TO_END;
            }
        }
        submissions = Testing::FrameSubmissions();
        lastView = view;
        return MODULE_DONE;
    }
    std::vector<Testing::Submission> submissions;
    sRenderView lastView;
};

namespace ModelDraws {

// The draws whose first vertex has `colour`.
inline std::vector<const Testing::Submission*> Coloured(const std::vector<Testing::Submission>& subs, u32 colour) {
    std::vector<const Testing::Submission*> out;
    for (const Testing::Submission& s : subs) {
        if (!s.draws.empty() && !s.draws[0].vertices.empty() && s.draws[0].vertices[0].colour[0] == colour) out.push_back(&s);
    }
    return out;
}

// Draws onto receivers: textured from their positions through the shadow's matrix.
inline std::vector<const Testing::Submission*> Received(const std::vector<Testing::Submission>& subs) {
    std::vector<const Testing::Submission*> out;
    for (const Testing::Submission& s : subs) {
        if ((s.record.flags & PRIMFLAG_TEXGEN_POS) != 0 && (s.record.flags & PRIMFLAG_2D) == 0 && !s.draws.empty()) out.push_back(&s);
    }
    return out;
}

// The draws filed under `material`.
inline std::vector<const Testing::Submission*> Under(const std::vector<Testing::Submission>& subs, s16 material) {
    std::vector<const Testing::Submission*> out;
    for (const Testing::Submission& s : subs) {
        if (s.material == material) out.push_back(&s);
    }
    return out;
}

// One directional light of no brightness that casts shadows at `level`, reaching everything.
inline void AddShadowLight(float level) {
    cLightSettings& world = cLights::Singleton.world_lights;
    cLight* light = world.GetLight(world.CreateLight());
    light->localmask_type = LOCALMASK_OFF;
    light->lightset = cLight::LIGHTSET_ALL;
    light->type = cLight::eDIRECTIONAL;
    light->colour = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    light->direction = cVector(0.0f, 1.0f, 0.0f, 0.0f);
    light->flags = cLight::eFLAG_SHADOW;
    light->shadow_level = level;
}

}  // namespace ModelDraws
