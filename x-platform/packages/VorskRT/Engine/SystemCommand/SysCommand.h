/*
 * Gives operations on the runtime's global state small classes of their own, so that one entry
 * point can run them through the abstract Command. Arguments travel in public members set by the
 * constructor: SetValueX holds a value, GetValue holds the address of a caller's variable, and
 * commands with several arguments are written out by hand. VORSK_COMMAND stamps out the classes
 * with one argument or none and leaves the body of Execute to be defined elsewhere. The structs at
 * the top bundle arguments that belong together, and IPlaceholderPropertyCallback receives results
 * that come one at a time.
 */
#pragma once
// System commands: everything outside the runtime that changes its global state builds one of these on
// its stack and hands it to VorskMain::SystemCommand, which runs Execute at once on the caller's thread
// (the main thread) and returns its result. No command keeps a pointer to its argument, except where the
// runtime stores a pointer as a setting.
#include "DDLayer/AudioDebug.h"
#include "DDLayer/SharedBuffer.h"
#include "Engine/MapStreamer.h"
#include "Engine/SoundManager.h"
#include "Modules/Tarn/TarnModule.h"
#include "platform/types.h"

namespace audio::VorskRT {

// Only a pointer to it is used here, by SetBankUserDataNotification, so a declaration is enough.
class INotifyBnkUserData;

struct TRegisterBankDataInfo {
    const char* mpName = nullptr;
    void* mpData = nullptr;
    s32 mSize = 0;
    s32* mpSlot = nullptr;
};
// The slot comes before the size here, the other way round from TRegisterBankDataInfo, so a brace
// initialiser for one does not fit the other.
struct TRegisterBankHeaderInfo {
    const char* mpName = nullptr;
    char* mpData = nullptr;
    s32* mpSlot = nullptr;
    s32 mSize = -1;  // the header's bytes when known; a table reaching past them is refused
};
// One record serves both FixUpCategoryData and RegisterFixedUpCategoryData.
struct TRegisterCategoryDataInfo {
    const char* mpName = nullptr;
    char* mpData = nullptr;
    s32 mSize = 0;
    s32* mpSlot = nullptr;
    s32 mGameTag = 0;
};
// The defaults are neutral: a scale of 1.0 multiplies without changing anything.
struct TDopplerScale {
    u32 mListener = 0;
    f32 mScale = 1.0f;
};
struct TbLowPassFilter {
    s32 mCutoff = -1;
    f32 mPS2DuckVol = 0.0f;
};
struct TPlaceholderProperty {
    s32 mCategoryId = 0;
    u32 mEventId = 0;
    // Both name arrays hold at most 29 characters when terminated, so longer names have to be cut
    // by whoever fills them.
    char mCategoryName[30] = {};
    char mEventName[30] = {};
    f32 mPosition[3] = {};
    f32 mVolume = 0.0f;
    f32 mGain = 0.0f;
    u8 mVoiceVolume = 0;
    u16 mPitch = 0;
    f32 mPan = 0.0f;
    u8 mReverbLevel = 0;
    u32 mFlags = 0;
    u32 mFilterFlags = 0;
    void* mHandle = nullptr;
};
// The property arrives by reference, so an implementation that wants to keep it copies the struct
// instead of storing its address.
class IPlaceholderPropertyCallback {
public:
    virtual ~IPlaceholderPropertyCallback() = default;
    // False stops the walk.
    virtual bool Property(const TPlaceholderProperty& property, void* placeholder) = 0;
};

using DrawLineFn = void (*)(const TbSoundPosition&, const TbSoundPosition&, u32 colour);
using DrawRectFn = void (*)(f32 x, f32 y, f32 w, f32 h, u32 colour);

namespace TbSysCommand {

extern DrawLineFn gDrawLine;
extern DrawRectFn gDrawRect;

class Command {
public:
    // Virtual because commands may be handled through a Command pointer or reference.
    virtual ~Command() = default;
    // Being const, it cannot change the command's own members; a result beyond the bool has to go
    // out through a pointer the command carries.
    virtual bool Execute() const = 0;
};

// The argument is copied into the command. For a struct such as TDopplerScale that means the whole
// contents, but for a pointer only the address, so the object pointed to must live at least until
// Execute returns.
template <typename T>
class SetValueX : public Command {
public:
    explicit SetValueX(T value) : mValue(value) {}
    T mValue;
};

// The const Execute can still write through mpValue, because only the pointer is const there and
// not its target. The variable belongs to the caller.
template <typename T>
class GetValue : public Command {
public:
    explicit GetValue(T* value) : mpValue(value) {}
    T* mpValue;
};

// The BaseType alias is needed to inherit the constructors: a base such as SetValueX<u32> is a
// template-id, which cannot be repeated as the constructor's name. A base whose template arguments
// contain a comma would be split into extra macro arguments, so give it an alias first. With plain
// Command as the base the class simply has its default constructor. The semicolon is left to the
// place of use.
#define VORSK_COMMAND(Name, Base)               \
    class Name : public Base {                  \
    public:                                     \
        using BaseType = Base;                  \
        using BaseType::BaseType;               \
        bool Execute() const override;          \
    }

// Banks and categories.
VORSK_COMMAND(RegisterMemoryBankData, SetValueX<TRegisterBankDataInfo*>);
VORSK_COMMAND(UnregisterMemoryBank, SetValueX<u32>);
VORSK_COMMAND(RegisterStreamingBankHeader, SetValueX<TRegisterBankHeaderInfo*>);
VORSK_COMMAND(UnregisterStreamingBankHeader, SetValueX<u32>);
VORSK_COMMAND(FixUpCategoryData, SetValueX<TRegisterCategoryDataInfo*>);
VORSK_COMMAND(RegisterFixedUpCategoryData, SetValueX<TRegisterCategoryDataInfo*>);
VORSK_COMMAND(FlushCategoryData, SetValueX<u32>);
VORSK_COMMAND(ImmediateBankLoad, SetValueX<bool>);
VORSK_COMMAND(AsyncBankLoadingBuffer, SetValueX<const ISharedBuffer*>);
// T is itself a pointer here, so the caller passes the address of its own IBankLoadControl
// pointer.
VORSK_COMMAND(QueryBankControl, GetValue<IBankLoadControl*>);
VORSK_COMMAND(SetBankType, SetValueX<const char*>);
VORSK_COMMAND(SetGameInfo, SetValueX<IGameInfo*>);
VORSK_COMMAND(SetBankUserDataNotification, SetValueX<INotifyBnkUserData*>);
VORSK_COMMAND(ReportBankMemoryData, Command);

// Events and placeholders.
VORSK_COMMAND(DoesEventExistInCategory, GetValue<TbAudioEvent>);
VORSK_COMMAND(QueryPlaceholderProperties, SetValueX<IPlaceholderPropertyCallback*>);
// The untyped argument accepts a pointer to any non-const object without a cast, so the compiler
// cannot catch a wrong type here.
VORSK_COMMAND(QueryCategoryProperties, SetValueX<void*>);
VORSK_COMMAND(QueryMP3Properties, SetValueX<void*>);

class SetConcurrentInstanceLimit : public Command {
public:
    // The limit is narrowed to 8 bits at the call, before Execute can see it: 255 is the largest
    // value that survives and 300 would arrive as 44.
    SetConcurrentInstanceLimit(u32 cat, u32 event, u8 limit) : mCat(cat), mEvent(event), mLimit(limit) {}
    bool Execute() const override;
    u32 mCat;
    u32 mEvent;
    u8 mLimit;
};
class SetMinRetriggerTime : public Command {
public:
    SetMinRetriggerTime(u32 cat, u32 event, s32 time) : mCat(cat), mEvent(event), mTime(time) {}
    bool Execute() const override;
    u32 mCat;
    u32 mEvent;
    s32 mTime;
};
class SetEventCategoryId : public Command {
public:
    // Both arguments are s32, so swapping handle and id still compiles.
    SetEventCategoryId(s32 handle, s32 id) : mHandle(handle), mId(id) {}
    bool Execute() const override;
    s32 mHandle;
    s32 mId;
};

// Sound manager and module settings.
VORSK_COMMAND(SetOffScreenDucking, SetValueX<TbOffScreenDucking>);
VORSK_COMMAND(SetLowPassFilter, SetValueX<TbLowPassFilter>);
VORSK_COMMAND(Set3DReverbInfo, SetValueX<T3DReverbInfo>);
VORSK_COMMAND(SetFileFat, SetValueX<IFileFat*>);
VORSK_COMMAND(SetCriticalDebugHandler, SetValueX<ICriticalDebug*>);
VORSK_COMMAND(SetStreamingDebugHandler, SetValueX<IStreamingDebug*>);
VORSK_COMMAND(SetDistanceMapping, SetValueX<f32>);
VORSK_COMMAND(SetListenerDopplerScale, SetValueX<TDopplerScale>);
VORSK_COMMAND(SetPathCallback, SetValueX<TbPathCallback>);
VORSK_COMMAND(SetConcurrentCallback, SetValueX<void*>);
VORSK_COMMAND(SetDroppable, SetValueX<bool>);
VORSK_COMMAND(SetSpeakerConfig, SetValueX<const TbSpeaker::Config*>);
VORSK_COMMAND(StartOutput, Command);
VORSK_COMMAND(PauseAll, Command);
VORSK_COMMAND(RestartAll, Command);
VORSK_COMMAND(GetMaxNumberOfChannels, GetValue<u32>);
VORSK_COMMAND(GetNumberOfPlayingChannels, GetValue<u32>);
VORSK_COMMAND(SetGeometryInfo, SetValueX<void*>);
VORSK_COMMAND(SetEAX, SetValueX<void*>);
VORSK_COMMAND(SetHalfRate, SetValueX<bool>);
// Built on SetValueX in spite of its name, so an answer other than the bool can only go through
// the pointer passed in.
VORSK_COMMAND(GetSampleLength, SetValueX<void*>);
VORSK_COMMAND(DrawMemoryUsage, SetValueX<void*>);
VORSK_COMMAND(GetMemoryName, SetValueX<void*>);

class SetReverb : public Command {
public:
    // Volume, decay and damp share one type, so their order at the call is not checked by the
    // compiler.
    SetReverb(EReverbPreset type, f32 volume, f32 decay, f32 damp) : mType(type), mVolume(volume), mDecay(decay), mDamp(damp) {}
    bool Execute() const override;
    EReverbPreset mType;
    f32 mVolume;
    f32 mDecay;
    f32 mDamp;
};
class SetReverbLevel : public Command {
public:
    explicit SetReverbLevel(f32 volume) : mVolume(volume) {}
    bool Execute() const override;
    f32 mVolume;
};
class RegisterReverbPresetData : public Command {
public:
    // Stores only the address of the data; the command neither copies nor frees it.
    RegisterReverbPresetData(char* data, EReverbPreset preset, u32 size) : mpData(data), mPreset(preset), mSize(size) {}
    bool Execute() const override;
    char* mpData;
    EReverbPreset mPreset;
    u32 mSize;  // bytes of the effect description
};
class SetDrawFunctions : public Command {
public:
    SetDrawFunctions(DrawLineFn line, DrawRectFn rect) : mLine(line), mRect(rect) {}
    bool Execute() const override;
    DrawLineFn mLine;
    DrawRectFn mRect;
};

// Volumes (percentages) and switches.
VORSK_COMMAND(SetMasterVolume, SetValueX<u32>);
VORSK_COMMAND(SetMusicVolume, SetValueX<u32>);
VORSK_COMMAND(SetSpeechVolume, SetValueX<u32>);
VORSK_COMMAND(SetUser1Volume, SetValueX<u32>);
VORSK_COMMAND(SetSFXVolume, SetValueX<u32>);
VORSK_COMMAND(SetUser2Volume, SetValueX<u32>);
VORSK_COMMAND(ToggleMaster, SetValueX<u32>);
VORSK_COMMAND(ToggleMusic, SetValueX<u32>);
VORSK_COMMAND(ToggleSpeech, SetValueX<u32>);
VORSK_COMMAND(ToggleUser1, SetValueX<u32>);
VORSK_COMMAND(ToggleSFX, SetValueX<u32>);
VORSK_COMMAND(ToggleUser2, SetValueX<u32>);
VORSK_COMMAND(GetSFXVolume, GetValue<u32>);
VORSK_COMMAND(GetMusicVolume, GetValue<u32>);

// The runtime's trace and break functions.
VORSK_COMMAND(SetDebugTraceFunction, SetValueX<AudioTraceFn>);
VORSK_COMMAND(SetDebugBreakFunction, SetValueX<AudioBreakFn>);
VORSK_COMMAND(SetDebugTraceActive, SetValueX<bool>);
VORSK_COMMAND(SetDebugBreakActive, SetValueX<bool>);
VORSK_COMMAND(EnableDebugTraceChannel, SetValueX<u32>);
VORSK_COMMAND(DisableDebugTraceChannel, SetValueX<u32>);

#undef VORSK_COMMAND

}  // namespace TbSysCommand

}  // namespace audio::VorskRT
