// Options, start and shut-down, client tables, the critical section, the timers and the class layer.
#include <cstring>

#include "Common/PlatformTrace.h"
#include "platform/os.h"
#include "snd/sndbank.h"
#include "snd/sndgeneric.h"
#include "snd/sndi.h"
#include "snd/sndpktplay.h"
#include "snd/sndstream.h"
#include "snd/sndvoice.h"
#include "thread/thread.h"

// Starts, configures, drives and stops the sound library, with nearly all state kept in this
// global and a few variables of the Snd namespace. Options are read with their defaults on first
// use, edited as a copy and stored back before start. The start then carves the voice and bank
// tables out of a caller-supplied heap and brings up the platform driver. While running, a sync
// task can drive the service clients, and the timer services drive the 100 Hz clients, voice ticks
// and variable timers. Shut-down runs the restore hooks before the driver and the tables go, and
// the heap must be supplied again before another start.
SNDGLOBALS sndgs{};

namespace Snd {

// The critical section goes through these two pointers, so they form a pair: replace both
// together, and only while nobody is inside the section, or one lock gets taken and another
// released.
MutexFn gMutexLockFn = DefaultMutexLockFn;
MutexFn gMutexUnlockFn = DefaultMutexUnlockFn;
// Voice counts and output modes asked for while the library runs are parked here with a flag of 1
// instead of being applied at once. A fresh System::Init discards them.
VoicesNext gVoicesNext[SND_MAXDEVICES] = {};
OutputModeNext gOutputModeNext = {};
u32 gOutputSampleRateNext[SND_MAXDEVICES] = {};
s32 outputmode = OUTPUTMODE_PROLOGIC2;
s32 gMaxFxBuses = 1;
f32 gMasterVol = 1.0f;
s32 gTotalOutputChannels = 0;
void* pheap = nullptr;
s32 heapsize = 0;
f32 gVariableTimerPeriod = 20.0f;
s32 gVariableTimerTick = 0;
VariableTimerNode* gVariableTimerList = nullptr;
u8 System::bLockcallstoqueuefile = 0;

namespace {
OSMutex gMutex{};
bool gOptsRead = false;
// Result of the one driver capability query. It is kept so that a failure is reported by each
// later SNDSYS_getopts too, not just by the first.
s32 gCapsResult = 0;
bool gSyncTaskAdded = false;
// Starts at -1, which differs from the initial tick of 0, so the first variable timer service runs
// its list.
s32 gLastVariableTick = -1;
CodaNewFn gCodaNew = nullptr;
CodaDeleteFn gCodaDelete = nullptr;
}  // namespace

void DefaultMutexLockFn() {
    OSLockMutex(&gMutex);
}

void DefaultMutexUnlockFn() {
    OSUnlockMutex(&gMutex);
}

// Folds the library's error codes into the class layer's smaller set. No free slot and no memory
// both become -2, and a code not listed, positive ones included, becomes -6.
Result SndErrToResult(s32 code) {
    switch (code) {
        case 0: return 0;
        case SNDERR_FILE: return -1;
        case SNDERR_BADFORMAT: return -7;
        case SNDERR_NOTAVAILABLE: return -8;
        case SNDERR_NOTSTARTED: return -4;
        case SNDERR_TIMEOUT: return -9;
        case SNDERR_NOFREESLOT:
        case SNDERR_NOMEMORY: return -2;
        case SNDERR_BADHANDLE: return -10;
        case SNDERR_NOTIMPLEMENTED: return -11;
        default: return -6;
    }
}

void CODASetNew(CodaNewFn fn) { gCodaNew = fn; }
void CODASetDelete(CodaDeleteFn fn) { gCodaDelete = fn; }
// Without an allocator installed this yields null, so callers have to check the result. CODADelete
// likewise does nothing until a delete function is set.
void* CODANew(u32 size) { return gCodaNew != nullptr ? gCodaNew(size) : nullptr; }
void CODADelete(void* p) {
    if (gCodaDelete != nullptr) gCodaDelete(p);
}

// The class layer.

Result System::SetMaxBanks(s32 n) {
    SNDSYSOPTS opts;
    // The setters here read the full options, change one field and store everything back, so that
    // the other settings survive.
    SNDSYS_getopts(&opts);
    opts.set.maxbanks = static_cast<u16>(n);
    SNDSYS_setopts(&opts);
    return 0;
}

Result System::SetMaxStreams(s32 n) {
    SNDSYSOPTS opts;
    SNDSYS_getopts(&opts);
    // The field is 8 bits wide, so the count must lie within 0 to 255; 300 would be stored as 44.
    opts.set.maxstreams = static_cast<u8>(n);
    SNDSYS_setopts(&opts);
    return 0;
}

Result System::SetStealEqualPriorityVoices(bool on) {
    SNDSYSOPTS opts;
    SNDSYS_getopts(&opts);
    opts.set.stealequal = on ? 1 : 0;
    SNDSYS_setopts(&opts);
    return 0;
}

// Mono and Pro Logic II count as supported whatever the hardware reports, stereo needs at least
// two channels, and other modes are refused. The answer goes to out; the return value is 0 either
// way.
Result System::CapOutputMode(s32 mode, bool* out) {
    SNDSYSOPTS opts;
    SNDSYS_getopts(&opts);
    *out = mode == OUTPUTMODE_MONO || mode == OUTPUTMODE_PROLOGIC2 ||
           (mode == OUTPUTMODE_STEREO && opts.caps.maxchannels >= 2);
    return 0;
}

Result System::SetOutputMode(s32 mode) {
    bool supported = false;
    CapOutputMode(mode, &supported);
    if (!supported) return SNDERR_UNSUPPORTED;
    if (sndgs.started == 1) {
        gOutputModeNext = {mode, 1};
    } else {
        // Before the start the mode is simply remembered, and System::Init passes it to the
        // platform's mode set-up.
        outputmode = mode;
    }
    return 0;
}

Result System::SetVoices(Device device, s32 n) {
    if (device != 0 && device != 2) return SNDERR_UNSUPPORTED;
    if (sndgs.started == 1) {
        gVoicesNext[device] = {static_cast<u8>(n), 1};
        return 0;
    }
    SNDSYSOPTS opts;
    SNDSYS_getopts(&opts);
    // Each device owns a pair of entries, of which this sets the first: device 0 uses index 0 and
    // device 2 uses index 4, the one SNDI_dspvoices reads.
    opts.set.devvoices[device * 2] = static_cast<u8>(n);
    SNDSYS_setopts(&opts);
    return 0;
}

// Only records the block, whose memory stays the caller's. Device 0 is the main heap handed over
// at System::Init, which clears it completely, so it must hold nothing of value by then. Device 2
// goes into the options instead and therefore has to be set before they are applied.
Result Memory::SetHeap(Device device, void* block, s32 size) {
    if (device == 0) {
        pheap = block;
        heapsize = size;
        return 0;
    }
    if (device != 2) return SNDERR_UNSUPPORTED;
    SNDSYSOPTS opts;
    SNDSYS_getopts(&opts);
    opts.set.devheap = block;
    opts.set.devheapsize = static_cast<u32>(size);
    SNDSYS_setopts(&opts);
    return 0;
}

Result System::Init(s32 version) {
    SNDSYSOPTS opts;
    const s32 read = SNDSYS_getopts(&opts);
    if (read < 0) return SndErrToResult(read);
    std::memset(gVoicesNext, 0, sizeof gVoicesNext);
    std::memset(gOutputSampleRateNext, 0, sizeof gOutputSampleRateNext);
    gOutputModeNext = {};
    // The mode set-up works on the local copy, so it has to come before the options are stored.
    SNDPLATFORM_ModeSetUp(&opts, outputmode);
    SNDSYS_setopts(&opts);
    // A driver that cannot start leaves the library stopped: say so instead of reporting success.
    return SndErrToResult(SNDSYSI_init(pheap, heapsize, version));
}

bool System::IsInited() { return sndgs.started == 1; }
bool System::IsLockedAroundCallsToSTREAM_Queuefile() { return bLockcallstoqueuefile != 0; }

Result System::Restore() {
    SNDSYS_restore();
    // The block is forgotten after shut-down, so a later System::Init without a new
    // Memory::SetHeap fails with -2 for lack of memory.
    pheap = nullptr;
    heapsize = 0;
    return 0;
}

void SNDTARN6_abortmsg(const char*) {}
void SNDTARN6_systemtask(void*, int) { SNDSYS_service(); }

Result System::VectorToTarn6() {
    SNDSYSOPTS opts;
    SNDSYS_getopts(&opts);
    opts.hooks[2] = reinterpret_cast<void*>(&SNDTARN6_abortmsg);
    SNDSYS_setopts(&opts);
    // The flag keeps a repeated call from adding the task twice, which would run the service
    // clients twice per sync. It is not cleared by shut-down, since the task stays registered and
    // SNDSYS_service returns at once while the library is stopped.
    if (!gSyncTaskAdded) {
        gSyncTaskAdded = true;
        SYNCTASK_add(SNDTARN6_systemtask, 0, 1, nullptr);
    }
    SYSTEM_addexit(SNDTARN_exithandler);
    return 0;
}

namespace Util {

// Pushes the node at the head of an intrusive list: the caller owns it and must keep it alive
// until it is removed. Adding a node that is already linked would corrupt the list. One added
// during a service pass lands behind the walk and first runs on the next tick.
void AddVariableTimerClient(VariableTimerNode* node) {
    node->previous = nullptr;
    node->next = gVariableTimerList;
    if (gVariableTimerList != nullptr) gVariableTimerList->previous = node;
    gVariableTimerList = node;
}

// Clearing both links at the end makes a second removal harmless: with no neighbours and a
// different list head, nothing else is touched.
void RemoveVariableTimerClient(VariableTimerNode* node) {
    if (node->previous != nullptr) node->previous->next = node->next;
    if (node->next != nullptr) node->next->previous = node->previous;
    if (gVariableTimerList == node) gVariableTimerList = node->next;
    node->next = node->previous = nullptr;
}

}  // namespace Util

void ResetForTests() {
    // Shut-down has to come first, because it needs the started flag, hooks and table pointers
    // that the next line wipes.
    if (sndgs.started == 1) SNDSYS_restore();
    sndgs = SNDGLOBALS{};
    gMutexLockFn = DefaultMutexLockFn;
    gMutexUnlockFn = DefaultMutexUnlockFn;
    std::memset(gVoicesNext, 0, sizeof gVoicesNext);
    gOutputModeNext = {};
    std::memset(gOutputSampleRateNext, 0, sizeof gOutputSampleRateNext);
    outputmode = OUTPUTMODE_PROLOGIC2;
    gMaxFxBuses = 1;
    gMasterVol = 1.0f;
    gTotalOutputChannels = 0;
    pheap = nullptr;
    heapsize = 0;
    gVariableTimerPeriod = 20.0f;
    gVariableTimerTick = 0;
    gVariableTimerList = nullptr;
    // Makes the next SNDSYS_getopts write the defaults and query the driver again.
    gOptsRead = false;
    gCapsResult = 0;
    gLastVariableTick = -1;
    SNDPKTPLAYI_reset();
    SNDSTRMI_reset();
    ClearFormatHandlers();
    OSInitMutex(&gMutex);
}

}  // namespace Snd

