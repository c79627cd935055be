#pragma once
// The picture-search card game. Its pictures register themselves in one list that outlives the games
// (they are placed by entity files, before and after a game runs); its placeholders register with the
// running game. The lists hold at most their capacities: a picture or placeholder beyond them is
// refused with one line.
#include <array>

#include "Games/HostedGame.h"

class cHybridGlimsyPicture;
class cHybridGlimsyPlaceholder;

class Glimsy : public HostedGameOf<Glimsy, eGLIMSY> {
public:
    static constexpr u32 kMaxPictures = 500;
    static constexpr u32 kMaxPlaceholders = 128;

    static const char* GetGameNameStatic() { return "Glimsy"; }
    const char* GetGameName() const override { return GetGameNameStatic(); }

    // Appends the picture (once) to the picture list.
    static void RegisterPicture(cHybridGlimsyPicture* picture);
    static void UnRegisterPicture(cHybridGlimsyPicture* picture);
    static u32 GetPictureCount() { return ms_PictureCount; }
    static cHybridGlimsyPicture* GetPicture(u32 index) {
        return index < ms_PictureCount && index < kMaxPictures ? ms_Pictures[index] : nullptr;
    }

    void RegisterPlaceholder(cHybridGlimsyPlaceholder* placeholder);
    void UnRegisterPlaceholder(cHybridGlimsyPlaceholder* placeholder);
    u32 GetPlaceholderCount() const { return m_PlaceholderCount; }

private:
    static inline std::array<cHybridGlimsyPicture*, kMaxPictures> ms_Pictures{};
    static inline u32 ms_PictureCount = 0;
    std::array<cHybridGlimsyPlaceholder*, kMaxPlaceholders> m_Placeholders{};
    u32 m_PlaceholderCount = 0;
};
