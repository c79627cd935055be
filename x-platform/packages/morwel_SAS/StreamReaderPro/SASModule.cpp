/*
 * Connects the streaming subsystems to the module interface: PreInit sets them up, LoadUpdate
 * advances them and PostDeInit releases the registry and the stream. The other hooks do nothing
 * and report MODULE_DONE.
 */
#include "StreamReaderPro/SASModule.h"

#include "Rill/RillAssetManager.h"
#include "Slots/GlobalSlotManager.h"
#include "Stream/Stream.h"
#include "Stream/StreamQueue.h"
#include "thread/thread.h"

namespace SAS {

SASModule SASModule::msSingleton;

int SASModule::PreInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    Stream::msSingleton.AppInit(allocator);
    AsyncStreamManager::msSingleton.Init(allocator);
    GlobalSlotManager::It().ResetCounters();
    gRillAssetManager.Init(allocator);
    return MODULE_DONE;
}

// Goes against the order of PreInit: the registry, set up last, is released before the stream,
// which was set up first.
int SASModule::PostDeInit() {
    gRillAssetManager.DeInit();
    Stream::msSingleton.AppDeInit();
    return MODULE_DONE;
}

int SASModule::Init() { return MODULE_DONE; }
int SASModule::DeInit() { return MODULE_DONE; }
int SASModule::Flush() { return MODULE_DONE; }

int SASModule::LoadUpdate(const cTime&) {
    GlobalSlotManager::It().Update();
    AsyncStreamManager::msSingleton.Process();
    SYNCTASK_run();
    return MODULE_DONE;
}

int SASModule::RenderUpdate(sRenderScene&, const cTime&) { return MODULE_DONE; }
int SASModule::Render(sRenderView&, const cTime&) { return MODULE_DONE; }

}  // namespace SAS
