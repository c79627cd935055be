#pragma once
// The audio services' front for sound effects: turns loaded sound data into resources registered with the
// sound runtime (category data in two steps, fixed up once and then registered under a localisation;
// memory banks; streaming bank headers) and takes them out again. Resources live in the services'
// resource list, found by their tag. Every call answers false without services. Main thread only.
#include "platform/types.h"

namespace audio {

class AudioServicesHandler;
class IEmitter;
class Resource;

class SFXHandler {
public:
    // Room for a bank name of 256 characters and the ending added to it; the runtime refuses names of
    // 256 characters or more, so a longer one fails there instead of being registered cut short.
    static constexpr u32 kNameSize = 512;

    bool Init(AudioServicesHandler* services);
    bool DeInit();

    // Category data: fixed up in place once per tag (a second call for the tag sends nothing).
    bool CreateFixedUpResource(s32& tag, void* data, u32 size);
    // Registers a fixed-up, not yet registered category under `locName` (may be null).
    bool RegisterFixedUpResource(const char* locName, s32 tag, void* data, u32 size);
    bool CreateAlreadyFixedUpResource(s32& tag);
    // False for a tag that is no category.
    bool RemoveResource(s32& tag);

    // The bank is registered under its name with a three-letter extension cut ("ui.bnk" -> "ui").
    bool CreateBankResource(const char* name, s32& tag, void* data, u32 size);
    bool RemoveBankResource(s32& tag);
    // The header's bank name is `name` followed by `ext`, then cut as above.
    // `size`: the header's bytes, -1 when unknown; a sample table reaching past them registers no samples.
    bool CreateBankHeaderResource(const char* name, const char* ext, s32& tag, void* data, s32 size = -1);
    bool RemoveBankHeaderResource(s32& tag);

    // A category emitter (one that plays while sound effects are off) or a sound-effect emitter, from the
    // pool of 128, attached to the resource of a non-zero tag and listed with the services; null when the
    // pool has no block.
    IEmitter* CreateEmitter(s32 tag, bool streamed);
    IEmitter* CreateSFXEmitter(s32 tag, bool streamed);
    // Stops the emitter; one the services list is destroyed, its block back to its pool.
    void RemoveEmitter(IEmitter* emitter);
    // Only sound-effect emitters follow the switch.
    void EnableSFX();
    void DisableSFX();
    // The play time of the emitter's event (its own answer), 0xFFFFFFFF for none.
    u32 GetStreamCurrentTime(IEmitter* emitter);

    bool CheckResourceLoaded(s32 tag);
    AudioServicesHandler* GetServices() const { return mpAudioServicesHandler; }

    // The bank name a resource registers: `name` and `ext` joined within kNameSize, a three-letter
    // extension cut from a name longer than four.
    static void BankName(char (&out)[kNameSize], const char* name, const char* ext = "");

private:
    Resource* Find(s32 tag) const;
    bool Remove(s32 tag, u32 type);

    AudioServicesHandler* mpAudioServicesHandler = nullptr;
};

}  // namespace audio
