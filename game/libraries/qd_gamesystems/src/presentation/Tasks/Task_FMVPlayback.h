#pragma once
// The movie-playback and attract-mode movie tasks. The movie table's narrative rows and the playback
// itself are not attached yet: no row name is known, so a named cutscene selects nothing, and each task
// ends at its first update.
#include "Common/Singleton.h"
#include "platform/types.h"
#include "presentation/Tasks/ITask.h"

namespace Presentation {

class Task_FMVPlayback : public ITask, public Singleton<Task_FMVPlayback> {
public:
    bool Init() override { return true; }
    bool Update() override { return true; }
    bool HandleInput(u32) override { return true; }

    // Selects the narrative row of that name; false, nothing changed, when no row has it.
    static bool StartNamedFMVCutscene(const char* name, bool skippable);
    static bool Exists(const char* name);
    static void RegisterCLI() {}

    static inline s32 m_NarrativeIndex = -1;
    static inline bool m_Skippable = false;
};

class Task_AttractModeFMV : public ITask, public Singleton<Task_AttractModeFMV> {
public:
    bool Init() override { return true; }
    bool Update() override { return true; }
    bool HandleInput(u32) override { return true; }
};

}  // namespace Presentation
