#pragma once
// Which device belongs to which player. Players and devices are 8-bit indices; 255 means no device.
#include "platform/types.h"

class cPlatformInput;

constexpr u8 kNoDevice = 255;

class IRemapper {
public:
    virtual ~IRemapper() = default;
    virtual void Init(cPlatformInput* input) = 0;
    virtual void Update() = 0;
    virtual u8 PlayerCount() = 0;
    virtual u32 PlayerDeviceType(u8 player) = 0;
    virtual u32 PlayerDeviceDescCount(u8 player) = 0;
    virtual const u32* PlayerDeviceDesc(u8 player) = 0;
    virtual const u8* PlayerDeviceData(u8 player) = 0;
    virtual u8 PlayerIndexToDeviceIndex(u8 player) = 0;
    virtual u8 DeviceIndexToPlayerIndex(u8 device) = 0;
};

// Device i is player i's; players exist up to the highest connected device.
class cDefaultRemapper : public IRemapper {
public:
    cDefaultRemapper() = default;

    void Init(cPlatformInput* input) override { mInput = input; }
    void Update() override {}
    // The largest PlayerHint + 1 over the connected devices; 0 when none is connected.
    u8 PlayerCount() override;
    u32 PlayerDeviceType(u8 player) override;
    u32 PlayerDeviceDescCount(u8 player) override;
    const u32* PlayerDeviceDesc(u8 player) override;
    const u8* PlayerDeviceData(u8 player) override;
    // The first connected device meant for the player, or kNoDevice.
    u8 PlayerIndexToDeviceIndex(u8 player) override;
    u8 DeviceIndexToPlayerIndex(u8 device) override { return device; }

private:
    cPlatformInput* mInput = nullptr;
};
