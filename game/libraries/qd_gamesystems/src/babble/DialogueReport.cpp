#include "babble/DialogueReport.h"

#include <cstdio>

#include "audio/AudioManager.h"
#include "babble/GameBabbleInterface.h"
#include "carrousel/CarrouselManager.h"

std::string DialogueReportLine() {
    const Babble2Manager& babble = gAudioManager.mBabbleManager;
    const SpeechUserDataHandler& data = gAudioManager.mSpeechPlayer.m_SpeechUserDataHandler;
    CarrouselManager& carrousels = TheCarrouselManager();
    char line[320];
    std::snprintf(line, sizeof line,
                  "quorvane: dialogue: sets %u, requests %u, lines %u, emotes %u, user-data blocks %u, lip syncs %u, "
                  "conversations %u, carrousels %u (emote %u, effect %u), carrousel files asked %u\n",
                  babble.GetDataSetsLoaded(), babble.mPlayRequests, babble.mLinesPlayed, babble.mEmotesPlayed, data.mBlocks,
                  data.mLipSyncs, gGameBabbleInterface.mRequests,
                  carrousels.m_EmoteCarrouselSet.LoadedCount() + carrousels.m_FXCarrouselSet.LoadedCount(),
                  carrousels.m_EmoteCarrouselSet.LoadedCount(), carrousels.m_FXCarrouselSet.LoadedCount(),
                  carrousels.mFilesRequested);
    return line;
}
