/*
 * Reads up to four remotes through KPAD and WPAD and turns the samples into one fixed-layout
 * record each, along with cursor, motor and connection state. Init sets up the buffers and
 * callbacks and has to come first; the connect and extension callbacks then set cType, which
 * decides whether and how a remote is read. Each Update pulls samples in through ReadKPAD, then
 * builds the records and cursors from sample 0. All state is static and shared with the callbacks,
 * so Update keeps interrupts off while it reads.
 */
#include "Revolution/PlatformPadManager.h"

#include <cmath>
#include <cstring>

#include "platform/os.h"
#include "Revolution/PadServices.h"

// [SECTION] State

s32 PlatformPadManager::cType[kMaxPads] = {kKindNotFound, kKindNotFound, kKindNotFound, kKindNotFound};
// The sample pointers are slices of the blocks in gBlocks and own nothing. ReadKPAD fills the raw
// array that fits the remote's kind, and NewestError looks in that same array.
WPADStatus* PlatformPadManager::mWPadData[kMaxPads] = {};
WPADFSStatus* PlatformPadManager::mPadFSData[kMaxPads] = {};
WPADCLStatus* PlatformPadManager::mPadData[kMaxPads] = {};
KPADStatus* PlatformPadManager::mKPadData[kMaxPads] = {};
s32 PlatformPadManager::mNumDataSets[kMaxPads] = {};
// Counts read passes, including those that bring no sample; Init does not reset it.
u32 PlatformPadManager::mReadCount[kMaxPads] = {};
u8 PlatformPadManager::mPadFSOutData[kMaxPads][kRecordSize] = {};
PointerInfo PlatformPadManager::m_PointerInfo[kMaxPads] = {};
f32 PlatformPadManager::m_PointerBuffer[kMaxPads][kPointerBufferSize][4] = {};
bool PlatformPadManager::m_EnablePadReads = true;
bool PlatformPadManager::m_InHomeMenu = false;
bool PlatformPadManager::mDPDDamping[kMaxPads] = {};
s32 PlatformPadManager::m_NumDampingFrames = 8;
bool PlatformPadManager::WII_POINTER_DAMPING = true;
f32 PlatformPadManager::WII_POINTER_WOBBLE_TOLERANCE = 20.0f;
f32 PlatformPadManager::lerpWiiCursorPos = 0.7f;
// 0 means running, 1 stopped, and 2 stopped by HardStopMotor with a repeat of the stop command
// still allowed.
s32 PlatformPadManager::mMotorState[kMaxPads] = {1, 1, 1, 1};
WPADInfo PlatformPadManager::mPadInfo[kMaxPads] = {};
// Stays -1 from a GetPadInfo request until its callback stores the result.
s32 PlatformPadManager::m_PadInfoResult[kMaxPads] = {-1, -1, -1, -1};
PlatformPadManager::ConnectCallback PlatformPadManager::mpConnectCallbacks[1] = {};
s32 PlatformPadManager::mCallbackCount = 0;

namespace {

// Writes a cursor's position and rotation to whichever outputs the caller asked for.
void CopyCursor(f32 cursorX, f32 cursorY, f32 cursorRotation, f32* x, f32* y, f32* rotation) {
    if (x != nullptr) *x = cursorX;
    if (y != nullptr) *y = cursorY;
    if (rotation != nullptr) *rotation = cursorRotation;
}

constexpr f32 kScreenWidth = 800.0f;
constexpr f32 kScreenHeight = 450.0f;

// The four sample buffers: one block each, sliced per remote.
void* gBlocks[4] = {};

bool ValidRemote(s32 remote) { return remote >= 0 && remote < PlatformPadManager::kMaxPads; }

// High byte first whatever the machine's own order, because the mapper reads 16-bit items that
// way.
void WriteBE16(u8* record, u32 offset, u16 value) {
    record[offset] = static_cast<u8>(value >> 8);
    record[offset + 1] = static_cast<u8>(value & 0xFF);
}

// Raw acceleration to the record's scale: limited to +-512 counts, times 64, saturated to 16 bits.
u16 ScaledAcceleration(s16 raw) {
    s32 value = raw;
    if (value > 512) {
        value = 512;
    } else if (value < -512) {
        value = -512;
    }
    value *= 64;
    // Only the positive limit needs this: 512 * 64 is 32768, one too many for a signed 16-bit
    // value, while -512 * 64 fits exactly. A raw 100 becomes 6400.
    if (value > 32767) {
        value = 32767;
    }
    return static_cast<u16>(static_cast<s16>(value));
}

// Fills the first of the record's four pointer objects and leaves the other three as they are.
void WriteObject(u8* record, const DPDObject& object) {
    WriteBE16(record, PlatformPadManager::kObjects, static_cast<u16>(object.x));
    WriteBE16(record, PlatformPadManager::kObjects + 2, static_cast<u16>(object.y));
    WriteBE16(record, PlatformPadManager::kObjects + 4, object.size);
    record[PlatformPadManager::kObjects + 6] = object.traceId;
}

void* AllocateBuffer(u32 size, const char* tag) {
    void* block = PadServices::Alloc(size, tag);
    if (block != nullptr) {
        std::memset(block, 0, size);
    }
    return block;
}

}  // namespace

