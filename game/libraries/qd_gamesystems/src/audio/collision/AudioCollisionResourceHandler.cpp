/*
 * Passes each loaded collision asset to a collision database, and empties that database when the
 * asset it reads is taken away.
 */
#include "audio/collision/AudioCollisionResourceHandler.h"

#include "Common/PlatformTrace.h"
#include "audio/AudioManager.h"
#include "audio/collision/AudioCollisionDatabase.h"

AudioCollisionDatabase& AudioCollisionResourceHandler::Database() const {
    return mpDatabase != nullptr ? *mpDatabase : gAudioManager.mAudioCollisionManager.mDatabase;
}

bool AudioCollisionResourceHandler::Init(void* data, u32 size, const cRillFileIdentifier*) {
    if (!Database().RegisterData(data, size)) {
        PlatformTrace("AudioCollisionResourceHandler::Init - WARNING collision sounds of %u bytes are not 4 + 36 per record: none loaded\n",
                      size);
    }
    return true;
}

// If a later asset has replaced this one in the database, the pointers differ and the newer table
// stays registered.
bool AudioCollisionResourceHandler::DeInit(void* data, u32, const cRillFileIdentifier*) {
    // Only the data the database reads goes with its asset.
    if (data == Database().GetData()) {
        Database().UnRegisterData();
    }
    return true;
}
