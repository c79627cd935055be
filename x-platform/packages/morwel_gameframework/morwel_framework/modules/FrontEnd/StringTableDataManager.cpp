/*
 * Connects the asset system to TxData. The constructor registers a handler, the handler forwards
 * to the manager if it exists, and the manager forwards to the global TxData, which holds the
 * tables. The manager keeps no table state of its own, so lookups do not pass through it.
 */
#include "modules/FrontEnd/StringTableDataManager.h"

#include "Rill/RillAssetManager.h"
#include "modules/FrontEnd/TxData.h"

namespace Morwel {

namespace {

class cStringTableAssetHandler : public cRillAssetHandler {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    // The table's size travels with it so that every lookup stays inside the table.
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override {
        if (StringTableDataManager* manager = StringTableDataManager::GetSingletonPtr()) {
            manager->AssetLoad(data, size, id != nullptr ? id->mpFileName : nullptr);
        }
        return true;
    }
    bool DeInit(void* data, u32, const cRillFileIdentifier*) override {
        if (StringTableDataManager* manager = StringTableDataManager::GetSingletonPtr()) {
            // The address alone identifies the table on unload, so it must be the one given to
            // Init.
            manager->AssetUnLoad(data);
        }
        return true;
    }
};

cStringTableAssetHandler gStringTableAssetHandler;

}  // namespace

StringTableDataManager::StringTableDataManager() {
    gRillAssetManager.AssetHandlerAdd(&gStringTableAssetHandler, "TX");
}

// Once the handler is off, later loads no longer reach TxData through it.
StringTableDataManager::~StringTableDataManager() { gRillAssetManager.AssetHandlerRemove(&gStringTableAssetHandler); }

void StringTableDataManager::AssetLoad(void* data, u32 size, const char* fileName) {
    TxData::GetSingleton().OnLoad(data, size, fileName);
}

void StringTableDataManager::AssetUnLoad(void* data) { TxData::GetSingleton().OnUnload(data); }

}  // namespace Morwel