// [SECTION] Set-up

bool PlatformPadManager::Init() {
    constexpr u32 wpadSlice = sizeof(WPADStatus) * kRawSamples;
    constexpr u32 fsSlice = sizeof(WPADFSStatus) * kRawSamples;
    constexpr u32 clSlice = sizeof(WPADCLStatus) * kRawSamples;
    constexpr u32 kpadSlice = sizeof(KPADStatus) * kKPadSamples;
    // Stops the build when a status structure or a sample count changes size, since the blocks are
    // allocated and sliced by these figures.
    static_assert(wpadSlice == 4200 && fsSlice == 5000 && clSlice == 5400 && kpadSlice == 3840);

    // Allocated once; a second Init only clears them.
    const u32 sizes[4] = {wpadSlice * kMaxPads, fsSlice * kMaxPads, clSlice * kMaxPads, kpadSlice * kMaxPads};
    const char* tags[4] = {"PlatformPadManager::mWPadData", "PlatformPadManager::mPadFSData",
                           "PlatformPadManager::mPadData", "PlatformPadManager::mKPadData"};
    for (int i = 0; i < 4; ++i) {
        if (gBlocks[i] == nullptr) {
            gBlocks[i] = AllocateBuffer(sizes[i], tags[i]);
        } else {
            std::memset(gBlocks[i], 0, sizes[i]);
        }
    }
    for (s32 remote = 0; remote < kMaxPads; ++remote) {
        mWPadData[remote] = static_cast<WPADStatus*>(gBlocks[0]) + remote * kRawSamples;
        mPadFSData[remote] = static_cast<WPADFSStatus*>(gBlocks[1]) + remote * kRawSamples;
        mPadData[remote] = static_cast<WPADCLStatus*>(gBlocks[2]) + remote * kRawSamples;
        mKPadData[remote] = static_cast<KPADStatus*>(gBlocks[3]) + remote * kKPadSamples;
    }

    SetupDefaultPointer();
    std::memset(mPadInfo, 0, sizeof(mPadInfo));
    // WPAD takes its working memory through these two functions, so they are registered before
    // KPADInit starts the library.
    WPADRegisterAllocator(WiiPADAlloc, WiiPADFree);
    KPADInit();
    // Clears the active flags as well, so a pointer switched on before a second Init has to be
    // switched on again.
    std::memset(m_PointerInfo, 0, sizeof(m_PointerInfo));
    // Blocks the caller until the library is set up, yielding so that other threads can run
    // meanwhile.
    while (WPADGetStatus() != WPAD_STATE_SETUP) {
        OSYieldThread();
    }
    for (s32 remote = 0; remote < kMaxPads; ++remote) {
        // The kind is reset before the callback is registered; in the other order a connection
        // reported at once could be overwritten.
        cType[remote] = kKindNotFound;
        mNumDataSets[remote] = 0;
        KPADSetConnectCallback(remote, connectCallback);
    }
    WPADSetSyncDeviceCallback(syncCallback);
    WPADSetSimpleSyncCallback(syncSimpleCallback);
    WPADSetClearDeviceCallback(clearAllDevicesCallback);
    return true;
}

