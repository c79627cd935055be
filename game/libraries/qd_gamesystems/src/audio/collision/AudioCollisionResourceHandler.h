#pragma once
// The "CAD" asset handler: a loaded collision database goes to the game's collision audio, and leaves it
// with its asset. Data of the wrong size is taken (the asset stays loaded) but gives an empty database.
#include "Rill/RillAssetManager.h"
#include "platform/types.h"

class AudioCollisionDatabase;

class AudioCollisionResourceHandler final : public cRillAssetHandler {
public:
    static constexpr const char* kTypeName = "CAD";

    // Null: the game audio module's collision database.
    constexpr AudioCollisionResourceHandler() = default;
    explicit constexpr AudioCollisionResourceHandler(AudioCollisionDatabase* database) : mpDatabase(database) {}
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;

private:
    AudioCollisionDatabase& Database() const;

    AudioCollisionDatabase* mpDatabase = nullptr;
};
