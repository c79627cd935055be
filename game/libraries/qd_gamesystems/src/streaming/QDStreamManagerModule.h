#pragma once
// The world-streaming module ("QDStreamManager", priority -100: first in every broadcast). It drives the
// zone manager, the event-slot manager and the audio carrousel policy manager, in that order, once per
// SimUpdate; a LoadUpdate drives them only when no SimUpdate came since the last LoadUpdate, so a logic
// step decides once and streaming still moves while the game stands paused. Main thread only.
#include "ModuleSystem/iModule.h"
#include "platform/types.h"

class QDStreamManagerModule final : public iModule {
public:
    static QDStreamManagerModule& It();

    const char* GetpModuleName() const override { return "QDStreamManager"; }
    int GetPriority() const override { return -100; }
    int PreInit(Zeph::Allocator::ITaggedAllocator* allocator) override;
    int PostDeInit() override { return MODULE_DONE; }
    int Init() override;
    int DeInit() override;
    int Flush() override { return MODULE_DONE; }
    int SimUpdate(const cTime& time) override;
    int LoadUpdate(const cTime& time) override;
    int RenderUpdate(sRenderScene&, const cTime&) override { return MODULE_DONE; }
    int Render(sRenderView&, const cTime&) override { return MODULE_DONE; }

    u32 mFrameCounter = 0;  // SimUpdate calls since PreInit
    bool mNoLoadUpdate = false;

private:
    QDStreamManagerModule() = default;
    static void ProcessManagers();
};
