#pragma once
// The texture registry's link to the asset registry: each texture entry that waits for its file is an
// asset client of it (one client per texture id), which hands loads, unloads and relocations to the
// texture registry and tells it the current resource context. Start-up installs it.
#include "NGC/Texture.h"
#include "Rill/RillAssetManager.h"

class cTextureAssetLink : public iTextureAssetLink {
public:
    void Attach(EngineTexture* texture, const char* name, const char* type) override;
    void Detach(EngineTexture* texture) override;
    u32 CurrentContext() override;

    // The client of a texture id (for tests and reports).
    const cRillAssetClient& ClientOf(u32 textureId) const { return mClients[textureId]; }

private:
    class Client : public cRillAssetClient {
    public:
        void OnLoad(void* data, u32 size, const cRillFileIdentifier* id) override;
        void OnUnLoad(void* data, u32 size, const cRillFileIdentifier* id) override;
        void OnRelocate(void* data, u32 size, const cRillFileIdentifier* id) override;
        bool IsLoaded() const override { return true; }

        s32 mHandle = 0;
        bool mAttached = false;
    };

    Client mClients[EngineTextureManager::kMaxTextures];
};

extern cTextureAssetLink gTextureAssetLink;
