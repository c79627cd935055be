/*
 * Turns loaded effect files into runtime definitions and gives those back on unload. The start-up
 * link adds and removes two handler objects of the same class, one per extension. Init and DeInit
 * share no state but the file's first word, so that word must stay untouched while the file is
 * loaded.
 */
#include "Brisa/cBrisaAssetHandlers.h"

#include <cstring>

#include "platform/console_memory.h"

cBrisaBebHandler gBrisaBebHandler;
cBrisaBefHandler gBrisaBefHandler;

namespace {

void AddHandlers() {
    gRillAssetManager.AssetHandlerAdd(&gBrisaBebHandler, "BEB");
    gRillAssetManager.AssetHandlerAdd(&gBrisaBefHandler, "BEF");
}

void RemoveHandlers() {
    gRillAssetManager.AssetHandlerRemove(&gBrisaBebHandler);
    gRillAssetManager.AssetHandlerRemove(&gBrisaBefHandler);
}

}  // namespace

const sBrisaAssetLink gBrisaAssetLink = {&AddHandlers, &RemoveHandlers};


bool cBrisaBefHandler::Init(void* data, u32 size, const cRillFileIdentifier*) {
    if (data == nullptr || size < 4) {
        return true;
    }
    cBrisaEffectDefinition* def = cBrisaFX::BinLoad(data, size);
    // A refused file gets 0 here, which overwrites its version word so that a reader can't mistake
    // it for an address.
    const u32 word = def != nullptr ? Platform::ToConsoleAddress(def) : 0u;
    std::memcpy(data, &word, sizeof word);
    return true;
}

bool cBrisaBefHandler::DeInit(void* data, u32 size, const cRillFileIdentifier*) {
    if (data == nullptr || size < 4) {
        return true;
    }
    u32 word = 0;
    std::memcpy(&word, data, sizeof word);
    cBrisaFX::BinUnLoad(static_cast<cBrisaEffectDefinition*>(Platform::FromConsoleAddress(word)));
    return true;
}

