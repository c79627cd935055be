#pragma once
// Hands fixture bytes to the asset registry as a stream would: each asset keeps its own copy of the
// bytes until it is unloaded.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "Rill/RillAssetManager.h"

namespace TestAssets {

class Registry {
public:
    Registry() { SAS::RillAssetManagerResetForTests(); }
    ~Registry() {
        while (!mLoaded.empty()) {
            Unload(mLoaded.front().bytes.data());
        }
        SAS::RillAssetManagerResetForTests();
    }

    // Loads a copy of `bytes` as the asset `path` of type `type`; answers the copy.
    std::uint8_t* Load(std::vector<std::uint8_t> bytes, const std::string& path, const std::string& type) {
        Loaded& asset = mLoaded.emplace_back();
        asset.bytes = std::move(bytes);
        asset.path = path;
        asset.type = type;
        asset.id.SetFileName(asset.path.c_str(), asset.type.c_str());
        gRillAssetManager.AssetLoad(asset.bytes.data(), static_cast<u32>(asset.bytes.size()), &asset.id);
        return asset.bytes.data();
    }

    void Unload(const std::uint8_t* data) {
        for (auto it = mLoaded.begin(); it != mLoaded.end(); ++it) {
            if (it->bytes.data() == data) {
                gRillAssetManager.AssetUnLoad(it->bytes.data(), static_cast<u32>(it->bytes.size()), &it->id);
                mLoaded.erase(it);
                return;
            }
        }
    }

private:
    struct Loaded {
        std::vector<std::uint8_t> bytes;
        std::string path;
        std::string type;
        cRillFileIdentifier id;
    };
    std::list<Loaded> mLoaded;
};

}  // namespace TestAssets
