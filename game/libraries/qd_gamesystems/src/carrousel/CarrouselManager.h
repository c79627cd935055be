#pragma once
// The carrousel module ("CarrouselManager") and the "CARROUSEL" asset handler: a loaded file goes to the
// emote set when its flags have bit 0, else to the effect set when they have bit 1. An effect carrousel
// names its zone as its parent stream; the audio streaming policy keeps the tracked zone's first two slots
// resident. Main thread only.
#include "ModuleSystem/iModule.h"
#include "Rill/RillAssetManager.h"
#include "carrousel/Carrousel.h"

class CarrouselManager final : public iModule, public cRillAssetHandler {
public:
    static constexpr const char* kTypeName = "CARROUSEL";

    const char* GetpModuleName() const override { return "CarrouselManager"; }
    int Init() override;
    int DeInit() override;
    int SimUpdate(const cTime& time) override;

    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    // Offered to the emote set, then the effect set; true even when neither takes it.
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;

    Carrousel* GetFXCarrousel(u32 zoneHash) { return m_FXCarrouselSet.FindZoneCarrousel(zoneHash); }
    Carrousel* GetFXCarrousel(const char* name) { return m_FXCarrouselSet.FindCarrousel(name); }
    Carrousel* GetEmoteCarrousel(const char* name) { return m_EmoteCarrouselSet.FindCarrousel(name); }
    // Unloads every carrousel (tests).
    void Reset();

    EmoteCarrouselSet m_EmoteCarrouselSet;
    FXCarrouselSet m_FXCarrouselSet;
    // For the report: files the streaming policy asked for.
    u32 mFilesRequested = 0;
};

// The one instance (a module, registered when built).
extern CarrouselManager gCarrouselManager;
CarrouselManager& TheCarrouselManager();
