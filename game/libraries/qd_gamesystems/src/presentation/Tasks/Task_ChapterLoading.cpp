#include "presentation/Tasks/Task_ChapterLoading.h"

namespace Presentation {

Task_ChapterLoading::Task_ChapterLoading() {
    m_ForceLoadGameMovie = false;
    mPreloadRequested = false;
}

bool Task_ChapterLoading::Init() {
    m_MovieFound = false;
    m_SafeToSkipFMV = false;
    m_LoadLevelCalledBack = false;
    return true;
}

s32 Task_ChapterLoading::Preload() {
    mPreloadRequested = true;
    return 0;
}

void Task_ChapterLoading::Unload() { mPreloadRequested = false; }

s32 Task_ChapterLoading::Preloaded() { return mPreloadRequested ? 3 : 0; }

void Task_ChapterLoading::LoadLevelCallback() { m_LoadLevelCalledBack = true; }

}  // namespace Presentation
