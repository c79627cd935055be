#pragma once
// The framework singleton for keyboard-style input events. No part of the system creates it; only its
// teardown is used.
#include "Common/Singleton.h"
#include "platform/types.h"

namespace Zeph::Allocator {
class IAllocator;
}

namespace Morwel::Framework {

// The input driver behind the system.
class ITarnInputInterface {
public:
    virtual ~ITarnInputInterface() = default;
    virtual void Release() = 0;
};

class TarnInputSystem : public Singleton<TarnInputSystem> {
public:
    struct Event {
        u32 mpDevice;
        u32 mType;
        u32 mObject;
        u32 mObjectIndex;
        u32 mTimestamp;
        u32 mVirtKey;
        u32 mASCIIKey;
        u32 mKeyState;
    };

    using EnumDevicesCallback = void (*)(void* userData);

    struct ConfigOptions {
        Zeph::Allocator::IAllocator* mAllocator = nullptr;
        EnumDevicesCallback mpEnumDevicesCallback = nullptr;
        void* mEnumDevicesCallbackUserData = nullptr;
        s32 mEventQueueSize = 0;
        s32 mMaxNumEffects = 0;
    };

    // Takes over one reference of `allocator` and of the options' allocator, the event queue (allocated
    // from `allocator`) and the driver interface (may be null).
    TarnInputSystem(Zeph::Allocator::IAllocator* allocator, Event* eventQueue, s32 queueSize,
                    ITarnInputInterface* inputInterface, const ConfigOptions& options);
    // Frees the event queue, releases the driver interface and both allocator references.
    ~TarnInputSystem() override;

    Zeph::Allocator::IAllocator* m_pAllocator;
    Event* m_pEventQueue;
    ITarnInputInterface* m_pTarnInputInterface;
    ConfigOptions m_ConfigOptions;
    s32 m_CurrQueuePosition;
    s32 m_QueueSize;
    bool m_Locked;
};

}  // namespace Morwel::Framework
