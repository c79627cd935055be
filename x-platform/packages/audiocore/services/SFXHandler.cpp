/*
 * Turns loaded sound data into resources the engine knows, and creates the emitters that play
 * them. Categories take two steps, a fix-up that lists the resource and a registration that gives
 * it its engine slot, while banks and streaming bank headers are registered and listed in one
 * call. Resources are found again by tag in the services' list, which owns one reference to each
 * until removal. Between Init and DeInit the handler only borrows the services, and without them
 * creation and lookup fail quietly.
 */
#include "services/SFXHandler.h"

#include <cstdio>
#include <cstring>

#include "Engine/SystemCommand/SysCommand.h"
#include "VorskMain.h"
#include "services/AudioServicesHandler.h"
#include "services/CatEmitter.h"
#include "services/SoundResources.h"

namespace audio {

using VorskRT::gVorskMain;
namespace Cmd = VorskRT::TbSysCommand;

bool SFXHandler::Init(AudioServicesHandler* services) {
    mpAudioServicesHandler = services;
    return services != nullptr;
}

// Listed resources and emitters are left with the services; afterwards lookups find nothing and
// the create calls fail.
bool SFXHandler::DeInit() {
    mpAudioServicesHandler = nullptr;
    return true;
}

// Matches the tag alone, whatever the resource's type, so callers check the type before casting.
// New resources go to the front, so with equal tags the newest is found.
Resource* SFXHandler::Find(s32 tag) const {
    if (mpAudioServicesHandler == nullptr) return nullptr;
    for (Resource* resource = mpAudioServicesHandler->Resources().First(); resource != nullptr; resource = resource->mpNext) {
        if (resource->GetResourceId() == tag) return resource;
    }
    return nullptr;
}

// Joins name and extension, then cuts a three-letter extension: "sfx" with ".hdr" becomes
// "sfx.hdr" (length 7, dot at index 3) and ends as "sfx". "a.json" keeps its ending, and so does a
// bare ".hdr", whose length is not above 4. Null parts count as empty, and an overlong result is
// truncated to the buffer.
void SFXHandler::BankName(char (&out)[kNameSize], const char* name, const char* ext) {
    std::snprintf(out, sizeof out, "%s%s", name != nullptr ? name : "", ext != nullptr ? ext : "");
    const std::size_t length = std::strlen(out);
    if (length > 4 && out[length - 4] == '.') out[length - 4] = '\0';
}

// First step for a category. A tag already listed, under any type, counts as success and its data
// is not touched. On success the resource is listed with no map data yet, the state
// RegisterFixedUpResource looks for.
bool SFXHandler::CreateFixedUpResource(s32& tag, void* data, u32 size) {
    if (mpAudioServicesHandler == nullptr) return false;
    if (Find(tag) != nullptr) return true;
    CatResource* resource = CatResource::Create(tag);
    if (resource == nullptr) return false;
    bool linked = false;
    if (resource->mpMapData == nullptr && !resource->mFixedUp) {
        VorskRT::TRegisterCategoryDataInfo info{"", static_cast<char*>(data), static_cast<s32>(size), nullptr, tag};
        if (gVorskMain.SystemCommand(Cmd::FixUpCategoryData(&info))) {
            resource->mFixedUp = true;
            resource->AddRef();
            mpAudioServicesHandler->Resources().PushFront(resource);
            linked = true;
        }
    }
    resource->DecRef();  // one that failed to fix up goes here
    return linked;
}

// Second step, accepted once per resource: it needs a category that is fixed up and has no map
// data. If the engine refuses, the resource stays unchanged, so the call can be repeated.
bool SFXHandler::RegisterFixedUpResource(const char* locName, s32 tag, void* data, u32 size) {
    Resource* found = Find(tag);
    if (found == nullptr || found->GetTypeId() != CatResource::kTypeId) return false;
    auto* resource = static_cast<CatResource*>(found);
    if (resource->mpMapData != nullptr || !resource->mFixedUp) return false;
    // The engine reports the slot through this pointer; it is copied to the resource only after
    // the command succeeds.
    s32 slot = -1;
    VorskRT::TRegisterCategoryDataInfo info{locName, static_cast<char*>(data), static_cast<s32>(size), &slot, tag};
    if (!gVorskMain.SystemCommand(Cmd::RegisterFixedUpCategoryData(&info))) return false;
    resource->mpMapData = data;
    resource->mMapSize = size;
    resource->mCatId = slot;
    return true;
}

// For data that needs no fix-up command: the resource is listed with the flag set, ready for
// RegisterFixedUpResource.
bool SFXHandler::CreateAlreadyFixedUpResource(s32& tag) {
    if (mpAudioServicesHandler == nullptr) return false;
    if (Find(tag) != nullptr) return true;
    CatResource* resource = CatResource::Create(tag);
    if (resource == nullptr) return false;
    resource->mFixedUp = true;
    resource->AddRef();
    mpAudioServicesHandler->Resources().PushFront(resource);
    resource->DecRef();
    return true;
}

// The type must match as well as the tag, so a bank's tag passed to RemoveResource removes nothing
// and returns false.
bool SFXHandler::Remove(s32 tag, u32 type) {
    Resource* resource = Find(tag);
    if (resource == nullptr || resource->GetTypeId() != type) return false;
    // Unloading first stops what plays from it even while an emitter still holds a reference.
    if (type == CatResource::kTypeId) static_cast<CatResource*>(resource)->OnUnloaded();
    if (type == BankResource::kTypeId) static_cast<BankResource*>(resource)->OnUnloaded();
    if (type == BankHeaderResource::kTypeId) static_cast<BankHeaderResource*>(resource)->OnUnloaded();
    mpAudioServicesHandler->Resources().Unlink(resource);
    // Drops the list's reference. An emitter still holding one keeps the object alive, though it
    // is unloaded and can no longer be found by tag.
    resource->DecRef();
    return true;
}

bool SFXHandler::RemoveResource(s32& tag) { return Remove(tag, CatResource::kTypeId); }
bool SFXHandler::RemoveBankResource(s32& tag) { return Remove(tag, BankResource::kTypeId); }
bool SFXHandler::RemoveBankHeaderResource(s32& tag) { return Remove(tag, BankHeaderResource::kTypeId); }

// The resource is filled in and listed only once the engine accepts the bank; otherwise the
// closing DecRef drops its sole reference. The data pointer is stored as given, with no copy made
// here, so the caller's memory must outlast the registration.
bool SFXHandler::CreateBankResource(const char* name, s32& tag, void* data, u32 size) {
    if (mpAudioServicesHandler == nullptr) return false;
    BankResource* resource = BankResource::Create(tag);
    if (resource == nullptr) return false;
    char bank[kNameSize];
    BankName(bank, name);
    s32 slot = -1;
    VorskRT::TRegisterBankDataInfo info{bank, data, static_cast<s32>(size), &slot};
    const bool registered = gVorskMain.SystemCommand(Cmd::RegisterMemoryBankData(&info));
    if (registered) {
        resource->mpData = data;
        resource->mDataSize = size;
        resource->mBankId = slot;
        resource->AddRef();
        mpAudioServicesHandler->Resources().PushFront(resource);
    }
    resource->DecRef();
    return registered;
}

// Same pattern as CreateBankResource, but for the header of a streamed bank; the size goes to the
// engine and is not kept in the resource.
bool SFXHandler::CreateBankHeaderResource(const char* name, const char* ext, s32& tag, void* data, s32 size) {
    if (mpAudioServicesHandler == nullptr) return false;
    BankHeaderResource* resource = BankHeaderResource::Create(tag);
    if (resource == nullptr) return false;
    char bank[kNameSize];
    BankName(bank, name, ext);
    s32 slot = -1;
    VorskRT::TRegisterBankHeaderInfo info{bank, static_cast<char*>(data), &slot, size};
    const bool registered = gVorskMain.SystemCommand(Cmd::RegisterStreamingBankHeader(&info));
    if (registered) {
        resource->mpData = data;
        resource->mBankId = slot;
        resource->AddRef();
        mpAudioServicesHandler->Resources().PushFront(resource);
    }
    resource->DecRef();
    return registered;
}

namespace {

// Shared by both emitter kinds. Tag 0 means no resource yet, leaving the caller to attach one
// later. The new emitter joins the services' list, which RemoveEmitter relies on to find it.
template <typename T>
IEmitter* MakeEmitter(AudioServicesHandler* services, s32 tag, bool streamed) {
    if (services == nullptr) return nullptr;
    T* emitter = new T(streamed);
    if (emitter == nullptr) return nullptr;
    if (tag != 0) emitter->AttachResource(tag);
    services->Emitters().PushFront(emitter);
    return emitter;
}

}  // namespace

IEmitter* SFXHandler::CreateEmitter(s32 tag, bool streamed) {
    return MakeEmitter<CatEmitter>(mpAudioServicesHandler, tag, streamed);
}

IEmitter* SFXHandler::CreateSFXEmitter(s32 tag, bool streamed) {
    return MakeEmitter<SFXEmitter>(mpAudioServicesHandler, tag, streamed);
}

void SFXHandler::RemoveEmitter(IEmitter* emitter) {
    if (emitter == nullptr || mpAudioServicesHandler == nullptr) return;
    emitter->Stop();
    // Only the handler's own kind is destroyed here; the music handler destroys its emitters itself.
    if (emitter->GetTypeId() != CatEmitter::kTypeId) return;
    CatEmitter* own = static_cast<CatEmitter*>(emitter);
    // Deleted only if it was in the list, so an emitter these services do not list is stopped but
    // not destroyed.
    if (mpAudioServicesHandler->Emitters().Unlink(own)) delete own;
}

// The flag is static, so it is shared by all SFXEmitter objects rather than belonging to this
// handler.
void SFXHandler::EnableSFX() { SFXEmitter::mDisabled = false; }
void SFXHandler::DisableSFX() { SFXEmitter::mDisabled = true; }

// A null emitter gives 0xFFFFFFFF, which keeps it distinct from a stream at time 0.
u32 SFXHandler::GetStreamCurrentTime(IEmitter* emitter) {
    return emitter != nullptr ? emitter->GetStreamCurrentTime() : 0xFFFFFFFFu;
}

// True from the moment the category is listed, so one that is fixed up but not yet registered with
// the engine already counts.
bool SFXHandler::CheckResourceLoaded(s32 tag) {
    const Resource* resource = Find(tag);
    return resource != nullptr && resource->GetTypeId() == CatResource::kTypeId;
}

}  // namespace audio
