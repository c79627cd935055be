#pragma once
// Hands fixture bytes to the asset registry as a stream would: each asset keeps its own copy of the
// bytes until it is unloaded. Given an allocator, the copies are made in its memory (16-byte aligned),
// as streamed assets sit in console memory.
#include <cstdint>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "Allocator/IAllocator.h"
#include "Rill/RillAssetManager.h"

namespace TestAssets {

class Registry {
public:
    explicit Registry(Zeph::Allocator::IAllocator* blocks = nullptr) : mBlocks(blocks) {
        SAS::RillAssetManagerResetForTests();
    }
    ~Registry() {
        while (!mLoaded.empty()) {
            Unload(mLoaded.front().data);
        }
        SAS::RillAssetManagerResetForTests();
    }

    // Loads a copy of `bytes` as the asset `path` of type `type`; answers the copy.
    std::uint8_t* Load(std::vector<std::uint8_t> bytes, const std::string& path, const std::string& type) {
        Loaded& asset = mLoaded.emplace_back();
        asset.bytes = std::move(bytes);
        asset.data = asset.bytes.data();
        if (mBlocks != nullptr) {
            const Zeph::TagValuePair alignment(Zeph::kTagAlignment, 16u);
            asset.data = static_cast<std::uint8_t*>(mBlocks->Alloc(static_cast<u32>(asset.bytes.size()), alignment));
            std::memcpy(asset.data, asset.bytes.data(), asset.bytes.size());
        }
        asset.path = path;
        asset.type = type;
        asset.id.SetFileName(asset.path.c_str(), asset.type.c_str());
        gRillAssetManager.AssetLoad(asset.data, static_cast<u32>(asset.bytes.size()), &asset.id);
        return asset.data;
    }

    void Unload(const std::uint8_t* data) {
        for (auto it = mLoaded.begin(); it != mLoaded.end(); ++it) {
            if (it->data == data) {
                gRillAssetManager.AssetUnLoad(it->data, static_cast<u32>(it->bytes.size()), &it->id);
                if (mBlocks != nullptr) {
                    mBlocks->Free(it->data, 0);
                }
                mLoaded.erase(it);
                return;
            }
        }
    }

private:
    struct Loaded {
        std::vector<std::uint8_t> bytes;
        std::uint8_t* data = nullptr;
        std::string path;
        std::string type;
        cRillFileIdentifier id;
    };
    Zeph::Allocator::IAllocator* mBlocks;
    std::list<Loaded> mLoaded;
};

}  // namespace TestAssets
