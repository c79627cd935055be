/*
 * Carries out the game's requests to the audio runtime, one small command object per request.
 * Execute fetches the map streamer, the module or the sound manager from gVorskMain, checks it for
 * null, and passes on the values the command carries. Bank and category requests go to the
 * streamer, output and reverb to the module, and volumes to the sound manager, some of them by way
 * of a SystemCommand run under the sound guard. The result needs care: many setters return true
 * even when their target is absent, so true does not prove that anything was changed.
 */
#include "Engine/SystemCommand/SysCommand.h"

#include <algorithm>

#include "VorskMain.h"

namespace audio::VorskRT::TbSysCommand {

// Both pointers stay null until SetDrawFunctions stores them. That command replaces the pair
// together, so giving null for one clears it.
DrawLineFn gDrawLine = nullptr;
DrawRectFn gDrawRect = nullptr;

namespace {

// These three are fetched anew for each command instead of being cached, and any of them may be
// null, so callers test the result before using it.
TbMapStreamer* Streamer() { return gVorskMain.GetMapStreamer(); }
TbTarn* Module() { return gVorskMain.GetTarnModule(); }
TbSoundManager* Manager() { return gVorskMain.GetSoundManager(); }

// The event record a category slot names, as DoesEventExistInCategory finds it.
bool FindEvent(u32 category, u32 event, CEventData** out) {
    *out = nullptr;
    TbMapStreamer* streamer = Streamer();
    CCategoryContainer* container = streamer != nullptr ? streamer->GetCategoryContainer(category) : nullptr;
    // An unregistered category asserts as well as failing, unlike an unknown event, which is
    // reported quietly through a null record.
    if (container == nullptr || container->GetCategory() == nullptr) {
        AUDIO_ASSERT_MSG("");
        return false;
    }
    *out = container->MapEvent(TbAudioEvent(category, event));
    // True means only that the category is loaded. The record is still null for an unknown event,
    // so callers test both.
    return true;
}

// Stores a volume and runs the volume update under the guard; the update's result is the command's.
bool StoreVolume(EVolumeChannel channel, u32 percent, bool clamp) {
    TbSoundManager* manager = Manager();
    if (manager == nullptr) return false;
    // A percentage becomes a factor: 150 gives 1.5, which is stored as 1.0 when clamped and as 1.5
    // when not.
    f32 volume = static_cast<f32>(percent) / 100.0f;
    if (clamp) volume = std::clamp(volume, 0.0f, 1.0f);
    manager->mVolumes[channel] = volume;
    SoundGuardScope guard;
    // UpdateAllVolumes returns false, so a false result from a volume command does not mean that
    // the volume was not stored.
    return SystemCommand::UpdateAllVolumes().Execute(*manager);
}

bool StoreToggle(EVolumeChannel channel, u32 value) {
    // Only the low byte is kept: 1 stores 1, but 256 stores 0.
    if (TbSoundManager* manager = Manager()) manager->mVolumeToggles[channel] = static_cast<u8>(value & 0xFF);
    return true;
}

bool ReadVolume(EVolumeChannel channel, u32* out) {
    TbSoundManager* manager = Manager();
    // The cast drops any fraction, so a volume of 0.375 reads as 37. Without a manager the
    // caller's variable is left untouched, yet the command still returns true.
    if (manager != nullptr && out != nullptr) *out = static_cast<u32>(manager->mVolumes[channel] * 100.0f);
    return true;
}

}  // namespace

// [SECTION] Banks and categories

bool RegisterMemoryBankData::Execute() const {
    TbMapStreamer* streamer = Streamer();
    if (streamer == nullptr || mValue == nullptr) return false;
    s32 slot = -1;
    const bool result = streamer->RegisterMemoryBankData(mValue->mpName, mValue->mpData, mValue->mSize, slot);
    // Written on failure as well, so the caller sees -1 unless the streamer chose another value.
    // The early return above leaves the caller's slot unwritten.
    if (mValue->mpSlot != nullptr) *mValue->mpSlot = slot;
    return result;
}

bool UnregisterMemoryBank::Execute() const {
    TbMapStreamer* streamer = Streamer();
    if (streamer == nullptr) return false;
    // Unregistering changes the bank tables, which must happen under the guard. It is held until
    // the function returns, so it covers the whole call.
    SoundGuardScope guard;
    return streamer->UnregisterBank(mValue);
}

bool RegisterStreamingBankHeader::Execute() const {
    TbMapStreamer* streamer = Streamer();
    if (streamer == nullptr || mValue == nullptr) return false;
    s32 slot = -1;
    const bool result = streamer->RegisterStreamingBankHeader(mValue->mpName, mValue->mpData, slot, mValue->mSize);
    if (mValue->mpSlot != nullptr) *mValue->mpSlot = slot;
    return result;
}

// A bank slot owns both the memory bank and the streaming bank object, so one path, guard
// included, serves both kinds.
bool UnregisterStreamingBankHeader::Execute() const { return UnregisterMemoryBank(mValue).Execute(); }

bool FixUpCategoryData::Execute() const {
    TbMapStreamer* streamer = Streamer();
    if (streamer == nullptr || mValue == nullptr) return false;
    // The name comes from the game's own lookup by tag; with no game info installed, null is
    // passed instead. This step must run before RegisterFixedUpCategoryData, which expects data
    // already fixed up in place.
    const char* name = streamer->mpGameInfo != nullptr ? streamer->mpGameInfo->GetHashName(mValue->mGameTag) : nullptr;
    return streamer->FixUpCategoryData(name, mValue->mpData, mValue->mSize);
}

bool RegisterFixedUpCategoryData::Execute() const {
    TbMapStreamer* streamer = Streamer();
    if (streamer == nullptr || mValue == nullptr) return false;
    const s32 slot = streamer->RegisterFixedUpCategoryData(mValue->mpName, mValue->mpData, mValue->mSize, mValue->mGameTag);
    if (mValue->mpSlot != nullptr) *mValue->mpSlot = slot;
    // Category slot 0 is never handed out, so 0 means failure here, where the bank commands start
    // from -1. The caller's slot receives the 0 too.
    return slot != 0;
}

bool FlushCategoryData::Execute() const {
    // Slot 0 never names a category, so there is nothing to remove. The result of RemoveCategory
    // is dropped below, so callers cannot learn from this command whether a category was really
    // there.
    if (mValue == 0) return true;
    TbMapStreamer* streamer = Streamer();
    if (streamer != nullptr) streamer->RemoveCategory(mValue);
    return true;
}

bool ImmediateBankLoad::Execute() const {
    if (TbMapStreamer* streamer = Streamer()) streamer->mLoadBanksImmediately = mValue;
    return true;
}

bool AsyncBankLoadingBuffer::Execute() const {
    if (TbTarn* module = Module()) module->SetAsyncBuffer(mValue);
    return true;
}

bool QueryBankControl::Execute() const {
    // Without a module this writes null, so the caller must check the pointer and not the result,
    // which is true either way.
    if (mpValue != nullptr) *mpValue = Module();
    return true;
}

bool SetBankType::Execute() const {
    TbMapStreamer* streamer = Streamer();
    return streamer != nullptr && streamer->SetBankType(mValue);
}

bool SetGameInfo::Execute() const {
    // Only the pointer is kept, so the object must outlive its use by FixUpCategoryData, or be
    // replaced with null first.
    if (TbMapStreamer* streamer = Streamer()) streamer->mpGameInfo = mValue;
    return true;
}

bool SetBankUserDataNotification::Execute() const {
    gVorskMain.SetNotificationUserData(mValue);
    return true;
}

bool ReportBankMemoryData::Execute() const { return true; }

// [SECTION] Events and placeholders

bool DoesEventExistInCategory::Execute() const {
    if (mpValue == nullptr) return false;
    CEventData* event = nullptr;
    // Only the category and event numbers are used; position, gain and flags of the request play
    // no part in the lookup.
    return FindEvent(mpValue->GetCategory(), mpValue->GetEvent(), &event) && event != nullptr;
}

bool SetConcurrentInstanceLimit::Execute() const {
    CEventData* event = nullptr;
    // The limit goes into the event's own record, so it belongs to the event and not to one
    // playing sound. An unknown event is skipped and the result is still true.
    if (FindEvent(mCat, mEvent, &event) && event != nullptr) event->mInstanceLimit = mLimit;
    return true;
}

bool SetMinRetriggerTime::Execute() const {
    CEventData* event = nullptr;
    if (FindEvent(mCat, mEvent, &event) && event != nullptr) event->mMinRetriggerTime = static_cast<u32>(mTime);
    return true;
}

bool SetEventCategoryId::Execute() const {
    PlaceHolderManager* manager = gVorskMain.GetPlaceHolderManager();
    return manager != nullptr && manager->FindPlaceHolder(static_cast<u32>(mHandle)) != nullptr;
}

bool QueryPlaceholderProperties::Execute() const { return true; }
bool QueryCategoryProperties::Execute() const { return true; }
bool QueryMP3Properties::Execute() const { return true; }

// [SECTION] Sound manager and module settings

bool SetOffScreenDucking::Execute() const {
    // The whole record is copied, so a field the caller left at its default overwrites an earlier
    // setting.
    if (TbSoundManager* manager = Manager()) manager->mOffScreenDucking = mValue;
    return true;
}

bool SetLowPassFilter::Execute() const {
    if (TbTarn* module = Module()) module->SetLowPassFilter(mValue.mCutoff, mValue.mPS2DuckVol);
    return true;
}

bool Set3DReverbInfo::Execute() const {
    if (TbTarn* module = Module()) module->Set3DReverbInfo(mValue);
    return true;
}

bool SetReverb::Execute() const {
    TbTarn* module = Module();
    // The type must lie from eNoReverb up to, but not including, eMaxReverb; anything else is
    // refused before it reaches the module.
    if (module == nullptr || mType < eNoReverb || mType >= eMaxReverb) return false;
    return module->SetReverb(mType, mDecay, mDamp, mVolume);
}

bool SetReverbLevel::Execute() const {
    TbTarn* module = Module();
    return module != nullptr && module->SetReverbLevel(mVolume);
}

bool RegisterReverbPresetData::Execute() const {
    TbTarn* module = Module();
    if (module == nullptr || mPreset < eNoReverb || mPreset >= eMaxReverb) return false;
    // The module answers with a number, and any value but 0 counts as success.
    return module->RegisterReverbPresetData(mpData, mPreset, mSize) != 0;
}

bool SetFileFat::Execute() const {
    if (TbTarn* module = Module()) module->SetFat(mValue);
    return true;
}

bool SetCriticalDebugHandler::Execute() const {
    if (TbTarn* module = Module()) module->SetCriticalDebugHandler(mValue);
    return true;
}

bool SetStreamingDebugHandler::Execute() const {
    if (TbTarn* module = Module()) module->SetStreamingDebugHandler(mValue);
    return true;
}

bool SetDistanceMapping::Execute() const {
    if (TbSoundManager* manager = Manager()) manager->mDistanceMultiplier = mValue;
    return true;
}

bool SetListenerDopplerScale::Execute() const {
    TbTarn* module = Module();
    if (module != nullptr) module->SetListenerDopplerScale(mValue.mListener, mValue.mScale);
    return true;
}

bool SetPathCallback::Execute() const {
    if (TbSoundManager* manager = Manager()) manager->mpPathCallback = mValue;
    return true;
}

bool SetConcurrentCallback::Execute() const { return true; }

bool SetDroppable::Execute() const {
    if (TbSoundManager* manager = Manager()) manager->mDropDroppable = mValue;
    return true;
}

bool SetSpeakerConfig::Execute() const {
    TbSoundManager* manager = Manager();
    if (manager == nullptr || mValue == nullptr) return false;
    // SetSystemInfo keeps a reference to this record, not a copy, so the record has to live until
    // Execute has returned.
    const TbSoundSystemInfo info(*mValue);
    SoundGuardScope guard;
    return SystemCommand::SetSystemInfo(info).Execute(*manager);
}

bool StartOutput::Execute() const {
    if (TbTarn* module = Module()) module->Start();
    return true;
}

bool PauseAll::Execute() const {
    TbSoundManager* manager = Manager();
    if (manager == nullptr) return false;
    SoundGuardScope guard;
    // False can mean no manager, no module, or a module whose PauseAll returned 0. RestartAll
    // below returns true whenever a module exists.
    return SystemCommand::PauseAll().Execute(*manager);
}

bool RestartAll::Execute() const {
    TbSoundManager* manager = Manager();
    if (manager == nullptr) return false;
    SoundGuardScope guard;
    return SystemCommand::RestartAll().Execute(*manager);
}

bool GetMaxNumberOfChannels::Execute() const {
    // The request is built, but nothing answers it: the caller's variable is left as it was.
    TbSoundSystemInfo info;
    info.mStateMask = kInfoMaxBuffers;
    SoundGuardScope guard;
    return true;
}

bool GetNumberOfPlayingChannels::Execute() const {
    TbSoundSystemInfo info;
    info.mStateMask = kInfoSamplesPlaying;
    SoundGuardScope guard;
    TbTarn* module = Module();
    // The count is taken while the guard is held. Without a module the caller's variable keeps its
    // old value although the result is true, so it should be set beforehand.
    if (module != nullptr && mpValue != nullptr) *mpValue = static_cast<u32>(module->GetNumberOfPlayingChannels());
    return true;
}

bool SetDrawFunctions::Execute() const {
    gDrawLine = mLine;
    gDrawRect = mRect;
    return true;
}

bool SetGeometryInfo::Execute() const { return false; }
bool SetEAX::Execute() const { return false; }
bool SetHalfRate::Execute() const { return false; }
bool GetSampleLength::Execute() const { return false; }
bool DrawMemoryUsage::Execute() const { return false; }
bool GetMemoryName::Execute() const { return false; }

// [SECTION] Volumes

bool SetMasterVolume::Execute() const { return StoreVolume(eVolumeMaster, mValue, false); }
bool SetMusicVolume::Execute() const { return StoreVolume(eVolumeMusic, mValue, true); }
bool SetSpeechVolume::Execute() const { return StoreVolume(eVolumeSpeech, mValue, false); }
// User1 shares the speech channel with SetSpeechVolume, so whichever command ran last decides the
// volume.
bool SetUser1Volume::Execute() const { return StoreVolume(eVolumeSpeech, mValue, false); }
bool SetSFXVolume::Execute() const { return StoreVolume(eVolumeEffects, mValue, true); }
// User2 writes the effects channel too, but without the clamp: 150 is stored as 1.5 here and as
// 1.0 by SetSFXVolume, and GetSFXVolume then reads 150 or 100.
bool SetUser2Volume::Execute() const { return StoreVolume(eVolumeEffects, mValue, false); }
bool ToggleMaster::Execute() const { return StoreToggle(eVolumeMaster, mValue); }
bool ToggleMusic::Execute() const { return StoreToggle(eVolumeMusic, mValue); }
bool ToggleSpeech::Execute() const { return StoreToggle(eVolumeSpeech, mValue); }
// The User1 and User2 switches share their channels in the same way, so turning User1 off also
// turns speech off.
bool ToggleUser1::Execute() const { return StoreToggle(eVolumeSpeech, mValue); }
bool ToggleSFX::Execute() const { return StoreToggle(eVolumeEffects, mValue); }
bool ToggleUser2::Execute() const { return StoreToggle(eVolumeEffects, mValue); }
bool GetSFXVolume::Execute() const { return ReadVolume(eVolumeEffects, mpValue); }
bool GetMusicVolume::Execute() const { return ReadVolume(eVolumeMusic, mpValue); }

// [SECTION] Debug functions

bool SetDebugTraceFunction::Execute() const {
    // The debug settings live in gAudioDebug and not behind gVorskMain, so these commands need no
    // streamer, manager or module.
    gAudioDebug.SetDebugTraceFunction(mValue);
    return true;
}
bool SetDebugBreakFunction::Execute() const {
    gAudioDebug.SetDebugBreakFunction(mValue);
    return true;
}
bool SetDebugTraceActive::Execute() const {
    gAudioDebug.SetDebugTraceActive(mValue);
    return true;
}
bool SetDebugBreakActive::Execute() const {
    gAudioDebug.SetDebugBreakActive(mValue);
    return true;
}
bool EnableDebugTraceChannel::Execute() const {
    gAudioDebug.EnableTrace(mValue, true);
    return true;
}
bool DisableDebugTraceChannel::Execute() const {
    gAudioDebug.EnableTrace(mValue, false);
    return true;
}

}  // namespace audio::VorskRT::TbSysCommand
