#pragma once
// The skinned-model module ("ModelSkinManager"). No skins are drawn yet: the module takes no broadcast;
// the movie player disables it while a full-screen movie plays (unless the movie overlays live play).
// Entity fades set a skin's fade state through it; a null skin is ignored.
#include "Models/cModelFade.h"
#include "ModuleSystem/iModule.h"

class cModelSkinManager : public iModule {
public:
    const char* GetpModuleName() const override { return "ModelSkinManager"; }

    static void SetFadeEnable(cModelSkin* skin, bool enable) {
        if (skin != nullptr) {
            skin->mFade.SetEnable(enable);
        }
    }
    static void SetFadeLevel(cModelSkin* skin, float level) {
        if (skin != nullptr) {
            skin->mFade.SetLevel(level);
        }
    }

    static cModelSkinManager mSingleton;
};
