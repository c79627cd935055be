/*
 * Loads and unloads a track's sub-banks and counts the memory they take. PATHI_loadbank evicts at
 * most one sub-bank if the budget or the free records call for it, and PATHI_loadbankdata starts
 * the file read. PATHI_subbankready then carries the load through to the back end, called again
 * until it stops reporting busy. A track has one load at a time: pendingsubbank names it and
 * headerstage is nonzero while its file is being read. The limits come from curproject's map, so
 * the track's project must be selected.
 */
#include <cstdio>
#include <cstring>

#include "path/pathi.h"

using namespace Path;

namespace {

constexpr s32 kNotPlayed = 0x7FFFFFF;

// The map's record for the track as the map now reads (its own sub-bank count bounds n), or null.
const PATHTRACKINFO* Info(PATHTRACK* track) { return curproject->map.TrackInfo(track->Number()); }

// The map's count bounds SubBanks() and the back end's count bounds its records, so n must satisfy
// both. The track must have a back end, which callers test first.
bool InRange(PATHTRACK* track, s32 n) {
    const PATHTRACKINFO* info = Info(track);
    return info != nullptr && n >= 0 && n < info->numsubbanks.Get() && n < track->imp->GetNumSubBanks();
}

// The present sub-bank played longest ago (never-played ones count from 0), or -1.
s32 LeastRecentlyPlayed(IPathTrack* imp) {
    s32 chosen = -1;
    s32 oldest = kNotPlayed;
    for (s32 n = 0; n < imp->GetNumSubBanks(); ++n) {
        const PATHSUBBANKSTATUS* record = imp->GetSubBankPtr(n);
        // Negative times are passed over and ties keep the lower number: times of 500, 0 and 0
        // choose sub-bank 1.
        if (record != nullptr && record->lastplaytime >= 0 && record->lastplaytime < oldest) {
            oldest = record->lastplaytime;
            chosen = n;
        }
    }
    return chosen;
}

s32 LowestPriority(IPathTrack* imp) {
    s32 chosen = -1;
    for (s32 n = 0; n < imp->GetNumSubBanks(); ++n) {
        const PATHSUBBANKSTATUS* record = imp->GetSubBankPtr(n);
        if (record == nullptr) {
            continue;
        }
        const PATHSUBBANKSTATUS* best = chosen >= 0 ? imp->GetSubBankPtr(chosen) : nullptr;
        const s32 priority = record->info.priority;
        // Equal priorities fall back on the older play time: priorities 5, 2, 2 with times 100,
        // 900, 400 choose sub-bank 2.
        if (best == nullptr || priority < best->info.priority ||
            (priority == best->info.priority && record->lastplaytime < best->lastplaytime)) {
            chosen = n;
        }
    }
    return chosen;
}

}  // namespace

int PATHI_loadbank(PATHTRACK* track, s32 n) {
    IPathTrack* imp = track->imp;
    if (imp == nullptr) {
        return -14;
    }
    if (!InRange(track, n)) {
        return PATH_ERR_NOTRACK;
    }
    // Tested before any eviction, so asking for a sub-bank that is already present costs no other
    // one its place.
    if (imp->GetSubBankPtr(n) != nullptr) {
        return -188;
    }
    const PATHTRACKINFO* info = Info(track);
    const PATHSUBBANKINFO& d = info->SubBanks()[n];
    const u32 first = track->subbankmem[0] + d.aramsize.Get();
    const u32 second = track->subbankmem[1] + d.mramsize.Get();
    const u32 maxFirst = info->maxaram;
    const u32 maxSecond = info->maxmram;
    // The sums include the new sub-bank: with a budget of 512 KB and 400 in use, adding 128 gives
    // 528 and calls for an eviction. Having no free record does so too, even within budget.
    const bool needed = (maxFirst != 0 && maxFirst < first) || (maxSecond != 0 && maxSecond < second) ||
                        imp->GetAvailSubBankPtr() == nullptr;
    // Purge mode 0 matches neither branch: nothing is evicted and the load is tried as things
    // stand.
    if (needed && info->purgemode.Get() == 2) {
        const s32 victim = LowestPriority(imp);
        if (victim == n) {
            return PATH_ERR_INUSE;
        }
        if (victim >= 0) {
            PATHI_unloadbank(track, victim);
        }
    } else if (needed && info->purgemode.Get() == 1) {
        PATHI_unloadmostneglectedsubbank(track);
    }
    const s32 size = static_cast<s32>((d.aramsize.Get() + d.mramsize.Get()) * 1024);
    const int result = PATHI_loadbankdata(track, n, size);
    if (result == 0) {
        track->subbankmem[0] += d.aramsize.Get();
        track->subbankmem[1] += d.mramsize.Get();
        // PATHI_unloadbank subtracts the sizes in this copy, so it takes off what was added here
        // even if the map's bytes have changed since.
        imp->GetSubBankPtr(n)->info = d;
    }
    return result;
}

