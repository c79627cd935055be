#include "Krumple/KRPCustomiseManager.h"

#include "Common/Endian.h"
#include "Common/PlatformTrace.h"

cKRPCustomiseManager gKRPCustomiseManager;
SaveDataArray<cKRPCustomiseManager_SaveData> gcKRPCustomiseManager_SaveData;

void cKRPCustomiseManager_SaveData::Serialise(OutputStream& out) const {
    unsigned char bytes[kSerialisedSize];
    for (u32 i = 0; i < kBodyParts; ++i) {
        Zeph::Endian::big_put(bytes + i * 4, static_cast<u32>(mBodyPartIds[i]), 4);
    }
    Zeph::Endian::big_put(bytes + kBodyParts * 4, mSelectedGender, 2);
    Zeph::Endian::big_put(bytes + kBodyParts * 4 + 2, static_cast<u32>(mLastShownKrumplePoints), 4);
    out.Write(bytes, static_cast<s32>(kSerialisedSize));
}

bool cKRPCustomiseManager_SaveData::Deserialise(InputStream& in) {
    unsigned char bytes[kSerialisedSize];
    if (in.Read(bytes, static_cast<s32>(kSerialisedSize)) != static_cast<s32>(kSerialisedSize)) {
        PlatformTrace("cKRPCustomiseManager_SaveData::Deserialise - WARNING profile %d: the stream does not hold the whole %u-byte record\n",
                      mProfileIndex, kSerialisedSize);
        return false;
    }
    for (u32 i = 0; i < kBodyParts; ++i) {
        const s32 id = static_cast<s32>(Zeph::Endian::big_get(bytes + i * 4, 4));
        mBodyPartIds[i] = id < 0 ? 0 : id;
    }
    const u16 gender = static_cast<u16>(Zeph::Endian::big_get(bytes + kBodyParts * 4, 2));
    mSelectedGender = gender == eKRPGender_Female ? static_cast<u16>(eKRPGender_Female) : static_cast<u16>(eKRPGender_Male);
    mLastShownKrumplePoints = static_cast<s32>(Zeph::Endian::big_get(bytes + kBodyParts * 4 + 2, 4));
    return true;
}

void cKRPCustomiseManager_SaveData::SetDefaults() {
    for (s32& id : mBodyPartIds) {
        id = 0;
    }
    mSelectedGender = 0;
    mLastShownKrumplePoints = 0;
}

void cKRPCustomiseManager_SaveData::SetBodyPartsArray(const s32* ids) {
    for (u32 i = 0; i < kBodyParts; ++i) {
        mBodyPartIds[i] = ids[i];
    }
}

void cKRPCustomiseManager_SaveData::GetBodyPartsArray(s32* ids) const {
    for (u32 i = 0; i < kBodyParts; ++i) {
        ids[i] = mBodyPartIds[i];
    }
}

cKRPCustomiseManager_SaveData* cKRPCustomiseManager_SaveData::Get(s32 seat) { return gcKRPCustomiseManager_SaveData.GetByPlayer(seat); }

cKRPCustomiseManager_SaveData* cKRPCustomiseManager_SaveData::GetByProfile(s32 profile) {
    return gcKRPCustomiseManager_SaveData.GetByProfile(profile);
}

void cKRPCustomiseManager::InstallThemeByName(const char* name) {
    if (name == nullptr) {
        return;
    }
    u32 length = 0;
    for (; name[length] != '\0' && length + 1 < kThemeNameLength; ++length) {
        mInstalledTheme[length] = name[length];
    }
    mInstalledTheme[length] = '\0';
    mSavedThemeInstalled = false;
}

void cKRPCustomiseManager::InstallSaveData() {
    mInstalledTheme[0] = '\0';
    mSavedThemeInstalled = true;
}
