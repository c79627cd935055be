// The global effects processor over the software mixer's effect buses.
#include "snd/sndfxproc.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "Common/PlatformTrace.h"
#include "mix/mix.h"
#include "snd/sndspeaker.h"

namespace Snd {

// Keeps one effect on one mixer bus behind a handle that lives in the sound heap. Creation only
// records the bus, the device and full levels; SetCustom later stores a mixer instance in
// mInstance, and a null mInstance means that no effect is installed. The public methods keep the
// idle flag and the levels, while the Hal functions make the mixer calls inside the critical
// section. Reset takes the effect off again, and Release does that before it frees the handle.
Result GlobalFxProcessor::CreateInstance(Device device, s32 bus, GlobalFxProcessor** processor) {
    SNDSYS_entercritical();
    void* memory = SNDMEMI_allocz(sizeof(GlobalFxProcessor));
    SNDSYS_leavecritical();
    if (memory == nullptr) {
        *processor = nullptr;
        return -2;
    }
    auto* p = new (memory) GlobalFxProcessor{};
    p->mTag = kTag;
    p->mBus = bus;
    std::fill(std::begin(p->mLevels), std::end(p->mLevels), 1.0f);
    p->mDevice = device;
    p->mIdle = 1;
    *processor = p;
    return 0;
}

// The object is cleared before its memory is freed, which wipes the tag that Valid() tests.
Result GlobalFxProcessor::Release() {
    if (!Valid()) return 0;
    if (mInstance != nullptr) Reset();
    *this = GlobalFxProcessor{};
    SNDSYS_entercritical();
    SNDMEMI_free(this);
    SNDSYS_leavecritical();
    return 0;
}

Result GlobalFxProcessor::SetPreset(FxPreset preset) {
    Reset();
    Hal::SetPresetFx(this, preset);
    return -9;
}

Result GlobalFxProcessor::SetCustom(const void* parameters, u32 size) {
    // The old effect goes first: installing overwrites mInstance, and the pointer needed to
    // restore the bus would be lost.
    Reset();
    const Result result = Hal::SetCustomFx(this, parameters, size);
    if (result < 0) return result;
    mIdle = 0;
    // Levels set before the effect was installed hold for it.
    Hal::SetFxOutputLevel(this, -1);
    return 0;
}

Result GlobalFxProcessor::Reset() {
    if (!Valid() || mInstance == nullptr) return 0;
    Hal::Reset(this);
    mIdle = 1;
    return 0;
}

// With no effect installed the level is only stored, and SetCustom sends it on later; 1.5 is
// stored as 1.0.
Result GlobalFxProcessor::SetOutputLevel(f32 level) {
    level = std::clamp(level, 0.0f, 1.0f);
    std::fill(std::begin(mLevels), std::end(mLevels), level);
    Hal::SetFxOutputLevel(this, -1);
    return 0;
}

namespace Hal {

Result SetCustomFx(GlobalFxProcessor* processor, const void* parameters, u32 size) {
    SNDSYS_entercritical();
    processor->mInstance = MIX_initreverb(sndgs.opts.set.outputrate, processor->mBus, parameters, size);
    SNDSYS_leavecritical();
    if (processor->mInstance != nullptr) return 0;
    PlatformTrace("Snd::GlobalFxProcessor::SetCustom - WARNING the effect was not installed on bus %d\n", processor->mBus);
    return SNDERR_BADFORMAT;
}

Result SetPresetFx(GlobalFxProcessor*, FxPreset) { return SNDERR_NOTAVAILABLE; }

Result Reset(GlobalFxProcessor* processor) {
    SNDSYS_entercritical();
    MIX_restorereverb(processor->mBus, processor->mInstance);
    processor->mInstance = nullptr;
    SNDSYS_leavecritical();
    return 0;
}

Result SetFxOutputLevel(GlobalFxProcessor* processor, s32 output) {
    if (processor->mDevice != 0 || processor->mInstance == nullptr) return 0;
    SNDSYS_entercritical();
    if (output < 0) {
        for (s32 c = 0; c < 6; ++c) MIX_setFxOutputLevel(c, processor->mInstance, processor->mLevels[c]);
    } else {
        const s32 to = Snd::mapChannelToOutput(output);
        // The mixer is given the mapped output, while the level is looked up by the unmapped one.
        if (to >= 0 && to < 6) MIX_setFxOutputLevel(to, processor->mInstance, processor->mLevels[output]);
    }
    SNDSYS_leavecritical();
    return 0;
}

}  // namespace Hal
}  // namespace Snd
