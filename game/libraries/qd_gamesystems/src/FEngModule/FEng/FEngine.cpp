/*
 * Drives the UI from input to drawing. Update samples pads and pointers, turns changes into queued
 * messages for the packages that accept input, delivers them, advances the packages, then delivers
 * again and runs the queued package commands. Responses to messages may queue further messages or
 * commands, so package pushes and pops happen at one point of the step and not in the middle of
 * delivery. A push may wait over several updates while its data loads. Render walks the root
 * packages separately, flattens their groups and hands depth-sorted lists to the game interface.
 */
#include "FEngModule/FEng/FEngine.h"

#include <bit>
#include <cstring>
#include <initializer_list>

#include "Common/PlatformTrace.h"
#include "FEngModule/FEng/FEGameInterface.h"
#include "FEngModule/FEng/FEListBox.h"
#include "FEngModule/FEng/FEPackageReader.h"

// FEHash of the pad messages, indexed by pad bit (directions have none).
const u32 PadButtonHash[19] = {0,          0,          0,          0,          0x406415E3, 0x911AB364, 0xB5AF2461,
                               0x5073EF13, 0xD9FEEC59, 0xC519BFBF, 0xC519BFC0, 0xC519BFC1, 0xC519BFC2, 0xC519BFC3,
                               0xC519BFC4, 0xC519BFC5, 0xC519BFC6, 0xC519BFC7, 0xC519BFC8};
const u32 PadReleasedHash[19] = {0,          0,          0,          0,          0xC12E9E27, 0xC2F8FCC8, 0xEBFCDA65,
                                 0x091DCD57, 0x7A39195D, 0,          0,          0,          0,          0,
                                 0,          0,          0,          0,          0};
// Indexed by pad bit minus 7, as only bits 7 and 8 send a message while held.
const u32 PadButtonHeldHash[2] = {0x447315AF, 0x20AD4EB5};
// Indexed by the direction numbers of ImpulseDir, which go round the circle in eighths: single pad
// bits give the even numbers and pairs the odd ones. Bit 0 is direction 0, bit 3 is direction 2,
// and both together are 1.
const u32 FEDirection_Message[8] = {0x72619778, 0x6FD81B16, 0xB5971BF1, 0xAB1A49C9,
                                    0x911C0A4B, 0x79891376, 0x9120409E, 0x6FFB6F23};

namespace {

// Diagonals first; the first entry that fires is the only direction of the step.
struct ImpulseEntry {
    // Pad bits from 0 to 3; an entry with two of them needs both.
    u8 first;
    u8 second;  // 0xFF: none
    u16 direction;
};
// An entry's index is also its bit in FastRep and FastRepCache, so repeat speed is remembered
// separately for each direction. Putting the pairs first keeps a diagonal from being taken as one
// of its two sides.
constexpr ImpulseEntry ImpulseDir[8] = {{0, 2, 7}, {0, 3, 1}, {1, 2, 5}, {1, 3, 3},
                                        {0, 0xFF, 0}, {2, 0xFF, 6}, {1, 0xFF, 4}, {3, 0xFF, 2}};
constexpr u32 kFastRepeat = 0x78;   // 120 ticks between repeats
constexpr u32 kFirstRepeat = 0x140; // 320 ticks before the first repeat

// "PAD_BUTTONn_RELEASED" names are hashed once (the table above leaves them 0).
u32 ReleasedHash(u32 bit) {
    if (PadReleasedHash[bit] != 0 || bit < 9) {
        return PadReleasedHash[bit];
    }
    char name[] = "PAD_BUTTON0_RELEASED";
    // Position 10 is the digit in the name: bit 9 gives '0' and bit 18 gives '9'.
    name[10] = static_cast<char>('0' + (bit - 9));
    return FEHash(name);
}

// Pads and the pointer count how long each button has been held the same way; only their button counts differ.
template <u32 N>
void AdvanceHeldCounts(u32 (&held)[N], u32 lastMask, u32 curMask, u32 delta) {
    for (u32 b = 0; b < N; ++b) {
        if ((curMask & (1u << b)) != 0) {
            // A new press starts at 0 and gains delta from the following step on. A released
            // button keeps its old count until it is pressed again, so the count means something
            // only while the button is down.
            held[b] = (lastMask & (1u << b)) != 0 ? held[b] + delta : 0;
        }
    }
}

// A combination counts as held only as long as its most recently pressed button. An empty mask
// gives 0xFFFFFFFF.
template <u32 N>
u32 LeastHeldCount(const u32 (&held)[N], u32 m) {
    u32 least = 0xFFFFFFFFu;
    for (u32 b = 0; b < N; ++b) {
        if ((m & (1u << b)) != 0 && held[b] < least) {
            least = held[b];
        }
    }
    return least;
}

template <u32 N>
void DecrementHeldCounts(u32 (&held)[N], u32 m, u32 amount) {
    for (u32 b = 0; b < N; ++b) {
        if ((m & (1u << b)) != 0) {
            // Subtracting, instead of clearing, carries the surplus into the next repeat: a count
            // of 330 less 320 leaves 10. The test stops it from wrapping below 0.
            held[b] = held[b] > amount ? held[b] - amount : 0;
        }
    }
}

}  // namespace

// [SECTION] Pads

void FEJoyPad::Reset() {
    LastMask = 0;
    CurMask = 0;
    std::memset(HeldCount, 0, sizeof(HeldCount));
}

void FEJoyPad::Update(u32 mask, u32 delta) {
    // The old mask must be saved before the new one replaces it, since presses and releases are
    // found by comparing the two.
    LastMask = CurMask;
    CurMask = mask;
    AdvanceHeldCounts(HeldCount, LastMask, CurMask, delta);
}

u32 FEJoyPad::HeldFor(u32 m) const { return LeastHeldCount(HeldCount, m); }

void FEJoyPad::DecrementHold(u32 m, u32 amount) { DecrementHeldCounts(HeldCount, m, amount); }

void FEMouse::Reset() {
    XPos = 0;
    YPos = 0;
    WheelDelta = 0;
    LastMask = 0;
    CurMask = 0;
    std::memset(HeldCount, 0, sizeof(HeldCount));
    bDragging = false;
    bMoved = false;
}

void FEMouse::Update(const FEMouseInfo& info, u32 delta) {
    // Compared before the stored position is overwritten; afterwards the difference would be lost.
    bMoved = info.XPos != XPos || info.YPos != YPos;
    XPos = info.XPos;
    YPos = info.YPos;
    WheelDelta = info.WheelDelta;
    LastMask = CurMask;
    CurMask = info.ButtonMask;
    AdvanceHeldCounts(HeldCount, LastMask, CurMask, delta);
}

u32 FEMouse::HeldFor(u32 m) const { return LeastHeldCount(HeldCount, m); }

void FEMouse::DecrementHold(u32 m, u32 amount) { DecrementHeldCounts(HeldCount, m, amount); }

// [SECTION] Construction

FEngine::FEngine() {
    CommonScripts.Create();
    // The pointer is shared by all objects, so the engine constructed last supplies the common
    // scripts.
    FEObject::pCommonScripts = &CommonScripts;
    TypeLib.Startup();
}

FEngine::~FEngine() {
    DropQueuedMessages();
    // The lists are purged without the PackageWillUnload and Shutdown calls that ReleaseAll makes,
    // so when the game must be told of the unloading, ReleaseAll has to run first.
    PackList.Purge();
    IdleList.Purge();
    LibraryList.Purge();
    PackageCommands.Purge();
    SetNumJoyPads(0);
    SetNumMice(0);
    // Another engine may have installed its own scripts since, and those must stay.
    if (FEObject::pCommonScripts == &CommonScripts) {
        FEObject::pCommonScripts = nullptr;
    }
}

void FEngine::DropQueuedMessages() {
    // The nodes belong to the ring: the queue is only emptied.
    MsgQ.head = nullptr;
    MsgQ.tail = nullptr;
    MsgQ.numElements = 0;
}

bool FEngine::SetNumJoyPads(unsigned char n) {
    for (u32 i = 0; i < NumJoyPads; ++i) {
        pJoyPad[i].~FEJoyPad();
    }
    FEngFree(pJoyPad);
    pJoyPad = nullptr;
    // The count drops to 0 before the allocation, so a failure leaves no pads and not a count
    // without an array. Rebuilding also forgets which buttons were down.
    NumJoyPads = 0;
    std::memset(HoldDecrement, 0, sizeof(HoldDecrement));
    if (n == 0) {
        return true;
    }
    pJoyPad = static_cast<FEJoyPad*>(FEngMalloc(sizeof(FEJoyPad) * n));
    if (pJoyPad == nullptr) {
        return false;
    }
    for (u32 i = 0; i < n; ++i) {
        ::new (&pJoyPad[i]) FEJoyPad;
    }
    NumJoyPads = n;
    return true;
}

bool FEngine::SetNumMice(unsigned char n) {
    FEngFree(pMouse);
    pMouse = nullptr;
    // As with the pads, the count is raised again only once the new array exists.
    NumMice = 0;
    if (n == 0) {
        return true;
    }
    pMouse = static_cast<FEMouse*>(FEngMalloc(sizeof(FEMouse) * n));
    if (pMouse == nullptr) {
        return false;
    }
    for (u32 i = 0; i < n; ++i) {
        ::new (&pMouse[i]) FEMouse;
    }
    NumMice = n;
    return true;
}

void FEngine::SetExecution(bool executing) {
    bExecuting = executing;
    for (FEPackage* p = PackList.GetFirst(); p != nullptr; p = FEGenericList<FEPackage>::Next(p)) {
        // Packages hold their own copy of the flag. This updates those in the active list;
        // LoadPackage and PushPackage copy it into packages that join later.
        p->bExecuting = executing;
    }
}

void FEngine::SetProcessInput(FEPackage* package, bool enabled) {
    if (package != nullptr) {
        package->bInputEnabled = enabled;
    }
}