void PlatformPadManager::SetupDefaultPointer() {
    m_NumDampingFrames = 8;
    for (bool& damping : mDPDDamping) {
        damping = WII_POINTER_DAMPING;
    }
}

void PlatformPadManager::ResetForTests() {
    // The callbacks are taken away first, so none can run while the blocks are freed and the state
    // is reset.
    for (s32 remote = 0; remote < kMaxPads; ++remote) {
        KPADSetConnectCallback(remote, nullptr);
        WPADSetExtensionCallback(remote, nullptr);
        WPADSetSamplingCallback(remote, nullptr);
    }
    WPADSetSyncDeviceCallback(nullptr);
    WPADSetSimpleSyncCallback(nullptr);
    WPADSetClearDeviceCallback(nullptr);
    for (void*& block : gBlocks) {
        PadServices::Free(block);
        block = nullptr;
    }
    for (s32 remote = 0; remote < kMaxPads; ++remote) {
        cType[remote] = kKindNotFound;
        // These pointed into the blocks just freed; null makes the reading methods refuse until
        // the next Init.
        mWPadData[remote] = nullptr;
        mPadFSData[remote] = nullptr;
        mPadData[remote] = nullptr;
        mKPadData[remote] = nullptr;
        mNumDataSets[remote] = 0;
        mReadCount[remote] = 0;
        mDPDDamping[remote] = false;
        mMotorState[remote] = 1;
        m_PadInfoResult[remote] = -1;
    }
    std::memset(mPadFSOutData, 0, sizeof(mPadFSOutData));
    std::memset(m_PointerInfo, 0, sizeof(m_PointerInfo));
    std::memset(m_PointerBuffer, 0, sizeof(m_PointerBuffer));
    std::memset(mPadInfo, 0, sizeof(mPadInfo));
    m_EnablePadReads = true;
    m_InHomeMenu = false;
    m_NumDampingFrames = 8;
    WII_POINTER_DAMPING = true;
    WII_POINTER_WOBBLE_TOLERANCE = 20.0f;
    lerpWiiCursorPos = 0.7f;
    mpConnectCallbacks[0] = nullptr;
    mCallbackCount = 0;
}

void* PlatformPadManager::WiiPADAlloc(u32 size) { return PadServices::Alloc(size, "Wii-WPAD"); }

u8 PlatformPadManager::WiiPADFree(void* block) {
    PadServices::Free(block);
    return 1;
}

// [SECTION] Reading

bool PlatformPadManager::ReadableKind(s32 remote) {
    // Kinds 0 to 2 are the ones with a raw sample buffer and a branch in Update. The range check
    // on the remote comes first because it guards the array access.
    return ValidRemote(remote) && cType[remote] >= 0 && cType[remote] <= 2;
}

// Takes the error of sample 0 from the buffer that fits the current kind. A zeroed buffer reads as
// WPAD_ERR_NONE, so a remote can count as connected before its first sample arrives.
s8 PlatformPadManager::NewestError(s32 remote) {
    constexpr s8 kNone = static_cast<s8>(WPAD_ERR_NO_CONTROLLER);
    switch (cType[remote]) {
        case WPAD_DEV_CORE:
            return mWPadData[remote] != nullptr ? mWPadData[remote][0].err : kNone;
        case WPAD_DEV_FREESTYLE:
            return mPadFSData[remote] != nullptr ? mPadFSData[remote][0].err : kNone;
        default:
            return mPadData[remote] != nullptr ? mPadData[remote][0].err : kNone;
    }
}

