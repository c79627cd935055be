#pragma once
// The package's button objects in object order, and the direction search over them: from the current
// button, the button that lies best in a direction (near and within 60 degrees of it), optionally
// seeing the current button one screen (640 by 480) over so that the search wraps round the screen.
// Until ConnectButtonMap runs, entries may hold GUIDs read from a file.
#include <cstdint>

#include "platform/types.h"

#include "FEngModule/FEng/FEMath.h"

struct FEObject;
class FEGameInterface;

// Unit vectors of the eight directions (0 up, then clockwise; screen y points down).
extern const FEVector2 DirectionVectors[8];
// The current button seen from each of the five passes, and the wrap bits that enable each pass.
extern const FEVector2 PassOffsets[5];
extern const u32 PassWrapMode[5];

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

    // The button to move to, or null (nothing lies in that direction). Ties keep the earlier button and
    // pass.
    FEObject* GetButtonFrom(FEObject* current, s32 direction, FEGameInterface* iface, FEButtonWrapMode wrap) const;
    // The position navigation uses: the object's position through its render context when the interface
    // gives one, else its position; x is 0 while left-right movement is off.
    static void ComputeButtonLocation(const FEObject* object, FEGameInterface* iface, FEVector2& out);

    // While set, only up and down find buttons.
    static bool s_DisableLeftRightMovement;

    FEObject** pList = nullptr;
    u32 Count = 0;
};
