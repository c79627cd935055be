#pragma once
// Dictionary blocks beside the string tables: each loaded block is kept under the ELF hash of its file
// name without the path. Loading a block whose name is already kept replaces the older one; unloading
// any dictionary empties the whole map.
//  - No type name is fixed for dictionary assets and nothing registers gDICAssetHandler, so in this
//    system no dictionary is ever loaded; the manager answers from whatever is handed to it directly.
//  - Blocks belong to the asset system and are used in place. Main thread only.
#include <map>

#include "Common/Singleton.h"
#include "Rill/RillAssetManager.h"
#include "platform/types.h"

namespace Morwel {

class DICDataManager : public Singleton<DICDataManager> {
public:
    struct DICFile {
        void* mData;  // the block as loaded
        u32 mSize;    // bytes
    };

    DICDataManager() = default;
    ~DICDataManager() override = default;

    // Keeps the block under the hash of `fileName` after its last backslash or slash.
    void AssetLoad(void* data, u32 size, const char* fileName);
    // Empties the map, whichever dictionary went.
    void AssetUnLoad(void* data);

    // The block kept under the name (a path is ignored, letter case is folded by the hash), or null.
    const DICFile* Find(const char* fileName) const;
    // The hash a name is kept under.
    static u32 KeyOf(const char* fileName);

    std::map<u32, DICFile> mDicFiles;
};

// The dictionary handler: Init hands the block to the manager, DeInit unloads it.
class cDICAssetHandler : public cRillAssetHandler {
public:
    bool IsType(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;
};

extern cDICAssetHandler gDICAssetHandler;

}  // namespace Morwel
