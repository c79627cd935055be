#pragma once
// The UI engine core: the loaded packages, pad input turned into hashed messages, the message queue
// between objects, packages and the game, the responses packages run, the package commands they
// queue, the common scripts and the object-type library. One instance per program; main thread only.
// Time is counted in UI ticks of 1/1200 s (48 per 40 ms logic step). Messages live in a fixed ring of
// 256 nodes; no allocation per message.
#include "FEngModule/FEng/FEObjectSorter.h"
#include "FEngModule/FEng/FEPackage.h"
#include "FEngModule/FEng/FETypeLib.h"

class FEGameInterface;

struct FEMessageNode : FEMinNode {
    FEObject* pMsgFrom = nullptr;
    FEObject* pMsgTarget = nullptr;  // an object or a special target code (FETargetCode)
    FEPackage* pFromPackage = nullptr;
    u32 MsgID = 0;                   // 0xFFFFFFFF: cancelled
    u32 ControlMask = 0;
};

template <typename Node, u32 N>
class FERingBuffer {
public:
    FERingBuffer() : front(&nodes[0]), back(&nodes[0]) {}
    Node* Take() {
        Node* node = front;
        front = Advance(front);
        return node;
    }
    void Release() { back = Advance(back); }
    Node* Advance(Node* node) { return node == &nodes[N - 1] ? &nodes[0] : node + 1; }

    Node nodes[N];
    Node* front;
    Node* back;
};

// One pad's button bits (the engine's numbering: 0-3 directions, 4 accept, 5 back, 6 start, 7 and 8
// triggers, 9-18 buttons 0-9) and how long each has been held, in ticks.
struct FEJoyPad {
    FEJoyPad() { Reset(); }
    void Reset();
    void Update(u32 mask, u32 delta);
    bool WasPressed(u32 m) const { return (CurMask & m) == m && (LastMask & m) != m; }
    bool WasHeld(u32 m) const { return (CurMask & m) == m && (LastMask & m) == m; }
    bool WasReleased(u32 m) const { return (CurMask & m) != m && (LastMask & m) == m; }
    u32 HeldFor(u32 m) const;
    void DecrementHold(u32 m, u32 amount);

    u32 LastMask;
    u32 CurMask;
    u32 HeldCount[32];
};

// What the interface reports of one pointer per step: position in UI points (0x7FFF while off the
// screen) and button bits (1 left, 2 right, 4 middle).
struct FEMouseInfo {
    s16 XPos = 0;
    s16 YPos = 0;
    s16 WheelDelta = 0;
    u16 ButtonMask = 0;
};

// One pointer: position, wheel, button bits and how long each of the three buttons has been held.
struct FEMouse {
    FEMouse() { Reset(); }
    void Reset();
    void Update(const FEMouseInfo& info, u32 delta);
    s32 GetWheelDelta() const { return WheelDelta; }
    bool WasPressed(u32 m) const { return (CurMask & m) == m && (LastMask & m) != m; }
    bool WasHeld(u32 m) const { return (CurMask & m) == m && (LastMask & m) == m; }
    bool WasReleased(u32 m) const { return (CurMask & m) != m && (LastMask & m) == m; }
    bool IsDown(u32 m) const { return (CurMask & m) == m; }
    // The least held time of the buttons in m; 0xFFFFFFFF for none.
    u32 HeldFor(u32 m) const;
    void DecrementHold(u32 m, u32 amount);

    s32 XPos;
    s32 YPos;
    s32 WheelDelta;
    u16 LastMask;
    u16 CurMask;
    u32 HeldCount[3];
    bool bDragging;
    bool bMoved;
};

// A queued package command: 1 pop, 2 push, 4 give control to the parent, 8 to the first child,
// 0x10 may run in error-screen mode (a switch is 3). The pushed package's name is the node's name.
struct FEPackageCommand : FENode {
    s32 iCommand = 0;
    u32 uControlMask = 0;
    FEPackage* pPackage = nullptr;
};

enum FE_PLS : u32 {
    FE_PLS_READY = 0,
    FE_PLS_OPENNING_FILE = 1,
    FE_PLS_LOADING_DATA = 2,
    FE_PLS_FINISHED = 3,
};

// The engine's package lists. The active list runs from the lowest priority (head, drawn first) to the
// highest (tail); among equal priorities the newest is nearer the tail.
class FEPackageList : public FEGenericList<FEPackage> {
public:
    // After the last package, searching from the tail, whose priority is not above the new one's.
    void AddPackage(FEPackage* package);
    // Right after `after`, at the head for null.
    void AddPackageAfter(FEPackage* package, FEPackage* after);
    bool RemovePackage(FEPackage* package);
    // The first from the head with this name (case folded) whose Controllers is exactly that controller's bit.
    FEPackage* FindPackage(const char* name, u32 controllerIndex) const;
    // The first from the head with this name (case folded).
    FEPackage* FindPackage(const char* name) const;
    void ReplaceParentLinks(FEPackage* oldParent, FEPackage* newParent);
    void Swap(FEPackage* a, FEPackage* b) { FEMinList::Swap(a, b); }
    static FEPackage* Prev(const FEPackage* package);
};

