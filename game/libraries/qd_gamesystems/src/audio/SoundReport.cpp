#include "audio/SoundReport.h"

#include <cstdio>

#include "audio/AudioHelper.h"
#include "audio/AudioManager.h"
#include "hybrids/HybridAmbientClutter.h"

std::string SoundReportLine() {
    using namespace audio::helper;
    char line[192];
    std::snprintf(line, sizeof line,
                  "quorvane: sound: requests %u (effects %u, streams %u, music %u), emitters live %u; collision sounds %u, clutter landings %u\n",
                  SoundRequestCount(), SoundRequestCount(eSoundRequest_Effect),
                  SoundRequestCount(eSoundRequest_Stream), SoundRequestCount(eSoundRequest_Music),
                  LiveEmitterCount(), gAudioManager.mAudioCollisionManager.NotifyCount(), cHybridAmbientClutter::msLandings);
    return line;
}
