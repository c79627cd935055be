/*
 * Copies the camera's placement into the audio root's listener handler at each Update, and hands
 * it the world scale on Init or when the scale changes. The handler is looked up for each call, so
 * none is kept across a restart of the root.
 */
#include "audio/AudioListener.h"

#include "audio/AudioHelper.h"
#include "AudioMain.h"
#include "presentation/camera_system/CameraManager.h"
#include "services/ListenerHandler.h"

namespace {

audio::ListenerHandler* Handler() { return audio::helper::RootPresent() && gAudioMain != nullptr ? gAudioMain->GetListenerHandler() : nullptr; }

}  // namespace

void AudioListener::Init() { SetGameUnitsPerMeter(mGameUnitsPerMeter); }

void AudioListener::SetGameUnitsPerMeter(f32 value) {
    // Stored even without a handler, so a later Init can still hand it over.
    mGameUnitsPerMeter = value;
    if (audio::ListenerHandler* handler = Handler()) handler->SetGameUnitsInMeters(value);
}

void AudioListener::Update() {
    audio::ListenerHandler* handler = Handler();
    const CameraManager* cameras = CameraManager::GetInstance();
    if (handler == nullptr || cameras == nullptr) return;
    const DebugCam& debug = cameras->m_DebugCam;
    const cMatrix& m = debug.m_Active || debug.m_Enabled ? debug.m_Matrix : cameras->m_ViewMatrix;
    handler->SetPosition(m.wa.x, m.wa.y, m.wa.z);
    handler->SetFront(m.za.x, m.za.y, m.za.z);
    handler->SetUp(m.ya.x, m.ya.y, m.ya.z);
}