using namespace Snd;

void SNDTARN_exithandler(void) { System::Restore(); }

// Hands out a copy, so edits take effect only through SNDSYS_setopts. The first call fills in the
// defaults and asks the driver for its capabilities.
s32 SNDSYS_getopts(SNDSYSOPTS* opts) {
    if (!gOptsRead) {
        gOptsRead = true;
        SNDSYSSET& set = sndgs.opts.set;
        set.maxbanks = 16;
        set.reserved1 = 1;
        set.reserved2 = 90;
        set.stealequal = 1;
        set.devvoices[5] = 0;
        set.vtimerperiod = -1.0f;
        gCapsResult = SNDPLATFORM_outputcaps(&sndgs.opts);
        sndgs.applied = sndgs.opts.set;
    }
    *opts = sndgs.opts;
    return gCapsResult;
}

s32 SNDSYS_setopts(SNDSYSOPTS* opts) {
    SNDSYSOPTS dummy;
    // Forces the defaults in before the caller's values are stored. Otherwise a later first
    // SNDSYS_getopts would overwrite them, for example putting maxbanks back to 16.
    if (!gOptsRead) SNDSYS_getopts(&dummy);
    // Only the settings and hooks are taken over; changes the caller makes to the capabilities are
    // ignored.
    sndgs.opts.set = opts->set;
    std::memcpy(sndgs.opts.hooks, opts->hooks, sizeof opts->hooks);
    SNDPLATFORM_outputset(&sndgs.opts);
    // Copied after the platform call, which receives the live options by pointer, so that any
    // adjustment it makes is recorded as well.
    sndgs.applied = sndgs.opts.set;
    return 0;
}

