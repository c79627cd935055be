/*
 * Fills and frees a fixed table of memory blocks as the asset system reports them. The constructor
 * registers a file-local handler, whose Init and DeInit look up the manager and pass the block on,
 * doing nothing if there is none. A block's address is its identity: it marks a slot as taken and
 * is what removal searches for.
 */
#include "modules/FrontEnd/FMVDataManager.h"

#include <cstring>

#include "Rill/RillAssetManager.h"

namespace Morwel {

namespace {

class cFMVAssetHandler : public cRillAssetHandler {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override {
        if (FMVDataManager* manager = FMVDataManager::GetSingletonPtr()) {
            manager->AssetLoad(data, size, id != nullptr ? id->mpFileName : nullptr);
        }
        return true;
    }
    bool DeInit(void* data, u32, const cRillFileIdentifier*) override {
        if (FMVDataManager* manager = FMVDataManager::GetSingletonPtr()) {
            manager->AssetUnLoad(data);
        }
        return true;
    }
};

cFMVAssetHandler gFMVAssetHandler;

}  // namespace

FMVDataManager::FMVDataManager() : m_Asset{} {
    gRillAssetManager.AssetHandlerAdd(&gFMVAssetHandler, "MEM");
}

FMVDataManager::~FMVDataManager() { gRillAssetManager.AssetHandlerRemove(&gFMVAssetHandler); }

void FMVDataManager::AddAsset(void* data, u32 size, const char* fileName) {
    if (data == nullptr) {
        return;
    }
    for (FMVAsset& asset : m_Asset) {
        if (asset.m_pAsset != nullptr) {
            continue;
        }
        asset.m_pAsset = static_cast<u8*>(data);
        asset.m_AssetSize = size;
        asset.m_Name[0] = '\0';
        const char* slash = fileName != nullptr ? std::strrchr(fileName, '\\') : nullptr;
        if (slash != nullptr) {
            // The scan stops at 32, so 32 means "too long". A 31-character name copies 32 bytes
            // with its terminator; a longer one leaves the name empty while the block itself stays
            // recorded.
            const std::size_t length = strnlen(slash + 1, kNameSize - 1);
            if (length <= kMaxNameLength) {
                std::memcpy(asset.m_Name, slash + 1, length + 1);
            }
        }
        return;
    }
}

void FMVDataManager::RemoveAsset(void* data) {
    for (FMVAsset& asset : m_Asset) {
        if (asset.m_pAsset != nullptr && asset.m_pAsset == data) {
            // Clearing the whole slot makes it the next one AddAsset can reuse.
            asset = FMVAsset{};
            return;
        }
    }
}

}  // namespace Morwel
