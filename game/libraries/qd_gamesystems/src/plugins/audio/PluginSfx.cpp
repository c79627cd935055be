/*
 * Turns four message and event names into ids and keeps a mailbox handle open between Init and
 * DeInit. One mailbox serves every instance, each with a handle of its own.
 */
#include "plugins/audio/PluginSfx.h"

#include "audio/AudioHelper.h"
#include "AudioMain.h"

namespace {

using Seed = PluginSeedSfx;

constexpr HybridAttributeEntry kPluginSfxMetaTags[] = {
    {4, 1, offsetof(Seed, mpPlayMsgName), 0, "PlayMessage"},
    {4, 1, offsetof(Seed, mpStopMsgName), 1, "StopMessage"},
    {4, 1, offsetof(Seed, mpCatName), 2, "CategoryName"},
    {4, 1, offsetof(Seed, mpEventName), 3, "EventName"},
    {},
};
constexpr HybridAttributeTable kPluginSfxAttributeTable(kPluginSfxMetaTags);

}  // namespace

cMailbox PluginSfx::mMailBox("PluginSfx");

constinit HybridPluginInfo gPluginSfxInfo("PluginSfx", &PluginSfx::mBaseID, PluginSfx::kKind, sizeof(PluginSfx),
                                          sizeof(PluginSeedSfx), &kPluginSfxAttributeTable, nullptr);

void PluginSfx::Init(HybridPluginSeed* seed) {
    // The handle is opened before the seed check, so DeInit has one to close even when the seed
    // was null.
    mMailBoxHandle.Create();
    mMailBoxHandle.Init(&mMailBox, true, false);
    const auto* own = static_cast<const Seed*>(seed);
    if (own == nullptr) {
        return;
    }
    mPlayMsgId = Morwel::Framework::AudioMain::MakeHash(own->mpPlayMsgName.Get());
    mStopMsgId = Morwel::Framework::AudioMain::MakeHash(own->mpStopMsgName.Get());
    mCategoryId = Morwel::Framework::AudioMain::MakeHash(own->mpCatName.Get());
    mEventId = Morwel::Framework::AudioMain::MakeHash(own->mpEventName.Get());
}

// The pointer is cleared once the emitter is removed, so it cannot be used again. Deinit comes
// before Destroy, the reverse of Create and Init.
void PluginSfx::DeInit() {
    audio::helper::RemoveEmitter(mpEmitter);
    mpEmitter = nullptr;
    mMailBoxHandle.Deinit();
    mMailBoxHandle.Destroy();
}

void PluginSfx::Tweak(u32 attribute, const void* value) {
    const u32 hash = Morwel::Framework::AudioMain::MakeHash(static_cast<const char*>(value));
    // The order must match the attribute numbers: attribute 2, "CategoryName", picks the third
    // entry, mCategoryId.
    u32* const fields[] = {&mPlayMsgId, &mStopMsgId, &mCategoryId, &mEventId};
    if (attribute < 4) {
        *fields[attribute] = hash;
    }
}
