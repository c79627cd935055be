#pragma once
// The model layer's asset handlers: "Zeph3" model files relocated in place by the model relocator (a block
// that is not a model, whose size word differs from its length or that fails a check gives 0), and the
// "TGA", "PSH" and "VSH" files accepted as loaded for the shader core's own clients. Other handlers of
// model files under other type names forward to gModelAssetHandler.
#include "Models/cModelAssetManager.h"
#include "Rill/RillAssetManager.h"

class cModelAssetHandler : public cRillAssetHandler {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Relocate(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool Delocate(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;
};

namespace SAS {

class TextureHandler : public cRillAssetHandler {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Init(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool DeInit(void*, u32, const cRillFileIdentifier*) override { return true; }
};

class ShaderHandler : public cRillAssetHandler {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Init(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool DeInit(void*, u32, const cRillFileIdentifier*) override { return true; }
};

extern TextureHandler gTextureHandler;
extern ShaderHandler gPixelShaderHandler;
extern ShaderHandler gVertexShaderHandler;

}  // namespace SAS

extern cModelAssetHandler gModelAssetHandler;

// What start-up installs in the model asset module (cModelAssetManager::SetAssetLink).
extern const sModelAssetLink gModelAssetLink;