void PlatformPadManager::ReadKPAD(s32 remote) {
    if (!ReadableKind(remote) || mKPadData[remote] == nullptr) {
        return;
    }
    KPADStatus samples[kKPadSamples];
    KPADUnifiedWpadStatus raw[kKPadSamples];
    s32 read = KPADRead(remote, samples, kKPadSamples);
    // A negative result would turn into a huge count in the cast below.
    if (read < 0) {
        read = 0;
    }
    // Fetches the raw form of the samples just read; the loop pairs the two arrays index by index.
    KPADGetUnifiedWpadStatus(remote, raw, static_cast<u32>(read));
    mNumDataSets[remote] = read;
    ++mReadCount[remote];

    // Good samples are packed to the front in their order: of three with a bad second one, the
    // first and third land in slots 0 and 1. When none is good, the count becomes 0 and the
    // buffers keep their former samples.
    s32 kept = 0;
    for (s32 i = 0; i < read; ++i) {
        if (samples[i].wpad_err != WPAD_ERR_NONE) {
            continue;
        }
        KPADStatus& stored = mKPadData[remote][kept];
        stored = samples[i];
        switch (cType[remote]) {
            case WPAD_DEV_CORE:
                std::memcpy(&mWPadData[remote][kept], &raw[i].u, sizeof(WPADStatus));
                // Only the freestyle kind keeps its extension part; for the others it is zeroed so
                // that no reader takes it for real data.
                std::memset(&stored.ex_status, 0, sizeof(stored.ex_status));
                break;
            case WPAD_DEV_FREESTYLE: {
                WPADFSStatus& fs = mPadFSData[remote][kept];
                std::memcpy(&fs, &raw[i].u, sizeof(WPADFSStatus));
                fs.fsAccX = 0;
                fs.fsAccY = 0;
                fs.fsAccZ = 0;
                fs.fsStickX = 0;
                fs.fsStickY = 0;
                break;
            }
            default:
                std::memcpy(&mPadData[remote][kept], &raw[i].u, sizeof(WPADCLStatus));
                std::memset(&stored.ex_status, 0, sizeof(stored.ex_status));
                break;
        }
        ++kept;
    }
    mNumDataSets[remote] = kept;
}

bool PlatformPadManager::Update() {
    if (!m_EnablePadReads) {
        return false;
    }
    bool hasData[kMaxPads] = {};
    // The connect and extension callbacks change cType, so interrupts stay off while the kind and
    // the buffers chosen by it have to agree.
    const BOOL level = OSDisableInterrupts();
    for (s32 remote = 0; remote < kMaxPads; ++remote) {
        // Reset every pass, so the cursor queries answer false unless UpdatePointer finds the
        // emitters again in this one.
        m_PointerInfo[remote].m_NumberOfEmitters = 0;
        if (ReadableKind(remote) && mKPadData[remote] != nullptr) {
            ReadKPAD(remote);
            const s8 err = NewestError(remote);
            // Stored even for a failed read, so the record shows the error although the rest of it
            // is not rebuilt.
            mPadFSOutData[remote][kErr] = static_cast<u8>(err);
            hasData[remote] = err == WPAD_ERR_NONE;
        }
    }
    OSRestoreInterrupts(level);

    for (s32 remote = 0; remote < kMaxPads; ++remote) {
        u8* record = mPadFSOutData[remote];
        if (!hasData[remote]) {
            if (mWPadData[remote] != nullptr) {
                std::memset(mWPadData[remote], 0, sizeof(WPADStatus) * kRawSamples);
                std::memset(mPadFSData[remote], 0, sizeof(WPADFSStatus) * kRawSamples);
                std::memset(mPadData[remote], 0, sizeof(WPADCLStatus) * kRawSamples);
            }
            // Releases all buttons so that none stays held after a lost or failing remote. Stick
            // and acceleration fields keep their last values.
            WriteBE16(record, kButton, 0);
            continue;
        }
        // No good sample came this pass, which is not an error: the record keeps its previous
        // contents instead of dropping to zero.
        if (mNumDataSets[remote] <= 0) {
            continue;
        }
        switch (cType[remote]) {
            case WPAD_DEV_CORE: {
                const WPADStatus& status = mWPadData[remote][0];
                WriteBE16(record, kButton, status.button);
                // The record outlives a change of kind, so acceleration and stick values left by a
                // freestyle remote are zeroed here.
                WriteBE16(record, kAccX, 0);
                WriteBE16(record, kAccY, 0);
                WriteBE16(record, kAccZ, 0);
                record[kFsStickX] = 0;
                record[kFsStickY] = 0;
                record[kDev] = status.dev;
                record[kErr] = static_cast<u8>(status.err);
                UpdatePointer(remote);
                break;
            }
            case WPAD_DEV_FREESTYLE: {
                WPADFSStatus& status = mPadFSData[remote][0];
                WPADClampStick(remote, &status, WPAD_CLAMP_STICK_CIRCLE);
                status.fsStickX = static_cast<s8>(static_cast<f32>(status.fsStickX) * 1.7f);
                status.fsStickY = static_cast<s8>(static_cast<f32>(status.fsStickY) * -1.7f);
                status.obj[0].x = 0;
                status.obj[0].y = 0;
                UpdatePointer(remote);
                WriteBE16(record, kButton, status.button);
                WriteBE16(record, kAccX, ScaledAcceleration(status.accX));
                WriteBE16(record, kAccY, ScaledAcceleration(status.accY));
                WriteBE16(record, kAccZ, ScaledAcceleration(status.accZ));
                WriteBE16(record, kFsAccX, ScaledAcceleration(status.fsAccX));
                WriteBE16(record, kFsAccY, ScaledAcceleration(status.fsAccY));
                WriteBE16(record, kFsAccZ, ScaledAcceleration(status.fsAccZ));
                record[kFsStickX] = static_cast<u8>(status.fsStickX);
                record[kFsStickY] = static_cast<u8>(status.fsStickY);
                record[kDev] = status.dev;
                record[kErr] = static_cast<u8>(status.err);
                break;
            }
            default: {
                const WPADCLStatus& status = mPadData[remote][0];
                if (status.err != WPAD_ERR_NONE) {
                    break;
                }
                WriteBE16(record, kButton, status.button);
                WriteBE16(record, kAccX, 0);
                WriteBE16(record, kAccY, 0);
                WriteBE16(record, kAccZ, 0);
                record[kFsStickX] = 0;
                record[kFsStickY] = 0;
                record[kDev] = status.dev;
                record[kErr] = static_cast<u8>(status.err);
                UpdatePointer(remote);
                break;
            }
        }
    }
    // True means that reading was enabled, not that a remote delivered data.
    return true;
}

