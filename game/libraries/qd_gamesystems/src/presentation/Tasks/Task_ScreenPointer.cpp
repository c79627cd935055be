#include "presentation/Tasks/Task_ScreenPointer.h"

#include <cstdio>

namespace Presentation {

void Task_ScreenTransition::SetTargetScreen(const char* name) {
    std::snprintf(ms_TargetScreenHybridName, sizeof ms_TargetScreenHybridName, "%s", name != nullptr ? name : "");
}

}  // namespace Presentation