// Without a game interface, button events count as enabled.
bool FEngine::GetButtonEventsEnabled() const { return pInterface == nullptr || pInterface->GetButtonEventsEnabled(); }

// [SECTION] Step

void FEngine::Update(s32 tDelta, u32) {
    if (bDebugMessages && pInterface != nullptr) {
        pInterface->DebugMessageBeginUpdate();
    }
    // Input, messages and package commands stop while the engine is not executing, but the
    // packages further down are still updated.
    if (bExecuting) {
        PadHoldRegistered = 0;
        for (u32 i = 0; i < NumMice; ++i) {
            // Position and buttons are filled in with the last known state, so a pointer the
            // interface does not report on stays where it was.
            FEMouseInfo info;
            info.XPos = static_cast<s16>(pMouse[i].XPos);
            info.YPos = static_cast<s16>(pMouse[i].YPos);
            info.ButtonMask = pMouse[i].CurMask;
            if (pInterface != nullptr) {
                pInterface->GetMouseInfo(info, static_cast<unsigned char>(i));
            }
            pMouse[i].Update(info, static_cast<u32>(tDelta));
        }
        for (u32 i = 0; i < NumJoyPads; ++i) {
            const u32 mask = pInterface != nullptr ? pInterface->GetJoyPadMask(static_cast<unsigned char>(i)) : 0;
            pJoyPad[i].Update(mask, static_cast<u32>(tDelta));
        }
        for (FEPackage* p = PackList.GetFirst(); p != nullptr;) {
            FEPackage* next = FEGenericList<FEPackage>::Next(p);
            // While an error screen is up, the other packages receive no input, and the same test
            // below holds back their updates.
            if (p->bInputEnabled && (!bErrorScreenMode || p->bErrorScreen)) {
                ProcessPadsForPackage(p);
                ProcessMouseForPackage(p);
            }
            p = next;
        }
        // Messages caused by input are delivered before the packages update, so a script started
        // by a button press already advances in this step.
        if (MsgQ.head != nullptr) {
            ProcessMessageQueue();
        }
        // Hold times are reduced only after all packages have looked at them, so two packages
        // listening to the same pad judge the same times.
        for (u32 b = 0; b < kPadBits; ++b) {
            if ((PadHoldRegistered & (1u << b)) != 0) {
                for (u32 i = 0; i < NumJoyPads; ++i) {
                    pJoyPad[i].DecrementHold(1u << b, HoldDecrement[b]);
                }
            }
            HoldDecrement[b] = 0;
        }
        // Packages changed the cache while reading the old value, so the repeat speed also stays
        // the same for everyone within a step.
        FastRep = FastRepCache;
    }
    // Written before the packages update: 0 after a render, all bits when nothing has been
    // rendered since the last executing step.
    FEPackage::uHoldDirtyFlags = bRenderedRecently ? 0u : 0xFFFFFFFFu;
    for (FEPackage* p = PackList.GetFirst(); p != nullptr; p = FEGenericList<FEPackage>::Next(p)) {
        if (!bErrorScreenMode || p->bErrorScreen) {
            p->Update(this, tDelta);
        }
    }
    if (bExecuting) {
        // This pass delivers what the package updates queued, and the commands caused by those
        // messages run right after it. The commands may send messages in turn, such as
        // FEMSG_ControlGained, so the queue is emptied once more before the step ends.
        ProcessMessageQueue();
        ProcessPackageCommands();
        if (MsgQ.head != nullptr) {
            ProcessMessageQueue();
        }
        bRenderedRecently = false;
    }
    if (bDebugMessages && pInterface != nullptr) {
        pInterface->DebugMessageEndUpdate();
    }
}

// The button comes first and the package is asked only if the button has no response. When neither
// has one, nothing is queued. Each delivery is paired with a copy to FETARGET_SpecialEvent, which
// Deliver passes to NotifySoundMessage.
void FEngine::DeliverPadMessage(u32 msg, FEObject* button, FEPackage* package, u32 mask) {
    if (button != nullptr && button->FindResponse(msg) != nullptr) {
        QueueMessage(msg, nullptr, package, button, mask);
        QueueMessage(msg, button, package, FETargetCode(FETARGET_SpecialEvent), mask);
    } else if (package->FindResponse(msg) != nullptr) {
        QueueMessage(msg, nullptr, package, FETargetCode(FETARGET_PackageResponses), mask);
        QueueMessage(msg, nullptr, package, FETargetCode(FETARGET_SpecialEvent), mask);
    }
}

void FEngine::ProcessPadsForPackage(FEPackage* package) {
    if (package->Controllers == 0) {
        return;
    }
    bool active = false;
    for (u32 i = 0; i < NumJoyPads && i < 32; ++i) {
        // LastMask is tested too, because in the step of a release the current mask may already be
        // 0 and the release would be missed.
        if ((package->Controllers & (1u << i)) != 0 && (pJoyPad[i].CurMask != 0 || pJoyPad[i].LastMask != 0)) {
            active = true;
        }
    }
    if (!active) {
        return;
    }
    // Indexed by pad bit; each element is a mask of the pads on which that button changed or is
    // held, and it travels with the message as its control mask.
    u32 pressedPads[kPadBits] = {};
    u32 releasedPads[kPadBits] = {};
    u32 heldPads[kPadBits] = {};
    u32 heldTime[kPadBits] = {};
    // Adds the state of `testBit` on the package's pads to the entries of `bit`. The two differ
    // when one button stands in for another. The hold time kept is the longest among the pads.
    auto collect = [&](u32 bit, u32 testBit) {
        for (u32 i = 0; i < NumJoyPads && i < 8; ++i) {
            if ((package->Controllers & (1u << i)) == 0) {
                continue;
            }
            const FEJoyPad& pad = pJoyPad[i];
            if (pad.WasPressed(1u << testBit)) {
                pressedPads[bit] |= 1u << i;
            }
            if (pad.WasReleased(1u << testBit)) {
                releasedPads[bit] |= 1u << i;
            }
            if (pad.WasHeld(1u << testBit)) {
                heldPads[bit] |= 1u << i;
                const u32 held = pad.HeldFor(1u << testBit);
                heldTime[bit] = held > heldTime[bit] ? held : heldTime[bit];
            }
        }
    };
    for (u32 b = 4; b < kPadBits && package->bInputEnabled; ++b) {
        collect(b, b);
        // On such packages button 6 is merged into button 4, so either one raises the accept
        // messages; button 6 still goes through its own pass as well.
        if (b == 4 && package->bStartEqualsAccept) {
            collect(b, 6);
        }
        if (pressedPads[b] == 0 && releasedPads[b] == 0 && heldPads[b] == 0) {
            continue;
        }
        // With button events off there is no current button here, which sends the messages to the
        // package.
        FEObject* current = GetButtonEventsEnabled() ? package->pCurrentButton : nullptr;
        // These two buttons send their held message on every step while down, with no repeat
        // delay.
        if ((b == 7 || b == 8) && heldPads[b] != 0) {
            DeliverPadMessage(PadButtonHeldHash[b - 7], current, package, heldPads[b]);
        }
        if (pressedPads[b] != 0) {
            // Remembers who saw the press, so that the release can be matched to the same button.
            HeldButtons[b] = current;
            if (b == 4) {
                // The accept button has two meanings: a current button that responds to
                // FEMSG_ButtonPressed gets that, otherwise the package is offered FEMSG_PadAccept.
                if (current != nullptr && current->FindResponse(FEMSG_ButtonPressed) != nullptr) {
                    DeliverPadMessage(FEMSG_ButtonPressed, current, package, pressedPads[b]);
                } else {
                    DeliverPadMessage(FEMSG_PadAccept, nullptr, package, pressedPads[b]);
                }
            } else {
                DeliverPadMessage(PadButtonHash[b], current, package, pressedPads[b]);
            }
        }
        if (releasedPads[b] != 0) {
            u32 msg = ReleasedHash(b);
            // A button hears the release only if it also saw the press and is still current. For
            // bit 4 the message then becomes FEMSG_ButtonReleased, for the package test below as
            // well.
            if (HeldButtons[b] == current && current != nullptr) {
                HeldButtons[b] = nullptr;
                if (b == 4) {
                    msg = FEMSG_ButtonReleased;
                }
                if (current->FindResponse(msg) != nullptr) {
                    QueueMessage(msg, nullptr, package, current, releasedPads[b]);
                    QueueMessage(msg, current, package, FETargetCode(FETARGET_SpecialEvent), releasedPads[b]);
                }
            }
            // Unlike a press, a release reaches a responding package even when the button has
            // already answered it.
            if (package->FindResponse(msg) != nullptr) {
                QueueMessage(msg, nullptr, package, FETargetCode(FETARGET_PackageResponses), releasedPads[b]);
                QueueMessage(msg, nullptr, package, FETargetCode(FETARGET_SpecialEvent), releasedPads[b]);
            }
        }
    }
    if (!package->bInputEnabled) {
        return;
    }
    // The direction bits were skipped by the loop above because they repeat while held and yield
    // at most one message per step.
    for (u32 b = 0; b < 4; ++b) {
        collect(b, b);
    }
    const ImpulseEntry* firing = nullptr;
    u32 entryIndex = 0;
    u32 threshold = 0;
    u32 held = 0;
    u32 pads = 0;
    for (; entryIndex < 8 && package->bInputEnabled; ++entryIndex) {
        const ImpulseEntry& e = ImpulseDir[entryIndex];
        bool pressed = false;
        if (e.second == 0xFF) {
            held = heldTime[e.first];
            pressed = pressedPads[e.first] != 0;
            pads = pressedPads[e.first] | heldPads[e.first];
        } else {
            // The shorter time counts, so a diagonal starts only once both directions are down:
            // 400 and 50 ticks make 50.
            held = heldTime[e.first] < heldTime[e.second] ? heldTime[e.first] : heldTime[e.second];
            pressed = pressedPads[e.first] != 0 && pressedPads[e.second] != 0;
            pads = (pressedPads[e.first] & pressedPads[e.second]) | (heldPads[e.first] & heldPads[e.second]);
        }
        threshold = (FastRep & (1u << entryIndex)) != 0 ? kFastRepeat : kFirstRepeat;
        // Fires on a fresh press or once the hold reaches the threshold. A direction held from
        // tick 0 fires at 0, then at 320, where the count is reduced by 320 and the entry turns to
        // fast repeat, and from there every 120 ticks.
        if (held >= threshold || (pressed && held == 0)) {
            firing = &e;
            break;
        }
        if (held == 0) {
            // Letting go ends the fast repeat, so the next hold waits the full 320 ticks again.
            // Entries after the one that fires are not reached in that step.
            FastRepCache &= ~(1u << entryIndex);
        }
    }
    if (firing == nullptr) {
        return;
    }
    // Only a repeat switches to the short interval. The first press has a hold time of 0 and
    // leaves the entry slow.
    if (held != 0) {
        FastRepCache |= 1u << entryIndex;
    }
    for (u32 bit : {static_cast<u32>(firing->first), static_cast<u32>(firing->second)}) {
        // Skips the 0xFF of a single direction. The amount registered here is taken off the pads
        // at the end of the input part of Update.
        if (bit < 4) {
            HoldDecrement[bit] = threshold;
            PadHoldRegistered |= 1u << bit;
            heldTime[bit] = 0;
        }
    }
    const u32 msg = FEDirection_Message[firing->direction];
    FEObject* current = package->pCurrentButton;
    // With no button to move from, the direction is just a message, queued only if the package
    // responds to it.
    if (current == nullptr || !GetButtonEventsEnabled()) {
        if (package->FindResponse(msg) != nullptr) {
            QueueMessage(msg, nullptr, package, FETargetCode(FETARGET_PackageResponses), pads);
            QueueMessage(msg, nullptr, package, FETargetCode(FETARGET_SpecialEvent), pads);
        }
        return;
    }
    const FEMessageResponse* response = current->FindResponse(msg);
    // Two things can stop the selection from moving: this flag on the button, or a
    // FERESP_NoAutoNavigate entry in its response to the direction.
    bool navigate = (current->Flags & FEOBJ_NoAutoNavigate) == 0;
    // A button without a response passes the direction on to the package unchecked;
    // ProcessGlobalMessage ignores it if the package has no response either.
    if (response == nullptr) {
        QueueMessage(msg, nullptr, package, FETargetCode(FETARGET_PackageResponses), pads);
    } else {
        QueueMessage(msg, nullptr, package, current, pads);
        navigate = navigate && response->FindResponse(FERESP_NoAutoNavigate) < 0;
    }
    // The neighbour is looked up now, before the messages queued above are delivered, so their
    // responses cannot influence this move.
    FEObject* next = navigate ? package->ButtonMap.GetButtonFrom(current, firing->direction, pInterface, WrapMode) : nullptr;
    QueueMessage(msg, current, package, FETargetCode(FETARGET_SpecialEvent), pads);
    // No neighbour, or navigation turned off: the direction has been announced, but the selection
    // and the held buttons stay as they are.
    if (next == nullptr) {
        return;
    }
    // Buttons still held go with the button they were pressed on.
    for (u32 b = 4; b < kPadBits; ++b) {
        if (HeldButtons[b] == nullptr) {
            continue;
        }
        // Clearing the entry keeps the physical release from matching at line level in a later
        // step; the old button gets its release message here instead.
        HeldButtons[b] = nullptr;
        const u32 released = b == 4 ? FEMSG_ButtonReleased : ReleasedHash(b);
        if (released != 0 && current->FindResponse(released) != nullptr) {
            QueueMessage(released, nullptr, package, current, pads);
            QueueMessage(released, current, package, FETargetCode(FETARGET_SpecialEvent), pads);
        }
    }
    package->SetCurrentButton(next, GetButtonEventsEnabled(), true);
}

