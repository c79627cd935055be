/*
 * Connects the streaming system to the dress-up data. Theme records go to the asset manager's
 * parser, while part models update the flags of the matching body part and then go on to the model
 * handler. Theme records have to be parsed before the part models arrive, since a model whose part
 * is not yet known changes no flags and is just passed on.
 */
#include "Krumple/KRPAssetHandlers.h"

#include "Krumple/KRPCustomiseManager.h"

cKRPAssetHandler gKRPAssetHandler;
cKRPThemeAssetHandler gKRPThemeAssetHandler;

namespace {

// The file's name hash serves directly as the part id, because AddThemeAsset uses the file hash
// from the theme record as the part's mId.
cKRPBodyPart* PartOfFile(const cRillFileIdentifier* id) {
    if (id == nullptr) {
        return nullptr;
    }
    return static_cast<cKRPBodyPart*>(
        gKRPCustomiseManager.mAssetManager.FindAsset(eKRPAssetType_BodyPart, static_cast<s32>(id->mNameHash)));
}

}  // namespace

bool cKRPThemeAssetHandler::Init(void* data, u32 size, const cRillFileIdentifier*) {
    return gKRPCustomiseManager.mAssetManager.AddThemeAsset(data, size);
}

bool cKRPAssetHandler::Init(void* data, u32 size, const cRillFileIdentifier* id) {
    cKRPAssetManager& assets = gKRPCustomiseManager.mAssetManager;
    if (cKRPBodyPart* part = PartOfFile(id)) {
        part->mFlags = (part->mFlags | KRPFlags::kLoaded) & ~KRPFlags::kLoading;
        // In bulk mode only the loaded and loading bits change. In individual mode the callback
        // runs before the attach, and kDoNotAttach suppresses the attach but not the report.
        if (assets.IsLoadingToIndividualStreams()) {
            part->mFlags |= KRPFlags::kIndividualStream;
            assets.mAssetLoadedCallback(part->mId);
            if ((part->mFlags & KRPFlags::kDoNotAttach) == 0) {
                gKRPCustomiseManager.mCharacter.AttachBodyPart(part);
            }
        }
    }
    return mpModelHandler == nullptr || mpModelHandler->Init(data, size, id);
}

bool cKRPAssetHandler::DeInit(void* data, u32 size, const cRillFileIdentifier* id) {
    cKRPAssetManager& assets = gKRPCustomiseManager.mAssetManager;
    if (cKRPBodyPart* part = PartOfFile(id)) {
        // Both bits are cleared in either loading mode, so a part dropped with the bulk stream no
        // longer counts as loaded.
        part->mFlags &= ~(KRPFlags::kLoaded | KRPFlags::kIndividualStream);
        if (assets.IsLoadingToIndividualStreams()) {
            assets.mAssetUnloadedCallback(part->mId);
            gKRPCustomiseManager.mCharacter.RemoveBodyPart(part);
        }
    }
    return mpModelHandler == nullptr || mpModelHandler->DeInit(data, size, id);
}

bool cKRPAssetHandler::Relocate(void* data, u32 size, const cRillFileIdentifier* id) {
    return mpModelHandler == nullptr || mpModelHandler->Relocate(data, size, id);
}

bool cKRPAssetHandler::Delocate(void* data, u32 size, const cRillFileIdentifier* id) {
    return mpModelHandler == nullptr || mpModelHandler->Delocate(data, size, id);
}

void KRPAssetHandler_Init() { gRillAssetManager.AssetHandlerAdd(&gKRPAssetHandler, "KrpZeph3"); }
void KRPAssetHandler_DeInit() { gRillAssetManager.AssetHandlerRemove(&gKRPAssetHandler); }
void KRPThemeAssetHandler_Init() { gRillAssetManager.AssetHandlerAdd(&gKRPThemeAssetHandler, "KrpTheme"); }
void KRPThemeAssetHandler_DeInit() { gRillAssetManager.AssetHandlerRemove(&gKRPThemeAssetHandler); }
