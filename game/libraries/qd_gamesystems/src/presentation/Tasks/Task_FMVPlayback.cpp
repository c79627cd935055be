#include "presentation/Tasks/Task_FMVPlayback.h"

namespace Presentation {

bool Task_FMVPlayback::Exists(const char*) { return false; }

bool Task_FMVPlayback::StartNamedFMVCutscene(const char* name, bool skippable) {
    if (!Exists(name)) {
        return false;
    }
    m_Skippable = skippable;
    return true;
}

}  // namespace Presentation
