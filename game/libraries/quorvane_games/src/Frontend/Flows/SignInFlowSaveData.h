#pragma once
// The sign-in flow's record of the whole save: the profile on each of the four sign-in places, or
// 0xFFFFFFFF for none. Stored form: the four slots in order, each a big-endian 32-bit word (16 bytes).
#include "Profile/ISaveData.h"
#include "platform/types.h"

class SignInFlowSaveData : public ISaveData {
public:
    static constexpr u32 kSlotCount = 4;
    static constexpr u32 kSerialisedSize = kSlotCount * 4;
    static constexpr u32 kNoProfile = 0xFFFFFFFF;

    SignInFlowSaveData() : ISaveData(-1) { SetDefaults(); }

    void Serialise(OutputStream& out) const override;
    // False, with the record unchanged, when the stream does not hold all 16 bytes. A stored slot that
    // names no profile (104 or more) reads as none.
    bool Deserialise(InputStream& in) override;
    void SetDefaults() override;

    u32 mActiveProfiles[kSlotCount];
};

extern SignInFlowSaveData gSignInFlowSaveData;
