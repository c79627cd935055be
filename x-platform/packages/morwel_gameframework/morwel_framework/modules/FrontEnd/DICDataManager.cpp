/*
 * Keeps one map of loaded blocks in step with the handler's Init and DeInit calls, which go
 * through to the manager if one exists and report success either way. Storing and looking up both
 * build the key in KeyOf, so a block is found by the bare name whatever path it was loaded with.
 */
#include "modules/FrontEnd/DICDataManager.h"

#include "Common/ELFHASH.h"

namespace Morwel {

cDICAssetHandler gDICAssetHandler;

namespace {

const char* WithoutPath(const char* fileName) {
    const char* name = fileName;
    // Each separator moves the start forward, so "a/b\c.dic" gives "c.dic".
    for (const char* p = fileName; p != nullptr && *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/') {
            name = p + 1;
        }
    }
    return name;
}

}  // namespace

u32 DICDataManager::KeyOf(const char* fileName) { return ELFHASH::BuildHash(WithoutPath(fileName)); }

void DICDataManager::AssetLoad(void* data, u32 size, const char* fileName) {
    if (data == nullptr) {
        return;
    }
    mDicFiles[KeyOf(fileName)] = DICFile{data, size};
}

void DICDataManager::AssetUnLoad(void*) { mDicFiles.clear(); }

// The pointer leads into the map: reloading the same name changes what it shows, and an unload
// ends it.
const DICDataManager::DICFile* DICDataManager::Find(const char* fileName) const {
    const auto it = mDicFiles.find(KeyOf(fileName));
    return it != mDicFiles.end() ? &it->second : nullptr;
}

bool cDICAssetHandler::IsType(void*, u32, const cRillFileIdentifier*) { return true; }

bool cDICAssetHandler::Init(void* data, u32 size, const cRillFileIdentifier* id) {
    if (DICDataManager* manager = DICDataManager::GetSingletonPtr()) {
        manager->AssetLoad(data, size, id != nullptr ? id->mpFileName : nullptr);
    }
    return true;
}

bool cDICAssetHandler::DeInit(void* data, u32, const cRillFileIdentifier*) {
    if (DICDataManager* manager = DICDataManager::GetSingletonPtr()) {
        manager->AssetUnLoad(data);
    }
    return true;
}

}  // namespace Morwel
