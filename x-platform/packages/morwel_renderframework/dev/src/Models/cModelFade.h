#pragma once
// The fade state owners ask of a prop or skin: whether fading applies and how far (0 shows the model
// fully, 1 hides it). Levels outside 0 to 1 are clamped. The managers keep it beside the model's own
// fade settings so that an owner holding a record that has no model yet still sees what it asked for.
struct cModelFade {
    void SetEnable(bool enable) { mbFadeEnabled = enable; }
    void SetLevel(float level) { mFadeLevel = level < 0.0f ? 0.0f : (level > 1.0f ? 1.0f : level); }

    bool mbFadeEnabled = false;
    float mFadeLevel = 0.0f;
};

// Owners that embed a prop or a skin include this header for both records.
#include "Models/cModelPropManager.h"
#include "Models/cModelSkinManager.h"