// Returns 0 at once when already started, leaving the running library and its heap untouched. On
// failure the started flag is cleared again, so the caller may retry.
s32 SNDSYSI_init(void* block, s32 size, s32 version) {
    (void)version;
    if (sndgs.started == 1) return 0;
    if (block == nullptr || size <= 64) {
        PlatformTrace("SNDSYSI_init - WARNING no heap block (%d bytes) to start in\n", size);
        return SNDERR_NOMEMORY;
    }
    std::memset(block, 0, static_cast<std::size_t>(size));
    SNDMEMI_init(block, size);
    sndgs.heap = block;
    // No voice total yet means the options still have to be applied, so the current ones are
    // pushed through the platform once.
    if (sndgs.totalvoices == 0) {
        SNDSYSOPTS opts;
        SNDSYS_getopts(&opts);
        SNDSYS_setopts(&opts);
    }
    SNDI_randomseed(static_cast<u32>(sndgs.opts.set.randinit));
    // The mutex must exist before the critical section is entered just below.
    SNDI_mutexalloc();
    sndgs.started = 1;
    SNDSYS_entercritical();
    const s32 total = sndgs.totalvoices;
    // Each voice needs its record plus one float per effects bus, and all of it comes from a
    // single allocation, so freeing the voices also frees the gains.
    const std::size_t recordBytes = sizeof(CHANPUB) + sizeof(f32) * static_cast<std::size_t>(gMaxFxBuses);
    auto* records = static_cast<u8*>(SNDMEMI_allocz(static_cast<s32>(recordBytes * static_cast<std::size_t>(total))));
    auto* banks = static_cast<SNDBANKENTRY*>(SNDMEMI_allocz(static_cast<s32>(sizeof(SNDBANKENTRY) * sndgs.opts.set.maxbanks)));
    if (records == nullptr || banks == nullptr) {
        SNDSYS_leavecritical();
        PlatformTrace("SNDSYSI_init - WARNING the heap of %d bytes cannot hold %d voices\n", size, total);
        sndgs.started = 0;
        return SNDERR_NOMEMORY;
    }
    // The voice records first, then their per-bus gains.
    sndgs.voices = reinterpret_cast<CHANPUB*>(records);
    auto* gains = reinterpret_cast<f32*>(records + sizeof(CHANPUB) * static_cast<std::size_t>(total));
    for (s32 v = 0; v < total; ++v) {
        CHANPUB& voice = sndgs.voices[v];
        std::memset(&voice, 0, sizeof voice);
        voice.handle = -1;
        voice.master = -1;
        // Gains lie in runs of gMaxFxBuses: with 2 buses, voice 3 starts at gain 6. The bus count
        // must therefore not change between the sizing above and the end of this loop.
        voice.fxgain = gains + static_cast<std::ptrdiff_t>(v) * gMaxFxBuses;
        for (s32 b = 0; b < gMaxFxBuses; ++b) voice.fxgain[b] = 1.0f;
    }
    sndgs.banks = banks;
    std::memset(banks, 0, sizeof(SNDBANKENTRY) * sndgs.opts.set.maxbanks);
    SNDSYS_leavecritical();
    gMasterVol = 1.0f;
    SNDVOICEI_resetstats();
    SNDBANKI_resetstats();
    // Counters and client tables are emptied before the driver starts, so that clients registered
    // during its start are not lost. Anything registered before this point is dropped.
    sndgs.timercalls = 0;
    sndgs.ticks100hz = 0;
    sndgs.nuserdataclients = 0;
    sndgs.n100hzclients = 0;
    sndgs.nserviceclients = 0;
    const s32 driver = SNDPLATFORM_init(0);
    if (driver < 0) {
        SNDPLATFORM_restore(0);
        SNDI_mutexfree();
        sndgs.started = 0;
        return driver;
    }
    gTotalOutputChannels = sndgs.opts.set.outchannels + sndgs.opts.set.extrachannels;
    SNDI_speakerinit();
    return 0;
}

