/*
 * Runs the engine's periodic passes under one mutex and a count of its holder's depth. The timer
 * and task entries try the lock without waiting and drop the pass if it is taken. A pass reads the
 * clock, polls the back ends, serves each project in turn and then updates the back ends' status.
 * Timer passes advance bank tracks only; task passes advance the others and also run events and
 * sub-bank loads. curproject is shared by all of this and is cleared when the outermost lock is
 * released, so it holds only under the lock.
 */
#include <atomic>

#include "path/pathi.h"
#include "thread/ZephThread.h"

using namespace Path;

namespace {

// Made once and never freed, so a pass on another thread can never find it gone.
Zeph::Thread::Mutex& PathMutex() {
    static Zeph::Thread::Mutex pathmutex;
    return pathmutex;
}

// The holder's lock depth, kept beside the mutex: a pass on another thread reads it to try the lock
// without waiting, and only the holder changes it.
std::atomic<s32> gLockCount{0};

bool Advances(PATHTRACK* track, bool bankMode) {
    IPathTrack* imp = track->imp;
    if (track->Flag(TRACK_BANK) != bankMode || !track->Active() || track->Flag(TRACK_PAUSED) ||
        track->pendingsubbank >= 0 || imp->ReadyForNewRequest() == 0) {
        return false;
    }
    // A set synch time decides alone: with synchtime 5000 the track waits at 4990 and moves on at
    // 5000, whatever its look-ahead says.
    if (track->synchtime != 0) {
        return static_cast<u32>(milliseconds) >= track->synchtime;
    }
    return PATHI_timeremaining(track) < track->LookAhead();
}

void ServiceProject(PATHPROJECT* project, char mode) {
    const bool task = mode != 'B';
    // Half a pass interval rounds pauses and resumes to the nearest pass. With an interval of 50,
    // a pause due at 1020 is done in the pass at 1000 (1025 >= 1020), one due at 1030 in the next.
    const s32 half = (task ? project->taskinterval : project->timerinterval) / 2;
    if (task) {
        PATHI_serviceeventqueue();
    }
    for (s32 t = 0; t < kTracks; ++t) {
        curproject = project;  // a callback may have selected another project
        PATHTRACK* track = project->tracks[t];
        if (track == nullptr || track->imp == nullptr) {
            continue;
        }
        if (track->Active()) {
            PATHI_applyfades(track);
        }
        const u32 soon = static_cast<u32>(milliseconds + half);
        if (track->pausetime != 0 && soon >= track->pausetime) {
            track->imp->Pause(1);
            track->SetFlag(TRACK_PAUSED, true);
            track->pausetime = 0;
        }
        if (track->resumetime != 0 && soon >= track->resumetime) {
            track->imp->Pause(0);
            track->SetFlag(TRACK_PAUSED, false);
            track->resumetime = 0;
        }
        // Must come before Advances, which refuses a track with a pending sub-bank; a load that
        // ends here lets the track move on in this same pass.
        if (task && track->pendingsubbank >= 0) {
            PATHI_subbankready(track, track->pendingsubbank);
        }
        if (Advances(track, !task)) {
            PATHI_seeknextnode(t);
        }
    }
    curproject = project;
    while (task && PATHI_serviceeventqueue() != 0) {
        curproject = project;
    }
}

void ServiceEntry(char mode) {
    if (paused.load() != 0 || PATHI_lock(0) == 0) {
        return;
    }
    // Read again because another thread may have paused the engine between the first test and the
    // lock.
    if (paused.load() == 0) {
        PATHI_service(mode);
    }
    PATHI_unlock();
}

}  // namespace

int PATHI_lock(u32 limit) {
    Zeph::Thread::Mutex& mutex = PathMutex();
    unsigned deadline = Zeph::Thread::Mutex::kWaitForever;
    if (limit == 0) {
        // A try fails at any depth, even on the thread that holds the lock, so a pass cannot start
        // inside another engine call.
        if (gLockCount.load() >= 1) {
            return 0;
        }
        deadline = 0;
    } else if (limit < 10000) {
        deadline = Zeph::Thread::GetThreadTime() + limit;
    }
    if (mutex.Lock(deadline) < 1) {
        return 0;
    }
    ++gLockCount;
    return 1;
}

void PATHI_unlock() {
    // Only the outermost unlock clears the selection, and it does so while the mutex is still
    // held; nested callers keep their project.
    if (gLockCount.load() == 1) {
        curproject = nullptr;
    }
    --gLockCount;
    PathMutex().Unlock();
}

void PATHI_getmastertrack(PATHPROJECT* project) {
    project->mastertrack = -1;
    project->masterlookahead = 0;
    for (s32 t = 0; t < kTracks; ++t) {
        const PATHTRACK* track = project->tracks[t];
        if (track == nullptr || track->Flag(TRACK_PAUSED) || !track->Active()) {
            continue;
        }
        // The strict comparison gives ties to the lower track number: look-aheads of 200, 500 and
        // 500 choose track 1. A look-ahead of 0 never wins, and with no winner masterpart keeps
        // its former value.
        if (static_cast<u32>(track->LookAhead()) > project->masterlookahead) {
            project->mastertrack = t;
            project->masterlookahead = static_cast<u32>(track->LookAhead());
            project->masterpart = track->partnode->PartId();
        }
    }
}

void PATHI_service(char mode) {
    bankservice = mode;
    // Read once per pass, so that all tracks and projects are judged against the same moment.
    milliseconds = static_cast<s32>(PATHI_now());
    for (PATHPROJECT* p : projects) {
        for (s32 t = 0; p != nullptr && t < kTracks; ++t) {
            if (p->tracks[t] != nullptr && p->tracks[t]->imp != nullptr) {
                p->tracks[t]->imp->CheckStatus();
            }
        }
    }
    for (s32 slot = 0; slot < kProjects; ++slot) {
        if (PATHI_switchproject(slot, 0xFFFFFFFFu) == 0) {
            continue;
        }
        PATHI_getmastertrack(curproject);
        ServiceProject(curproject, mode);
    }
    for (PATHPROJECT* p : projects) {
        for (s32 t = 0; p != nullptr && t < kTracks; ++t) {
            if (p->tracks[t] != nullptr && p->tracks[t]->imp != nullptr) {
                p->tracks[t]->imp->UpdateStatus();
            }
        }
    }
}

void PATHI_servicetimer() { ServiceEntry('B'); }

void PATHI_servicetask() { ServiceEntry(' '); }
