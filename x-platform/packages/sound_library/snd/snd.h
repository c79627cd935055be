#pragma once
// The sound library's system layer: options, start and shut-down, the library's heap, the client
// tables, the critical section, random numbers, results and numeric helpers. A flat interface
// (SND...) with a thin class layer (Snd::System, Snd::Memory). Public calls that touch voices, banks
// or streams are made inside SNDSYS_entercritical / SNDSYS_leavecritical.
#include <bit>
#include <cstddef>

#include "platform/types.h"

// Library result codes.
constexpr s32 SNDERR_OK = 0;
constexpr s32 SNDERR_UNSUPPORTED = -5;
constexpr s32 SNDERR_NOMEMORY = -6;
constexpr s32 SNDERR_NOTIMPLEMENTED = -7;
constexpr s32 SNDERR_BADHANDLE = -8;
constexpr s32 SNDERR_NOFREESLOT = -9;
constexpr s32 SNDERR_TIMEOUT = -10;
constexpr s32 SNDERR_NOTSTARTED = -14;
constexpr s32 SNDERR_NOTAVAILABLE = -15;
constexpr s32 SNDERR_BADFORMAT = -18;
constexpr s32 SNDERR_FILE = -19;

constexpr u32 SND_MAXDEVICES = 4;
constexpr u32 SND_MAX100HZCLIENTS = 6;
constexpr u32 SND_MAXSERVICECLIENTS = 6;
constexpr u32 SND_MAXUSERDATACLIENTS = 4;
constexpr u32 SND_MAXRENDERMODES = 4;

// Render-mode mask bits.
constexpr u16 SNDRENDER_DSP = 0x200;
constexpr u16 SNDRENDER_MAINCPU = 0x4;
constexpr u16 SNDRENDER_DEVICEBITS = 0x70C;
constexpr u16 SNDRENDER_CLASSBITS = 0x60;

// Capabilities, written by the driver's query; SNDSYS_setopts ignores them.
struct SNDSYSCAPS {
    u16 capsrate[2];
    u8 minchannels;
    u8 maxchannels;
    u8 devmaxvoices[SND_MAXDEVICES * 2];  // device d at [d * 2]
    u8 nrendermodes;
    u16 rendermodes[SND_MAXRENDERMODES];
};

// The settable set.
struct SNDSYSSET {
    s32 randinit;
    u16 maxbanks;
    u16 outputrate;
    u8 devvoices[SND_MAXDEVICES * 2];  // device d at [d * 2]; [5] is the byte after device 2's count
    f32 vtimerperiod;
    u8 stealequal;
    u8 maxstreams;
    u8 outchannels;
    u8 extrachannels;
    u8 reserved1;  // default 1, read by nothing here
    u8 reserved2;  // default 90, read by nothing here
    u8 nrendermodes;
    u16 rendermodes[SND_MAXRENDERMODES];
    void* devheap;
    u32 devheapsize;
};

using SNDABORTMSGHOOK = void (*)(const char* message);

struct SNDSYSOPTS {
    SNDSYSCAPS caps;
    SNDSYSSET set;
    void* hooks[5];  // [2] is the abort-message hook
};

// 100 Hz, service and user-data clients.
using SNDCLIENTFN = void (*)(void);
using SNDUSERDATAFN = void (*)(s32 type, void* data, s32 length, s32 handle);

s32 SNDSYS_getopts(SNDSYSOPTS* opts);
s32 SNDSYS_setopts(SNDSYSOPTS* opts);
s32 SNDSYSI_init(void* block, s32 size, s32 version);
s32 SNDSYS_restore(void);
void SNDSYS_service(void);
void SNDSYS_entercritical(void);
void SNDSYS_leavecritical(void);

// Each returns 0, or SNDERR_NOFREESLOT (with a trace line) when its table is full.
s32 SNDSYS_add100hzclient(SNDCLIENTFN fn);
void SNDSYS_remove100hzclient(SNDCLIENTFN fn);
s32 iSNDserveraddclient(SNDCLIENTFN fn);  // the previous count, or SNDERR_NOFREESLOT when full
void iSNDserverremoveclient(SNDCLIENTFN fn);
s32 SNDSYS_adduserdataclient(SNDUSERDATAFN fn);
void SNDSYS_removeuserdataclient(SNDUSERDATAFN fn);

void SNDSYSI_timerservice(s32 rate);
void SNDSYSI_100hzserver(void);
void SNDSYSI_variabletimerservice(void);
void iSNDserve(void);

// Profiling.
struct SNDPROFVOICES {
    s32 currentmaincpu;
    s32 currentdsp;
    s32 reserved[6];
};
s32 SNDPROFILE_outputlatency(void);
f32 SNDPROFILE_iopcpu(void);
s32 SNDPROFILE_voices(SNDPROFVOICES* out);

// The heap: one block, records at its end growing downward, 16-byte granularity, first fit.
void SNDMEMI_init(void* block, s32 size);
void* SNDMEMI_allocz(s32 size);  // not cleared, despite the name
void SNDMEMI_free(void* p);
s32 SNDMEM_gethighwater(void);
s32 SNDMEMI_restore(void);

// Random numbers.
void SNDI_randomseed(u32 value);
u32 iSNDrandom(void);
s32 randrange(s32 n);

