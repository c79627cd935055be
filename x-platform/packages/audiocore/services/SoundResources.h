#pragma once
// The sound-effect handler's resources: category data, memory banks and streaming bank headers registered
// with the sound runtime. Each comes from the paged pool of its class, bound by the audio services; the
// last reference unloads it from the runtime (stopping what plays from it) and gives its block back. The data belongs to the loaded asset
// file and must outlive the resource. Main thread only.
#include "platform/types.h"
#include "services/AudioObjects.h"
#include "services/PagedBlockAllocator.h"

namespace audio {

class AudioServicesHandler;

class CatResource final : public Resource, public FixedAllocation<CatResource, 48> {
public:
    static constexpr u32 kTypeId = TypeCode("CATR");
    static constexpr u32 kPoolSize = 48;
    // Null when the pool is unbound or can take no page.
    static CatResource* Create(s32 tag);
    static u32 InUse();

    u32 GetTypeId() const override { return kTypeId; }
    bool IsValid() const override { return mCatId >= 0; }
    void DeleteMe() override;
    // Stops every sound of its category and takes the category out of the runtime.
    void OnUnloaded();

    s32 mCatId = -1;  // the runtime's category slot; -1 none
    void* mpMapData = nullptr;
    u32 mMapSize = 0;
    bool mFixedUp = false;

    explicit CatResource(s32 tag) : Resource(tag) {}
};

class BankResource final : public Resource, public FixedAllocation<BankResource, 48> {
public:
    static constexpr u32 kTypeId = TypeCode("BNKR");
    static constexpr u32 kPoolSize = 48;
    static BankResource* Create(s32 tag);
    static u32 InUse();

    u32 GetTypeId() const override { return kTypeId; }
    bool IsValid() const override { return mBankId >= 0; }
    void DeleteMe() override;
    // Stops every placeholder playing from the bank and unregisters it.
    void OnUnloaded();

    void* mpData = nullptr;
    u32 mDataSize = 0;
    s32 mBankId = -1;  // the runtime's bank slot; -1 none

    explicit BankResource(s32 tag) : Resource(tag) {}
};

class BankHeaderResource final : public Resource, public FixedAllocation<BankHeaderResource, 48> {
public:
    static constexpr u32 kTypeId = TypeCode("SDHR");
    static constexpr u32 kPoolSize = 48;
    static BankHeaderResource* Create(s32 tag);
    static u32 InUse();

    u32 GetTypeId() const override { return kTypeId; }
    bool IsValid() const override { return mBankId >= 0; }
    void DeleteMe() override;
    void OnUnloaded();

    void* mpData = nullptr;
    s32 mBankId = -1;

    explicit BankHeaderResource(s32 tag) : Resource(tag) {}
};

}  // namespace audio