// [SECTION] Pointers

void FEngine::ProcessMouseForPackage(FEPackage* package) {
    if (NumMice == 0 || package->Controllers == 0 || !package->bInputEnabled) {
        return;
    }
    for (s32 k = 0; k < package->NumMouseObjects; ++k) {
        FEObjectMouseState& state = package->MouseObjectStates[k];
        // A mouse object may name its own pointers; a mask of 0 falls back to the package's
        // controllers.
        const u32 mask = state.ControlMask != 0 ? state.ControlMask : package->Controllers;
        for (u32 i = 0; i < NumMice && i < 32; ++i) {
            if ((mask & (1u << i)) != 0) {
                UpdateMouseState(package, &state, static_cast<float>(pMouse[i].XPos), static_cast<float>(pMouse[i].YPos),
                                 static_cast<unsigned char>(i));
                // Only the first pointer in the mask drives the object, so a second one cannot
                // overwrite its state within the same step.
                break;
            }
        }
    }
}

void FEngine::UpdateMouseState(FEPackage* package, FEObjectMouseState* state, float x, float y, unsigned char pointer) {
    // Compares the object's previous state with the present one, where bit 0 of Flags means the
    // pointer was over it and bit 1 that the button was down, and queues at most one message about
    // position and one about the button.
    FEObject* object = state->pObject;
    if (object == nullptr || pointer >= NumMice) {
        return;
    }
    const u32 flags = object->Flags;
    // Buttons left out of navigation are left out for the pointer too. An excluded or hidden
    // object is treated as not touched, so it still gets FEMSG_MouseExit if the pointer was over
    // it.
    const bool excluded = (flags & FEOBJ_NeverUnderPointer) != 0 ||
                          ((flags & FEOBJ_Button) != 0 && (flags & FEOBJ_SkipNavigation) != 0);
    const bool hittable = !excluded && (pInterface == nullptr || (pInterface->IsFEPackageVisible(package) &&
                                                                   pInterface->IsFEObjectVisible(object)));
    bool over = hittable && pInterface != nullptr && pInterface->DoesPointTouchObject(x, y, object, package);
    // The second, finer test runs only for objects that ask for it, and only after the plain hit
    // test has succeeded. That `over` is true also proves there is an interface.
    if (over && (flags & FEOBJ_TransparencyChecked) != 0) {
        over = pInterface->ObjectTransparencyCheck(x, y, object);
    }
    // Recorded even when the pointer is elsewhere. Dragging onto an object with the button already
    // down therefore gives held messages and not a press.
    const bool down = hittable && pMouse[pointer].IsDown(1);
    const bool wasOver = (state->Flags & 1u) != 0;
    const bool wasDown = (state->Flags & 2u) != 0;
    u32 first = 0;
    if (over) {
        first = wasOver ? FEMSG_MouseOver : FEMSG_MouseEnter;
    } else if (wasOver) {
        first = FEMSG_MouseExit;
    }
    u32 second = 0;
    if (over && down) {
        second = wasDown ? FEMSG_MouseLeftHeld : FEMSG_MouseLeftPressed;
    } else if (over && wasDown) {
        second = FEMSG_MouseLeftReleased;
    }
    const u32 mask = 1u << pointer;
    // Position goes first, so an object hears FEMSG_MouseEnter before a press that falls in the
    // same step.
    for (u32 msg : {first, second}) {
        if (msg != 0) {
            QueueMessage(msg, nullptr, package, object, mask);
            QueueMessage(msg, object, package, FETargetCode(FETARGET_SpecialEvent), mask);
        }
    }
    state->Flags = (state->Flags & ~3u) | (over ? 1u : 0u) | (down ? 2u : 0u);
}

// [SECTION] Message queue

bool FEngine::QueueMessage(u32 MsgID, FEObject* pFrom, FEPackage* pPackage, FEObject* pTarget, u32 ControlMask) {
    // The message being delivered has left the queue but keeps its ring node until
    // ProcessMessageQueue releases it, so it counts against the limit as well.
    const u32 waiting = MsgQ.numElements + (bProcessingMessages ? 1u : 0u);
    if (waiting >= kMessageNodes) {
        PlatformTrace("FEngine::QueueMessage - WARNING queue full, message 0x%08X dropped", MsgID);
        return false;
    }
    FEMessageNode* node = mMessageNodeRingBuffer.Take();
    node->next = FENoLink();
    node->prev = FENoLink();
    node->MsgID = MsgID;
    node->pMsgFrom = pFrom;
    node->pFromPackage = pPackage;
    node->pMsgTarget = pTarget;
    node->ControlMask = ControlMask;
    if (bDebugMessages && pInterface != nullptr) {
        pInterface->DebugMessageQueued(MsgID, pFrom, pPackage, pTarget, ControlMask);
    }
    MsgQ.AddTail(node);
    return true;
}

void FEngine::SendMessageToGame(u32 MsgID, FEObject* pObject, FEPackage* pPackage, u32 param) {
    if (pInterface != nullptr) {
        pInterface->NotificationMessage(MsgID, pObject, param, reinterpret_cast<std::uintptr_t>(pPackage));
    }
}

void FEngine::ProcessMessageQueue() {
    // A nested call returns at once, and the outer loop picks up whatever was queued meanwhile.
    // The loop runs until the queue is empty, so a chain of responses that message each other has
    // to come to an end.
    if (bProcessingMessages) {
        return;
    }
    bProcessingMessages = true;
    while (auto* node = static_cast<FEMessageNode*>(MsgQ.RemHead())) {
        const FEMessageNode message = *node;
        // UnloadPackage gives this ID to waiting messages of a package that is going away. They
        // are skipped, but their nodes must still be released below.
        if (message.MsgID != 0xFFFFFFFFu) {
            if (bDebugMessages && pInterface != nullptr) {
                pInterface->DebugMessageProcessed(message.MsgID, message.pMsgTarget, message.pMsgFrom,
                                                  message.pFromPackage, message.ControlMask);
            }
            Deliver(message);
        }
        // Released only after delivery, in the same order in which QueueMessage took the nodes.
        mMessageNodeRingBuffer.Release();
    }
    bProcessingMessages = false;
}

