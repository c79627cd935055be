/*
 * Runs a UI package: it looks up objects in the package's tree, ties them to resources, buttons,
 * message targets and pointer states, and advances their scripts on each tick. Nearly everything
 * rests on one pre-order walk through groups, and several tables are built by walking twice, first
 * to count and then to fill. Startup loads the resource requests before their handles are copied
 * into objects, and InitializePackage puts each object on its first script. Update then stores the
 * engine and the tick step and goes down the tree, moving clocks, queueing script events and
 * evaluating tracks. The change bits in the object flags carry the result from group to child and
 * from one update to the next.
 */
#include "FEngModule/FEng/FEPackage.h"

#include <cstdint>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "FEngModule/FEng/FEGameInterface.h"
#include "FEngModule/FEng/FEListBox.h"
#include "FEngModule/FEng/FEngine.h"

// Flag bits that UpdateObject must leave set while they are in this mask; it also goes to the fast
// track evaluation as its hold mask. Being static, it applies to every package at once.
u32 FEPackage::uHoldDirtyFlags = 0;

namespace {

// Pre-order walk over a list of objects and every group's children.
template <typename Visit>
bool WalkObjects(FEObject* first, Visit&& visit) {
    // An object is visited before its children, and its subtree before its next sibling. The
    // sibling link is read after the visit, so a visitor must not unlink or free the object it is
    // given.
    for (FEObject* o = first; o != nullptr; o = FENextObject(o)) {
        if (!visit(o)) {
            return false;
        }
        // Only groups are entered, so the objects of a package that an FEInstance points to are
        // not part of the walk. A false from any depth ends the whole walk.
        if (o->Type == FE_Group && !WalkObjects(static_cast<FEGroup*>(o)->GetFirstChild(), visit)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// [SECTION] Destruction

FEPackage::~FEPackage() {
    // Both file forms are decoded into owned copies.
    FEngFree(pFilename);
    pFilename = nullptr;
    // Request file names point into the resource-name table.
    FEngFree(pRequests);
    // Needs the target array and its count intact, since it destroys the lists one by one before
    // freeing their memory.
    FreeMessageTargetLists();
    FEngFree(pResourceNames);
    FEngFree(MouseObjectStates);
    Comments.Purge();
    FEngFree(pLibRefs);
    ButtonMap.SetCount(0);
    LibrariesUsed.Purge();
    Responses.ForgetIfReference();
    Responses.Purge();
    Objects.Purge();
}

// The lists were made by placement new in FEngMalloc memory, so each destructor is called by hand
// before the block is freed. Clearing the pointer and the count together makes GetMessageTargets
// find nothing until the next build.
void FEPackage::FreeMessageTargetLists() {
    for (u32 i = 0; i < NumMsgTargets; ++i) {
        pMsgTargets[i].~FEMsgTargetList();
    }
    FEngFree(pMsgTargets);
    pMsgTargets = nullptr;
    NumMsgTargets = 0;
}

// [SECTION] Lookups

bool FEPackage::ForAllObjects(FEObjectCallback& callback) const {
    return WalkObjects(Objects.GetFirst(), [&](FEObject* o) { return callback.Callback(o); });
}

// Names may repeat within a package; the first match in walk order wins, and null means no object
// has the hash.
FEObject* FEPackage::FindObjectByHash(u32 hash) const {
    FEObject* found = nullptr;
    WalkObjects(Objects.GetFirst(), [&](FEObject* o) {
        if (o->NameHash == hash) {
            found = o;
        }
        return found == nullptr;
    });
    return found;
}

FEObject* FEPackage::FindObjectByGUID(u32 guid) const {
    FEObject* found = nullptr;
    WalkObjects(Objects.GetFirst(), [&](FEObject* o) {
        if (o->GUID == guid) {
            found = o;
        }
        return found == nullptr;
    });
    return found;
}

// Gives the group that holds the object directly, or null for a top-level object and for one
// outside this package. The search covers the whole tree, as it goes by the groups' child lists
// and not by a link in the object.
FEGroup* FEPackage::FindParentGroup(const FEObject* object) const {
    FEGroup* parent = nullptr;
    WalkObjects(Objects.GetFirst(), [&](FEObject* o) {
        if (o->Type == FE_Group && static_cast<FEGroup*>(o)->Children.Contains(object)) {
            parent = static_cast<FEGroup*>(o);
        }
        return parent == nullptr;
    });
    return parent;
}

// Looks through the package's own responses only; those of its objects are found through
// FEObject::FindResponse.
FEMessageResponse* FEPackage::FindResponse(u32 messageId) const {
    for (FEMessageResponse* r = Responses.GetFirst(); r != nullptr; r = FEGenericList<FEMessageResponse>::Next(r)) {
        if (r->MsgID == messageId) {
            return r;
        }
    }
    return nullptr;
}

// [SECTION] Buttons

void FEPackage::SetCurrentButton(FEObject* object, bool sendMessages, bool highlight) {
    if (object == pCurrentButton) {
        return;
    }
    if (sendMessages && pEnginePtr != nullptr) {
        FEngine* engine = pEnginePtr;
        if (pCurrentButton != nullptr) {
            engine->QueueMessage(FEMSG_ButtonUnhighlight, nullptr, this, pCurrentButton, 0);
            engine->QueueMessage(FEMSG_ButtonUnhighlight, pCurrentButton, this, FETargetCode(FETARGET_SpecialEvent), 0);
        }
        if (object != nullptr) {
            const u32 msg = highlight ? FEMSG_ButtonHighlight : FEMSG_ButtonUnhighlight;
            engine->QueueMessage(msg, nullptr, this, object, 0);
            engine->QueueMessage(msg, object, this, FETargetCode(FETARGET_SpecialEvent), 0);
        }
    }
    pCurrentButton = object;
}

// The first walk counts the buttons so the map can be sized once, the second fills it. Both use
// the same flag test, so index cannot pass count, and buttons stand in the map in walk order.
void FEPackage::BuildButtonMap() {
    u32 count = 0;
    WalkObjects(Objects.GetFirst(), [&](FEObject* o) {
        count += (o->Flags & FEOBJ_Button) != 0 ? 1u : 0u;
        return true;
    });
    if (!ButtonMap.SetCount(count)) {
        return;
    }
    u32 index = 0;
    WalkObjects(Objects.GetFirst(), [&](FEObject* o) {
        if ((o->Flags & FEOBJ_Button) != 0) {
            ButtonMap.SetButton(index++, o);
        }
        return true;
    });
}

// For a map whose slots still hold GUIDs: each is replaced by the object it names, or by null when
// this package has no such object. The objects must therefore be in the tree already.
void FEPackage::ConnectButtonMap() {
    for (u32 i = 0; i < ButtonMap.Count; ++i) {
        ButtonMap.pList[i] = FindObjectByGUID(ButtonMap.GetGUID(i));
    }
}

// [SECTION] Start-up and resources

bool FEPackage::Startup(FEGameInterface* iface) {
    // No interface counts as loaded. A failed load does not stop the steps below; it only shows in
    // the return value.
    const bool loaded = iface == nullptr || iface->LoadResources(this, static_cast<s32>(NumRequests), pRequests);
    // Must follow the load, because it copies the handles and user parameters out of the requests
    // as they stand at that moment.
    ConnectObjectResources();
    BuildMouseObjectStateList();
    return loaded;
}

// The destructor frees the request array without unloading anything, so this has to run while the
// package still exists.
void FEPackage::Shutdown(FEGameInterface* iface) {
    if (iface != nullptr) {
        iface->UnloadResources(this, static_cast<s32>(NumRequests), pRequests);
    }
}

// Copies each request's handle and user parameter into the objects that use it. Groups and code
// lists are passed over, and a list box connects its own resources from the same array.
void FEPackage::ConnectObjectResources() {
    WalkObjects(Objects.GetFirst(), [&](FEObject* o) {
        if (o->Type == FE_Group || o->Type == FE_CodeList) {
            return true;
        }
        if (o->Type == FE_List) {
            static_cast<FEListBox*>(o)->ConnectResources(pRequests, NumRequests);
            return true;
        }
        // 0xFFFF marks an object that uses no resource, so it is skipped without the warning
        // below.
        if (o->ResourceIndex == 0xFFFF) {
            return true;
        }
        // Valid indices end at NumRequests - 1: with 5 requests, index 5 is traced and the object
        // keeps the handle it had. The walk goes on, so one bad index does not leave later objects
        // unconnected.
        if (o->ResourceIndex >= NumRequests) {
            PlatformTrace("FEPackage::ConnectObjectResources - WARNING object %u names resource %u of %u", o->GUID,
                          o->ResourceIndex, NumRequests);
            return true;
        }
        o->UserParam = pRequests[o->ResourceIndex].UserParam;
        o->Handle = pRequests[o->ResourceIndex].Handle;
        return true;
    });
}

// When the script chosen by the flags is not found, the object keeps its current one, which is
// then restarted from time 0. Library packages get the script and the time but no evaluation, so
// their data blocks are left as they are.
void FEPackage::SetInitialScript(FEObject* object) {
    if (FEScript* script = object->FindScript(object->GetInitialScriptID())) {
        object->SetCurrentScript(script);
    }
    object->CurTime = 0;
    if (!bIsLibrary && object->pCurrentScript != nullptr) {
        object->UpdateObjectTracks(object->pCurrentScript);
    }
}

void FEPackage::InitializePackage() {
    WalkObjects(Objects.GetFirst(), [&](FEObject* o) {
        SetInitialScript(o);
        // Set after the evaluation so that the first update treats every object as changed:
        // FEOBJ_Changed keeps it from being idle, and it is marked for drawing even if its script
        // never moves.
        o->Flags |= FEOBJ_ChangeBits;
        return true;
    });
}

// [SECTION] Message target lists

void FEPackage::BuildMessageTargetLists() {
    FreeMessageTargetLists();
    u32* ids = nullptr;
    u32* counts = nullptr;
    u32 num = 0;
    u32 room = 0;
    bool ok = true;
    // Each object counts once per message it answers.
    auto eachAnswer = [](FEObject* o, auto&& use) {
        for (FEMessageResponse* r = o->Responses.GetFirst(); r != nullptr; r = FEGenericList<FEMessageResponse>::Next(r)) {
            // FindResponse gives one response per id, so if an object carries two for the same
            // message only that one passes here, and the object enters the list once.
            if (o->FindResponse(r->MsgID) == r) {
                use(r->MsgID);
            }
        }
    };
    WalkObjects(Objects.GetFirst(), [&](FEObject* o) {
        eachAnswer(o, [&](u32 id) {
            const s32 index = MsgIndex(ids, num, id);
            if (index >= 0) {
                ++counts[index];
                return;
            }
            // The two arrays grow in step, 32 entries at a time: the first id makes room for 32
            // and the 33rd distinct id for 64. Growing only one would let the write to the other
            // run past its end.
            if (num == room) {
                if (!GrowArrayBy(ids, num, 32) || !GrowArrayBy(counts, num, 32)) {
                    ok = false;
                    return;
                }
                room += 32;
            }
            ids[num] = id;
            counts[num] = 1;
            ++num;
        });
        return ok;
    });
    if (ok && num > 0) {
        pMsgTargets = static_cast<FEMsgTargetList*>(FEngMalloc(sizeof(FEMsgTargetList) * num));
        if (pMsgTargets != nullptr) {
            for (u32 i = 0; i < num; ++i) {
                ::new (&pMsgTargets[i]) FEMsgTargetList;
                pMsgTargets[i].MsgID = ids[i];
                pMsgTargets[i].Allocate(counts[i]);
            }
            // Has to be set before the second walk, since GetMessageTargets searches only the
            // first NumMsgTargets lists.
            NumMsgTargets = num;
            WalkObjects(Objects.GetFirst(), [&](FEObject* o) {
                eachAnswer(o, [&](u32 id) {
                    if (FEMsgTargetList* list = GetMessageTargets(id)) {
                        list->AppendTarget(o);
                    }
                });
                return true;
            });
        }
    }
    FEngFree(ids);
    FEngFree(counts);
}

// Null means that no object in the package answers the message, provided the lists have been
// built.
FEMsgTargetList* FEPackage::GetMessageTargets(u32 messageId) const {
    for (u32 i = 0; i < NumMsgTargets; ++i) {
        if (pMsgTargets[i].MsgID == messageId) {
            return &pMsgTargets[i];
        }
    }
    return nullptr;
}

// For lists whose pointer slots still hold GUIDs; a GUID that no object has becomes null. It must
// run once only: on a second pass the low 32 bits of a real pointer would be taken for a GUID.
// Lists from BuildMessageTargetLists hold pointers from the start and must not come here.
void FEPackage::ConnectTargetLists() {
    for (u32 i = 0; i < NumMsgTargets; ++i) {
        FEMsgTargetList& list = pMsgTargets[i];
        for (u32 t = 0; t < list.Count; ++t) {
            const auto guid = static_cast<u32>(reinterpret_cast<std::uintptr_t>(list.pTargets[t]));
            list.pTargets[t] = FindObjectByGUID(guid);
        }
    }
}

// Lists every response that opens another package, the package's own first and then the objects'
// in walk order, repeats included. Everything lies in one FEngMalloc block that the caller owns:
// header, descriptors, then the name text the descriptors point into, so one FEngFree releases it
// all. Null means there are no such responses or no memory.
FELoadPackageDescArray* FEPackage::GetLoadPackageDescArray() const {
    auto isSpawn = [](const FEResponse& c) {
        return c.ResponseID == FERESP_SwitchPackage || c.ResponseID == FERESP_PushPackage ||
               c.ResponseID == FERESP_PushPackagePerController || c.ResponseID == FERESP_PushPackageInherit;
    };
    auto forEachSpawn = [&](auto&& use) {
        auto visitList = [&](const FEGenericRefList<FEMessageResponse>& list) {
            for (FEMessageResponse* r = list.GetFirst(); r != nullptr; r = FEGenericList<FEMessageResponse>::Next(r)) {
                for (u32 i = 0; i < r->Count; ++i) {
                    if (isSpawn(r->pResponseList[i])) {
                        use(r->pResponseList[i]);
                    }
                }
            }
        };
        visitList(Responses);
        WalkObjects(Objects.GetFirst(), [&](FEObject* o) {
            visitList(o->Responses);
            return true;
        });
    };
    u32 count = 0;
    std::size_t names = 0;
    forEachSpawn([&](const FEResponse& c) {
        ++count;
        // Counts the terminating zero too, so names of 5 and 7 characters take 6 + 8 = 14 bytes. A
        // response without a name takes 1 byte, matching the empty string copied in the second
        // round.
        names += (c.GetName() != nullptr ? std::strlen(c.GetName()) : 0) + 1;
    });
    if (count == 0) {
        return nullptr;
    }
    const std::size_t head = offsetof(FELoadPackageDescArray, Desc) + sizeof(FELoadPackageDesc) * count;
    auto* block = static_cast<unsigned char*>(FEngMalloc(head + names));
    if (block == nullptr) {
        return nullptr;
    }
    auto* array = reinterpret_cast<FELoadPackageDescArray*>(block);
    array->Num = count;
    char* text = reinterpret_cast<char*>(block + head);
    u32 index = 0;
    forEachSpawn([&](const FEResponse& c) {
        const char* name = c.GetName() != nullptr ? c.GetName() : "";
        const std::size_t n = std::strlen(name) + 1;
        std::memcpy(text, name, n);
        array->Desc[index].pPackageName = text;
        array->Desc[index].Type = c.ResponseID;
        text += n;
        ++index;
    });
    return array;
}

// [SECTION] Pointer states

void FEPackage::BuildMouseObjectStateList() {
    FEngFree(MouseObjectStates);
    MouseObjectStates = nullptr;
    // AddMouseObjectState uses this as its write index, so it starts at 0. It also keeps the list
    // empty for lookups if the allocation below fails.
    NumMouseObjects = 0;
    s32 count = 0;
    WalkObjects(Objects.GetFirst(), [&](FEObject* o) {
        count += (o->Flags & FEOBJ_MouseObject) != 0 ? 1 : 0;
        return true;
    });
    if (count == 0) {
        return;
    }
    MouseObjectStates = static_cast<FEObjectMouseState*>(FEngMalloc(sizeof(FEObjectMouseState) * count));
    if (MouseObjectStates == nullptr) {
        return;
    }
    for (s32 i = 0; i < count; ++i) {
        ::new (&MouseObjectStates[i]) FEObjectMouseState;
    }
    WalkObjects(Objects.GetFirst(), [&](FEObject* o) {
        if ((o->Flags & FEOBJ_MouseObject) != 0 && NumMouseObjects < count) {
            AddMouseObjectState(o);
        }
        return true;
    });
}

// Does not check for room: the caller must have allocated a slot beyond NumMouseObjects, as
// BuildMouseObjectStateList does.
void FEPackage::AddMouseObjectState(FEObject* object) {
    FEObjectMouseState& state = MouseObjectStates[NumMouseObjects++];
    state.pObject = object;
    state.Offset = OffsetCalculatron(object);
}

FEObjectMouseState* FEPackage::GetMouseObjectState(const FEObject* object) const {
    for (s32 i = 0; i < NumMouseObjects; ++i) {
        if (MouseObjectStates[i].pObject == object) {
            return &MouseObjectStates[i];
        }
    }
    return nullptr;
}

void FEPackage::UpdateMouseObjectOffsets(FEObject* object) {
    if (FEObjectMouseState* state = GetMouseObjectState(object)) {
        state->Offset = OffsetCalculatron(object);
    }
}

// Works out the object's position in package space by going up through its groups, applying each
// one's scale and position; rotation and pivot play no part. A child at (10, 5) in a group at
// (100, 50) with size (2, 2) comes to (120, 60), and the next group up is applied to that. The
// result is (0, 0) when no object here has the name hash or the one found has no data.
FEPoint FEPackage::OffsetCalculatron(const FEObject* object) const {
    const FEObject* found = object != nullptr ? FindObjectByHash(object->NameHash) : nullptr;
    if (found == nullptr || found->pData == nullptr) {
        return FEPoint(0.0f, 0.0f);
    }
    FEPoint offset(found->GetObjData()->Pos.x, found->GetObjData()->Pos.y);
    for (const FEGroup* group = FindParentGroup(found); group != nullptr; group = FindParentGroup(group)) {
        if (group->pData == nullptr) {
            // Moves on to the group's own parent, so a group without data counts as having no
            // offset and a scale of 1.
            continue;
        }
        const FEObjData* data = group->GetObjData();
        offset = FEPoint(data->Pos.x + offset.h * data->Size.x, data->Pos.y + offset.v * data->Size.y);
    }
    return offset;
}

// [SECTION] Comments

void FEPackage::SetComment(u32 guid, const char* text) {
    FEObjectComment* comment = nullptr;
    for (FEObjectComment* c = Comments.GetFirst(); c != nullptr; c = FEGenericList<FEObjectComment>::Next(c)) {
        if (c->GUID == guid) {
            comment = c;
            break;
        }
    }
    if (text == nullptr || text[0] == 0) {
        if (comment != nullptr) {
            Comments.RemNode(comment);
            delete comment;
        }
        return;
    }
    if (comment == nullptr) {
        comment = new FEObjectComment;
        if (comment == nullptr) {
            return;
        }
        comment->GUID = guid;
        Comments.AddTail(comment);
    }
    const u32 length = static_cast<u32>(std::strlen(text)) + 1;
    // The buffer only grows: "hello" needs 6 bytes, and a later "hi" reuses them. If the
    // allocation fails the length goes to 0, so the next call tries again and FindComment gives
    // null until then.
    if (comment->BufferLength < length) {
        FEngFree(comment->pText);
        comment->pText = static_cast<char*>(FEngMalloc(length));
        comment->BufferLength = comment->pText != nullptr ? length : 0;
    }
    if (comment->pText != nullptr) {
        std::memcpy(comment->pText, text, length);
    }
}

const char* FEPackage::FindComment(u32 guid) const {
    for (FEObjectComment* c = Comments.GetFirst(); c != nullptr; c = FEGenericList<FEObjectComment>::Next(c)) {
        if (c->GUID == guid) {
            return c->pText;
        }
    }
    return nullptr;
}

// [SECTION] Library references

bool FEPackage::SetNumLibraryRefs(u32 n) {
    if (n == 0) {
        FEngFree(pLibRefs);
        pLibRefs = nullptr;
        NumLibRefs = 0;
        return true;
    }
    auto* refs = static_cast<FELibraryRef*>(FEngMalloc(sizeof(FELibraryRef) * n));
    if (refs == nullptr) {
        return false;
    }
    for (u32 i = 0; i < n; ++i) {
        refs[i] = i < NumLibRefs ? pLibRefs[i] : FELibraryRef{};
    }
    FEngFree(pLibRefs);
    pLibRefs = refs;
    NumLibRefs = n;
    return true;
}

bool FEPackage::AddLibraryReference(u32 objGuid, u32 libGuid, const FEPackage* library) {
    // The order matters: the array grows only once the library is known to exist and the object is
    // known to have no reference yet, so a refusal changes nothing.
    if (library == nullptr || FindLibraryReference(objGuid) != nullptr || !SetNumLibraryRefs(NumLibRefs + 1)) {
        return false;
    }
    pLibRefs[NumLibRefs - 1] = FELibraryRef{objGuid, library->nameHash, libGuid};
    // The library's name is listed once however many objects refer to it. Removing a reference
    // leaves the name in place; PurgeUnusedPackageLibraries drops it.
    if (LibrariesUsed.FindNode(library->name) == nullptr) {
        if (auto* node = new FENode) {
            node->SetName(library->name);
            LibrariesUsed.AddTail(node);
        }
    }
    return true;
}

// The pointer is into the array itself and lasts only until a reference is added or removed.
FELibraryRef* FEPackage::FindLibraryReference(u32 objGuid) const {
    for (u32 i = 0; i < NumLibRefs; ++i) {
        if (pLibRefs[i].ObjGUID == objGuid) {
            return &pLibRefs[i];
        }
    }
    return nullptr;
}

bool FEPackage::RemoveLibraryReference(u32 objGuid) {
    FELibraryRef* ref = FindLibraryReference(objGuid);
    if (ref == nullptr) {
        return false;
    }
    // Closes the gap before the array is shortened: removing entry 1 of 4 moves entries 2 and 3
    // down to 1 and 2, and the last slot is then cut off. The order of the others is kept.
    for (u32 i = static_cast<u32>(ref - pLibRefs) + 1; i < NumLibRefs; ++i) {
        pLibRefs[i - 1] = pLibRefs[i];
    }
    return SetNumLibraryRefs(NumLibRefs - 1);
}

void FEPackage::PurgeUnusedPackageLibraries() {
    FENode* node = LibrariesUsed.GetFirst();
    while (node != nullptr) {
        // Taken before the node may be deleted, as the link goes with it.
        FENode* next = FEList::Next(node);
        bool used = false;
        for (u32 i = 0; i < NumLibRefs && !used; ++i) {
            used = pLibRefs[i].PackNameHash == node->nameHash;
        }
        if (!used) {
            LibrariesUsed.RemNode(node);
            delete node;
        }
        node = next;
    }
}

// [SECTION] Update

void FEPackage::Update(FEngine* engine, s32 ticks) {
    pEnginePtr = engine;
    iTickIncrement = ticks;
    for (FEObject* o = Objects.GetFirst(); o != nullptr; o = FENextObject(o)) {
        UpdateObject(o, ticks);
    }
}

// While executing, the fast evaluation is used along with the hold mask; otherwise all tracks are
// evaluated in full. Any change bit found afterwards also marks the object for drawing.
void FEPackage::UpdateObjectTracks(FEObject* object, FEScript* script) {
    if (bExecuting) {
        object->UpdateObjectTracksFast(script, uHoldDirtyFlags);
    } else {
        object->UpdateObjectTracks(script);
    }
    if ((object->Flags & (FEOBJ_Changed | FEOBJ_ColorEvaluated | FEOBJ_TracksEvaluated)) != 0) {
        object->Flags |= FEOBJ_RenderDirty;
    }
}

void FEPackage::UpdateGroup(FEGroup* group, s32 ticks) {
    // Children take over the group's change bits before their own update, so a moved group makes
    // them non-idle and redrawn even if their scripts stand still. This works only because
    // UpdateObject clears the group's bits after this call.
    const u32 inherited = group->Flags & FEOBJ_ChangeBits;
    for (FEObject* child = group->GetFirstChild(); child != nullptr; child = FENextObject(child)) {
        child->Flags |= inherited;
        UpdateObject(child, ticks);
    }
}

// Advances one object's clock, sends the events it passed, evaluates its tracks and then updates
// its children or type-specific state. A group is evaluated before its children, which lets
// pointer offsets use this tick's group positions. The change bits are cleared only at the end,
// once the children and the pointer offset have used them.
void FEPackage::UpdateObject(FEObject* object, s32 ticks) {
    constexpr u32 kEvaluationBits = FEOBJ_Changed | FEOBJ_ColorEvaluated | FEOBJ_TracksEvaluated;
    const u32 clearable = ~uHoldDirtyFlags;
    FEngine* engine = pEnginePtr;

    // Bits left from the last update keep the object dirty for one more. After the final
    // evaluation, the next update still draws and drops the evaluation bits, and the one after
    // that clears the dirty bit, unless the hold mask keeps it.
    if ((object->Flags & kEvaluationBits) != 0) {
        object->Flags |= FEOBJ_RenderDirty;
    } else {
        object->Flags &= ~(FEOBJ_RenderDirty & clearable);
    }

    FEScript* script = object->pCurrentScript;
    const s32 t0 = object->CurTime;
    bool idle = bExecuting && (object->Flags & (FEOBJ_Changed | FEOBJ_TimeHeld)) == 0;
    if (script != nullptr) {
        // Lengths and times may come from files: the arithmetic is done in 64 bits and kept in range.
        auto clampTime = [](s64 v) { return static_cast<s32>(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v)); };
        const s32 length = script->Length;
        const u32 mode = script->GetEndMode();
        // A ping-pong script runs on through its backward half.
        const s64 runEnd = mode == FEScriptEnd_PingPong ? 2 * static_cast<s64>(length) : length;
        // Once the clock is past the end it is no longer moved, so t equals t0 from then on; the
        // end handling and the idle test below depend on that. A held object stands still in the
        // same way.
        if (t0 <= runEnd && (object->Flags & FEOBJ_TimeHeld) == 0) {
            object->CurTime = clampTime(static_cast<s64>(t0) + iTickIncrement);
        }
        if (object->CurTime < 0) {
            object->CurTime = 0;
        }
        const s32 t = object->CurTime;
        // A chained script takes over whatever the end mode, and the time past the end carries on
        // into it. With length 500, t0 490 and a step of 20, the old script sends its events from
        // 490 to 500 and the new one starts at 10, sending those before 10.
        if (bExecuting && t >= length && script->pChainTo != nullptr) {
            // The old script is evaluated a last time before the switch, so values the next script
            // has no track for keep what the old one wrote.
            UpdateObjectTracks(object, script);
            const s32 overflow = clampTime(static_cast<s64>(t) - length);
            IssueScriptMessages(engine, object, script, t0, length);
            object->SetCurrentScript(script->pChainTo);
            object->CurTime = overflow;
            IssueScriptMessages(engine, object, object->pCurrentScript, 0, overflow);
            // Makes the evaluation further down use the new script at the carried-over time.
            script = object->pCurrentScript;
        } else if (bExecuting && mode == FEScriptEnd_PingPong) {
            if (t >= runEnd) {
                // A full round is twice the length: with length 500, t = 1010 becomes 10. The
                // length test also keeps the remainder from being taken with a zero divisor.
                object->CurTime = length >= 1 ? static_cast<s32>(t % runEnd) : 0;
                if (length >= 1) {
                    object->SetupMoveToTracks();
                }
            } else if (script->Events.Count != 0 && t0 < length) {
                // Events are sent in the forward half only, and the range is cut at the length so
                // that the step which turns round still sends those at the end.
                IssueScriptMessages(engine, object, script, t0, t < length ? t : length);
            }
        } else if (bExecuting && t >= length) {
            if (mode == FEScriptEnd_Loop) {
                if (length >= 1) {
                    // The wrap is sent as two ranges, since a single one from t0 to the new time
                    // would run backwards and send nothing. With length 500, t0 490 and t 510,
                    // these are 490 to 500 and then 0 to 10.
                    IssueScriptMessages(engine, object, script, t0, length);
                    object->CurTime = t % length;
                    IssueScriptMessages(engine, object, script, 0, object->CurTime);
                    object->SetupMoveToTracks();
                } else {
                    object->CurTime = 0;
                }
            } else {
                // The events at the length fired on the update that reached it; an update that starts
                // there has none left (a script of no length starts there and fires them once).
                if (t0 < length || t0 == 0) {
                    IssueScriptMessages(engine, object, script, t0, length);
                }
                // Parks a finished script at a fixed time. With length 1000 and a step of 16, the
                // clock goes from 992 to 1008, is not moved on the next update, and is set to
                // 2200, where it stays.
                if (t == t0) {
                    object->CurTime = clampTime(static_cast<s64>(length) + 1200);
                }
            }
        } else if (bExecuting && script->Events.Count != 0) {
            if (mode == FEScriptEnd_Loop && t < t0) {
                IssueScriptMessages(engine, object, script, t0, length);
                IssueScriptMessages(engine, object, script, 0, t);
            } else {
                IssueScriptMessages(engine, object, script, t0, t);
            }
        }
        // An object rests only when it is executing, unchanged, not held, and its clock stands at
        // or past the end. Its tracks are then skipped and its evaluation bits can be dropped
        // below.
        idle = idle && t == t0 && t >= length;
        if (!idle) {
            UpdateObjectTracks(object, script);
        }
    }

    switch (object->Type) {
    case FE_Group:
        UpdateGroup(static_cast<FEGroup*>(object), ticks);
        break;
    case FE_List:
        static_cast<FEListBox*>(object)->Update(static_cast<float>(ticks));
        break;
    case FE_CodeList:
        static_cast<FECodeListBox*>(object)->Update(static_cast<float>(ticks));
        break;
    case FE_Movie:
        if (bExecuting) {
            // FEMovie has its own CurTime that hides the script clock in FEObject, so the cast
            // decides which one advances; this one has no end and no wrap.
            static_cast<FEMovie*>(object)->CurTime += static_cast<u32>(ticks);
        }
        break;
    default:
        break;
    }

    // Comes before the bits are cleared, as they tell whether the object moved. Movement of a
    // parent group counts too, because its bits were passed down.
    if ((object->Flags & FEOBJ_MouseObject) != 0 && (object->Flags & (FEOBJ_Changed | FEOBJ_TracksEvaluated)) != 0 &&
        GetMouseObjectState(object) != nullptr) {
        UpdateMouseObjectOffsets(object);
    }

    if (idle) {
        object->Flags &= ~((FEOBJ_ColorEvaluated | FEOBJ_TracksEvaluated) & clearable);
    }
    object->Flags &= ~(FEOBJ_Changed & clearable);
    if ((object->Flags & kEvaluationBits) != 0) {
        object->Flags |= FEOBJ_RenderDirty;
    }
}

// Sends the events whose time lies from from up to but not including to, so one that falls on the
// border of two updates goes out once, in the later. The script's length is the exception: no
// later range would include it, so an event there is sent when to reaches it. For ranges 0 to 16
// and 16 to 32, an event at 16 belongs to the second. A range that runs backwards sends nothing.
void FEPackage::IssueScriptMessages(FEngine* engine, FEObject* object, FEScript* script, s32 from, s32 to) {
    if (script == nullptr || to < from) {
        return;
    }
    for (u32 i = 0; i < script->Events.Count; ++i) {
        const FEEvent event = script->Events.pEvents[i];
        const bool inRange = (event.tTime >= from && event.tTime < to) || (event.tTime == to && to == script->Length);
        if (!inRange) {
            continue;
        }
        const auto code = static_cast<s32>(event.Target);
        // Target 0 addresses no single object: a set-button event clears the current button, and
        // anything else goes to all packages.
        if (event.Target == 0) {
            if (event.EventID == FEMSG_SetCurrentButton) {
                SetCurrentButton(nullptr, engine != nullptr && engine->GetButtonEventsEnabled(), true);
            } else if (engine != nullptr) {
                engine->QueueMessage(event.EventID, object, this, FETargetCode(FETARGET_AllPackages), 0);
            }
        } else if (code == FETARGET_Game || code == FETARGET_Package || code == FETARGET_SpecialEvent ||
                   code == FETARGET_InputSwitch || code == FETARGET_Instance) {
            if (engine != nullptr) {
                engine->QueueMessage(event.EventID, object, this, FETargetCode(code), 0);
            }
        } else if (FEObject* target = FindObjectByGUID(event.Target)) {
            if (event.EventID == FEMSG_SetCurrentButton) {
                SetCurrentButton(target, engine != nullptr && engine->GetButtonEventsEnabled(), true);
            } else if (engine != nullptr) {
                engine->QueueMessage(event.EventID, object, this, target, 0);
            }
        }
    }
}
