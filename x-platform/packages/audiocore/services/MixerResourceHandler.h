#pragma once
// The asset handler of mixer data ("MXR"): a loaded asset becomes the mixer's layout, its faders made by
// the mixer handler; unloading removes them. Registered even while audio is off, when it claims mixer
// data and ignores it. Main thread only.
#include "Rill/RillAssetManager.h"
#include "platform/types.h"

namespace audio {
class MixerHandler;
}

namespace Morwel::audio {

class MixerResourceHandler final : public cRillAssetHandler {
public:
    static constexpr const char* kTypeName = "MXR";

    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    // False for empty data and while audio is off; true otherwise, also when the mixer refuses the data
    // (it keeps what it had) or there is no mixer handler.
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    // False while audio is off; the mixer's data goes when the asset it came from goes.
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;

    // The mixer handler the data goes to (null: none); audio off makes Init and DeInit answer false.
    void SetMixerHandler(::audio::MixerHandler* mixer, bool audioOn) {
        mpMixer = mixer;
        mAudioOn = audioOn;
    }

private:
    ::audio::MixerHandler* mpMixer = nullptr;
    bool mAudioOn = false;
};

}  // namespace Morwel::audio