struct FEPackageButtonRec {
    u32 PackageHash = 0;
    u32 ButtonGUID = 0;
};

// Object flags of the pointer: never under the pointer (the bit holds an object's time elsewhere), and
// hit only where the interface finds it opaque.
constexpr u32 FEOBJ_NeverUnderPointer = 0x08000000;
constexpr u32 FEOBJ_TransparencyChecked = 0x00004000;

// Message identifiers of the pads.
constexpr u32 FEMSG_ButtonPressed = 0x0C407210;   // "BUTTON_PRESSED"
constexpr u32 FEMSG_ButtonReleased = 0x936A6A7F;  // "BUTTON_RELEASED"
constexpr u32 FEMSG_PadAccept = 0x406415E3;       // "PAD_ACCEPT"
constexpr u32 FEMSG_InputOff = 0x5D4CE32D;
constexpr u32 FEMSG_InputOn = 0x59BED120;
constexpr u32 FEMSG_ControlGained = 0x334C5493;
constexpr u32 FEMSG_MouseEnter = 0x13F4BD45;         // "MOUSE_ENTER"
constexpr u32 FEMSG_MouseOver = 0xB30D0683;          // "MOUSE_OVER"
constexpr u32 FEMSG_MouseExit = 0xB30793C1;          // "MOUSE_EXIT"
constexpr u32 FEMSG_MouseLeftHeld = 0x1E646B2E;      // "MOUSE_LEFT_HELD"
constexpr u32 FEMSG_MouseLeftPressed = 0xF459B307;   // "MOUSE_LEFT_PRESSED"
constexpr u32 FEMSG_MouseLeftReleased = 0x7EABCA56;  // "MOUSE_LEFT_RELEASED"
constexpr u32 FEMSG_ScrollLeft = 0xE10C4AF9;
constexpr u32 FEMSG_ScrollRight = 0x030471AC;
constexpr u32 FEMSG_ScrollUp = 0xFB814F13;
constexpr u32 FEMSG_ScrollDown = 0xE10814A6;
extern const u32 PadButtonHash[19];
extern const u32 PadReleasedHash[19];
extern const u32 PadButtonHeldHash[2];
extern const u32 FEDirection_Message[8];

class FEngine {
public:
    static constexpr u32 kMessageNodes = 256;
    static constexpr u32 kPadBits = 19;
    static constexpr u32 kMarkers = 16;
    static constexpr u32 kButtonRecords = 32;
    // Steps a push may wait for package data that does not come (2 s of 40 ms steps) before it is dropped.
    static constexpr u32 kMaxLoadRetries = 50;

    FEngine();
    FEngine(const FEngine&) = delete;
    FEngine& operator=(const FEngine&) = delete;
    ~FEngine();

    // [Step] One engine step of tDelta ticks.
    void Update(s32 tDelta, u32 unused = 0);
    void SetExecution(bool executing);
    void SetProcessInput(FEPackage* package, bool enabled);
    bool SetNumJoyPads(unsigned char n);
    bool SetNumMice(unsigned char n);

    // [Messages] Appends one message; refused with a warning when every node of the ring is waiting.
    bool QueueMessage(u32 MsgID, FEObject* pFrom, FEPackage* pPackage, FEObject* pTarget, u32 ControlMask);
    void SendMessageToGame(u32 MsgID, FEObject* pObject, FEPackage* pPackage, u32 param);
    // Delivers every queued message, those queued meanwhile included; a nested call returns at once.
    void ProcessMessageQueue();
    void ProcessObjectMessage(FEObject* object, FEPackage* package, u32 MsgID, u32 ControlMask);
    void ProcessGlobalMessage(FEPackage* package, u32 MsgID, u32 ControlMask);
    void ProcessResponses(FEMessageResponse* response, FEObject* object, FEPackage* package, u32 ControlMask);
    bool ProcessListBoxResponses(FEObject* object, FEPackage* package, u32 MsgID);
    // [Pointers] Each pointer-aware object follows the first pointer of its mask (or of the package's):
    // entering, hovering, leaving and the left button over it become messages to it and special events.
    void ProcessMouseForPackage(FEPackage* package);
    void UpdateMouseState(FEPackage* package, FEObjectMouseState* state, float x, float y, unsigned char pointer);
    bool GetButtonEventsEnabled() const;
    void SetInterface(FEGameInterface* iface) { pInterface = iface; }
    FEGameInterface* GetInterface() const { return pInterface; }
    FETypeLib& GetTypeLib() { return TypeLib; }