void FEngine::DeliverToPackage(FEPackage* package, u32 MsgID, u32 mask, bool withTargets) {
    if (package == nullptr) {
        return;
    }
    // The package's own response runs before the objects registered for the message.
    ProcessGlobalMessage(package, MsgID, mask);
    if (!withTargets) {
        return;
    }
    if (FEMsgTargetList* targets = package->GetMessageTargets(MsgID)) {
        for (u32 i = 0; i < targets->Count; ++i) {
            if (targets->pTargets[i] != nullptr) {
                ProcessObjectMessage(targets->pTargets[i], package, MsgID, mask);
            }
        }
    }
}

void FEngine::Deliver(const FEMessageNode& m) {
    // The target pointer doubles as a code: FETargetCode wraps one of the FETARGET values in a
    // pointer, and anything else positive is taken as a real object. Null and unknown non-positive
    // codes fall through without effect.
    const auto code = reinterpret_cast<std::intptr_t>(m.pMsgTarget);
    switch (code) {
    case FETARGET_AllPackages:
    case FETARGET_AllPackageResponses:
        for (FEPackage* p = PackList.GetFirst(); p != nullptr;) {
            FEPackage* next = FEGenericList<FEPackage>::Next(p);
            DeliverToPackage(p, m.MsgID, m.ControlMask, code == FETARGET_AllPackages);
            p = next;
        }
        return;
    case FETARGET_Game:
        SendMessageToGame(m.MsgID, m.pMsgFrom, m.pFromPackage, m.ControlMask);
        return;
    case FETARGET_PackageResponses:
        DeliverToPackage(m.pFromPackage, m.MsgID, m.ControlMask, false);
        return;
    case FETARGET_Package:
        DeliverToPackage(m.pFromPackage, m.MsgID, m.ControlMask, true);
        return;
    case FETARGET_SpecialEvent:
        if (pInterface != nullptr) {
            pInterface->NotifySoundMessage(m.MsgID, m.pMsgFrom, m.ControlMask, reinterpret_cast<std::uintptr_t>(m.pFromPackage));
        }
        return;
    case FETARGET_InputSwitch:
        // This target accepts just the two input messages. Going through the queue makes the
        // switch take effect in order with the messages before it.
        if (m.pFromPackage != nullptr && (m.MsgID == FEMSG_InputOff || m.MsgID == FEMSG_InputOn)) {
            m.pFromPackage->bInputEnabled = m.MsgID == FEMSG_InputOn;
        }
        return;
    case FETARGET_Instance:
        // Forwards the message to the package shown by the instance, as a new entry at the end of
        // the queue with an empty control mask.
        if (m.pMsgFrom != nullptr && m.pMsgFrom->Type == FE_Instance && m.pMsgFrom->Handle != 0) {
            QueueMessage(m.MsgID, nullptr, static_cast<FEInstance*>(m.pMsgFrom)->pPackage,
                         FETargetCode(FETARGET_Package), 0);
        }
        return;
    default:
        if (m.pMsgTarget != nullptr && code > 0) {
            ProcessObjectMessage(m.pMsgTarget, m.pFromPackage, m.MsgID, m.ControlMask);
        }
        return;
    }
}

// True means the message was a scroll and has been used up, so ProcessObjectMessage does not look
// for a scripted response to it.
bool FEngine::ProcessListBoxResponses(FEObject* object, FEPackage*, u32 MsgID) {
    s32 dx = 0;
    s32 dy = 0;
    switch (MsgID) {
    case FEMSG_ScrollRight:
        dx = 1;
        break;
    case FEMSG_ScrollLeft:
        dx = -1;
        break;
    case FEMSG_ScrollDown:
        dy = 1;
        break;
    case FEMSG_ScrollUp:
        dy = -1;
        break;
    default:
        return false;
    }
    if (object->Type == FE_List) {
        static_cast<FEListBox*>(object)->ScrollSelection(dx, dy);
    } else {
        static_cast<FECodeListBox*>(object)->ScrollSelection(dx, dy);
    }
    return true;
}

void FEngine::ProcessObjectMessage(FEObject* object, FEPackage* package, u32 MsgID, u32 ControlMask) {
    if ((object->Type == FE_List || object->Type == FE_CodeList) && ProcessListBoxResponses(object, package, MsgID)) {
        return;
    }
    if (FEMessageResponse* response = object->FindResponse(MsgID)) {
        ProcessResponses(response, object, package, ControlMask);
    }
}

void FEngine::ProcessGlobalMessage(FEPackage* package, u32 MsgID, u32 ControlMask) {
    if (FEMessageResponse* response = package->FindResponse(MsgID)) {
        // There is no object here, so responses of a package skip script starts and see FERESP_If
        // as false.
        ProcessResponses(response, nullptr, package, ControlMask);
    }
}

// Runs the response list like a small program, with i as its position. Messages and package
// changes are queued, while scripts, selection and the input switch act at once, so later entries
// already see their effect.
void FEngine::ProcessResponses(FEMessageResponse* response, FEObject* object, FEPackage* package, u32 mask) {
    auto runningScript = [&](u32 id) {
        // Without an object or a current script the condition is false.
        return object != nullptr && object->pCurrentScript != nullptr && object->pCurrentScript->ID == id;
    };
    for (u32 i = 0; i < response->Count; ++i) {
        const FEResponse& c = response->pResponseList[i];
        const auto param = static_cast<u32>(c.ResponseParam);
        switch (c.ResponseID) {
        case FERESP_RunScript:
            if (object != nullptr) {
                if (FEScript* script = object->FindScript(param)) {
                    object->SetScript(script, true);
                }
            }
            break;
        case FERESP_SendMessage: {
            // The field holds either a target code or an object's GUID. Only the three codes
            // tested here are recognised; any other value is looked up as a GUID, and the message
            // is dropped if the package has no such object.
            const auto target = static_cast<s32>(c.ResponseTarget);
            if (target == FETARGET_Game || target == FETARGET_Package || target == FETARGET_AllPackages) {
                QueueMessage(param, object, package, FETargetCode(target), mask);
            } else if (package != nullptr) {
                if (FEObject* to = package->FindObjectByGUID(c.ResponseTarget)) {
                    QueueMessage(param, object, package, to, mask);
                }
            }
            break;
        }
        case FERESP_MessageToGame:
            QueueMessage(param, object, package, FETargetCode(FETARGET_Game), mask);
            break;
        case FERESP_SpecialEvent:
            QueueMessage(param, object, package, FETargetCode(FETARGET_SpecialEvent), mask);
            break;
        case FERESP_MessageToInstance:
            QueueMessage(param, object, package, FETargetCode(FETARGET_Instance), mask);
            break;
        case FERESP_SetCurrentButton:
            if (package != nullptr) {
                FEObject* button = param != 0 ? package->FindObjectByGUID(param) : nullptr;
                // A parameter of 0 deliberately clears the selection, whereas a GUID that is not
                // found leaves the selection alone.
                if (param == 0 || button != nullptr) {
                    package->SetCurrentButton(button, GetButtonEventsEnabled(), true);
                }
            }
            break;
        case FERESP_EnableInput:
            // Only the value 1 turns input on; any other turns it off.
            SetProcessInput(package, param == 1);
            break;
        case FERESP_RecordButton:
            if (package != nullptr) {
                // Having no current button is recorded as GUID 0.
                RecordLastPackageButton(package->nameHash,
                                        package->pCurrentButton != nullptr ? package->pCurrentButton->GUID : 0);
            }
            break;
        case FERESP_RecallButton:
            if (package != nullptr) {
                FEObject* button = package->FindObjectByGUID(RecallLastPackageButton(package->nameHash));
                // The recorded button comes first and the parameter serves as the fallback. If
                // neither is found, a parameter of 0 clears the selection and a nonzero one leaves
                // it unchanged.
                if (button == nullptr && param != 0) {
                    button = package->FindObjectByGUID(param);
                }
                if (button != nullptr || param == 0) {
                    package->SetCurrentButton(button, GetButtonEventsEnabled(), true);
                }
            }
            break;
        case FERESP_GiveControlToChild:
        case FERESP_GiveAllControlToChild:
        case FERESP_GiveControlToParent:
        case FERESP_GiveAllControlToParent:
            if (package != nullptr) {
                // The "all" forms move the package's first eight controllers; the others move just
                // the pads that caused the message.
                const bool all = c.ResponseID == FERESP_GiveAllControlToChild || c.ResponseID == FERESP_GiveAllControlToParent;
                const bool toChild = c.ResponseID == FERESP_GiveControlToChild || c.ResponseID == FERESP_GiveAllControlToChild;
                QueuePackageUserTransfer(package, toChild, all ? (package->Controllers & 0xFF) : mask);
            }
            break;
        case FERESP_SwitchPackage:
        case FERESP_PushPackage:
        case FERESP_PushPackageInherit:
            // Command bits are 1 for pop and 2 for push, so a switch is 3. A mask of 0, as in the
            // inherit form, makes HandOffPackageControlMask use the controllers of the package
            // that loses control.
            QueuePackageCommand(c.ResponseID == FERESP_SwitchPackage ? 3 : 2,
                                c.ResponseID == FERESP_PushPackageInherit || package == nullptr ? 0u : package->Controllers,
                                c.GetName());
            break;
        case FERESP_PushPackagePerController:
            // Queues a separate push of the same package for every pad in the mask, each
            // controlled by that pad alone.
            for (u32 bit = 0; bit < 8; ++bit) {
                if ((mask & (1u << bit)) != 0) {
                    QueuePackageCommand(2, 1u << bit, c.GetName());
                }
            }
            break;
        case FERESP_PopPackage:
            QueuePackageCommand(1, 0, nullptr);
            break;
        case FERESP_RecordMarker:
            if (package != nullptr) {
                RecordPackageMarker(package->name);
            }
            break;
        case FERESP_RecallMarker:
            if (const char* marker = RecallPackageMarker()) {
                // Returning to a marker is a switch, and the recall has already taken the marker
                // off its stack.
                QueuePackageCommand(3, package != nullptr ? package->Controllers : 0u, marker);
            }
            break;
        case FERESP_ClearMarkers:
            ClearPackageMarkers();
            break;
        case FERESP_If:
            if (!runningScript(param)) {
                // Jumps by moving i to the branch target; the loop's increment then continues with
                // the entry after it.
                i = response->FindConditionBranchTarget(i);
            }
            break;
        case FERESP_IfNot:
            if (runningScript(param)) {
                i = response->FindConditionBranchTarget(i);
            }
            break;
        // Meeting this entry in sequence means the branch before it was taken, so the alternative
        // is skipped.
        case FERESP_Else:
            i = response->FindConditionBranchTarget(i);
            break;
        default:
            break;
        }
    }
}

