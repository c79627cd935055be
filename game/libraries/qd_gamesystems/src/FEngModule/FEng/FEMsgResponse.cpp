/*
 * Manages the storage of message responses and target lists. A response owns an array of commands,
 * and some commands own a name; the command code alone tells whether the parameter is such a text
 * or a number. Resizing therefore builds a new array with its own copies of the names, then purges
 * the old one. Target lists and plain u32 arrays grow the same way but copy bare values.
 */
#include "FEngModule/FEng/FEMsgResponse.h"

#include <new>

constinit ObjectPool<FEMessageResponse, 64> FEMessageResponse::NodePool;

// Being noexcept, a null result makes the new-expression yield null without running the
// constructor, so callers must test it.
void* FEMessageResponse::operator new(std::size_t) noexcept { return NodePool.Alloc(); }
void FEMessageResponse::operator delete(void* record) noexcept { NodePool.Free(record); }

// [SECTION] Commands

FEResponse& FEResponse::operator=(const FEResponse& src) {
    // Without this test ReleaseParam would free the name about to be duplicated.
    if (this == &src) {
        return *this;
    }
    // Must come before ResponseID changes, because the old code decides whether the old parameter
    // is freed.
    ReleaseParam();
    ResponseID = src.ResponseID;
    ResponseParam = FEResponseTakesName(src.ResponseID) ? reinterpret_cast<std::uintptr_t>(FEngStrDup(src.GetName()))
                                                        : src.ResponseParam;
    ResponseTarget = src.ResponseTarget;
    return *this;
}

void FEResponse::SetParam(const char* text) {
    if (FEResponseTakesName(ResponseID)) {
        FEngFree(reinterpret_cast<char*>(ResponseParam));
    }
    ResponseParam = reinterpret_cast<std::uintptr_t>(FEngStrDup(text));
}

void FEResponse::ReleaseParam() {
    if (FEResponseTakesName(ResponseID)) {
        FEngFree(reinterpret_cast<char*>(ResponseParam));
        // Cleared so that a later release, such as the destructor's, does not free the text twice.
        ResponseParam = 0;
    }
}

// [SECTION] Message responses

FEMessageResponse& FEMessageResponse::operator=(const FEMessageResponse& src) {
    if (this == &src) {
        return *this;
    }
    // Brings Count to 0, so if the allocation below fails this response is left empty but
    // consistent.
    PurgeResponses();
    MsgID = src.MsgID;
    if (SetCount(src.Count)) {
        for (u32 i = 0; i < Count; ++i) {
            pResponseList[i] = src.pResponseList[i];
        }
    }
    return *this;
}

bool FEMessageResponse::SetCount(u32 n) {
    if (n == Count) {
        return true;
    }
    if (n == 0) {
        PurgeResponses();
        return true;
    }
    auto* list = static_cast<FEResponse*>(FEngMalloc(sizeof(FEResponse) * n));
    if (list == nullptr) {
        return false;
    }
    // The memory is raw, and assignment reads the old ResponseID, so each command is constructed
    // first. Growing from 2 to 3 copies two commands and leaves the third at its defaults.
    for (u32 i = 0; i < n; ++i) {
        ::new (&list[i]) FEResponse;
        if (i < Count) {
            list[i] = pResponseList[i];
        }
    }
    PurgeResponses();
    pResponseList = list;
    Count = n;
    return true;
}

s32 FEMessageResponse::AddResponse(u32 code, std::uintptr_t number) {
    // Each call moves the array, so pointers to earlier commands become invalid; the returned
    // index does not.
    if (!SetCount(Count + 1)) {
        return -1;
    }
    FEResponse& r = pResponseList[Count - 1];
    r.ResponseID = code;
    r.ResponseParam = number;
    return static_cast<s32>(Count - 1);
}

s32 FEMessageResponse::AddResponse(u32 code, const char* name) {
    // The typed zero selects the number overload; a bare 0 would be ambiguous between the two.
    const s32 index = AddResponse(code, std::uintptr_t{0});
    if (index >= 0) {
        pResponseList[index].ResponseParam = reinterpret_cast<std::uintptr_t>(FEngStrDup(name));
    }
    return index;
}

