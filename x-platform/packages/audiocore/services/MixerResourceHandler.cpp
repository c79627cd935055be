#include "services/MixerResourceHandler.h"

#include "Common/PlatformTrace.h"
#include "services/Mixer.h"

namespace Morwel::audio {

bool MixerResourceHandler::Init(void* data, u32 size, const cRillFileIdentifier* id) {
    if (size == 0 || !mAudioOn) return false;
    if (mpMixer != nullptr && !mpMixer->Load(data, size)) {
        PlatformTrace("MixerResourceHandler::Init - WARNING %s is not whole mixer data; the mixer keeps what it had\n",
                      id != nullptr && id->mpFileName != nullptr ? id->mpFileName : "");
    }
    return true;
}

bool MixerResourceHandler::DeInit(void* data, u32, const cRillFileIdentifier*) {
    if (!mAudioOn) return false;
    // The mixer reads its data in place: it goes with the asset it came from, and only with that one.
    if (mpMixer != nullptr && mpMixer->UsesData(data)) mpMixer->Unload();
    return true;
}

}  // namespace Morwel::audio
