/*
 * Hands asset events to the texture registry through one client for each texture id. Attach
 * registers the client under a file name and type; the asset registry then calls it back, and it
 * passes the data on by texture handle.
 */
#include "Rill/TextureAssetLink.h"

#include "Memory/PlatformResource.h"

cTextureAssetLink gTextureAssetLink;

void cTextureAssetLink::Attach(EngineTexture* texture, const char* name, const char* type) {
    Client& client = mClients[texture->texture_id];
    // A client has a single link to its record's list, so it must leave the old record before
    // joining another.
    if (client.mAttached) {
        gRillAssetManager.AssetClientRemove(&client);
    }
    // Set before AssetClientAdd, which may call OnLoad at once and so use this handle.
    client.mHandle = EngineTextureManager::HandleOf(texture);
    client.mAttached = true;
    cRillFileIdentifier file;
    file.SetFileName(name, type);
    gRillAssetManager.AssetClientAdd(&client, &file);
}

void cTextureAssetLink::Detach(EngineTexture* texture) {
    Client& client = mClients[texture->texture_id];
    if (client.mAttached) {
        client.mAttached = false;
        gRillAssetManager.AssetClientRemove(&client);
    }
}

u32 cTextureAssetLink::CurrentContext() { return PlatformResource::GetCurrentContext(); }

void cTextureAssetLink::Client::OnLoad(void* data, u32 size, const cRillFileIdentifier*) {
    EngineTextureManager::On_Register_Texture_Load(mHandle, data, static_cast<s32>(size));
}

void cTextureAssetLink::Client::OnUnLoad(void*, u32, const cRillFileIdentifier*) {
    EngineTextureManager::On_Register_Texture_UnLoad(mHandle);
}

void cTextureAssetLink::Client::OnRelocate(void* data, u32 size, const cRillFileIdentifier*) {
    EngineTextureManager::On_Register_Texture_UnLoad(mHandle);
    EngineTextureManager::On_Register_Texture_Load(mHandle, data, static_cast<s32>(size));
}
