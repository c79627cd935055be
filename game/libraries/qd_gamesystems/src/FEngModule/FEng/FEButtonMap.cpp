#include "FEngModule/FEng/FEButtonMap.h"

#include "FEngModule/FEng/FEngStandard.h"

bool FEButtonMap::s_DisableLeftRightMovement = false;

bool FEButtonMap::SetCount(u32 n) {
    FEngFree(pList);
    pList = nullptr;
    Count = 0;
    if (n == 0) {
        return true;
    }
    pList = static_cast<FEObject**>(FEngMalloc(sizeof(FEObject*) * n));
    if (pList == nullptr) {
        return false;
    }
    for (u32 i = 0; i < n; ++i) {
        pList[i] = nullptr;
    }
    Count = n;
    return true;
}

void FEButtonMap::SetButton(u32 i, FEObject* object) {
    if (i < Count) {
        pList[i] = object;
    }
}

void FEButtonMap::SetGUID(u32 i, u32 guid) {
    if (i < Count) {
        pList[i] = reinterpret_cast<FEObject*>(static_cast<std::uintptr_t>(guid));
    }
}