    // [State] Every object of every active package back to its initial script, and every pad and
    // pointer record cleared.
    void SetInitialState();
    // Every object is drawn afresh on the next frame.
    void FlushRenderCache();
    // Markers, remembered buttons, queued messages and commands gone; no package has a current button.
    void ResetState();
    // Over every object of every active package, the bottom package first; false when a callback stopped.
    bool ForAllObjects(FEObjectCallback& callback) const;

    // [Render] Draws the active root packages whose mbRenderInWorld is inWorld, the bottom one first:
    // groups depth first, each group and instance given a render context by the interface, the visible
    // leaf objects of a package sorted by depth and handed to the interface as one list. Tracks are
    // evaluated deltaTicks before the objects' own time, which stays as it was.
    void Render(s32 deltaTicks, bool inWorld);
    void RenderPackage(FEPackage* package, const FEMatrix4& parentLocal, const FEMatrix4& view, u16 context);
    void RenderPackage(FEPackage* package, const FEMatrix4& view, u16 context);
    void RenderGroup(FEPackage* package, FEGroup* group, const FEMatrix4& parentLocal, const FEMatrix4& view, u16 context);
    void RenderObject(FEPackage* package, FEObject* object, const FEMatrix4& world, u16 context);
    // The object's tracks at its time minus delta (looping scripts wrap, held time stays), no change bit
    // cleared; its time is left as it was.
    void UpdateObjectTracks(FEPackage* package, FEObject* object, s32 delta);
    // A fixed table of the pass is full: what does not fit is not drawn, and the pass says so once per kind.
    enum RenderLimit : u32 {
        kLimitContexts = 1,
        kLimitSortedObjects = 2,
        kLimitSortedLists = 4,
        kLimitNestedPackages = 8,
        kLimitStyles = 0x10,
        kLimitSelfDrawing = 0x20,
    };
    void ReportRenderLimit(RenderLimit limit, const char* what);
    // The next render context of the pass; 0, reported, when the table is full.
    u16 NextRenderContext();
    static constexpr u32 kRenderContexts = 512;
    static constexpr u32 kSortedObjects = 512;
    static constexpr u32 kSortedListEntries = 1024;
    static constexpr u32 kSortedListMarks = 64;

    // [Packages] Builds a package from data of size bytes with the engine's name flags; null when refused.
    FEPackage* LoadPackage(const void* data, u32 size, bool isLibrary);
    // Builds a package and makes it active right after `after` (at the bottom for null).
    FEPackage* LoadPackage(const void* data, u32 size, u32 controlMask, bool errorScreen, s32 priority, FEPackage* after);
    // An instance package drawn inside parent: its mask, screen flag and priority, right above it.
    FEPackage* LoadInstancePackage(const void* data, u32 size, FEPackage* parent);
    // Cancels the package's queued messages and commands and removes it; false when it was not active.
    // The libraries it used lose one user each and go with their last.
    bool UnloadPackage(FEPackage* package);
    void UnloadLibraryPackage(FEPackage* library);
    // Unloads every package of every list; the engine stays usable.
    void ReleaseAll();
    FEPackage* FindLibraryPackage(u32 nameHash) const;
    // A device prefix such as "X:" is skipped; libraries are known by their file name after its first two
    // characters.
    FEPackage* FindLibraryPackage(const char* name) const;
    FEPackage* FindLibraryPackage(const FEPackage* library) const;
    void AddToLibraryList(FEPackage* library) { LibraryList.AddTail(library); }
    void RemoveFromLibraryList(FEPackage* library) { LibraryList.RemovePackage(library); }
    FEPackage* GetFirstLibrary() const { return LibraryList.GetFirst(); }
    void AddToIdleList(FEPackage* package) { IdleList.AddTail(package); }
    void RemoveFromIdleList(FEPackage* package) { IdleList.RemovePackage(package); }
    FEPackage* FindIdlePackage(const char* name) const { return IdleList.FindPackage(name); }
    // The idle package a push of `name` takes: by the name, else by the name without its folder.
    FEPackage* FindIdleForPush(const char* name) const;
    FEPackage* GetFirstIdle() const { return IdleList.GetFirst(); }
    FEPackage* GetFirstPackage() const { return PackList.GetFirst(); }
    FEPackage* GetLastPackage() const { return PackList.GetLast(); }
    FEPackage* FindPackageWithControl() const;
    FEPackageCommand* FindQueuedNodeWithControl() const;
    // In the named active package, or in every active package from the bottom when packageName is null.
    FEObject* FindObject(u32 nameHash, const char* packageName) const;
    FEObject* FindObject(const char* name, const char* packageName) const { return FindObject(FEHashUpper(name), packageName); }
    bool IsPackageBeingPopped(const char* name) const;
    bool PackageHasCommands(const char* name) const;
    // Active packages below that priority, corrected by the pushes and pops still queued.
    s32 GetNumPackagesBelowPriority(s32 priority) const;

