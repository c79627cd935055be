/*
 * Converts the sign-in record to and from its fixed byte layout through a local buffer. Writing
 * sends the buffer in one call; reading changes the slots only after the full length has arrived.
 */
#include "Frontend/Flows/SignInFlowSaveData.h"

#include "Common/Endian.h"
#include "Common/PlatformTrace.h"

SignInFlowSaveData gSignInFlowSaveData;

void SignInFlowSaveData::Serialise(OutputStream& out) const {
    unsigned char bytes[kSerialisedSize];
    for (u32 i = 0; i < kSlotCount; ++i) {
        Zeph::Endian::big_put(bytes + i * 4, mActiveProfiles[i], 4);
    }
    out.Write(bytes, static_cast<s32>(kSerialisedSize));
}

bool SignInFlowSaveData::Deserialise(InputStream& in) {
    unsigned char bytes[kSerialisedSize];
    if (in.Read(bytes, static_cast<s32>(kSerialisedSize)) != static_cast<s32>(kSerialisedSize)) {
        PlatformTrace("SignInFlowSaveData::Deserialise - WARNING the stream does not hold the whole %u-byte record\n",
                      kSerialisedSize);
        return false;
    }
    for (u32 i = 0; i < kSlotCount; ++i) {
        const u32 profile = static_cast<u32>(Zeph::Endian::big_get(bytes + i * 4, 4));
        // The comparison is unsigned, so a stored kNoProfile fails it like any other number out of
        // range and comes back as kNoProfile. Profile 103 is kept, 104 is not.
        mActiveProfiles[i] = profile < static_cast<u32>(kProfileCount) ? profile : kNoProfile;
    }
    return true;
}

void SignInFlowSaveData::SetDefaults() {
    for (u32& profile : mActiveProfiles) {
        profile = kNoProfile;
    }
}
