/*
 * Ties one effect to the loading of its file. SetBef or SetBefName registers the handle as an
 * asset client; OnLoad then picks up the definition and its durations and, if the effect is
 * wanted, creates it. Update drives the trigger and ends the effect by time, and OnUnLoad or
 * DeInit take it down.
 */
#include "Brisa/cBrisaInstance.h"

#include <cstring>

#include "platform/console_memory.h"

// Pointers are cleared without releasing anything, so a live handle needs DeInit first.
void cBrisaInstance::Init() {
    mpLocator = nullptr;
    mpTrigger = nullptr;
    mpScaler = nullptr;
    mpEff = nullptr;
    mpDef = nullptr;
    mFilterTag = 0;
    mFlags = 0;
    mDuration = 0.0f;
    mParticleDuration = 0.0f;
}

void cBrisaInstance::DeInit() {
    EffectDestantiate();
    if ((mFlags & kFlagRegistered) != 0) {
        gRillAssetManager.AssetClientRemove(this);
    }
    mpDef = nullptr;
    mFlags = 0;
}

// A handle follows one file at a time: an earlier registration is removed before the new one is
// added.
void cBrisaInstance::Register(const cRillFileIdentifier& id) {
    if ((mFlags & kFlagRegistered) != 0) {
        gRillAssetManager.AssetClientRemove(this);
    }
    mFlags |= kFlagRegistered;
    gRillAssetManager.AssetClientAdd(this, &id);
}

void cBrisaInstance::SetBef(u32 hashName) {
    cRillFileIdentifier id;
    id.SetFileName(hashName, "BEF");
    Register(id);
}

void cBrisaInstance::SetBefName(const char* apBefName) {
    cRillFileIdentifier id;
    id.SetFileName(apBefName != nullptr ? apBefName : "", "BEF");
    Register(id);
}

void cBrisaInstance::OnLoad(void* data, u32 size, const cRillFileIdentifier*) {
    if (data == nullptr || size < 4) {
        return;
    }
    // The handler left the definition's address in the file's first word (0 when it was refused). A file
    // no handler saw (the module not up) still holds its version word there: no definition.
    u32 word = 0;
    std::memcpy(&word, data, sizeof word);
    mpDef = Platform::IsConsoleAddress(word) ? static_cast<cBrisaEffectDefinition*>(Platform::FromConsoleAddress(word)) : nullptr;
    mDuration = cBrisaFX::DefinitionGetEmitterDuration(mpDef);
    mParticleDuration = cBrisaFX::DefinitionGetElementDuration(mpDef);
    // An effect asked for before its file arrived starts here.
    if ((mFlags & kFlagWantedOn) != 0 && mpDef != nullptr) {
        EffectInstantiate();
    }
}

void cBrisaInstance::OnUnLoad(void*, u32, const cRillFileIdentifier*) {
    // The instance was built from the definition, so it goes before the pointer is dropped. The
    // flags stay, so a wanted effect comes back with the next OnLoad.
    EffectDestantiate();
    mpDef = nullptr;
}

// Each part is made only if it is missing, so repeated calls add nothing. The effect comes last
// because it is created from the other three.
void cBrisaInstance::EffectInstantiate() {
    if (mpLocator == nullptr) {
        mpLocator = cBrisaFX::LocatorRegister(nullptr);
    }
    if (mpTrigger == nullptr) {
        mpTrigger = cBrisaFX::TriggerRegister(nullptr);
    }
    if (mpScaler == nullptr) {
        mpScaler = cBrisaFX::ScalerRegister(nullptr);
    }
    if (mpEff == nullptr) {
        mpEff = cBrisaFX::EffectCreate(mpDef, mpLocator, mpScaler, mpTrigger, mFilterTag);
    }
}

// Reverses EffectInstantiate: the effect goes first, while the locator, scaler and trigger it was
// given still exist. Clearing each pointer makes a second call do nothing.
void cBrisaInstance::EffectDestantiate() {
    if (mpEff != nullptr) {
        cBrisaFX::EffectDestroy(mpEff);
        mpEff = nullptr;
    }
    if (mpLocator != nullptr) {
        cBrisaFX::LocatorUnRegister(mpLocator);
        mpLocator = nullptr;
    }
    if (mpScaler != nullptr) {
        cBrisaFX::ScalerUnRegister(mpScaler);
        mpScaler = nullptr;
    }
    if (mpTrigger != nullptr) {
        cBrisaFX::TriggerUnRegister(mpTrigger);
        mpTrigger = nullptr;
    }
}

void cBrisaInstance::SetFilterTag(u32 tag) {
    // Only the low 8 bits count: 0x1FF is stored as 0xFF.
    mFilterTag = tag & 0xFF;
    cBrisaFX::EffectSetFilterTag(mpEff, mFilterTag);
}

// Does nothing without a live effect, so one that has ended here stays gone until
// EffectInstantiate runs again.
void cBrisaInstance::Update(const cTime& time) {
    if (mpEff == nullptr || mpTrigger == nullptr) {
        return;
    }
    if (mpTrigger->mFlag == 0 && (mFlags & kFlagWantedOn) != 0) {
        cBrisaFX::TriggerUpdate(mpTrigger, 1, time);
    }
    if (mpTrigger->mFlag != 0) {
        if (mDuration < 0.0f) {
            return;
        }
        // Clock ticks run at 3000 a second: with a duration of 2.0 the effect ends once more than
        // 6000 ticks have passed. A negative result means the time lies before the start, and this
        // ends the effect too.
        const float s = static_cast<float>((time - mpTrigger->mTimeStart).mTicks) / 3000.0f;
        if (s < 0.0f || s > mDuration) {
            EffectDestantiate();
        }
        return;
    }
    // With the trigger off, the effect is kept for the life of its last particles, counted from
    // the stop time.
    const float s = static_cast<float>((time - mpTrigger->mTimeStop).mTicks) / 3000.0f;
    if (s < 0.0f || s > mParticleDuration) {
        EffectDestantiate();
    }
}
