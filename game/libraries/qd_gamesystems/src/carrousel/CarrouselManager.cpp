/*
 * Registers itself as the handler for carrousel assets and passes each loaded file to one of two
 * sets, which hold the carrousels and look them up by name or zone. Init must run before files
 * arrive; SimUpdate then lets both sets process their carrousels.
 */
#include "carrousel/CarrouselManager.h"

CarrouselManager gCarrouselManager;

CarrouselManager& TheCarrouselManager() { return gCarrouselManager; }

int CarrouselManager::Init() {
    gRillAssetManager.AssetHandlerAdd(this, kTypeName);
    m_EmoteCarrouselSet.Prepare(this);
    m_FXCarrouselSet.Prepare(this);
    return MODULE_DONE;
}

int CarrouselManager::DeInit() {
    gRillAssetManager.AssetHandlerRemove(this);
    return MODULE_DONE;
}

int CarrouselManager::SimUpdate(const cTime&) {
    m_EmoteCarrouselSet.Process();
    m_FXCarrouselSet.Process();
    return MODULE_DONE;
}

bool CarrouselManager::Init(void* data, u32 size, const cRillFileIdentifier*) {
    // The effect set is tried whenever the emote set refuses, so a file with flags 0x03 lands
    // there once all eight emote carrousels are in use.
    if (!m_EmoteCarrouselSet.Init(data, size)) m_FXCarrouselSet.Init(data, size);
    return true;
}

bool CarrouselManager::DeInit(void* data, u32, const cRillFileIdentifier*) {
    if (!m_EmoteCarrouselSet.Deinit(data)) m_FXCarrouselSet.Deinit(data);
    return true;
}

void CarrouselManager::Reset() {
    for (s32 i = 0; i < m_EmoteCarrouselSet.GetMaxCarrousels(); ++i) m_EmoteCarrouselSet.GetCarrousel(i)->Deinit();
    for (s32 i = 0; i < m_FXCarrouselSet.GetMaxCarrousels(); ++i) m_FXCarrouselSet.GetCarrousel(i)->Deinit();
    m_EmoteCarrouselSet.Prepare(this);
    m_FXCarrouselSet.Prepare(this);
    mFilesRequested = 0;
}