// [SECTION] Pointer

void PlatformPadManager::UpdatePointer(s32 remote) {
    if (!ReadableKind(remote) || mKPadData[remote] == nullptr) {
        return;
    }
    m_PointerInfo[remote].m_NumberOfEmitters = mKPadData[remote][0].dpd_valid_fg;
    // A position needs two emitters in view. With fewer the cursor keeps its last place, and the
    // position queries report false.
    if (m_PointerInfo[remote].m_NumberOfEmitters >= 2 && mNumDataSets[remote] > 0) {
        UpdatePointerCoords(remote);
    }
    WriteObject(mPadFSOutData[remote], mPadFSData[remote][0].obj[0]);
}

void PlatformPadManager::UpdatePointerCoords(s32 remote) {
    if (!ValidRemote(remote) || mKPadData[remote] == nullptr) {
        return;
    }
    const KPADStatus& sample = mKPadData[remote][0];
    PointerInfo& info = m_PointerInfo[remote];
    // Maps -1 to 1 onto the 800 by 450 screen: 0 gives x = 400 and 0.5 gives 600. Values beyond
    // that range are not limited and fall off the screen.
    const f32 x = kScreenWidth * 0.5f * (1.0f + sample.pos.x);
    const f32 y = kScreenHeight * 0.5f * (1.0f + sample.pos.y);
    if (mDPDDamping[remote]) {
        f32 (*history)[4] = m_PointerBuffer[remote];
        // Shifts from the oldest end so that no entry is overwritten before it has been copied;
        // slot 0 is then free for the new position.
        for (s32 i = kPointerBufferSize - 1; i > 0; --i) {
            std::memcpy(history[i], history[i - 1], sizeof(history[i]));
        }
        history[0][0] = x;
        history[0][1] = y;
        history[0][2] = 0.0f;
        history[0][3] = 0.0f;
        f32 sumX = history[0][0];
        f32 sumY = history[0][1];
        s32 taken = 1;
        // Averages the newest position with the unbroken run of earlier ones close to it. With a
        // tolerance of 20 and x values of 400, 410 and 430 at equal height, 410 counts, 430 ends
        // the run and the average is 405. A fast movement ends it at once, so the average does not
        // lag behind.
        for (s32 i = 1; i < kPointerBufferSize && taken < m_NumDampingFrames; ++i) {
            const f32 dx = history[i][0] - history[0][0];
            const f32 dy = history[i][1] - history[0][1];
            if (std::sqrt(dx * dx + dy * dy) >= WII_POINTER_WOBBLE_TOLERANCE) {
                break;
            }
            sumX += history[i][0];
            sumY += history[i][1];
            ++taken;
        }
        const f32 averageX = sumX / static_cast<f32>(taken);
        const f32 averageY = sumY / static_cast<f32>(taken);
        // Moves part of the way to the average: with a factor of 0.7, an old 300 and an average of
        // 400 give 370.
        info.m_CursorPositionX = lerpWiiCursorPos * averageX + (1.0f - lerpWiiCursorPos) * info.m_CursorPositionX;
        info.m_CursorPositionY = lerpWiiCursorPos * averageY + (1.0f - lerpWiiCursorPos) * info.m_CursorPositionY;
    } else {
        info.m_CursorPositionX = x;
        info.m_CursorPositionY = y;
    }
    // The angle is in radians, measured from the horizon's y axis: (0, 1) gives 0 and (1, 0) a
    // quarter turn.
    info.m_CursorRotation = std::atan2(sample.horizon.x, sample.horizon.y);
    // Derived from the stored cursor, so the normalised position is damped as well; x = 400 gives
    // 0.5.
    info.m_CursorPositionX_Normalised = info.m_CursorPositionX / kScreenWidth;
    info.m_CursorPositionY_Normalised = info.m_CursorPositionY / kScreenHeight;
    info.m_CursorDistance = sample.dist;
}