int PATHI_loadbankdata(PATHTRACK* track, s32 n, s32 size) {
    IPathTrack* imp = track->imp;
    if (!InRange(track, n)) {
        return PATH_ERR_NOTRACK;
    }
    // The load handle, stage and add result are single fields on the track, so a second load would
    // overwrite the first one's.
    if (track->pendingsubbank >= 0) {
        return PATH_BUSY;
    }
    if (imp->GetSubBankPtr(n) != nullptr) {
        return -188;
    }
    PATHSUBBANKSTATUS* record = imp->GetAvailSubBankPtr();
    if (record == nullptr) {
        return PATH_ERR_INUSE;
    }
    if (IPathToTarn::tarnimp == nullptr) {
        return PATH_ERR_NOIMP;
    }
    // Drops the last four characters and appends the number: "music/town.abc" with n = 3 becomes
    // "music/town3.mus". A shorter path leaves an empty stem.
    const s32 stem = static_cast<s32>(std::strlen(track->filepath)) - 4;
    char name[160];
    std::snprintf(name, sizeof(name), "%.*s%d.mus", stem > 0 ? stem : 0, track->filepath, n);
    track->loadhandle = kNoLoad;
    char* buffer = IPathToTarn::tarnimp->LoadFile(name, track->loadhandle, size);
    if (buffer == nullptr) {
        track->loadhandle = kNoLoad;
        return PATH_ERR_NOIMP;  // the record stays free: nothing was started
    }
    *record = PATHSUBBANKSTATUS{};
    record->subbanknum = n;
    record->filedata = buffer;
    record->lastplaytime = 0;
    track->pendingsubbank = n;
    track->headerstage = 1;
    // Takes the load as far as it will go now. The result is dropped because 0 from this function
    // means started, not ready; the task pass polls the rest.
    PATHI_subbankready(track, n);
    return 0;
}

int PATHI_subbankready(PATHTRACK* track, s32 n) {
    IPathTrack* imp = track->imp;
    PATHSUBBANKSTATUS* record = InRange(track, n) ? imp->GetSubBankPtr(n) : nullptr;
    if (record == nullptr || record->filedata == nullptr) {
        return PATH_ERR_NOTRACK;
    }
    if (track->headerstage != 0) {
        char* data = nullptr;
        if (IPathToTarn::tarnimp == nullptr || IPathToTarn::tarnimp->LoadFileDone(track->loadhandle, data) == 0) {
            return PATH_BUSY;
        }
        track->loadhandle = kNoLoad;
        track->addresult = imp->AddSubBank(n, data != nullptr ? data : record->filedata);
        // Cleared so that the next poll goes straight to AddSubBankDone and does not add the
        // sub-bank twice. addresult stays on the track because the detach may come several polls
        // later.
        track->headerstage = 0;
    }
    if (track->pendingsubbank >= 0) {
        if (imp->AddSubBankDone(n) == 0) {
            return PATH_BUSY;
        }
        imp->DetachSubBankHeader(n, track->addresult);
        track->addresult = 0;
        // Ends the load: the track may advance again and another sub-bank may be requested.
        track->pendingsubbank = -1;
    }
    record->subbanknum = n;
    record->ready = 1;
    return 0;
}

int PATHI_unloadbank(PATHTRACK* track, s32 n) {
    IPathTrack* imp = track->imp;
    PATHSUBBANKSTATUS* record = imp != nullptr && InRange(track, n) ? imp->GetSubBankPtr(n) : nullptr;
    if (record == nullptr) {
        return PATH_ERR_NOTRACK;
    }
    if (track->pendingsubbank == n && track->headerstage != 0) {
        return PATH_BUSY;  // the file is still being read into the buffer the removal would free
    }
    // The upper 16 bits of the offset are the sub-bank number, so 0x00030010 belongs to sub-bank
    // 3. A track playing from the one to be removed is stopped first.
    if (track->currentnode >= 0 && static_cast<s32>(PATHI_sampleoffset(track->currentnode) >> 16) == n) {
        PATHI_stop(track);
    }
    // Copied before the removal, since the sizes are still needed after the back end has dealt
    // with its record.
    const PATHSUBBANKINFO info = record->info;
    const int result = imp->RemoveSubBank(n);
    track->subbankmem[0] -= info.aramsize.Get();
    track->subbankmem[1] -= info.mramsize.Get();
    // A sub-bank already handed over but not yet done can be removed; without this reset the track
    // would stay pending and never advance.
    if (track->pendingsubbank == n) {
        track->pendingsubbank = -1;
        track->headerstage = 0;
        track->loadhandle = kNoLoad;
    }
    return result;
}

int PATHI_unloadmostneglectedsubbank(PATHTRACK* track) {
    const s32 victim = LeastRecentlyPlayed(track->imp);
    // A result of 0 can also mean there was nothing to evict, so it does not prove that memory was
    // freed.
    return victim >= 0 ? PATHI_unloadbank(track, victim) : 0;
}