// [SECTION] Package lists

void FEPackageList::AddPackage(FEPackage* package) {
    // Searches from the end so that the list stays sorted by rising priority and a newcomer
    // follows its equals. With priorities 0, 2, 2, a new 2 goes last and a new 1 goes behind the
    // 0. Render walks the list in this order.
    FEPackage* after = GetLast();
    while (after != nullptr && after->Priority > package->Priority) {
        after = Prev(after);
    }
    AddNode(after, package);
}

void FEPackageList::AddPackageAfter(FEPackage* package, FEPackage* after) {
    // A package that is not in this list cannot serve as a position and is replaced by null.
    AddNode(after != nullptr && Contains(after) ? after : nullptr, package);
}

bool FEPackageList::RemovePackage(FEPackage* package) {
    if (package == nullptr || !Contains(package)) {
        return false;
    }
    RemNode(package);
    return true;
}

FEPackage* FEPackageList::FindPackage(const char* name, u32 controllerIndex) const {
    const u32 hash = FEHashUpper(name);
    // The match is on the whole mask: index 1 finds a package controlled by exactly 0x2, not one
    // with 0x3. An index of 32 or more looks for a package without controllers.
    const u32 mask = controllerIndex < 32 ? 1u << controllerIndex : 0u;
    for (FEPackage* p = GetFirst(); p != nullptr && name != nullptr; p = Next(p)) {
        if (p->nameHash == hash && p->Controllers == mask && p->name != nullptr && FEngStrICmp(p->name, name) == 0) {
            return p;
        }
    }
    return nullptr;
}

FEPackage* FEPackageList::FindPackage(const char* name) const {
    const u32 hash = FEHashUpper(name);
    for (FEPackage* p = GetFirst(); p != nullptr && name != nullptr; p = Next(p)) {
        // The hash rejects most packages cheaply, and the name comparison guards against two names
        // with the same hash.
        if (p->nameHash == hash && p->name != nullptr && FEngStrICmp(p->name, name) == 0) {
            return p;
        }
    }
    return nullptr;
}

void FEPackageList::ReplaceParentLinks(FEPackage* oldParent, FEPackage* newParent) {
    // Used when a package is popped, so that its children are attached to its own parent and do
    // not keep a pointer to it.
    for (FEPackage* p = GetFirst(); p != nullptr; p = Next(p)) {
        if (p->pParentPackage == oldParent) {
            p->pParentPackage = newParent;
        }
    }
}

FEPackage* FEPackageList::Prev(const FEPackage* package) {
    return static_cast<FEPackage*>(static_cast<const FEMinNode*>(package)->prev);
}

// [SECTION] State

bool FEngine::ForAllObjects(FEObjectCallback& callback) const {
    for (FEPackage* p = PackList.GetFirst(); p != nullptr; p = FEGenericList<FEPackage>::Next(p)) {
        // One false from the callback ends the walk through the remaining packages too, and the
        // false is passed on to the caller.
        if (!p->ForAllObjects(callback)) {
            return false;
        }
    }
    return true;
}

void FEngine::SetInitialState() {
    for (FEPackage* p = PackList.GetFirst(); p != nullptr; p = FEGenericList<FEPackage>::Next(p)) {
        p->InitializePackage();
    }
    for (u32 i = 0; i < NumJoyPads; ++i) {
        // A button still down at the next update will count as a new press, because the previous
        // mask is now 0.
        pJoyPad[i].Reset();
    }
    for (u32 i = 0; i < NumMice; ++i) {
        pMouse[i].Reset();
    }
}

void FEngine::FlushRenderCache() {
    bRenderedRecently = false;
    struct FEngSetDirtyFlagsCallback : FEObjectCallback {
        bool Callback(FEObject* o) override {
            // Marks every object of the active packages as changed, so nothing relies on results
            // from earlier frames.
            o->Flags |= FEOBJ_ChangeBits;
            return true;
        }
    } dirty;
    ForAllObjects(dirty);
}

void FEngine::ResetState() {
    ClearPackageMarkers();
    ClearRememberedPackageButtons();
    DropQueuedMessages();
    PackageCommands.Purge();
    for (FEPackage* p = PackList.GetFirst(); p != nullptr; p = FEGenericList<FEPackage>::Next(p)) {
        // Packages stay loaded; they only lose their selection, with button events turned off for
        // the change.
        p->SetCurrentButton(nullptr, false, true);
    }
}

// [SECTION] Render

namespace {

// RenderGroup skips a group with this flag, children included, while the engine is not executing.
constexpr u32 FEGROUP_HiddenWhileStopped = 0x80000000u;

// An object without data counts as fully transparent. The callers return on 0, which also keeps
// them from dereferencing the missing data.
s32 ObjectAlpha(const FEObject* object) { return object->GetObjData() != nullptr ? object->GetObjData()->Col.a : 0; }

FEMatrix4 Identity() {
    FEMatrix4 m;
    m.Identify();
    return m;
}

}  // namespace

void FEngine::Render(s32 deltaTicks, bool inWorld) {
    if (!bDoRender) {
        return;
    }
    tRenderDeltaTicks = deltaTicks;
    if (pInterface == nullptr) {
        return;
    }
    FEMatrix4 view;
    pInterface->GetViewTransformation(&view);
    // Context numbers start again with each pass. 0 is the root context, so groups and instances
    // are numbered from 1.
    uGroupContext = 0;
    uRenderLimitsReported = 0;
    const FEMatrix4 identity = Identity();
    for (FEPackage* package = PackList.GetFirst(); package != nullptr; package = FEGenericList<FEPackage>::Next(package)) {
        // Instance packages are not roots and are passed over here. The world flag splits the
        // remaining packages between two kinds of pass, so each is drawn in the pass that matches
        // it.
        if (package->bIsRoot && pInterface->IsFEPackageVisible(package) && package->mbRenderInWorld == inWorld) {
            RenderPackage(package, identity, view, 0);
        }
    }
    // Drawing while stopped does not count as a recent render for the next Update.
    bRenderedRecently = bExecuting;
}

void FEngine::ReportRenderLimit(RenderLimit limit, const char* what) {
    // Each kind of limit is reported once per pass, however many objects run into it, because
    // Render clears the bits.
    if ((uRenderLimitsReported & limit) == 0) {
        uRenderLimitsReported |= limit;
        PlatformTrace("FEngine::Render - WARNING %s; what does not fit is not drawn", what);
    }
}

u16 FEngine::NextRenderContext() {
    // Valid results run from 1 to kRenderContexts - 1. 0 signals failure, as it already stands for
    // the root context.
    if (uGroupContext + 1u >= kRenderContexts) {
        ReportRenderLimit(kLimitContexts, "render contexts of the pass exceed their table");
        return 0;
    }
    return ++uGroupContext;
}

void FEngine::RenderPackage(FEPackage* package, const FEMatrix4& view, u16 context) {
    RenderPackage(package, Identity(), view, context);
}

void FEngine::RenderPackage(FEPackage* package, const FEMatrix4& parentLocal, const FEMatrix4& view, u16 context) {
    if (package == nullptr || pInterface == nullptr) {
        return;
    }
    pInterface->BeginPackageRendering(package);
    // The sorter is filled afresh for this package. Groups add their children to the same list, so
    // depth order holds across group borders.
    Sorter.mulNumObjects = 0;
    for (FEObject* object = package->GetFirstObject(); object != nullptr; object = FENextObject(object)) {
        if (object->Type == FE_Group) {
            RenderGroup(package, static_cast<FEGroup*>(object), parentLocal, view, context);
        } else {
            RenderObject(package, object, view, context);
        }
    }
    Sorter.SortObjects();
    // The list moves to a block of its own: objects drawn from it may draw packages that reuse Sorter.
    const u32 count = Sorter.mulNumObjects;
    if (FEObjectListEntry* block = SortedObjects.Take(count)) {
        for (u32 i = 0; i < count; ++i) {
            block[i] = FEObjectListEntry{Sorter.mastFinalList[i].pobObject, Sorter.mastFinalList[i].ulKey};
        }
        pInterface->RenderObjectList(block, count);
        // Given back after drawing. Packages drawn from inside RenderObjectList finish first, so
        // blocks are returned in the reverse order of taking.
        SortedObjects.Give();
    } else {
        ReportRenderLimit(kLimitSortedLists, "sorted lists of nested packages exceed their table");
    }
    pInterface->EndPackageRendering(package);
}