// Judges the state at the moment of the call. A change of the home menu flag or the disc error
// reaches the camera only when this runs again.
void PlatformPadManager::ApplyPointerCameraRule(s32 remote) {
    if (!ReadableKind(remote)) {
        return;
    }
    if (m_InHomeMenu || PadServices::DiscErrorInProgress() || m_PointerInfo[remote].m_IsActive) {
        KPADEnableDPD(remote);
    } else {
        KPADDisableDPD(remote);
    }
}

void PlatformPadManager::SetPointerActive(s32 remote, bool active) {
    if (!ValidRemote(remote) || m_PointerInfo[remote].m_IsActive == active) {
        return;
    }
    // Stored even while the remote is not readable; the connect and extension callbacks apply the
    // rule later, so an early request is not lost.
    m_PointerInfo[remote].m_IsActive = active;
    ApplyPointerCameraRule(remote);
}

bool PlatformPadManager::GetWiiCursorPosition(s32 remote, f32* x, f32* y, f32* rotation) {
    // The count comes from the latest Update, and on false the outputs are left untouched.
    if (!ValidRemote(remote) || m_PointerInfo[remote].m_NumberOfEmitters < 2) {
        return false;
    }
    const PointerInfo& info = m_PointerInfo[remote];
    CopyCursor(info.m_CursorPositionX, info.m_CursorPositionY, info.m_CursorRotation, x, y, rotation);
    return true;
}

bool PlatformPadManager::GetWiiCursorPositionNormalised(s32 remote, f32* x, f32* y, f32* rotation) {
    if (!ValidRemote(remote) || m_PointerInfo[remote].m_NumberOfEmitters < 2) {
        return false;
    }
    const PointerInfo& info = m_PointerInfo[remote];
    CopyCursor(info.m_CursorPositionX_Normalised, info.m_CursorPositionY_Normalised, info.m_CursorRotation, x, y, rotation);
    return true;
}

bool PlatformPadManager::GetWiiCursorDistance(s32 remote, f32* distance) {
    if (!ValidRemote(remote) || m_PointerInfo[remote].m_NumberOfEmitters < 2) {
        return false;
    }
    if (distance != nullptr) {
        *distance = m_PointerInfo[remote].m_CursorDistance;
    }
    return true;
}

// [SECTION] Queries

void PlatformPadManager::EnablePadReads(bool enable) {
    // Only a real change goes on, so repeated calls cost nothing.
    if (m_EnablePadReads == enable) {
        return;
    }
    m_EnablePadReads = enable;
    if (!enable) {
        // Update returns early from now on and cannot release the buttons itself, so they are
        // zeroed here or they would stay held.
        for (auto& record : mPadFSOutData) {
            WriteBE16(record, kButton, 0);
        }
    }
}