    // [Package commands] Queued by responses and game code; a switch redirects a pending push.
    void QueuePackageCommand(s32 command, u32 controlMask, const char* name);
    void QueuePackageSwitch(const char* name, u32 controlMask) { QueuePackageCommand(3, controlMask, name); }
    void QueuePackagePush(const char* name, u32 controlMask) { QueuePackageCommand(2, controlMask, name); }
    void QueuePackagePop() { QueuePackageCommand(1, 0, nullptr); }
    void QueuePackageUserTransfer(FEPackage* package, bool toChild, u32 mask);
    // Carries out the queued commands, once per step after the message queue; a push polls the
    // interface's load of its package and is retried next step while the data is not ready.
    void ProcessPackageCommands();
    // Makes the idle package of that name (or the one just loaded) active with this mask and priority.
    FEPackage* PushPackage(const char* name, u8 priority, u32 controlMask, bool errorScreen);
    // Error screens sit at priority 105 and take the input from the package that had it; the
    // package must be idle already (loaded before and unloaded to the idle list), else null.
    FEPackage* PushErrorPackage(const char* name, u32 controlMask);
    void PopErrorPackage();
    static constexpr u8 kErrorPriority = 105;
    u32 HandOffPackageControlMask(FEPackage* package, u32 mask);

    // [Navigation memory]
    void RecordLastPackageButton(u32 packageHash, u32 buttonGUID);
    u32 RecallLastPackageButton(u32 packageHash) const;
    void ClearRememberedPackageButtons();
    bool RecordPackageMarker(const char* name);
    const char* RecallPackageMarker();
    void ClearPackageMarkers() { CurrentPackageRecordIndex = 0; }

    FERingBuffer<FEMessageNode, kMessageNodes> mMessageNodeRingBuffer;
    bool bExecuting = true;
    bool bLoadObjectNames = true;
    bool bLoadScriptNames = true;
    FEJoyPad* pJoyPad = nullptr;
    FEMouse* pMouse = nullptr;
    u32 NumMice = 0;
    u32 FastRep = 0;
    u32 FastRepCache = 0;
    u32 PadHoldRegistered = 0;
    u32 HoldDecrement[kPadBits] = {};
    FEObject* HeldButtons[kPadBits] = {};
    FEButtonWrapMode WrapMode = Wrap_None;
    u32 NumJoyPads = 0;
    FEPackageList PackList;  // bottom (lowest priority) to top
    FEPackageList IdleList;
    FEPackageList LibraryList;
    FEGameInterface* pInterface = nullptr;
    FEGenericList<FEMessageNode> MsgQ;
    FEGenericList<FEPackageCommand> PackageCommands;
    FETypeLib TypeLib;
    s32 CurrentPackageRecordIndex = 0;
    char RecordedPackageNames[kMarkers][256] = {};
    s32 NextButtonRecordIndex = 0;
    FEPackageButtonRec RecordedPackageButtons[kButtonRecords] = {};
    FEPackage* mpLoadingPackage = nullptr;
    void* mpFile = nullptr;
    void* mpBlockStart = nullptr;
    u32 mBlockSize = 0;
    bool mbDeleteBlock = false;
    u32 mpRetryCnt = 0;
    FE_PLS mPackageLoadState = FE_PLS_READY;
    bool bDoRender = true;
    s32 tRenderDeltaTicks = 0;
    u16 uGroupContext = 0;  // the last render context handed out in this pass
    u32 uRenderLimitsReported = 0;
    FEObjectSorter<kSortedObjects> Sorter;
    FEStackAllocator<FEObjectListEntry, kSortedListEntries, kSortedListMarks> SortedObjects;
    bool bErrorScreenMode = false;
    s32 NumErrorPackages = 0;
    bool bRenderedRecently = false;
    bool bDebugMessages = false;
    FECommonScripts CommonScripts;
    bool bProcessingMessages = false;

private:
    void ProcessPadsForPackage(FEPackage* package);
    // The button first when it answers, else the package (and the special-event path either way).
    void DeliverPadMessage(u32 msg, FEObject* button, FEPackage* package, u32 mask);
    void DeliverToPackage(FEPackage* package, u32 MsgID, u32 mask, bool withTargets);
    void Deliver(const FEMessageNode& node);
    void DropQueuedMessages();
    // Advances the load of C's package; true when the loading package is ready.
    bool PollPackageLoad(FEPackageCommand* command);
    void TransferControl(FEPackage* from, FEPackage* to, u32 mask);
    void DropCommand(FEPackageCommand* command);
};
