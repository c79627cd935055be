#pragma once
// The wrist-strap and screen-extension reminder tasks. Their pictures and texts are not attached yet:
// each ends at its first update.
#include "Common/Singleton.h"
#include "platform/types.h"
#include "presentation/Tasks/ITask.h"

namespace Presentation {

class Task_WiiStrapReminder : public ITask, public Singleton<Task_WiiStrapReminder> {
public:
    bool Init() override { return true; }
    bool Update() override { return true; }
    bool HandleInput(u32) override { return true; }
};

class Task_ScreenExtensionReminder : public ITask {
public:
    bool Init() override { return true; }
    bool Update() override { return true; }
    bool HandleInput(u32) override { return true; }
};

}  // namespace Presentation
