#pragma once
// The chapter-loading task and the static flags the game flow's loading states keep current on every
// level load. The loading movie, its sound and the load-screen streams are not attached yet: the task
// ends at its first update, no movie is found for a chapter, and a preload is requested but never
// reported loaded.
#include "Common/Singleton.h"
#include "platform/types.h"
#include "presentation/Tasks/ITask.h"

namespace Presentation {

class Task_ChapterLoading : public ITask, public Singleton<Task_ChapterLoading> {
public:
    Task_ChapterLoading();

    bool Init() override;
    bool Update() override { return true; }
    bool HandleInput(u32) override { return true; }

    // 0: nothing requested.
    static s32 Preload();
    static void Unload();
    // 0 when no preload is requested, 1 when both load-screen streams are in, 3 otherwise.
    static s32 Preloaded();
    static void LoadLevelCallback();
    static void SetSafeToSkipFMV() { m_SafeToSkipFMV = true; }

    static inline s32 m_PendingChapterId = 0;
    static inline s32 m_MovieInfoIndex = 0;
    static inline bool m_MovieFound = false;
    static inline bool m_SafeToSkipFMV = false;
    static inline bool m_LoadLevelCalledBack = false;
    static inline bool m_ForceLoadGameMovie = false;
    static inline bool mPreloadRequested = false;
};

}  // namespace Presentation