void FEMessageResponse::DeleteResponse(u32 index) {
    if (index >= Count) {
        return;
    }
    pResponseList[index].ReleaseParam();
    for (u32 i = index + 1; i < Count; ++i) {
        // A raw move: the name pointer changes hands.
        FEResponse& to = pResponseList[i - 1];
        to.ResponseID = pResponseList[i].ResponseID;
        to.ResponseParam = pResponseList[i].ResponseParam;
        to.ResponseTarget = pResponseList[i].ResponseTarget;
    }
    // The last slot still holds the pointer just moved down. Blanking it keeps the coming purge
    // from freeing a name that now belongs to the slot before.
    pResponseList[Count - 1].ResponseID = 0;
    pResponseList[Count - 1].ResponseParam = 0;
    if (Count == 1) {
        PurgeResponses();
        return;
    }
    // Shrinking copies the remaining commands into a smaller array.
    SetCount(Count - 1);
}

s32 FEMessageResponse::FindResponse(u32 code) const {
    for (u32 i = 0; i < Count; ++i) {
        if (pResponseList[i].ResponseID == code) {
            return static_cast<s32>(i);
        }
    }
    return -1;
}

u32 FEMessageResponse::FindConditionBranchTarget(u32 index) const {
    // Depth counts open conditions. For If, If, Else, EndIf, Else, EndIf and index 0, the Else at
    // 2 is passed over at depth 2, the EndIf at 3 returns to depth 1, and the result is 4.
    s32 depth = 1;
    u32 i = index + 1;
    for (; i < Count; ++i) {
        const u32 code = pResponseList[i].ResponseID;
        if (code == FERESP_If || code == FERESP_IfNot) {
            ++depth;
        } else if (code == FERESP_Else && depth == 1) {
            return i;
        } else if (code == FERESP_EndIf && --depth == 0) {
            return i;
        }
    }
    return i;
}

void FEMessageResponse::PurgeResponses() {
    // The array came from FEngMalloc, so destructors are run by hand to free the names.
    for (u32 i = 0; i < Count; ++i) {
        pResponseList[i].~FEResponse();
    }
    FEngFree(pResponseList);
    pResponseList = nullptr;
    Count = 0;
}

// [SECTION] Target lists

bool FEMsgTargetList::Allocate(u32 n) {
    if (n == 0) {
        FEngFree(pTargets);
        pTargets = nullptr;
        Alloc = 0;
        Count = 0;
        return true;
    }
    auto* targets = static_cast<FEObject**>(FEngMalloc(sizeof(FEObject*) * n));
    if (targets == nullptr) {
        return false;
    }
    // Shrinking drops the targets past n; growing fills the new slots with null.
    const u32 keep = Count < n ? Count : n;
    for (u32 i = 0; i < n; ++i) {
        targets[i] = i < keep ? pTargets[i] : nullptr;
    }
    FEngFree(pTargets);
    pTargets = targets;
    Alloc = n;
    Count = keep;
    return true;
}

bool FEMsgTargetList::AppendTarget(FEObject* object) {
    // Slots reserved by Allocate are used up before the list grows, one at a time.
    if (Count == Alloc && !Allocate(Alloc + 1)) {
        return false;
    }
    pTargets[Count++] = object;
    return true;
}

bool GrowArrayBy(u32*& array, u32 count, u32 extra) {
    // On failure the old array stays valid; on success the extra entries are uninitialised and the
    // caller updates its own count.
    auto* grown = static_cast<u32*>(FEngMalloc(sizeof(u32) * (count + extra)));
    if (grown == nullptr) {
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        grown[i] = array[i];
    }
    FEngFree(array);
    array = grown;
    return true;
}

s32 MsgIndex(const u32* array, u32 count, u32 value) {
    for (u32 i = 0; i < count; ++i) {
        if (array[i] == value) {
            return static_cast<s32>(i);
        }
    }
    return -1;
}
