#pragma once
// The streamed-asset system's module: the module manager drives streaming through its LoadUpdate once
// per logic step, and the clock dispatcher gives it one more LoadUpdate on each poll that runs no step.
// PreInit sets the stream, the stream queue, the slot counters and the asset registry up; the slot
// groups come later, from the client that owns the slot table (GlobalSlotManager::Init).
#include "Maths/cTime.h"
#include "ModuleSystem/iModule.h"
#include "SAS/FileName.h"

namespace SAS {

class SASModule : public iModule {
public:
    const char* GetpModuleName() const override { return "SASModule"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator* allocator) override;
    // Releases the registry, the stream-buffer memory and the per-buffer tables.
    int PostDeInit() override;
    int Init() override;
    int DeInit() override;
    int Flush() override;
    // One streaming step: the slots, then the stream queue (or the deferred unloads), then the sync tasks.
    int LoadUpdate(const cTime& time) override;
    int RenderUpdate(sRenderScene& scene, const cTime& time) override;
    int Render(sRenderView& view, const cTime& time) override;

    // The slot group that carries audio streams; set by a client, not read here.
    SlotGroupId mAudioSlotGroupId;

    static SASModule msSingleton;
};

}  // namespace SAS
