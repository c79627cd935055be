#pragma once
// The UI engine core: the loaded packages, the message queue between objects, packages and the game,
// the common scripts and the object-type library. One instance per program. Main thread only.
// Messages live in a fixed ring of 256 nodes; no allocation per message.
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

class FEngine {
public:
    static constexpr u32 kMessageNodes = 256;

    FEngine();
    FEngine(const FEngine&) = delete;
    FEngine& operator=(const FEngine&) = delete;
    ~FEngine();

    // Appends one message; refused with a warning when every node of the ring is waiting.
    bool QueueMessage(u32 MsgID, FEObject* pFrom, FEPackage* pPackage, FEObject* pTarget, u32 ControlMask);
    bool GetButtonEventsEnabled() const;
    void SetInterface(FEGameInterface* iface) { pInterface = iface; }
    FEGameInterface* GetInterface() const { return pInterface; }
    FETypeLib& GetTypeLib() { return TypeLib; }

    // Builds a package from data of size bytes with the engine's name flags; null when refused.
    FEPackage* LoadPackage(const void* data, u32 size, bool isLibrary);
    FEPackage* FindLibraryPackage(u32 nameHash) const;
    void AddToLibraryList(FEPackage* library) { LibraryList.AddTail(library); }

    FERingBuffer<FEMessageNode, kMessageNodes> mMessageNodeRingBuffer;
    bool bExecuting = true;
    bool bLoadObjectNames = true;
    bool bLoadScriptNames = true;
    FEGameInterface* pInterface = nullptr;
    FEGenericList<FEMessageNode> MsgQ;
    FEGenericList<FEPackage> LibraryList;
    FETypeLib TypeLib;
    bool bDebugMessages = false;
    FECommonScripts CommonScripts;
    bool bProcessingMessages = false;
};