bool PlatformPadManager::PadConnected(s32 remote) {
    if (!ReadableKind(remote)) {
        return false;
    }
    const s8 err = NewestError(remote);
    // A failed transfer is treated as a passing fault, so the device stays present although its
    // buttons read 0 for that pass.
    return err == WPAD_ERR_NONE || err == WPAD_ERR_TRANSFER;
}

void PlatformPadManager::PadDisconnect(s32 remote) { WPADDisconnect(remote); }

u8* PlatformPadManager::GetPadData(s32 remote) {
    if (!ReadableKind(remote)) {
        return nullptr;
    }
    // This is the live record, not a copy: the next Update writes over it.
    return mPadFSOutData[remote];
}

s32 PlatformPadManager::GetPadInfo(s32 remote) {
    if (!ValidRemote(remote)) {
        return WPAD_ERR_NO_CONTROLLER;
    }
    // Reset before the request goes out, so an old result cannot pass for the new one and an early
    // callback is not overwritten.
    m_PadInfoResult[remote] = -1;
    return WPADGetInfoAsync(remote, &mPadInfo[remote], WPADGetPadInfoCallback);
}

void PlatformPadManager::WPADGetPadInfoCallback(s32 remote, s32 result) {
    if (ValidRemote(remote)) {
        m_PadInfoResult[remote] = result;
    }
}

s32 PlatformPadManager::GetPadType(s32 remote) {
    if (!ValidRemote(remote)) {
        return 255;
    }
    return cType[remote];
}

// The element type depends on the remote's kind, so a caller has to check GetPadType before
// casting. On null, count and start are not set, and a valid pointer may come with a count of 0.
void* PlatformPadManager::GetAutoBufferData(s32 remote, s32& count, s32& start) {
    if (!ReadableKind(remote) || mWPadData[remote] == nullptr) {
        return nullptr;
    }
    start = 0;
    count = mNumDataSets[remote];
    switch (cType[remote]) {
        case WPAD_DEV_CORE:
            return mWPadData[remote];
        case WPAD_DEV_FREESTYLE:
            return mPadFSData[remote];
        default:
            return mPadData[remote];
    }
}

KPADStatus* PlatformPadManager::GetKPADStatus(s32 remote, s32& count, s32& start) {
    if (!ReadableKind(remote) || mKPadData[remote] == nullptr) {
        return nullptr;
    }
    start = 0;
    count = mNumDataSets[remote];
    return mKPadData[remote];
}

// [SECTION] Motors

void PlatformPadManager::StartMotor(s32 remote) {
    if (!ValidRemote(remote)) {
        return;
    }
    // The rumble pattern calls this on every step, so the command is sent only when the motor is
    // not already running.
    if (mMotorState[remote] != 0) {
        WPADControlMotor(remote, WPAD_MOTOR_RUMBLE);
    }
    mMotorState[remote] = 0;
}

void PlatformPadManager::StopMotor(s32 remote) {
    if (!ValidRemote(remote)) {
        return;
    }
    // State 2 passes this test too, so a plain stop after a hard stop sends the command once more
    // and settles at 1.
    if (mMotorState[remote] != 1) {
        WPADControlMotor(remote, WPAD_MOTOR_STOP);
    }
    mMotorState[remote] = 1;
}

void PlatformPadManager::HardStopMotor(s32 remote) {
    if (!ValidRemote(remote)) {
        return;
    }
    // The first call on a running motor sends a stop and moves from 0 to 2, the second repeats the
    // stop and moves to 1, and a third does nothing.
    if (mMotorState[remote] == 0) {
        WPADControlMotor(remote, WPAD_MOTOR_STOP);
        mMotorState[remote] = 2;
    } else if (mMotorState[remote] == 2) {
        WPADControlMotor(remote, WPAD_MOTOR_STOP);
        mMotorState[remote] = 1;
    }
}

// [SECTION] Callbacks

