#pragma once
// Sound banks (version 5, big-endian): a header, self-relative patch offsets and the sample data.
// A patch is a list of timbres, each a tag stream. Every offset, length, count and pointer read from a
// bank is checked against the bank's size (its first + second size words): a bank that fails is
// refused when added, a timbre that fails plays nothing. Callers hold the critical section except
// where noted.
#include "snd/sndi.h"

// The tag reader's state: the next tag's position, and the last tag read.
struct SNDTAGINFO {
    const u8* pos;
    s32 tag;
    s64 value;  // data of at most 4 bytes: 1 .. 3 bytes sign-extended, 4 bytes as they stand
    const u8* data;
    u32 length;
};

constexpr s32 SNDTAG_PAD = 252;
constexpr s32 SNDTAG_MARK = 253;
constexpr s32 SNDTAG_NEXTTIMBRE = 254;
constexpr s32 SNDTAG_END = 255;

// n (0 .. 4) big-endian bytes, sign-extended for 1 .. 3.
s64 SNDI_getb(const u8* data, s32 n);
// Reads the tag at info->pos (pads skipped) and moves past it; false when it would run past `end`.
bool SNDI_gettag(SNDTAGINFO* info, const u8* end);

// A bank's extent as its header gives it.
struct SNDBANKVIEW {
    u8* base;
    u32 size;   // first + second size words
    u32 slots;  // patch slots
};
bool SNDI_bankview(u8* bank, SNDBANKVIEW* view);
// The first tag of patch `patch`: 1 with *tags set (and *generic), 0 for an empty slot, -8 when the
// slot or its offset is out of range.
s32 SNDI_patchtags(const SNDBANKVIEW& bank, s32 patch, const u8** tags, bool* generic);
// Parses one timbre at *cursor: 1 when another timbre follows, 0 after the last, -8 when the timbre
// reaches outside the bank or contradicts itself.
// A generic patch's timbre defaults to 48000 Hz and representation 10. A stream's header carries no
// samples (withdata false): its data offsets are not checked against the bank.
s32 SNDI_parsetimbre(const u8** cursor, const SNDBANKVIEW& bank, SNDIPATCHHEADER* hdr, bool generic = false,
                     bool withdata = true);
// The next capability entry (from *index on) that fits the render mode: its fitted mask, or -1.
s32 SNDI_validrendermode(s32* index, u16 render);

// Sample records of patch information.
struct SNDSAMPLEFORMAT {
    u16 samplerate;
    u8 channels;
    u8 samplerep;
};
struct SNDSAMPLEATTR {
    s16 detune;
    s8 priority;
    s8 vol;
    s8 pan;
    s8 fxlevel0;
    s8 bendrange;
    u8 platformver;
    u16 rendermode;
    u8 pad[2];
    u16 azimuth[6];
    const void* ptsdata[6];
    u32 tsdatasize[6];
    const void* puserdata[4];
    u32 userdatasize[4];
};
struct SNDSAMPLEDESC {
    u32 totalframes;
    const u8* psamples[6];
};
void SND_attrsetdef(SNDSAMPLEATTR* attr);
s32 SNDI_patchtohdr(const SNDBANKVIEW& bank, s32 patch, SNDSAMPLEFORMAT* fmt, SNDSAMPLEATTR* attr, SNDSAMPLEDESC* desc,
                    bool* isgeneric);

// User-data announcements.
constexpr s32 SNDUSERDATA_ADDED = 0;
constexpr s32 SNDUSERDATA_PLAYED = 1;
constexpr s32 SNDUSERDATA_REMOVED = 2;

s32 SNDbankadd(s32* index, void* bank);
s32 SNDbankremove(s32 index);  // -1: every bank
// Checks the bank and registers it in the given free slot: the slot, or -8 for a damaged bank.
s32 SNDBANKI_addat(s32 slot, void* bank);
s32 SNDBANKI_valid(s32 index);
s32 SNDbankpatpresent(s32 index, s32 patch);
s32 SNDbankheadersize(s32 index);
s32 SNDbankheadercopy(void* dst, s32 index);
s32 SNDBANK_patchinfo(s32 index, s32 patch, SNDSAMPLEFORMAT* fmt, SNDSAMPLEATTR* attr, SNDSAMPLEDESC* desc);
s32 SNDBANK_play(s32 index, s32 patch, const SNDPLAYOPTS* opts);
s32 SNDBANKI_playtimbre(s32 bankindex, s32 patchindex, const SNDBANKVIEW& bank, const SNDPLAYOPTS* opts,
                        const SNDIPATCHHEADER* hdr, s32 key, s32 velocity, s32 shareddetune);

// Asynchronous loading of one bank at a time from a file. The allocation callback gets the bank's
// total size, the first read buffer (holding the bank's start) and the load's work buffer, and gives
// memory for the whole bank or null to refuse.
using SNDBANKALLOCFN = void* (*)(s32 size, const void* first, void* state);
s32 SNDBANK_asyncload(const char* file, s32 offset, void* work, s32 worksize, SNDBANKALLOCFN alloc);
s32 SNDBANK_asyncdone(void);  // 0 while loading, 1 when done, else the error
void SNDBANK_asyncpriority(s32 priority);
void SNDBANK_asyncabort(void);
s32 SNDBANK_asyncloadmem(s32* index, void* bank);
s32 SNDBANK_asyncloadmemdone(void);
// The chunk size of a work buffer of `worksize` bytes.
s32 SNDBANKI_chunksize(s32 worksize);

// Counters for the run report: banks added and removed since start.
struct SNDBANKSTATS {
    u32 added;
    u32 removed;
};
SNDBANKSTATS SNDBANKI_stats(void);
void SNDBANKI_resetstats(void);
