#pragma once
// The global effects processor: the handle through which an effect described by an effect
// description is installed on an effects bus of the software mixer, and its output level set. Calls
// come from the main thread; the mixer is reached inside the critical section.
#include "snd/snd.h"

struct BUSNODE_INSTANCE;

namespace Snd {

using FxPreset = s32;

class GlobalFxProcessor {
public:
    static constexpr u32 kTag = 0x46584253;       // "FXBS"
    static constexpr u32 kOtherTag = 0x43534253;  // "CSBS", also valid

    // 0, or -2 when the sound heap has no room.
    static Result CreateInstance(Device device, s32 bus, GlobalFxProcessor** processor);
    Result Release();
    // Presets are not available here: removes an installed effect and answers -9.
    Result SetPreset(FxPreset preset);
    // Installs the effect the description of `size` bytes describes; -18 (idle, one trace line)
    // for a description the mixer refuses.
    Result SetCustom(const void* parameters, u32 size);
    Result Reset();
    Result SetOutputLevel(f32 level);  // clamped to 0 .. 1, for all six outputs

    bool Valid() const { return mTag == kTag || mTag == kOtherTag; }
    bool Idle() const { return mIdle != 0; }
    f32 OutputLevel(s32 output) const { return mLevels[output]; }
    BUSNODE_INSTANCE* Instance() const { return mInstance; }

    u32 mTag;
    s32 mBus;
    f32 mLevels[6];
    Device mDevice;
    s32 mIdle;
    BUSNODE_INSTANCE* mInstance;
};

namespace Hal {
Result SetCustomFx(GlobalFxProcessor* processor, const void* parameters, u32 size);
Result SetPresetFx(GlobalFxProcessor* processor, FxPreset preset);
Result Reset(GlobalFxProcessor* processor);
// output -1: every output channel.
Result SetFxOutputLevel(GlobalFxProcessor* processor, s32 output);
}  // namespace Hal

}  // namespace Snd
