#pragma once
// The fade state that props and skins carry: whether fading applies and how far (0 shows the model
// fully, 1 hides it). Levels outside 0 to 1 are clamped.
struct cModelFade {
    void SetEnable(bool enable) { mbFadeEnabled = enable; }
    void SetLevel(float level) { mFadeLevel = level < 0.0f ? 0.0f : (level > 1.0f ? 1.0f : level); }

    bool mbFadeEnabled = false;
    float mFadeLevel = 0.0f;
};

// A static model placed by a render plugin.
class cModelProp {
public:
    cModelFade mFade;
};

// A skinned model placed by a skinned render plugin.
class cModelSkin {
public:
    cModelFade mFade;
};
