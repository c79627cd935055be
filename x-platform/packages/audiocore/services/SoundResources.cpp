/*
 * Unloads sound resources from the runtime and frees them: DeleteMe runs OnUnloaded, then deletes
 * the object. OnUnloaded stops what plays before the runtime's entry goes, then sets the id back
 * to -1, so a second call leaves the runtime alone.
 */
#include "services/SoundResources.h"

#include "Engine/SystemCommand/SysCommand.h"
#include "VorskMain.h"

namespace audio {

namespace {

// Stops what plays from a bank slot and unregisters it; the same command takes both kinds of bank.
void UnloadBank(s32& slot) {
    using namespace VorskRT;
    if (slot < 0) return;
    // Placeholders are stopped while the slot is still registered; the unregister command goes out
    // even without a placeholder manager.
    if (PlaceHolderManager* holders = gVorskMain.GetPlaceHolderManager()) holders->StopAllUsingBank(static_cast<u32>(slot));
    gVorskMain.SystemCommand(TbSysCommand::UnregisterMemoryBank(static_cast<u32>(slot)));
    slot = -1;
}

}  // namespace

CatResource* CatResource::Create(s32 tag) { return new CatResource(tag); }
u32 CatResource::InUse() { return GetAllocator().InUse(); }

void CatResource::OnUnloaded() {
    using namespace VorskRT;
    if (mCatId >= 0) {
        if (VorskPlayer* player = gVorskMain.GetVorskPlayer()) player->CategoryStopAll(static_cast<u32>(mCatId));
        // Flushed even without a player. Slot 0 is a real category, so only negative ids skip both
        // steps.
        gVorskMain.FlushCategory(static_cast<u32>(mCatId));
    }
    mpMapData = nullptr;
    mCatId = -1;
}

void CatResource::DeleteMe() {
    OnUnloaded();
    delete this;
}

BankResource* BankResource::Create(s32 tag) { return new BankResource(tag); }
u32 BankResource::InUse() { return GetAllocator().InUse(); }

void BankResource::OnUnloaded() {
    UnloadBank(mBankId);
    mpData = nullptr;
}

void BankResource::DeleteMe() {
    OnUnloaded();
    delete this;
}

BankHeaderResource* BankHeaderResource::Create(s32 tag) { return new BankHeaderResource(tag); }
u32 BankHeaderResource::InUse() { return GetAllocator().InUse(); }

void BankHeaderResource::OnUnloaded() {
    UnloadBank(mBankId);
    mpData = nullptr;
}

void BankHeaderResource::DeleteMe() {
    OnUnloaded();
    delete this;
}

}  // namespace audio
