/*
 * Connects the asset manager to the animated-material runtime: the link's two functions add and
 * remove the handlers, and each handler passes a block's load and unload on to GROPERS.
 */
#include "Gropers/cGroperAssetHandlers.h"

cGroperGpbHandler gGroperGpbHandler;
cGroperGbbHandler gGroperGbbHandler;

namespace {

void AddHandlers() {
    gRillAssetManager.AssetHandlerAdd(&gGroperGpbHandler, "GPR");
    gRillAssetManager.AssetHandlerAdd(&gGroperGbbHandler, "GBS");
}

void RemoveHandlers() {
    // Removal goes by the handler's address, so these must be the same objects that AddHandlers
    // passed.
    gRillAssetManager.AssetHandlerRemove(&gGroperGpbHandler);
    gRillAssetManager.AssetHandlerRemove(&gGroperGbbHandler);
}

}  // namespace

const sGroperAssetLink gGroperAssetLink = {&AddHandlers, &RemoveHandlers};

bool cGroperGpbHandler::Init(void* data, u32 size, const cRillFileIdentifier*) {
    return GROPERS::GroperBinLoad(data, size) != nullptr;
}

bool cGroperGpbHandler::DeInit(void* data, u32, const cRillFileIdentifier*) {
    GROPERS::GroperBinUnLoad(GROPERS::GroperFindByBlock(data));
    return true;
}

bool cGroperGbbHandler::Init(void* data, u32 size, const cRillFileIdentifier*) {
    return GROPERS::BindGroupBinLoad(data, size) != nullptr;
}

bool cGroperGbbHandler::DeInit(void* data, u32, const cRillFileIdentifier*) {
    GROPERS::BindGroupBinUnLoad(GROPERS::BindGroupFindByBlock(data));
    return true;
}
