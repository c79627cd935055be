/*
 * Binds six screen names to task types in objects whose constructors run at compile time, and
 * lists them in one table so that code can walk the entries through their common base without
 * knowing the task types.
 */
#include "presentation/Tasks/HybridToTaskMap.h"

#include "presentation/Tasks/Task_FMVPlayback.h"
#include "presentation/Tasks/Task_ScreenPointer.h"
#include "presentation/Tasks/Task_WiiStrapReminder.h"

namespace Presentation {

constinit HybridToTaskMap<Task_LanguageSelect> gScreenLanguageSelect("ScreenLanguageSelect");
constinit HybridToTaskMap<Task_Bootup> gScreenBootupCheck("ScreenBootupMemcardCheck");
constinit HybridToTaskMap<Task_AttractModeFMV> gAttractModeFMV("ScreenAttractMode");
constinit HybridToTaskMap<Task_FMVPlayback> gScreenFMV("ScreenFMV");
constinit HybridToTaskMap<Task_ScreenTransition> gScreenTransition("ScreenTransition");
constinit HybridToTaskMap<Task_ScreenExtensionReminder> gScreenExtensionReminder("ScreenExtensionReminder");

BaseHybridToTaskMap* const gpHybridToTaskMappings[] = {&gScreenLanguageSelect, &gScreenBootupCheck,
                                                       &gAttractModeFMV,       &gScreenFMV,
                                                       &gScreenTransition,     &gScreenExtensionReminder};
// The header declares the table without its length, so the loops over it trust this count; a new
// entry must raise both.
static_assert(sizeof gpHybridToTaskMappings / sizeof gpHybridToTaskMappings[0] == SizeOfHybridToTaskMappings());

}  // namespace Presentation
