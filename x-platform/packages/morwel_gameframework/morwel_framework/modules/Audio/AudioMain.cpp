/*
 * Forwards audio requests to the services and handlers attached to it, and does without them while
 * audio is off. ProcessBankLoading takes the place of a plain Update call while banks load, since
 * it ends by calling Update itself.
 */
#include "modules/Audio/AudioMain.h"

#include "framework/toolkits/time/Clocks.h"
#include "VorskMain.h"
#include "services/AudioServicesHandler.h"

namespace Morwel::Framework {

void AudioMain::Update() {
    if (mpServices == nullptr) return;
    // The continuous timeline keeps counting while the game is paused, so the services' time goes
    // on too.
    const s32 ms = Clocks::m_GameClock[Clocks::eTIMELINE_CONTINUOUS].Milliseconds();
    mpServices->OnUpdate(static_cast<u32>(ms));
}

s32 AudioMain::BankExists(const char* name) const {
    if (mpServices == nullptr || name == nullptr) return -1;
    const ::audio::VorskRT::TbMapStreamer* streamer = ::audio::VorskRT::gVorskMain.GetMapStreamer();
    return streamer != nullptr ? streamer->BankExists(name) : -1;
}

void AudioMain::Set3DReverbInfo(f32 minDistance, f32 maxDistance) {
    // Stored before the null check, so the getters return the new distances even while audio is
    // off.
    mReverbMinDistance = minDistance;
    mReverbMaxDistance = maxDistance;
    if (mpServices != nullptr) mpServices->Set3DReverbInfo(minDistance, maxDistance);
}

void AudioMain::TrimStaticAllocators() {
    if (mpServices != nullptr) mpServices->TrimStaticAllocators();
}

void AudioMain::SetLowPassFilter(s32 cutoff, f32 duckVolume) {
    if (mpServices != nullptr) mpServices->SetLowPassFilter(cutoff, duckVolume);
}

bool AudioMain::ProcessBankLoading() {
    if (mpServices == nullptr) return false;
    // Finishing comes before admitting, so one call can go from 1 through 0 to 2 when the effect
    // banks are done and music is waiting. Effect banks that become pending during a music load
    // wait until the music is done.
    if (mBankLoading == 1 && !mpServices->Pending()) {
        mpServices->StopBankLoading();
        mBankLoading = 0;
    } else if (mBankLoading == 2 && mpMusicHandler != nullptr && !mpMusicHandler->Pending()) {
        mBankLoading = 0;
    }
    if (mBankLoading == 0) {
        if (mpServices->Pending()) {
            mpServices->AllowBankLoading();
            mBankLoading = 1;
        } else if (mpMusicHandler != nullptr && mpMusicHandler->Pending()) {
            mpMusicHandler->StartBankLoading();
            mBankLoading = 2;
        }
    }
    Update();
    return mBankLoading != 0;
}

}  // namespace Morwel::Framework
