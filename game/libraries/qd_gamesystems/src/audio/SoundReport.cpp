#include "audio/SoundReport.h"

#include <cstdio>

#include "audio/AmbienceManager.h"
#include "audio/AudioHelper.h"
#include "audio/AudioManager.h"
#include "hybrids/HybridAmbientClutter.h"

std::string SoundReportLine() {
    using namespace audio::helper;
    const CCTAudioManager* cct = gAudioManager.mpCCTAudioManager;
    const AmbienceManager* ambience = gAudioManager.mpAmbienceManager;
    const AudioCollisionManager& collisions = gAudioManager.mAudioCollisionManager;
    char line[480];
    std::snprintf(line, sizeof line,
                  "quorvane: sound: requests %u (effects %u, streams %u, music %u), emitters live %u; collision sounds %u, clutter landings %u; animation sounds %u (footsteps %u, dropped %u), snapshot 0x%08x, music state %u; ambience streams at most %u, refused %u; effects refused %u; collision records %u, played %u, dropped %u\n",
                  SoundRequestCount(), SoundRequestCount(eSoundRequest_Effect),
                  SoundRequestCount(eSoundRequest_Stream), SoundRequestCount(eSoundRequest_Music),
                  LiveEmitterCount(), gAudioManager.mAudioCollisionManager.NotifyCount(), cHybridAmbientClutter::msLandings, cct != nullptr ? cct->mPlayed : 0u,
                  cct != nullptr ? cct->mFootsteps : 0u, cct != nullptr ? cct->mDropped : 0u, CurrentSnapshot(),
                  gAudioManager.mpMusicConductor != nullptr ? static_cast<u32>(gAudioManager.mpMusicConductor->mState) : 0u,
                  ambience != nullptr ? ambience->mMostActiveStreams : 0u, ambience != nullptr ? ambience->mRefused : 0u, RefusedEffectCount(),
                  collisions.mDatabase.GetCount(), collisions.PlayedCount(), collisions.DroppedCount());
    return line;
}
