/*
 * Translates names to hashes and lets TxData do the searching; nothing is stored here, so results
 * follow whatever tables are loaded at the time of the call.
 */
#include "modules/FrontEnd/QuilletDataBase.h"

#include "modules/FrontEnd/TxData.h"

namespace Morwel {

constinit CQuilletDataBase gQuilletDataBase;

CQuilletDataBase& CQuilletDataBase::GetSingleton() { return gQuilletDataBase; }

bool CQuilletDataBase::Ready(const char* name) const {
    return TxData::GetSingleton().Ready(TxData::GetFilenameHash(name));
}

const char16_t* CQuilletDataBase::GetLocalizedString(const char* name, const char*) const {
    return TxData::GetSingleton().GetLocalizedString(TxData::GetLocalizedStringHash(name));
}

s32 CQuilletDataBase::GetStringIndex(const char* name, const char*) const {
    const u32 hash = TxData::GetLocalizedStringHash(name);
    // The hash is reinterpreted as signed, so valid indices can be negative: 0x80000001 becomes
    // -2147483647. Compare with -1 rather than testing the sign.
    return TxData::GetSingleton().GetLocalizedString(hash) != nullptr ? static_cast<s32>(hash) : -1;
}

const char16_t* CQuilletDataBase::GetLocalizedString(s32 index, const char*) const {
    return TxData::GetSingleton().GetLocalizedString(static_cast<u32>(index));
}

}  // namespace Morwel
