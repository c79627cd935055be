#pragma once
// The front end's movie tables: the movie names and their default playback arguments, handed to the
// movie controller at start-up (the rows live for the whole run: the controller points into them), and
// the 13 narrative movie rows the movie-playback tasks read.
#include <vector>

#include "chapter_manager/ChapterId.h"
#include "modules/MoviePlayer/MoviePlayerController.h"

namespace FE {

extern std::vector<Morwel::FMV::SFMVideoToArgsMap> PlayInfoMap;

// Appends the 20 rows of the table.
void FMVDataInit();
// Empties the table.
void FMVDataDeInit();

// The thumbnail texture of a legacy chapter; null for chapters without one.
const char* GetChapterThumbnail(ChapterId::EChapterId chapter);

}  // namespace FE

namespace Presentation {

struct SFMVNarrative {
    const char* pName;
    const char* pMovieName;  // also the cutscene sound's name
    const char* pDestLocationName;
    const char* pPrimaryDestinationZoneName;
    const char* pSecondaryDestinationZoneName;
    const char* pSpeechStreamName;
};

constexpr int kFMVNarrativeRows = 13;
extern const SFMVNarrative gFMVNarrativeData[kFMVNarrativeRows];

}  // namespace Presentation
