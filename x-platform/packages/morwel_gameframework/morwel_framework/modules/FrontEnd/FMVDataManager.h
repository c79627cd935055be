#pragma once
// Movies played from memory ("MEM" assets): up to eight blocks remembered under their file names.
// The movie player controller walks the slots in order and takes the first whose name begins with
// the movie it looks for. Blocks belong to the asset system; the table never copies them.
// Main thread only.
#include "Common/Singleton.h"
#include "platform/types.h"

namespace Morwel {

class FMVDataManager : public Singleton<FMVDataManager> {
public:
    static constexpr int kNumAssets = 8;
    static constexpr int kNameSize = 33;
    static constexpr u32 kMaxNameLength = 31;  // longer names are not kept

    struct FMVAsset {
        u8* m_pAsset;  // null: the slot is free
        u32 m_AssetSize;
        char m_Name[kNameSize];  // the file name after its last backslash; empty when not taken
    };

    // Becomes the instance, all slots free, and registers the "MEM" handler.
    FMVDataManager();
    ~FMVDataManager() override;

    void AssetLoad(void* data, u32 size, const char* fileName) { AddAsset(data, size, fileName); }
    void AssetUnLoad(void* data) { RemoveAsset(data); }

    // Records the block in the first free slot; dropped when all eight are taken. The name is kept
    // only when the file name has a backslash and the part after it is under 32 characters.
    void AddAsset(void* data, u32 size, const char* fileName);
    void RemoveAsset(void* data);

    FMVAsset m_Asset[kNumAssets];
};

}  // namespace Morwel