// Returns the heap's high-water mark, or an error when the library is not running. The hooks run
// while the voices, banks and driver still exist, and the started flag drops only once the heap is
// closed.
s32 SNDSYS_restore(void) {
    if (sndgs.started != 1) return SNDERR_NOTSTARTED;
    for (u32 slot = 0; slot < 5; ++slot) {
        if (sndgs.restorehooks[slot] != nullptr) sndgs.restorehooks[slot](0);
    }
    SNDI_speakerrestore();
    // The bank hook gets a call of its own with -1, after the speakers are shut down and before
    // the driver goes.
    if (sndgs.restorehooks[SNDRESTORE_BANKS] != nullptr) sndgs.restorehooks[SNDRESTORE_BANKS](-1);
    SNDPLATFORM_restore(0);
    SNDSYS_entercritical();
    // Both tables live in the library heap, so they go back before SNDMEMI_restore closes it.
    // Clearing the pointers lets SNDPROFILE_voices see that there is nothing to count.
    SNDMEMI_free(sndgs.voices);
    SNDMEMI_free(sndgs.banks);
    sndgs.voices = nullptr;
    sndgs.banks = nullptr;
    SNDSYS_leavecritical();
    const s32 highwater = SNDMEMI_restore();
    sndgs.started = 0;
    SNDI_mutexfree();
    return highwater;
}

