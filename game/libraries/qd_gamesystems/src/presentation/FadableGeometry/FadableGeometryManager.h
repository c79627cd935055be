#pragma once
// The level's registry of fadable geometry components: room for 256 pointers, taken when the level's
// services open and freed when they close. Nothing registers components in this game.
#include "Common/Singleton.h"
#include "platform/types.h"

class FadableComponent;

class FadableGeometryManager : public BasicSingleton<FadableGeometryManager> {
public:
    static constexpr s32 kCapacity = 256;

    FadableGeometryManager() = default;
    virtual ~FadableGeometryManager();
    // The array, all null (once).
    void Initialise();
    void DeInitialise();
    bool IsInitialised() const { return m_FadableComponents != nullptr; }

    FadableComponent** m_FadableComponents = nullptr;
    s32 m_NumFabableComponents = 0;
    s32 m_FadableComponentsSize = 0;
};
