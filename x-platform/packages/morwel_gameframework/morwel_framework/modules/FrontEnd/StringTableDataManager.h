#pragma once
// Feeds "TX" string tables to Morwel::TxData as the asset system loads and unloads them. Created
// once with the game services. Main thread only.
#include "Common/Singleton.h"
#include "platform/types.h"

namespace Morwel {

class StringTableDataManager : public Singleton<StringTableDataManager> {
public:
    // Becomes the instance and registers the "TX" handler.
    StringTableDataManager();
    ~StringTableDataManager() override;

    void AssetLoad(void* data, u32 size, const char* fileName);
    void AssetUnLoad(void* data);
};

}  // namespace Morwel
