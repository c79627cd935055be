#pragma once
// The asset handlers through which sound data in loaded files reaches the sound-effect handler: category
// data ("MAP"), memory banks ("SDT") and streaming bank headers ("SDH") through the multi-copy registry,
// and each language's speech categories ("SPEECH"). They register the data in place and never copy it.
// Registered even while audio is off, when they claim their data and ignore it. Main thread only.
#include "AudioResourceManager.h"
#include "Rill/RillAssetManager.h"
#include "platform/types.h"

namespace audio {
class ReverbHandler;
class SFXHandler;
}

namespace Morwel::audio {

// What the three table-keeping handlers share: the sound-effect handler and whether audio is on.
class SoundAssetHandler : public cRillAssetHandler, public IRMResource {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    // The sound-effect handler the data goes to (null: none); audio off makes the handlers ignore data.
    void SetSFXHandler(::audio::SFXHandler* sfx, bool audioOn) {
        mpSfx = sfx;
        mAudioOn = audioOn;
    }
    const AudioResourceManager& Registry() const { return mRegistry; }

protected:
    // The key and name an asset is registered under; false when it has none.
    virtual bool KeyAndName(const cRillFileIdentifier* id, u32& key, const char*& name) const = 0;
    bool AddCopy(void* data, u32 size, const cRillFileIdentifier* id, bool emptyResult);
    bool RemoveCopy(void* data, const cRillFileIdentifier* id);

    ::audio::SFXHandler* mpSfx = nullptr;
    bool mAudioOn = false;
    AudioResourceManager mRegistry{this};
};

// Category data, keyed by the file's base name.
class AudioResourceHandler final : public SoundAssetHandler {
public:
    static constexpr const char* kTypeName = "MAP";
    // True whatever becomes of the data.
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool Register(void* data, u32 size, u32 key, const char* name) override;
    void UnRegister(u32 key) override;

private:
    bool KeyAndName(const cRillFileIdentifier* id, u32& key, const char*& name) const override;
};

// Memory banks, keyed by their path from its first keyword; a bank without one is refused.
class AudioBankResourceHandler final : public SoundAssetHandler {
public:
    static constexpr const char* kTypeName = "SDT";
    bool Relocate(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Delocate(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool Register(void* data, u32 size, u32 key, const char* name) override;
    void UnRegister(u32 key) override;

private:
    bool KeyAndName(const cRillFileIdentifier* id, u32& key, const char*& name) const override;
};

// Streaming bank headers, keyed as banks.
class BankHeaderResourceHandler final : public SoundAssetHandler {
public:
    static constexpr const char* kTypeName = "SDH";
    bool Relocate(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Delocate(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool Register(void* data, u32 size, u32 key, const char* name) override;
    void UnRegister(u32 key) override;

private:
    bool KeyAndName(const cRillFileIdentifier* id, u32& key, const char*& name) const override;
};

// One language's speech categories, registered under the language's name followed by "_S".
class SpeechResourceHandler final : public cRillAssetHandler {
public:
    static constexpr const char* kTypeName = "SPEECH";
    using LanguageFn = const char* (*)();

    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    // False for empty data and while audio is off.
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;
    void SetSFXHandler(::audio::SFXHandler* sfx, bool audioOn, LanguageFn language) {
        mpSfx = sfx;
        mAudioOn = audioOn;
        mpLanguage = language;
    }

private:
    ::audio::SFXHandler* mpSfx = nullptr;
    bool mAudioOn = false;
    LanguageFn mpLanguage = nullptr;
};

// Reverb settings ("FX"), keyed by the file's base name; the reverb handler keeps the data in place.
class ReverbResourceHandler final : public cRillAssetHandler {
public:
    static constexpr const char* kTypeName = "FX";

    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    // False for empty data and while audio is off.
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;
    void SetReverbHandler(::audio::ReverbHandler* reverb, bool audioOn) {
        mpReverb = reverb;
        mAudioOn = audioOn;
    }

private:
    ::audio::ReverbHandler* mpReverb = nullptr;
    bool mAudioOn = false;
};

}  // namespace Morwel::audio
