#pragma once
// The model asset module ("ModelAssetManager", priority 0): makes the streamed-asset registry accept the
// model layer's four asset types. Init registers, through the asset link start-up installs (the handlers
// lie above the render framework, with the registry), the model handler under "Zeph3" and the texture,
// pixel-shader and vertex-shader handlers under "TGA", "PSH" and "VSH"; DeInit removes them. Only the model
// handler does work: it relocates a loaded model file in place. Main thread only.
#include "ModuleSystem/iModule.h"

struct sModelAssetLink {
    void (*AddHandlers)();
    void (*RemoveHandlers)();
};

class cModelAssetManager : public iModule {
public:
    static void SetAssetLink(const sModelAssetLink* link) { mpAssetLink = link; }
    static inline const sModelAssetLink* mpAssetLink = nullptr;

    const char* GetpModuleName() const override { return "ModelAssetManager"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator* allocator) override {
        mpAllocator = allocator;
        return MODULE_DONE;
    }
    int Init() override;
    int DeInit() override;
    int PostDeInit() override { return MODULE_DONE; }

    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
};

extern cModelAssetManager gModelAssetManager;
