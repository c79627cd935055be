#include "services/SoundResources.h"

#include "Engine/SystemCommand/SysCommand.h"
#include "VorskMain.h"

namespace audio {

namespace {

FixedPool<CatResource, CatResource::kPoolSize> gCatResources;
FixedPool<BankResource, BankResource::kPoolSize> gBankResources;
FixedPool<BankHeaderResource, BankHeaderResource::kPoolSize> gBankHeaderResources;

// Stops what plays from a bank slot and unregisters it; the same command takes both kinds of bank.
void UnloadBank(s32& slot) {
    using namespace VorskRT;
    if (slot < 0) return;
    if (PlaceHolderManager* holders = gVorskMain.GetPlaceHolderManager()) holders->StopAllUsingBank(static_cast<u32>(slot));
    gVorskMain.SystemCommand(TbSysCommand::UnregisterMemoryBank(static_cast<u32>(slot)));
    slot = -1;
}

}  // namespace

CatResource* CatResource::Create(s32 tag) { return gCatResources.Create(tag); }
u32 CatResource::InUse() { return gCatResources.InUse(); }

void CatResource::OnUnloaded() {
    using namespace VorskRT;
    if (mCatId >= 0) {
        if (VorskPlayer* player = gVorskMain.GetVorskPlayer()) player->CategoryStopAll(static_cast<u32>(mCatId));
        gVorskMain.FlushCategory(static_cast<u32>(mCatId));
    }
    mpMapData = nullptr;
    mCatId = -1;
}

void CatResource::DeleteMe() {
    OnUnloaded();
    gCatResources.Destroy(this);
}

BankResource* BankResource::Create(s32 tag) { return gBankResources.Create(tag); }
u32 BankResource::InUse() { return gBankResources.InUse(); }

void BankResource::OnUnloaded() {
    UnloadBank(mBankId);
    mpData = nullptr;
}

void BankResource::DeleteMe() {
    OnUnloaded();
    gBankResources.Destroy(this);
}

BankHeaderResource* BankHeaderResource::Create(s32 tag) { return gBankHeaderResources.Create(tag); }
u32 BankHeaderResource::InUse() { return gBankHeaderResources.InUse(); }

void BankHeaderResource::OnUnloaded() {
    UnloadBank(mBankId);
    mpData = nullptr;
}

void BankHeaderResource::DeleteMe() {
    OnUnloaded();
    gBankHeaderResources.Destroy(this);
}

}  // namespace audio