void SNDSYS_service(void) {
    if (sndgs.started != 1) return;
    for (s32 i = 0; i < sndgs.nserviceclients; ++i) sndgs.serviceclients[i]();
}

// The nesting count changes only while the lock is held: it goes up after locking here and comes
// down before unlocking in SNDSYS_leavecritical.
void SNDSYS_entercritical(void) {
    gMutexLockFn();
    ++sndgs.critnest;
}

void SNDSYS_leavecritical(void) {
    --sndgs.critnest;
    gMutexUnlockFn();
}

void SNDI_mutexalloc(void) { OSInitMutex(&gMutex); }

// The levels of the lock the calling thread holds, so that shut-down can give back exactly those: the
// mutex's own, since several console threads may share a host thread.
s32 SNDI_mutexlevels(void) { return Platform::MutexLevelsHeld(&gMutex); }
void SNDI_mutexfree(void) {}

namespace {

// Removes the first match and closes the gap, so the remaining clients keep their calling order. A
// function registered twice needs two removals, and an unknown one changes nothing.
template <typename Fn>
void RemoveFirst(Fn* table, s8& count, Fn fn) {
    for (s32 i = 0; i < count; ++i) {
        if (table[i] == fn) {
            for (s32 j = i; j + 1 < count; ++j) table[j] = table[j + 1];
            table[count - 1] = nullptr;
            --count;
            return;
        }
    }
}

}  // namespace

s32 SNDSYS_add100hzclient(SNDCLIENTFN fn) {
    // Before the start this reports 0 without registering anything, so clients have to be added
    // once the library runs.
    if (sndgs.started != 1) return 0;
    SNDSYS_entercritical();
    s32 result = 0;
    if (static_cast<u32>(sndgs.n100hzclients) >= SND_MAX100HZCLIENTS) {
        PlatformTrace("SNDSYS_add100hzclient - WARNING all %u 100 Hz client entries are taken; refused\n", SND_MAX100HZCLIENTS);
        result = SNDERR_NOFREESLOT;
    } else {
        sndgs.clients100hz[sndgs.n100hzclients++] = fn;
    }
    SNDSYS_leavecritical();
    return result;
}

void SNDSYS_remove100hzclient(SNDCLIENTFN fn) {
    if (sndgs.started != 1) return;
    SNDSYS_entercritical();
    RemoveFirst(sndgs.clients100hz, sndgs.n100hzclients, fn);
    SNDSYS_leavecritical();
}

// Returns the number of clients before this one, so success is 0 or more and only a negative value
// means refusal. It takes no lock itself.
s32 iSNDserveraddclient(SNDCLIENTFN fn) {
    if (static_cast<u32>(sndgs.nserviceclients) >= SND_MAXSERVICECLIENTS) {
        PlatformTrace("iSNDserveraddclient - WARNING all %u service client entries are taken; refused\n", SND_MAXSERVICECLIENTS);
        return SNDERR_NOFREESLOT;
    }
    const s32 previous = sndgs.nserviceclients;
    sndgs.serviceclients[sndgs.nserviceclients++] = fn;
    return previous;
}

