/*
 * Connects the streamed-asset manager to the handlers for models, textures and shaders.
 * gModelAssetLink exposes one function that registers the four handlers and one that removes the
 * same four, so the two lists must stay in step. Model blocks are passed on to
 * cFileGeomRelocator::Singleton, which does the checking and the in-place relocation.
 */
#include "Models/cModelAssetHandlers.h"

#include "Models/FileGeom.h"

cModelAssetHandler gModelAssetHandler;
SAS::TextureHandler SAS::gTextureHandler;
SAS::ShaderHandler SAS::gPixelShaderHandler;
SAS::ShaderHandler SAS::gVertexShaderHandler;

namespace {

void AddHandlers() {
    gRillAssetManager.AssetHandlerAdd(&gModelAssetHandler, "Zeph3");
    gRillAssetManager.AssetHandlerAdd(&SAS::gTextureHandler, "TGA");
    gRillAssetManager.AssetHandlerAdd(&SAS::gPixelShaderHandler, "PSH");
    gRillAssetManager.AssetHandlerAdd(&SAS::gVertexShaderHandler, "VSH");
}

void RemoveHandlers() {
    gRillAssetManager.AssetHandlerRemove(&SAS::gTextureHandler);
    gRillAssetManager.AssetHandlerRemove(&SAS::gPixelShaderHandler);
    gRillAssetManager.AssetHandlerRemove(&SAS::gVertexShaderHandler);
    gRillAssetManager.AssetHandlerRemove(&gModelAssetHandler);
}

}  // namespace

const sModelAssetLink gModelAssetLink = {&AddHandlers, &RemoveHandlers};

bool cModelAssetHandler::Relocate(void* data, u32 size, const cRillFileIdentifier*) {
    // DoRelocate refuses a block that was relocated before, so a second call on the same data
    // returns false.
    return cFileGeomRelocator::Singleton.DoRelocate(data, static_cast<s32>(size), 0, false);
}

bool cModelAssetHandler::Init(void* data, u32 size, const cRillFileIdentifier*) {
    return cFileGeomRelocator::Singleton.DoInit(data, static_cast<s32>(size));
}

bool cModelAssetHandler::DeInit(void* data, u32 size, const cRillFileIdentifier*) {
    return cFileGeomRelocator::Singleton.DoDeInit(data, static_cast<s32>(size));
}
