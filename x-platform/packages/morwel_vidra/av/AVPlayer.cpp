#include "av/AVPlayer.h"

namespace Vidra {

AV_PLAYER::AV_PLAYER(const char*, u32, LOAD_ENUM load, SOUND_ENUM sound, iAV_PLAYER_ExternalAudioSync* sync)
    : m_LoadMode(load), m_SndMode(sound), m_pExternalAudioSync(sync) {}

AV_PLAYER::AV_PLAYER(const char*, u32, const char*, u32, LOAD_ENUM load, SOUND_ENUM sound)
    : m_LoadMode(load), m_SndMode(sound) {}

AV_PLAYER::AV_PLAYER(const void*, u32, u32, const void*, u32, u32, LOAD_ENUM load, SOUND_ENUM sound)
    : m_LoadMode(load), m_SndMode(sound) {}

FRAME* AV_PLAYER::GetFirstFrame(u32, s32) { return nullptr; }

FRAME* AV_PLAYER::GetFrame(f32) { return nullptr; }

bool AV_PLAYER::IsTimeForDecode() { return true; }

bool AV_PLAYER::IsAudioStarted() { return m_pExternalAudioSync == nullptr || m_pExternalAudioSync->IsAudioStarted(); }

bool AV_PLAYER::IsAudioFinished() { return m_pExternalAudioSync == nullptr || m_pExternalAudioSync->IsAudioFinished(); }

s32 AV_PLAYER::SetVol(u32 volume) {
    m_Volume = volume;
    return static_cast<s32>(volume);
}

}  // namespace Vidra