void FEngine::RenderGroup(FEPackage* package, FEGroup* group, const FEMatrix4& parentLocal, const FEMatrix4& view,
                          u16 context) {
    // Tracks are evaluated before the alpha test, since they may be what fades the group in or
    // out.
    UpdateObjectTracks(package, group, tRenderDeltaTicks);
    if (ObjectAlpha(group) == 0 || (!bExecuting && (group->Flags & FEGROUP_HiddenWhileStopped) != 0) ||
        !pInterface->IsFEObjectVisible(group)) {
        return;
    }
    const FEObjData& data = *group->GetObjData();
    // Rotation about the pivot, then the move by the position.
    FEMatrix4 r;
    data.Rot.GetMatrix(&r);
    // The offset works out as turned negative pivot + pivot + position. For a pivot of (10, 0, 0),
    // a half turn about z and no position, it is 10 + 10 = 20; the pivot itself turns to -10 and
    // lands back on 10.
    const FEVector3 negativePivot{-data.Pivot.x, -data.Pivot.y, -data.Pivot.z};
    FEVector3 turned;
    FEMultMatrix(&turned, &r, &negativePivot);
    r.m41 = turned.x + data.Pivot.x + data.Pos.x;
    r.m42 = turned.y + data.Pivot.y + data.Pos.y;
    r.m43 = turned.z + data.Pivot.z + data.Pos.z;
    FEMatrix4 local;
    // Two products are kept: `local` without the view, from which nested groups build their own
    // matrices, and `world` with the view, which places the direct children.
    FEMultMatrix(&local, &parentLocal, &r);
    FEMatrix4 world;
    FEMultMatrix(&world, &view, &local);
    // The group itself belongs to its parent's context, while its children get the new one. If no
    // context is left, the whole group is not drawn.
    group->RenderContext = context;
    const u16 own = NextRenderContext();
    if (own == 0) {
        return;
    }
    pInterface->GenerateRenderContext(own, group);
    for (FEObject* child = group->GetFirstChild(); child != nullptr; child = FENextObject(child)) {
        if (child->Type == FE_Group) {
            RenderGroup(package, static_cast<FEGroup*>(child), local, view, own);
        } else {
            RenderObject(package, child, world, own);
        }
    }
}

void FEngine::RenderObject(FEPackage* package, FEObject* object, const FEMatrix4& world, u16 context) {
    UpdateObjectTracks(package, object, tRenderDeltaTicks);
    if (ObjectAlpha(object) == 0 || !pInterface->IsFEObjectVisible(object)) {
        return;
    }
    const FEObjData& data = *object->GetObjData();
    // The object's pivot point in its parent's space. After the transformation only its z matters,
    // as the depth for sorting.
    FEVector3 p{data.Pivot.x + data.Pos.x, data.Pivot.y + data.Pos.y, data.Pivot.z + data.Pos.z};
    FEMultMatrix(&p, &world, &p);
    object->RenderContext = context;
    // At or behind the eye (a depth that is not a number neither).
    if (!(p.z > 0.0f)) {
        return;
    }
    if (object->Type == FE_Instance) {
        // Taken after the depth test, so an instance that is not drawn uses up no context number.
        const u16 own = NextRenderContext();
        if (own == 0) {
            return;
        }
        auto* instance = static_cast<FEInstance*>(object);
        instance->InstanceRenderContext = own;
        pInterface->GenerateRenderContext(instance->InstanceRenderContext, object);
    }
    // A positive float's bits order as its value does.
    if (!Sorter.Add(object, std::bit_cast<u32>(p.z))) {
        ReportRenderLimit(kLimitSortedObjects, "objects of one package exceed the depth sort");
    }
}

// Evaluates the script at a time `delta` before the object's current time and then restores that
// time, so drawing does not advance the script.
void FEngine::UpdateObjectTracks(FEPackage*, FEObject* object, s32 delta) {
    FEScript* script = object->pCurrentScript;
    if (script == nullptr) {
        return;
    }
    const s32 saved = object->CurTime;
    const bool loops = script->GetEndMode() == FEScriptEnd_Loop;
    s32 t = (object->Flags & FEOBJ_TimeHeld) != 0 ? saved : FEWrapSub(saved, delta);
    if (t < 0) {
        // Going back past the start wraps in a looping script: time 10 with a delta of 16 and a
        // length of 100 gives 94. Other scripts stop at 0.
        t = loops ? FEWrapAdd(t, script->Length) : 0;
    }
    if (t > script->Length && script->Length != 0 && loops) {
        t %= script->Length;
    }
    // Still past the end, so the script does not loop or has no length; the object keeps the
    // values it has.
    if (t > script->Length) {
        return;
    }
    object->CurTime = t;
    object->UpdateObjectTracksFast(script, 0xFFFFFFFFu);
    // Put back so that the next evaluation starts from the real script time and not from the
    // shifted one.
    object->CurTime = saved;
}

// [SECTION] Packages

FEPackage* FEngine::LoadPackage(const void* data, u32 size, bool isLibrary) {
    FEPackageReader reader;
    return reader.Load(data, size, pInterface, this, bLoadObjectNames, bLoadScriptNames, isLibrary);
}

FEPackage* FEngine::LoadPackage(const void* data, u32 size, u32 controlMask, bool errorScreen, s32 priority,
                                FEPackage* after) {
    if (data == nullptr) {
        return nullptr;
    }
    FEPackage* package = LoadPackage(data, size, false);
    if (package == nullptr) {
        return nullptr;
    }
    package->Controllers = controlMask;
    package->Priority = priority;
    package->bExecuting = bExecuting;
    package->bErrorScreen = errorScreen;
    package->pEnginePtr = this;
    // Controllers, priority and flags are set before the package joins the list and before the
    // game is called, so the callbacks see a complete package.
    PackList.AddPackageAfter(package, after);
    if (pInterface != nullptr) {
        struct Construct : FEObjectCallback {
            bool Callback(FEObject* o) override {
                // The game is told of each object first and of the package as a whole afterwards.
                iface->ConstructObject(package, o);
                return true;
            }
            FEGameInterface* iface;
            FEPackage* package;
        } construct;
        construct.iface = pInterface;
        construct.package = package;
        package->ForAllObjects(construct);
        pInterface->PackageWasLoaded(package);
    }
    if (errorScreen) {
        ++NumErrorPackages;
        bErrorScreenMode = true;
    }
    return package;
}

bool FEngine::UnloadPackage(FEPackage* package) {
    for (FEMinNode* n = MsgQ.head; n != nullptr; n = n->next) {
        auto* node = static_cast<FEMessageNode*>(n);
        if (node->pFromPackage == package) {
            // Waiting messages are marked and not unlinked, because ring nodes are released in the
            // order they were taken, as ProcessMessageQueue reaches them.
            node->MsgID = 0xFFFFFFFFu;
        }
    }
    if (package == nullptr || !PackList.Contains(package)) {
        return false;
    }
    // Removing the last error screen lets the other packages run again.
    if (package->bErrorScreen && NumErrorPackages > 0 && --NumErrorPackages == 0) {
        bErrorScreenMode = false;
    }
    PackList.RemNode(package);
    // The game may answer false to keep the package object; it is then shut down but not deleted
    // here.
    const bool mayDelete = pInterface == nullptr || pInterface->PackageWillUnload(package);
    for (FEPackageCommand* c = PackageCommands.GetFirst(); c != nullptr;) {
        FEPackageCommand* next = FEGenericList<FEPackageCommand>::Next(c);
        // Commands still waiting for this package would be left with a pointer to it.
        if (c->pPackage == package) {
            PackageCommands.RemNode(c);
            delete c;
        }
        c = next;
    }
    // Such a package is parked and not destroyed: it is neither shut down nor does it give up its
    // libraries, and PushPackage can bring it back without loading.
    if (package->bUseIdleList) {
        IdleList.AddTail(package);
        return true;
    }
    for (FENode* used = package->LibrariesUsed.GetFirst(); used != nullptr; used = FEList::Next(used)) {
        if (FEPackage* library = FindLibraryPackage(used->nameHash)) {
            // For a library, Priority serves as a count of its users. A value of 3 becomes 2,
            // while 1 means this was the last user and the library may go.
            if (library->Priority - 1 > 0) {
                --library->Priority;
            } else {
                UnloadLibraryPackage(library);
            }
        }
    }
    package->Shutdown(pInterface);
    if (mayDelete) {
        delete package;
    }
    return true;
}

void FEngine::UnloadLibraryPackage(FEPackage* library) {
    // The game can refuse to let an unused library go, and without an interface it stays loaded
    // until ReleaseAll.
    if (library == nullptr || pInterface == nullptr || !pInterface->UnloadUnreferencedLibrary(library)) {
        return;
    }
    LibraryList.RemovePackage(library);
    const bool mayDelete = pInterface->PackageWillUnload(library);
    library->Shutdown(pInterface);
    if (mayDelete) {
        delete library;
    }
}

FEPackage* FEngine::LoadInstancePackage(const void* data, u32 size, FEPackage* parent) {
    if (parent == nullptr) {
        return nullptr;
    }
    // The instance takes its input, error state and priority from the parent and is placed
    // directly behind it in the list.
    FEPackage* package = LoadPackage(data, size, parent->Controllers, parent->bErrorScreen, parent->Priority, parent);
    if (package != nullptr) {
        package->bIsRoot = false;
        package->pParentPackage = parent;
    }
    return package;
}

void FEngine::ReleaseAll() {
    DropQueuedMessages();
    PackageCommands.Purge();
    if (mpLoadingPackage != nullptr) {
        if (pInterface == nullptr || pInterface->PackageWillUnload(mpLoadingPackage)) {
            mpLoadingPackage->Shutdown(pInterface);
            delete mpLoadingPackage;
        }
        mpLoadingPackage = nullptr;
    }
    // Ends because UnloadPackage takes the package off the list in every case. Packages that use
    // the idle list move there, which is why that list is emptied afterwards.
    while (FEPackage* package = PackList.GetFirst()) {
        UnloadPackage(package);
    }
    // Idle packages were told of their unloading when they went idle.
    while (FEPackage* package = static_cast<FEPackage*>(IdleList.RemHead())) {
        package->Shutdown(pInterface);
        delete package;
    }
    // Libraries go last, since unloading the packages above still looks them up to lower their
    // counts.
    while (FEPackage* library = static_cast<FEPackage*>(LibraryList.RemHead())) {
        const bool mayDelete = pInterface == nullptr || pInterface->PackageWillUnload(library);
        library->Shutdown(pInterface);
        if (mayDelete) {
            delete library;
        }
    }
    bErrorScreenMode = false;
    NumErrorPackages = 0;
    bDoRender = true;
}

