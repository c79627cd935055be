#pragma once
// The storage tasks the presentation commands queue: boot-up check, autosave, load, profile load and
// the create task. The memory-card work behind them is not attached yet: each ends at its first update.
#include "Common/Singleton.h"
#include "presentation/Tasks/ITask.h"
#include "presentation/Tasks/StorageTaskCreators.h"

namespace Presentation {

class Task_Bootup : public ITask {
public:
    bool Init() override { return true; }
    bool Update() override { return true; }
    bool HandleInput(u32) override { return true; }
};

class Task_Autosave : public ITask {
public:
    bool Init() override { return true; }
    bool Update() override { return true; }
    bool HandleInput(u32) override { return true; }
};

class Task_Load : public ITask {
public:
    bool Init() override { return true; }
    bool Update() override { return true; }
    bool HandleInput(u32) override { return true; }
};

class Task_LoadProfile : public ITask {
public:
    bool Init() override { return true; }
    bool Update() override { return true; }
    bool HandleInput(u32) override { return true; }
};

class Task_Create : public ITask, public Singleton<Task_Create> {
public:
    bool Init() override { return true; }
    bool Update() override { return true; }
    bool HandleInput(u32) override { return true; }
};

// The creators the presentation commands use, installed by the game services.
StorageTaskCreators StorageTaskCreatorsOfTheGame();

}  // namespace Presentation
