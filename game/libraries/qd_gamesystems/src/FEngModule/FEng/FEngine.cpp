#include "FEngModule/FEng/FEngine.h"

#include "Common/PlatformTrace.h"
#include "FEngModule/FEng/FEGameInterface.h"
#include "FEngModule/FEng/FEPackageReader.h"

FEngine::FEngine() {
    CommonScripts.Create();
    FEObject::pCommonScripts = &CommonScripts;
    TypeLib.Startup();
}

FEngine::~FEngine() {
    // The nodes belong to the ring: the queue is only emptied.
    MsgQ.head = nullptr;
    MsgQ.tail = nullptr;
    MsgQ.numElements = 0;
    if (FEObject::pCommonScripts == &CommonScripts) {
        FEObject::pCommonScripts = nullptr;
    }
}

bool FEngine::QueueMessage(u32 MsgID, FEObject* pFrom, FEPackage* pPackage, FEObject* pTarget, u32 ControlMask) {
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

FEPackage* FEngine::LoadPackage(const void* data, u32 size, bool isLibrary) {
    FEPackageReader reader;
    return reader.Load(data, size, pInterface, this, bLoadObjectNames, bLoadScriptNames, isLibrary);
}

FEPackage* FEngine::FindLibraryPackage(u32 nameHash) const {
    for (FEPackage* p = LibraryList.GetFirst(); p != nullptr; p = FEGenericList<FEPackage>::Next(p)) {
        if (p->nameHash == nameHash) {
            return p;
        }
    }
    return nullptr;
}

bool FEngine::GetButtonEventsEnabled() const { return pInterface == nullptr || pInterface->GetButtonEventsEnabled(); }