FEPackage* FEngine::FindLibraryPackage(u32 nameHash) const {
    for (FEPackage* p = LibraryList.GetFirst(); p != nullptr; p = FEGenericList<FEPackage>::Next(p)) {
        if (p->nameHash == nameHash) {
            return p;
        }
    }
    return nullptr;
}

FEPackage* FEngine::FindLibraryPackage(const char* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    // A one-character prefix with a colon is ignored on the requested name, and the first two
    // characters of the stored file name are skipped likewise: "d:menu" looks for "menu".
    if (name[0] != 0 && name[1] == ':') {
        name += 2;
    }
    const u32 hash = FEHashUpper(name);
    for (FEPackage* p = LibraryList.GetFirst(); p != nullptr; p = FEGenericList<FEPackage>::Next(p)) {
        const char* file = p->pFilename;
        if (file != nullptr && FEngStrLen(file) >= 2 && FEHashUpper(file + 2) == hash) {
            return p;
        }
    }
    return nullptr;
}

FEPackage* FEngine::FindLibraryPackage(const FEPackage* library) const {
    return library != nullptr && LibraryList.Contains(library) ? const_cast<FEPackage*>(library) : nullptr;
}

FEObject* FEngine::FindObject(u32 nameHash, const char* packageName) const {
    for (FEPackage* p = PackList.GetFirst(); p != nullptr; p = FEGenericList<FEPackage>::Next(p)) {
        if (packageName != nullptr && (p->name == nullptr || FEngStrICmp(p->name, packageName) != 0)) {
            continue;
        }
        if (FEObject* found = p->FindObjectByHash(nameHash)) {
            return found;
        }
        // A given package name restricts the search to the first package with that name; without
        // one, the search goes on through the whole list.
        if (packageName != nullptr) {
            return nullptr;
        }
    }
    return nullptr;
}

bool FEngine::IsPackageBeingPopped(const char* name) const {
    const FEPackage* package = PackList.FindPackage(name);
    if (package == nullptr) {
        package = IdleList.FindPackage(name);
    }
    for (FEPackageCommand* c = PackageCommands.GetFirst(); package != nullptr && c != nullptr;
         c = FEGenericList<FEPackageCommand>::Next(c)) {
        // Matches any command with the pop bit: a pop (1), a switch (3) or an error-screen pop
        // (0x11).
        if (c->pPackage == package && (c->iCommand & 1) != 0) {
            return true;
        }
    }
    return false;
}

bool FEngine::PackageHasCommands(const char* name) const {
    const FEPackage* package = PackList.FindPackage(name);
    for (FEPackageCommand* c = PackageCommands.GetFirst(); package != nullptr && c != nullptr;
         c = FEGenericList<FEPackageCommand>::Next(c)) {
        if (c->pPackage == package) {
            return true;
        }
    }
    return false;
}

s32 FEngine::GetNumPackagesBelowPriority(s32 priority) const {
    s32 count = 0;
    for (FEPackage* p = PackList.GetFirst(); p != nullptr; p = FEGenericList<FEPackage>::Next(p)) {
        count += p->Priority < priority ? 1 : 0;
    }
    for (FEPackageCommand* c = PackageCommands.GetFirst(); c != nullptr; c = FEGenericList<FEPackageCommand>::Next(c)) {
        const bool push = (c->iCommand & 2) != 0;
        const bool pop = (c->iCommand & 1) != 0;
        if (count == 0) {
            count += push || pop ? 1 : 0;
        } else if (push) {
            ++count;
        } else if (pop) {
            --count;
        }
    }
    return count;
}

FEPackageCommand* FEngine::FindQueuedNodeWithControl() const {
    for (FEPackageCommand* c = PackageCommands.GetFirst(); c != nullptr; c = FEGenericList<FEPackageCommand>::Next(c)) {
        if ((c->iCommand & 2) != 0) {
            return c;
        }
    }
    return nullptr;
}

FEPackage* FEngine::FindPackageWithControl() const {
    // Goes from the end of the list to its start, so of several packages with controllers the one
    // placed last wins.
    for (FEPackage* p = PackList.GetLast(); p != nullptr; p = static_cast<FEPackage*>(static_cast<FEMinNode*>(p)->prev)) {
        if (p->Controllers != 0) {
            return p;
        }
    }
    return nullptr;
}

// [SECTION] Package commands

u32 FEngine::HandOffPackageControlMask(FEPackage* package, u32 mask) {
    // Takes the input away from the package and returns the mask its successor should get, where 0
    // asks for everything the package had. The old mask is kept so that a pop or a dropped push
    // can restore it.
    if (package != nullptr) {
        if (mask == 0) {
            mask = package->Controllers;
        }
        package->OldControllers = package->Controllers;
        package->Controllers = 0;
        return mask;
    }
    if (mask != 0) {
        return mask;
    }
    // Nobody holds control, most likely because an earlier queued push already took it. The new
    // command then shares that push's mask, or the first eight pads if there is none.
    for (FEPackageCommand* c = PackageCommands.GetFirst(); c != nullptr; c = FEGenericList<FEPackageCommand>::Next(c)) {
        if ((c->iCommand & 2) != 0) {
            return c->uControlMask;
        }
    }
    return 0xFF;
}

void FEngine::QueuePackageCommand(s32 command, u32 controlMask, const char* name) {
    FEPackage* withControl = FindPackageWithControl();
    if (command == 3) {
        for (FEPackageCommand* c = PackageCommands.GetLast(); c != nullptr;
             c = static_cast<FEPackageCommand*>(static_cast<FEMinNode*>(c)->prev)) {
            // A push that has not run yet is simply renamed: switching away from a package that
            // never appeared needs no pop. The newest such push is taken.
            if (c->iCommand == 2) {
                c->SetName(name);
                return;
            }
        }
    }
    auto* node = new FEPackageCommand;
    if (node == nullptr) {
        return;
    }
    node->pPackage = withControl;
    // Control is taken when the command is queued, not when it runs, so the outgoing package gets
    // no further pad input while a load is pending.
    node->uControlMask = HandOffPackageControlMask(withControl, controlMask);
    node->iCommand = command;
    node->SetName(name);
    PackageCommands.AddTail(node);
}

void FEngine::QueuePackageUserTransfer(FEPackage* package, bool toChild, u32 mask) {
    if (package == nullptr) {
        return;
    }
    auto* node = new FEPackageCommand;
    if (node == nullptr) {
        return;
    }
    node->pPackage = package;
    // A package cannot give away controllers it does not have.
    node->uControlMask = mask & package->Controllers;
    node->iCommand = toChild ? 8 : 4;
    PackageCommands.AddTail(node);
}

void FEngine::DropCommand(FEPackageCommand* command) {
    // A push that will never happen gives the input back to the package that lost it.
    if ((command->iCommand & 2) != 0 && command->pPackage != nullptr && PackList.Contains(command->pPackage) &&
        command->pPackage->Controllers == 0) {
        command->pPackage->Controllers = command->pPackage->OldControllers;
    }
    delete command;
}

// Moves the load forward as far as it can without waiting and returns true once the package is in
// mpLoadingPackage. The states run from ready through opening and loading to finished, and one
// call may pass several if the data is there.
bool FEngine::PollPackageLoad(FEPackageCommand* command) {
    if (pInterface == nullptr) {
        return false;
    }
    if (mPackageLoadState == FE_PLS_READY) {
        mpFile = pInterface->StartPackageDataLoad(command->name);
        if (mpFile == nullptr) {
            // The state stays ready and the count becomes nonzero, which ProcessPackageCommands
            // reads as a start to be tried again.
            ++mpRetryCnt;
            return false;
        }
        mPackageLoadState = FE_PLS_OPENNING_FILE;
    }
    if (mPackageLoadState == FE_PLS_OPENNING_FILE && pInterface->IsPackageDataReady(mpFile)) {
        mpBlockStart = pInterface->DoPackageDataLoad(mpFile, mBlockSize);
        mPackageLoadState = FE_PLS_LOADING_DATA;
    }
    if (mPackageLoadState == FE_PLS_LOADING_DATA && pInterface->IsPackageDataReady(mpFile)) {
        mPackageLoadState = FE_PLS_FINISHED;
    }
    if (mPackageLoadState != FE_PLS_FINISHED) {
        return false;
    }
    pInterface->FinishPackageDataLoad(mpFile, mbDeleteBlock);
    FEPackage* package = LoadPackage(mpBlockStart, mBlockSize, false);
    // The block can be released only after LoadPackage has read it, and only if the interface left
    // it to the engine.
    if (mbDeleteBlock) {
        FEngFree(mpBlockStart);
    }
    mpFile = nullptr;
    mpBlockStart = nullptr;
    mBlockSize = 0;
    mbDeleteBlock = false;
    mPackageLoadState = FE_PLS_READY;
    // Everything is reset before the result is checked. Unreadable data therefore leaves the ready
    // state with a retry count of 0, and that pair tells ProcessPackageCommands to give up at
    // once.
    mpRetryCnt = 0;
    if (package == nullptr) {
        return false;
    }
    mpLoadingPackage = package;
    // From here on the command goes by the name stored in the package, which is what it will be
    // matched against before the push.
    command->SetName(package->name);
    // Drawing pauses until ProcessPackageCommands has pushed the package or thrown it away.
    bDoRender = false;
    return true;
}