// Numeric helpers.
f32 SNDI_sin(f32 x);
f32 SNDI_cos(f32 x);
f32 SNDI_rootof1plusx(f32 x);
s32 SNDI_cheapsqrt(s32 n);
s32 SNDI_findprime(s32 a, s32 b);
s32 SNDI_findmult16(s32 a, s32 b);
s32 SNDI_ftoiround(f32 x);

// Doubly linked lists for the streams.
struct SNDLINKNODE {
    SNDLINKNODE* next;
    SNDLINKNODE* previous;
};
struct SNDLINKLIST {
    SNDLINKNODE* head;
    SNDLINKNODE* tail;
    s32 count;
};
void SNDLINKI_init(SNDLINKLIST* list);
void SNDLINKI_push(SNDLINKLIST* list, SNDLINKNODE* node);
void SNDLINKI_pushtail(SNDLINKLIST* list, SNDLINKNODE* node);
SNDLINKNODE* SNDLINKI_pop(SNDLINKLIST* list);
void SNDLINKI_remove(SNDLINKLIST* list, SNDLINKNODE* node);

namespace Snd {

using Device = s32;
using Result = s32;

enum OutputMode : s32 {
    OUTPUTMODE_MONO = 0,
    OUTPUTMODE_STEREO = 1,
    OUTPUTMODE_4POINT0 = 2,
    OUTPUTMODE_5POINT1 = 3,
    OUTPUTMODE_DTS4POINT0 = 4,
    OUTPUTMODE_DTS5POINT1 = 5,
    OUTPUTMODE_DD5POINT1 = 6,
    OUTPUTMODE_PROLOGIC = 7,
    OUTPUTMODE_PROLOGIC2 = 8,
    OUTPUTMODE_MAX = 9,
};

Result SndErrToResult(s32 code);

// Arithmetic right shift, also of negative values (the console's shifts are arithmetic).
constexpr s32 ShiftRight(s32 value, u32 bits) { return value >> bits; }
static_assert(ShiftRight(-3, 1) == -2 && ShiftRight(-64 * 12, 6) == -12);

// Float bits as a word and back, without aliasing tricks.
inline u32 FloatBits(f32 value) { return std::bit_cast<u32>(value); }
inline f32 BitsFloat(u32 bits) { return std::bit_cast<f32>(bits); }

// Adds 12582912.0 to each float in place and stores the low 16 mantissa bits, saturated.
void floattoshort(f32* in, s16* out, s32 n);

using MutexFn = void (*)(void);
extern MutexFn gMutexLockFn;
extern MutexFn gMutexUnlockFn;
void DefaultMutexLockFn();
void DefaultMutexUnlockFn();

using CodaNewFn = void* (*)(u32 size);
using CodaDeleteFn = void (*)(void* p);
void CODASetNew(CodaNewFn fn);
void CODASetDelete(CodaDeleteFn fn);
void* CODANew(u32 size);
void CODADelete(void* p);

struct VoicesNext {
    u8 count;
    u8 pending;
};
struct OutputModeNext {
    s32 mode;
    u8 pending;
};
extern VoicesNext gVoicesNext[SND_MAXDEVICES];
extern OutputModeNext gOutputModeNext;
extern u32 gOutputSampleRateNext[SND_MAXDEVICES];
extern s32 outputmode;
extern s32 gMaxFxBuses;
extern f32 gMasterVol;
extern s32 gTotalOutputChannels;
extern void* pheap;
extern s32 heapsize;
extern f32 gVariableTimerPeriod;
extern s32 gVariableTimerTick;

// Variable-timer clients: a list of nodes the driver walks whenever the variable tick changes.
struct VariableTimerNode {
    VariableTimerNode* next;
    VariableTimerNode* previous;
    void (*function)(void* argument);
    void* argument;
};
extern VariableTimerNode* gVariableTimerList;

namespace Util {
void AddVariableTimerClient(VariableTimerNode* node);
void RemoveVariableTimerClient(VariableTimerNode* node);
void MemCpy(void* dst, const void* src, u32 bytes);
// Grows buf to hold at least `need` elements (count doubling), from the sound heap; false when the
// heap is out of room (the old buffer is kept).
bool ReallocBuf(void** buf, s32* count, s32 need, s32 elemsize);
}  // namespace Util

class System {
public:
    static Result SetMaxBanks(s32 n);
    static Result SetMaxStreams(s32 n);
    static Result SetStealEqualPriorityVoices(bool on);
    static Result CapOutputMode(s32 mode, bool* out);
    static Result SetOutputMode(s32 mode);
    static Result SetVoices(Device device, s32 n);
    static Result Init(s32 version);
    static bool IsInited();
    static bool IsLockedAroundCallsToSTREAM_Queuefile();
    static Result Restore();
    static Result VectorToTarn6();
    static u8 bLockcallstoqueuefile;
};

class Memory {
public:
    static Result SetHeap(Device device, void* block, s32 size);
};

void SNDTARN6_abortmsg(const char* message);
void SNDTARN6_systemtask(void* data, int lateness);

// Tests only: the library stopped and every global back to its state before the first call.
void ResetForTests();

}  // namespace Snd

void SNDTARN_exithandler(void);
