#include "presentation/frontend2D/Manager2D.h"
#include "presentation/frontend_screen_implementation/ScreenImplementation.h"

// The game's legacy screens: one, "9.0_Game", on the play implementation. The two flows name a pause
// screen the game does not have, so neither is added.
namespace FE {

const ScreenImplementation gScreenImplementationList[] = {{&gPlayScreenImp}, {nullptr}};
const ScreenImplementationAssignment gScreenImplementationAssignment[] = {{gpScreenName_Play, &gPlayScreenImp, ""},
                                                                          {nullptr, nullptr, nullptr}};
const ScreenFlowData gScreenFlowData[] = {{gpScreenFlowName_Pause, gpScreenName_Play, gpScreenName_Paused},
                                          {gpScreenFlowName_ContinuePlay, gpScreenName_Paused, gpScreenName_Play},
                                          {nullptr, nullptr, nullptr}};

}  // namespace FE
