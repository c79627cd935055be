#pragma once
// The package's button objects in object order; direction navigation over it belongs to the runtime.
// Until ConnectButtonMap runs, entries may hold GUIDs read from a file.
#include <cstdint>

#include "platform/types.h"

struct FEObject;

enum FEButtonWrapMode : u32 {
    Wrap_None = 0,
    Wrap_Horizontal = 1,
    Wrap_Vertical = 2,
    Wrap_Both = 3,
};

class FEButtonMap {
public:
    FEButtonMap() = default;
    FEButtonMap(const FEButtonMap&) = delete;
    FEButtonMap& operator=(const FEButtonMap&) = delete;
    ~FEButtonMap() { SetCount(0); }

    // Frees the array and allocates n empty entries (none for 0).
    bool SetCount(u32 n);
    u32 GetCount() const { return Count; }
    FEObject* GetButton(u32 i) const { return i < Count ? pList[i] : nullptr; }
    void SetButton(u32 i, FEObject* object);
    void SetGUID(u32 i, u32 guid);
    u32 GetGUID(u32 i) const { return i < Count ? static_cast<u32>(reinterpret_cast<std::uintptr_t>(pList[i])) : 0; }

    static bool s_DisableLeftRightMovement;

    FEObject** pList = nullptr;
    u32 Count = 0;
};
