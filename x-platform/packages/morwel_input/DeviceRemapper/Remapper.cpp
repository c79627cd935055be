/*
 * Finds the device that serves a player from the platform input's player hints. Each PlayerDevice
 * query repeats the lookup, so a connection change shows at once, and gives 0 or null when there
 * is no device or Init has not supplied an input.
 */
#include "DeviceRemapper/Remapper.h"

#include "Revolution/PlatformInput.h"

u8 cDefaultRemapper::PlayerCount() {
    if (mInput == nullptr) {
        return 0;
    }
    u32 count = 0;
    const u32 devices = mInput->DeviceCount();
    for (u32 device = 0; device < devices; ++device) {
        if (mInput->DeviceType(device) != 0) {
            // Counts up to the highest player, gaps included: with only device 2 connected the
            // result is 3, and players 0 and 1 report type 0.
            const u32 players = static_cast<u32>(mInput->PlayerHint(device)) + 1;
            if (players > count) {
                count = players;
            }
        }
    }
    return static_cast<u8>(count);
}

u8 cDefaultRemapper::PlayerIndexToDeviceIndex(u8 player) {
    if (mInput == nullptr) {
        return kNoDevice;
    }
    const u32 devices = mInput->DeviceCount();
    for (u32 device = 0; device < devices; ++device) {
        if (mInput->PlayerHint(device) == player && mInput->DeviceType(device) != 0) {
            return static_cast<u8>(device);
        }
    }
    return kNoDevice;
}

u32 cDefaultRemapper::PlayerDeviceType(u8 player) {
    const u8 device = PlayerIndexToDeviceIndex(player);
    // The lookup returns kNoDevice for a null input as well, so mInput is used only when set.
    return device == kNoDevice ? 0 : mInput->DeviceType(device);
}

u32 cDefaultRemapper::PlayerDeviceDescCount(u8 player) {
    const u8 device = PlayerIndexToDeviceIndex(player);
    return device == kNoDevice ? 0 : mInput->DeviceDescCount(device);
}

const u32* cDefaultRemapper::PlayerDeviceDesc(u8 player) {
    const u8 device = PlayerIndexToDeviceIndex(player);
    return device == kNoDevice ? nullptr : mInput->DeviceDesc(device);
}

const u8* cDefaultRemapper::PlayerDeviceData(u8 player) {
    const u8 device = PlayerIndexToDeviceIndex(player);
    return device == kNoDevice ? nullptr : mInput->DeviceData(device);
}