bool PlatformPadManager::RegisterConnectCallback(ConnectCallback callback) {
    // There is a single slot; a second callback is refused, not swapped in.
    if (mCallbackCount >= 1) {
        return false;
    }
    // Remotes that are already connected are reported right away, so registering late misses none.
    // A transfer error is passed on as WPAD_ERR_NONE because it counts as connected.
    for (s32 remote = 0; remote < kMaxPads; ++remote) {
        if (ReadableKind(remote) && mKPadData[remote] != nullptr) {
            const s8 err = NewestError(remote);
            if (err == WPAD_ERR_NONE || err == WPAD_ERR_TRANSFER) {
                callback(remote, WPAD_ERR_NONE);
            }
        }
    }
    mpConnectCallbacks[0] = callback;
    mCallbackCount = 1;
    return true;
}

void PlatformPadManager::SetExtensionCallback() {
    for (s32 remote = 0; remote < kMaxPads; ++remote) {
        WPADSetExtensionCallback(remote, extensionCallback);
    }
}

void PlatformPadManager::connectCallback(s32 remote, s32 result) {
    if (!ValidRemote(remote)) {
        return;
    }
    if (result == WPAD_ERR_NONE) {
        WPADSetExtensionCallback(remote, extensionCallback);
        WPADSetSamplingCallback(remote, samplingCallback);
        u32 kind = 0;
        // If the probe fails, the kind stays as it was and an extension callback can still set it.
        if (WPADProbe(remote, &kind) == WPAD_ERR_NONE) {
            cType[remote] = static_cast<s32>(kind);
        }
        if (cType[remote] >= 0 && cType[remote] <= 2) {
            ApplyPointerCameraRule(remote);
        }
    } else if (result == WPAD_ERR_NO_CONTROLLER) {
        cType[remote] = kKindDisconnected;
    }
    // Comes last, so the listener finds the new kind in place when it asks for it. It also hears
    // results that change nothing here.
    if (mCallbackCount > 0 && mpConnectCallbacks[0] != nullptr) {
        mpConnectCallbacks[0](remote, result);
    }
}

void PlatformPadManager::extensionCallback(s32 remote, s32 kind) {
    if (!ValidRemote(remote)) {
        return;
    }
    switch (kind) {
        case WPAD_DEV_FUTURE:
        case WPAD_DEV_NOT_SUPPORTED:
            // The kind is deliberately left unchanged in this branch, so the remote goes on being
            // read as what it was.
            WPADControlDpd(remote, WPAD_DPD_EXPANDED, nullptr);
            WPADSetDataFormat(remote, WPAD_FMT_CORE_ACC_DPD);
            break;
        case WPAD_DEV_UNKNOWN:
            break;
        case WPAD_DEV_CORE:
            // Set before the camera rule, which ignores remotes whose kind is not readable.
            cType[remote] = WPAD_DEV_CORE;
            ApplyPointerCameraRule(remote);
            WPADControlDpd(remote, WPAD_DPD_OFF, nullptr);
            break;
        case WPAD_DEV_FREESTYLE:
            WPADSetSamplingCallback(remote, samplingCallback);
            cType[remote] = WPAD_DEV_FREESTYLE;
            ApplyPointerCameraRule(remote);
            break;
        case WPAD_DEV_CLASSIC:
            cType[remote] = WPAD_DEV_CLASSIC;
            ApplyPointerCameraRule(remote);
            break;
        default:
            WPADControlDpd(remote, WPAD_DPD_EXPANDED, nullptr);
            WPADSetDataFormat(remote, WPAD_FMT_CORE_ACC_DPD);
            // Kinds 0 to 2 are handled above, so what is stored here is not readable: Update skips
            // the remote and PadConnected turns false.
            cType[remote] = kind;
            break;
    }
}

void PlatformPadManager::samplingCallback(s32 remote) { (void)remote; }

void PlatformPadManager::syncCallback(s32 result, s32 num) {
    (void)num;
    // Starts another sync when the last one ends with result 0; with any other result nothing is
    // started.
    if (result == 0) {
        WPADStartSyncDevice();
    }
}

void PlatformPadManager::syncSimpleCallback(s32 result, s32 num) {
    (void)result;
    (void)num;
}

void PlatformPadManager::clearAllDevicesCallback(s32 result) {
    // Follows the same pattern as syncCallback: only result 0 starts the clearing again.
    if (result == 0) {
        WPADStartClearDevice();
    }
}