void iSNDserverremoveclient(SNDCLIENTFN fn) { RemoveFirst(sndgs.serviceclients, sndgs.nserviceclients, fn); }

s32 SNDSYS_adduserdataclient(SNDUSERDATAFN fn) {
    if (sndgs.started != 1) return 0;
    if (static_cast<u32>(sndgs.nuserdataclients) >= SND_MAXUSERDATACLIENTS) {
        PlatformTrace("SNDSYS_adduserdataclient - WARNING all %u user-data client entries are taken; refused\n",
                      SND_MAXUSERDATACLIENTS);
        return SNDERR_NOFREESLOT;
    }
    sndgs.userdataclients[sndgs.nuserdataclients++] = fn;
    return 0;
}

void SNDSYS_removeuserdataclient(SNDUSERDATAFN fn) {
    SNDSYS_entercritical();
    RemoveFirst(sndgs.userdataclients, sndgs.nuserdataclients, fn);
    SNDSYS_leavecritical();
}

void iSNDserve(void) {}

void SNDI_tickvoices(void);

void SNDSYSI_100hzserver(void) {
    // Counted before the clients run, which also is what moves the catch-up loop in
    // SNDSYSI_timerservice towards its end.
    ++sndgs.ticks100hz;
    iSNDserve();
    for (s32 i = 0; i < sndgs.n100hzclients; ++i) sndgs.clients100hz[i]();
    SNDI_tickvoices();
}

// Turns calls arriving rate times a second into 100 Hz ticks. The rate must be above zero because
// it divides, and a changed rate restarts both counters so that old calls are not measured at the
// new rate.
void SNDSYSI_timerservice(s32 rate) {
    if (sndgs.started != 1) return;
    if (rate != sndgs.timerrate) {
        sndgs.timerrate = static_cast<s16>(rate);
        sndgs.ticks100hz = 0;
        sndgs.timercalls = 0;
    }
    ++sndgs.timercalls;
    // The target comes from the total number of calls, so rounding never accumulates. At rate 50
    // the first call has target 2 and runs three ticks, counting from 0, and the second has target
    // 4 and runs two. At rate 200 the third call has target 1, already passed, and runs none.
    const u32 target = sndgs.timercalls * 100u / static_cast<u32>(rate);
    while (sndgs.ticks100hz <= target) SNDSYSI_100hzserver();
}

// Runs the list once per value of gVariableTimerTick, however often it is called within that tick.
void SNDSYSI_variabletimerservice(void) {
    if (gVariableTimerTick == gLastVariableTick) return;
    gLastVariableTick = gVariableTimerTick;
    for (VariableTimerNode* node = gVariableTimerList; node != nullptr;) {
        // Read before the call, so that a timer function may unlink its own node. It must not
        // unlink the node that follows, which is already held here.
        VariableTimerNode* next = node->next;
        node->function(node->argument);
        node = next;
    }
}

s32 SNDPROFILE_outputlatency(void) { return sndgs.started == 1 ? SNDPLATFORM_outputlatency() : 0; }
f32 SNDPROFILE_iopcpu(void) { return 0.0f; }

// Counts voices with a non-zero state in the main CPU and DSP ranges, whose end index is
// exclusive, and returns the sum. When no voice table exists the result is all zeros.
s32 SNDPROFILE_voices(SNDPROFVOICES* out) {
    std::memset(out, 0, sizeof *out);
    if (sndgs.voices == nullptr) return 0;
    s32 first = 0, end = 0;
    SNDPLATFORM_getvoicerange(SNDRENDER_MAINCPU, &first, &end);
    for (s32 v = first; v < end; ++v) out->currentmaincpu += sndgs.voices[v].state != 0 ? 1 : 0;
    SNDPLATFORM_getvoicerange(SNDRENDER_DSP, &first, &end);
    for (s32 v = first; v < end; ++v) out->currentdsp += sndgs.voices[v].state != 0 ? 1 : 0;
    return out->currentmaincpu + out->currentdsp;
}

s32 SNDI_dspvoices(void) { return sndgs.opts.set.devvoices[4]; }
