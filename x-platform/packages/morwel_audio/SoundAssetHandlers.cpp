/*
 * Turns the load and unload of a sound asset into registrations with the sound-effect and reverb
 * handlers, passing on the loaded pointer itself. Category data, memory banks and bank headers go
 * through AddCopy and RemoveCopy, which ask the subclass's KeyAndName for a key and give the copy
 * to mRegistry; the registry calls back into Register and UnRegister as the heard copy changes.
 * Speech and reverb data bypass the registry and go straight to their handler under the hash of
 * the file name. The handler pointer and mAudioOn have to be set before assets arrive, because
 * mAudioOn starts false.
 */
#include "SoundAssetHandlers.h"

#include <cstdio>

#include "services/AudioHash.h"
#include "services/ReverbHandler.h"
#include "services/SFXHandler.h"

namespace Morwel::audio {

namespace {

const char* FileName(const cRillFileIdentifier* id) { return id != nullptr ? id->mpFileName : nullptr; }

}  // namespace

// True means only that the load may go on: what mRegistry.Add made of the copy is not reported.
// `emptyResult` is the answer for a zero size, which never reaches the registry.
bool SoundAssetHandler::AddCopy(void* data, u32 size, const cRillFileIdentifier* id, bool emptyResult) {
    if (!mAudioOn) return true;
    if (size == 0) return emptyResult;
    u32 key = 0;
    const char* name = nullptr;
    if (!KeyAndName(id, key, name)) return false;
    mRegistry.Add(data, size, key, name);
    return true;
}

bool SoundAssetHandler::RemoveCopy(void* data, const cRillFileIdentifier* id) {
    if (!mAudioOn) return true;
    u32 key = 0;
    const char* name = nullptr;
    // The data pointer goes along with the key because several loaded files can carry the same
    // key, and the registry must know whose copy is leaving. An asset without a key was not added,
    // so nothing is removed.
    if (KeyAndName(id, key, name)) mRegistry.Remove(data, key);
    return true;
}

// [SECTION] Category data

bool AudioResourceHandler::KeyAndName(const cRillFileIdentifier* id, u32& key, const char*& name) const {
    name = FileName(id);
    key = ::audio::GetNameHashFromFullPath(name);
    // A hash of 0 stands for "no name", so such an asset stays out of the registry.
    return key != 0;
}

bool AudioResourceHandler::Init(void* data, u32 size, const cRillFileIdentifier* id) {
    AddCopy(data, size, id, true);
    return true;
}

bool AudioResourceHandler::DeInit(void* data, u32, const cRillFileIdentifier* id) { return RemoveCopy(data, id); }

bool AudioResourceHandler::Register(void* data, u32 size, u32 key, const char*) {
    if (mpSfx == nullptr) return false;
    // The same bits as a signed tag: key 0xFFD9B1DC becomes -2510372. UnRegister converts the same
    // way, so both calls name the same resource.
    s32 tag = static_cast<s32>(key);
    return mpSfx->CreateFixedUpResource(tag, data, size) && mpSfx->RegisterFixedUpResource(nullptr, tag, data, size);
}

void AudioResourceHandler::UnRegister(u32 key) {
    s32 tag = static_cast<s32>(key);
    if (mpSfx != nullptr) mpSfx->RemoveResource(tag);
}

// [SECTION] Memory banks

bool AudioBankResourceHandler::KeyAndName(const cRillFileIdentifier* id, u32& key, const char*& name) const {
    name = BankNameFromPath(FileName(id));
    key = BankKeyFromPath(FileName(id));
    // The name decides, not the key: "a/Bootup/b.sdt" gives "Bootup/b.sdt", while "a/b.sdt" has no
    // keyword, gives null and fails the load.
    return name != nullptr;
}

bool AudioBankResourceHandler::Init(void* data, u32 size, const cRillFileIdentifier* id) { return AddCopy(data, size, id, false); }

bool AudioBankResourceHandler::DeInit(void* data, u32, const cRillFileIdentifier* id) { return RemoveCopy(data, id); }

bool AudioBankResourceHandler::Register(void* data, u32 size, u32 key, const char* name) {
    if (mpSfx == nullptr) return false;
    s32 tag = static_cast<s32>(key);
    return mpSfx->CreateBankResource(name, tag, data, size);
}

void AudioBankResourceHandler::UnRegister(u32 key) {
    s32 tag = static_cast<s32>(key);
    if (mpSfx != nullptr) mpSfx->RemoveBankResource(tag);
}

// [SECTION] Streaming bank headers

bool BankHeaderResourceHandler::KeyAndName(const cRillFileIdentifier* id, u32& key, const char*& name) const {
    name = BankNameFromPath(FileName(id));
    key = BankKeyFromPath(FileName(id));
    return name != nullptr;
}

bool BankHeaderResourceHandler::Init(void* data, u32 size, const cRillFileIdentifier* id) { return AddCopy(data, size, id, false); }

bool BankHeaderResourceHandler::DeInit(void* data, u32, const cRillFileIdentifier* id) { return RemoveCopy(data, id); }

bool BankHeaderResourceHandler::Register(void* data, u32 size, u32 key, const char* name) {
    if (mpSfx == nullptr) return false;
    s32 tag = static_cast<s32>(key);
    // The file's size goes with it: a sample count past the header's bytes would be read as samples.
    return mpSfx->CreateBankHeaderResource("", name, tag, data, size > 0x7FFFFFFFu ? -1 : static_cast<s32>(size));
}

void BankHeaderResourceHandler::UnRegister(u32 key) {
    s32 tag = static_cast<s32>(key);
    if (mpSfx != nullptr) mpSfx->RemoveBankHeaderResource(tag);
}

// [SECTION] Speech

bool SpeechResourceHandler::Init(void* data, u32 size, const cRillFileIdentifier* id) {
    if (!mAudioOn || size == 0) return false;
    if (mpSfx == nullptr) return true;
    s32 tag = static_cast<s32>(::audio::GetNameHashFromFullPath(FileName(id)));
    char locName[64];
    // "English" becomes "English_S"; without a callback or a language the name is just "_S". The
    // buffer holds 63 characters, so a language name over 61 loses part of the suffix.
    std::snprintf(locName, sizeof locName, "%s_S", mpLanguage != nullptr && mpLanguage() != nullptr ? mpLanguage() : "");
    if (mpSfx->CreateFixedUpResource(tag, data, size)) mpSfx->RegisterFixedUpResource(locName, tag, data, size);
    return true;
}

bool SpeechResourceHandler::DeInit(void*, u32, const cRillFileIdentifier* id) {
    if (!mAudioOn) return false;
    // Only the file name leads back to the resource, so unloading must bring the same name as
    // loading did.
    s32 tag = static_cast<s32>(::audio::GetNameHashFromFullPath(FileName(id)));
    if (mpSfx != nullptr) mpSfx->RemoveResource(tag);
    return true;
}

// [SECTION] Reverb settings

bool ReverbResourceHandler::Init(void* data, u32 size, const cRillFileIdentifier* id) {
    if (!mAudioOn || size == 0) return false;
    if (mpReverb != nullptr) mpReverb->AddSWReverbResource(data, size, static_cast<s32>(::audio::GetNameHashFromFullPath(FileName(id))));
    return true;
}

bool ReverbResourceHandler::DeInit(void*, u32, const cRillFileIdentifier* id) {
    if (!mAudioOn) return false;
    if (mpReverb != nullptr) mpReverb->RemoveResource(static_cast<s32>(::audio::GetNameHashFromFullPath(FileName(id))));
    return true;
}

}  // namespace Morwel::audio