void FEngine::TransferControl(FEPackage* from, FEPackage* to, u32 mask) {
    // Only controllers that `from` really has can move: with 0x3 and a mask of 0x2, it keeps 0x1
    // and `to` gains 0x2.
    const u32 moved = mask & from->Controllers;
    from->Controllers &= ~moved;
    to->Controllers |= moved;
    QueueMessage(FEMSG_ControlGained, nullptr, to, FETargetCode(FETARGET_Package), mask);
}

void FEngine::ProcessPackageCommands() {
    // Fixed at the start, because commands that must wait go back to the tail and would otherwise
    // be handled again in the same call.
    const u32 count = PackageCommands.numElements;
    for (u32 k = 0; k < count; ++k) {
        auto* command = static_cast<FEPackageCommand*>(PackageCommands.RemHead());
        if (command == nullptr) {
            break;
        }
        // During an error screen only commands with bit 0x10 run. The rest go back to the tail and
        // keep their order among themselves.
        if (bErrorScreenMode && (command->iCommand & 0x10) == 0) {
            PackageCommands.AddTail(command);
            continue;
        }
        FEPackage* package = command->pPackage;
        // The package may have been unloaded since the command was queued, so the pointer is used
        // only if the list still contains it.
        if (package != nullptr && !PackList.Contains(package)) {
            package = nullptr;
        }
        s32 prio = -1;
        if (package != nullptr) {
            // If the command's package is gone, the package that has control takes its place and
            // gives up its input. With neither, the priority stays -1, which rules out a pop and
            // puts a push at 0.
            prio = package->Priority;
        } else if ((package = FindPackageWithControl()) != nullptr) {
            package->OldControllers = package->Controllers;
            package->Controllers = 0;
            prio = package->Priority;
        }
        command->pPackage = package;
        if ((command->iCommand & 1) != 0 && prio >= 0 && package != nullptr) {
            FEPackage* parent = package->pParentPackage;
            if ((command->iCommand & 2) == 0) {
                PackList.ReplaceParentLinks(package, parent);
            }
            if (parent != nullptr) {
                // The parent gets back the controllers it held before its child was pushed.
                parent->Controllers = parent->OldControllers;
            }
            command->pPackage = nullptr;
            UnloadPackage(package);
            package = nullptr;
            // Leaves room for a switch to put its new package at the level of the old one: a
            // popped priority of 3 becomes 2, and the push uses 2 + 1.
            --prio;
        }
        if ((command->iCommand & 2) != 0) {
            // The package is already on top (it had the control when the push was queued): the push is
            // dropped and the control given back.
            FEPackage* top = package != nullptr ? package : FindPackageWithControl();
            if (top != nullptr && top->nameHash == command->nameHash) {
                DropCommand(command);
                continue;
            }
            // A package may already be loaded from an earlier pass, in which case no further load
            // is started.
            if (mpLoadingPackage == nullptr && !PollPackageLoad(command)) {
                if (mPackageLoadState == FE_PLS_READY && (mpRetryCnt == 0 || pInterface == nullptr ||
                                                          mpRetryCnt > kMaxLoadRetries)) {
                    // The data is missing or unreadable: the push is dropped, not retried for ever.
                    PlatformTrace("FEngine::ProcessPackageCommands - WARNING package %s could not be loaded; push dropped",
                                  command->name != nullptr ? command->name : "(unnamed)");
                    mpRetryCnt = 0;
                    DropCommand(command);
                    continue;
                }
                PackageCommands.AddTail(command);
                continue;
            }
            // The finished load belongs to some other command. It is discarded, and this command
            // goes back in the queue to load its own data.
            if (mpLoadingPackage->nameHash != command->nameHash) {
                if (pInterface == nullptr || pInterface->PackageWillUnload(mpLoadingPackage)) {
                    mpLoadingPackage->Shutdown(pInterface);
                    delete mpLoadingPackage;
                }
                mpLoadingPackage = nullptr;
                bDoRender = true;
                // The pop, if there was one, has been carried out, so only the push remains for
                // the next attempt.
                command->iCommand = 2;
                PackageCommands.AddTail(command);
                continue;
            }
            PushPackage(command->name, static_cast<u8>(prio + 1), command->uControlMask, false);
            // The active list has the package now, so the pointer is cleared without deleting it.
            mpLoadingPackage = nullptr;
            bDoRender = true;
        }
        if ((command->iCommand & 4) != 0 && package != nullptr && package->pParentPackage != nullptr) {
            TransferControl(package, package->pParentPackage, command->uControlMask);
        }
        if ((command->iCommand & 8) != 0 && package != nullptr) {
            for (FEPackage* p = PackList.GetFirst(); p != nullptr; p = FEGenericList<FEPackage>::Next(p)) {
                // If the package has several children, the first one in list order receives the
                // control.
                if (p->pParentPackage == package) {
                    TransferControl(package, p, command->uControlMask);
                    break;
                }
            }
        }
        // Commands that were requeued or dropped have left the loop body earlier, so only finished
        // ones are deleted here.
        delete command;
    }
    // PopErrorPackage lowers the count when it queues the pop. With a single error screen
    // UnloadPackage then finds 0 already, and the mode ends here, after the pop has run.
    if (NumErrorPackages == 0) {
        bErrorScreenMode = false;
    }
}

FEPackage* FEngine::PushErrorPackage(const char* name, u32 controlMask) {
    // An error screen must already be idle, as this path starts no load. Checking before the
    // hand-off means a failure leaves the input where it was.
    if (FindIdleForPush(name) == nullptr) {
        PlatformTrace("FEngine::PushErrorPackage - WARNING error screen %s is not idle", name != nullptr ? name : "(null)");
        return nullptr;
    }
    FEPackage* withControl = FindPackageWithControl();
    const u32 mask = HandOffPackageControlMask(withControl, controlMask);
    FEPackage* package = PushPackage(name, kErrorPriority, mask, true);
    if (package != nullptr) {
        package->pParentPackage = withControl;
        ++NumErrorPackages;
        bErrorScreenMode = true;
    }
    return package;
}

void FEngine::PopErrorPackage() {
    // 0x11 is the pop bit plus bit 0x10, which lets the command through while error mode holds
    // back the others.
    QueuePackageCommand(0x11, 0, nullptr);
    if (NumErrorPackages > 0) {
        --NumErrorPackages;
    }
}

FEPackage* FEngine::FindIdleForPush(const char* name) const {
    // The full name is tried first, then the part after the last slash or backslash: "menus/error"
    // also finds "error".
    FEPackage* package = IdleList.FindPackage(name);
    if (package == nullptr && name != nullptr) {
        const char* base = name;
        for (const char* c = name; *c != 0; ++c) {
            if (*c == '/' || *c == '\\') {
                base = c + 1;
            }
        }
        package = base != name ? IdleList.FindPackage(base) : nullptr;
    }
    return package;
}

FEPackage* FEngine::PushPackage(const char* name, u8 priority, u32 controlMask, bool errorScreen) {
    // An idle package is preferred, and it is initialised again and marked to return to the idle
    // list when unloaded. Otherwise the package that just finished loading is used, and with
    // neither the result is null.
    FEPackage* package = FindIdleForPush(name);
    if (package != nullptr) {
        IdleList.RemNode(package);
        package->InitializePackage();
        package->bUseIdleList = true;
    } else {
        package = mpLoadingPackage;
    }
    if (package == nullptr) {
        return nullptr;
    }
    package->Controllers = controlMask;
    package->Priority = priority;
    package->bExecuting = bExecuting;
    package->bErrorScreen = errorScreen;
    package->pEnginePtr = this;
    if (pInterface != nullptr) {
        pInterface->PackageWasLoaded(package);
    }
    PackList.AddPackage(package);
    return package;
}

// [SECTION] Navigation memory

void FEngine::RecordLastPackageButton(u32 packageHash, u32 buttonGUID) {
    // Older records of the same package are blanked so that a recall cannot find a stale button
    // ahead of the new one.
    for (FEPackageButtonRec& r : RecordedPackageButtons) {
        if (r.PackageHash == packageHash) {
            r.PackageHash = 0;
        }
    }
    RecordedPackageButtons[NextButtonRecordIndex] = FEPackageButtonRec{packageHash, buttonGUID};
    // Wraps round, so once the table is full the oldest slot is overwritten.
    NextButtonRecordIndex = (NextButtonRecordIndex + 1) % static_cast<s32>(kButtonRecords);
}

u32 FEngine::RecallLastPackageButton(u32 packageHash) const {
    for (const FEPackageButtonRec& r : RecordedPackageButtons) {
        if (r.PackageHash == packageHash) {
            return r.ButtonGUID;
        }
    }
    // 0 stands for no record, the same value that is stored when a package had no current button.
    return 0;
}

void FEngine::ClearRememberedPackageButtons() {
    for (FEPackageButtonRec& r : RecordedPackageButtons) {
        r = FEPackageButtonRec{};
    }
}

bool FEngine::RecordPackageMarker(const char* name) {
    // Markers form a stack of fixed depth; when it is full, a new one is refused and the existing
    // ones stay.
    if (name == nullptr || CurrentPackageRecordIndex >= static_cast<s32>(kMarkers)) {
        return false;
    }
    char* slot = RecordedPackageNames[CurrentPackageRecordIndex++];
    std::strncpy(slot, name, 255);
    // strncpy writes no end mark when the name has 255 characters or more, so it is set here.
    slot[255] = 0;
    return true;
}

const char* FEngine::RecallPackageMarker() {
    if (CurrentPackageRecordIndex == 0) {
        return nullptr;
    }
    // Pops the newest marker. The returned pointer refers to the slot itself, which the next
    // RecordPackageMarker will overwrite.
    return RecordedPackageNames[--CurrentPackageRecordIndex];
}
