#pragma once
// Turns a player's device data record into game inputs by the player's preset.
//
// Preset table words:
//   rule      [31..16: control identifier | 15: invert | 14..0: game input]
//   include   0xF0000000 or more, not matching the separator pattern; low 16 bits name another preset
//   separator 0xF0F0F0F0 ends a preset; the end word 0xFFFFFFFF ends the table (fewer than 513 words before it)
// Game-input flags, one byte per game input: bit 0 set means a control that exists both as a bit and as
// an analog byte drives the input from the bit, clear from the analog byte.
// Buffer (owned by the caller, BufferSize bytes): P x N values (16-bit, player-major), then per player a
// present-bit set of N / 8 + 1 bytes, then P preset indices.
#include <cstddef>

#include "platform/types.h"

class IRemapper;

class cControlMapper {
public:
    static constexpr u32 kSeparator = 0xF0F0F0F0;
    static constexpr u32 kEndOfTable = 0xFFFFFFFF;
    static constexpr u32 kMaxTableWords = 512;  // words before the end word

    static constexpr std::size_t PresentBytes(u16 gameInputs) { return gameInputs / 8u + 1u; }
    static constexpr std::size_t BufferSize(u8 players, u16 gameInputs) {
        return static_cast<std::size_t>(players) * gameInputs * 2u + players * PresentBytes(gameInputs) + players;
    }

    // The buffer must hold BufferSize(maxPlayers, maxGameInputs) bytes.
    // A preset table without an end word in its first 513 words is a fatal programming error.
    cControlMapper(IRemapper* remapper, const u8* gameInputs, const u32* presets, void* buffer, u8 maxPlayers,
                   u16 maxGameInputs);

    // Values and present bits; with `all` also the preset indices.
    void ClearBuffer(bool all);
    u32 GetPresetCount() const;
    const u32* GetPresetFromIndex(u32 preset) const;
    // One mapping pass for every player with a connected device.
    void Update();
    void UpdatePlayer(u8 player, const u32* descs, u32 count, const u8* data);

    u16 Value(u8 player, u16 gameInput) const;
    bool Present(u8 player, u16 gameInput) const;
    // Players outside the mapper read preset 0 and are not written.
    u8 GetPresetIndex(u8 player) const;
    void SetPresetIndex(u8 player, u8 preset);
    u8 MaxPlayers() const { return mMaxNumOfPlayers; }
    u16 MaxGameInputs() const { return mMaxNumOfGameInputs; }

private:
    void UpdateControlItemPreset(const u32* preset, u8 player, const u32* descs, u32 count, u32 item, const u8* data,
                                 u8 mask, u32 depth);
    void UpdateOneMapping(u8 player, const u32* descs, u32 count, u32 item, const u8* data, u8 mask, u16 gameInput,
                          bool invert);
    std::size_t PresentOffset(u8 player) const;
    std::size_t PresetOffset() const;

    IRemapper* mRemapper;
    const u8* mGameInputs;
    const u32* mPresets;
    u8* mBuffer;
    u8 mMaxNumOfPlayers;
    u16 mMaxNumOfGameInputs;
};
