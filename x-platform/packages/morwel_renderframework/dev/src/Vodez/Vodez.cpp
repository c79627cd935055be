// The channel's tree: nodes found by path, their variables, writers, readers, arrays and watchers.
// Records are small blocks; tables, events and value buffers come from the channel's allocator.
#include "Vodez/Vodez.h"

#include <cstring>
#include <new>

#include "Allocator/ITaggedAllocator.h"
#include "BrisaSmallAlloc.h"
#include "Common/ELFHASH.h"

// VodezAlloc returns null until this is set, and VodezFree does nothing without it, so it must
// stay set until the last table and event has been freed.
Zeph::Allocator::ITaggedAllocator* VODEZ::mpAllocator = nullptr;
// NodeFind starts here when it is given no start node. NodeDestroyAttempt sets it back to null
// when the root itself is freed, and a search without a start node then returns null.
cVodezNode* VODEZ::mpRoot = nullptr;
cVodezType* VODEZ::mpTypes = nullptr;
const cVodezInterpolatorDefault VODEZ::mInterpolator;
cTime VODEZ::mCutTime(0);
cTime VODEZ::mCutTimeEnd(0);

namespace {

constexpr const char* kSourceFile = "Vodez.cpp";

// Every record, its alignment included, must fit one small block.
template <typename T>
constexpr bool kFitsSmallBlock = sizeof(T) + alignof(T) <= BrisaSmallAlloc::kLargestRequest;
static_assert(kFitsSmallBlock<cVodezNode>);
static_assert(kFitsSmallBlock<cVodezDataGroup>);
static_assert(kFitsSmallBlock<cVodezVar>);
static_assert(kFitsSmallBlock<cVodezWriter>);
static_assert(kFitsSmallBlock<cVodezReader>);
static_assert(kFitsSmallBlock<cVodezArray>);

// Gives null when no block is left, and every caller checks for it. The constructor does not
// replace Init, which still has to set the record's links and names.
template <typename T>
T* RecordAlloc() {
    void* block = BrisaSmallAlloc::AlignedAlloc(sizeof(T), alignof(T));
    return block != nullptr ? new (block) T() : nullptr;
}

// No destructor runs here. Whatever the record holds (name, tables, type registrations) must be
// released through its DeInit first.
void RecordFree(void* record) { BrisaSmallAlloc::AlignedDeAlloc(record); }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The loop ends at the first terminator of either string, and the last comparison is true only if
// both ended together: "ab" against "ABC" compares the terminator with 'C' and fails.
bool EqualsFolded(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (Fold(*a) != Fold(*b)) {
            return false;
        }
    }
    return *a == *b;
}

// Case-insensitive hash over exactly `length` characters, so a path component can be hashed in
// place without a terminator. "Ab" gives 97, then 97 * 16 + 98 = 1650. Variables store this value
// as mID but are looked up by ELFHASH::BuildHash, so the two functions must agree or a second
// variable would be made for the same name.
u32 HashOf(const char* text, u32 length) {
    u32 h = 0;
    for (u32 i = 0; i < length; ++i) {
        // The character is sign-extended, so a byte of 0x80 or above adds a negative number.
        // Reading it as unsigned would change the hash of such names.
        s32 c = static_cast<std::int8_t>(text[i]);
        if (c >= 'A' && c <= 'Z') {
            c += 32;
        }
        h = (h << 4) + static_cast<u32>(c);
        // The top four bits are folded into bits 4 to 7 and then cleared. The hash therefore stays
        // below 2^28, and the next shift by four loses nothing.
        const u32 g = h & 0xF0000000u;
        if (g != 0) {
            h ^= g >> 24;
        }
        h &= ~g;
    }
    return h;
}

cVodezNode* NodeOf(const cVodezReader* reader) {
    if (reader == nullptr || reader->mpVar == nullptr || reader->mpVar->mpGroup == nullptr) {
        return nullptr;
    }
    return reader->mpVar->mpGroup->mpNode;
}

// The variable of that hash on the node, created (with its group) when missing.
cVodezVar* VarFindOrCreate(cVodezNode* node, u32 id, const char* name, const cTime& time) {
    // Groups are made on demand. Init hangs the group on the node itself, which is why mpDataGroup
    // can be read straight after this block.
    if (node->mpDataGroup == nullptr) {
        cVodezDataGroup* group = RecordAlloc<cVodezDataGroup>();
        if (group == nullptr) {
            return nullptr;
        }
        group->Init(node);
    }
    cVodezDataGroup* group = node->mpDataGroup;
    // The hash alone decides the match; names are not compared.
    for (cVodezVar* var = group->mpVars; var != nullptr; var = var->mpNext) {
        if (var->mID == id) {
            return var;
        }
    }
    cVodezVar* var = VODEZ::VarCreate(name);
    if (var == nullptr) {
        // A group created just for this variable must go again. While mpDataGroup is set, the
        // NodeDestroyAttempt that callers make after a failure would keep the node alive.
        if (group->mpVars == nullptr) {
            group->DeInit();
            RecordFree(group);
        }
        return nullptr;
    }
    VODEZ::NodeSendEvent(node, VODEZ_EVENT_VAR_CREATE, time);
    var->mpGroup = group;
    var->mpNext = group->mpVars;
    group->mpVars = var;
    return var;
}

}  // namespace

// Memory for tables and events, null on failure. Each request carries a chain of tags (name, file,
// line, flags) that lives on this stack frame.
void* VodezAlloc(u32 size, const char* owner, u32 line, u32 alignment) {
    if (VODEZ::mpAllocator == nullptr) {
        return nullptr;
    }
    Zeph::TagValuePair name(Zeph::kTagAllocationName, static_cast<const void*>(owner));
    Zeph::TagValuePair file(Zeph::kTagSourceFile, static_cast<const void*>(kSourceFile));
    Zeph::TagValuePair at(Zeph::kTagSourceLine, line);
    // The channel copes with null, so the heap need not treat exhaustion as fatal.
    Zeph::TagValuePair flags(Zeph::kTagAllocationFlags, Zeph::Allocator::kAllocationFlagMayFail);
    Zeph::TagValuePair align(Zeph::kTagAlignment, alignment);
    name.mNext = &file;
    file.mNext = &at;
    at.mNext = &flags;
    // The alignment tag joins the chain only when an alignment was asked for; with 0 the chain
    // ends at the flags.
    if (alignment != 0) {
        flags.mNext = &align;
    }
    Zeph::Allocator::IAllocator& allocator = *VODEZ::mpAllocator;
    return allocator.Alloc(size, name);
}

void VodezFree(void* block) {
    if (block != nullptr && VODEZ::mpAllocator != nullptr) {
        VODEZ::mpAllocator->Free(block, 0);
    }
}

// `length` excludes the terminator, and the text need not end there, so one component can be cut
// out of a longer path. The copy is a small block: it goes back through VodezNameFree, not
// VodezFree.
char* VodezNameCopy(const char* text, u32 length) {
    if (text == nullptr) {
        return nullptr;
    }
    auto* copy = static_cast<char*>(BrisaSmallAlloc::Alloc(length + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

void VodezNameFree(char* name) {
    if (name != nullptr) {
        BrisaSmallAlloc::DeAlloc(name);
    }
}

// [SECTION] Records

bool cVodezNode::Init(const char* name) {
    // `name` may be the rest of a whole path; only its first component is kept. "a/b" gives the
    // local name "a" and the hash of that one character.
    u32 length = 0;
    while (name[length] != '\0' && !IsSeparator(name[length])) {
        ++length;
    }
    mpLocalName = VodezNameCopy(name, length);
    mLocalID = HashOf(name, length);
    mRefCount = 0;
    mpDataGroup = nullptr;
    mpWatchers = nullptr;
    mpChild = nullptr;
    mpParent = nullptr;
    mpNext = nullptr;
    // On false the record holds nothing but null pointers, so the caller can free it without
    // DeInit.
    return mpLocalName != nullptr;
}

// Releases only the name. Unlinking from the parent is the job of NodeDestroyAttempt, which does
// it before this call.
void cVodezNode::DeInit() {
    VodezNameFree(mpLocalName);
    mpLocalName = nullptr;
}

// Links both ways: the group knows its node and the node its group. The node's previous group
// pointer is overwritten, so the node must not have a group yet.
void cVodezDataGroup::Init(cVodezNode* node) {
    mpVars = nullptr;
    mpNode = node;
    node->mpDataGroup = this;
}

void cVodezDataGroup::DeInit() {
    // The node's pointer is cleared only if it still names this group, so a group that replaced
    // this one would keep its link.
    if (mpNode != nullptr && mpNode->mpDataGroup == this) {
        mpNode->mpDataGroup = nullptr;
    }
    mpNode = nullptr;
}

bool cVodezVar::Init(const char* name) {
    // Zeroing the whole record leaves no type, buffers, writers, readers or size. WriterCreate
    // relies on this when it tests mpType and compares mSize.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    u32 length = 0;
    // The name ends at the first dot. A reader created first with the path "pos.x" thus creates
    // the variable "pos", which a later writer of "pos" finds.
    while (name[length] != '\0' && name[length] != '.') {
        ++length;
    }
    mpName = VodezNameCopy(name, length);
    mID = HashOf(name, length);
    return mpName != nullptr;
}

void cVodezVar::DeInit() {
    if (mpType != nullptr) {
        VODEZ::TypeUnRegister(mpType);
        mpType = nullptr;
    }
    BuffersDeAlloc();
    VodezNameFree(mpName);
    mpName = nullptr;
}

void cVodezWriter::Init() {
    mpArrays = nullptr;
    mpVar = nullptr;
    mpNext = nullptr;
}

void cVodezWriter::DeInit() {
    // The head is moved on before the array is freed, because mpNext lies in the block being
    // released.
    while (mpArrays != nullptr) {
        cVodezArray* array = mpArrays;
        mpArrays = array->mpNext;
        array->DeInit();
        RecordFree(array);
    }
}

// An array without element names is still valid: it keeps its id, count and type, but its tables
// stay null. Resolve and ReaderGetArrayIndex skip such arrays.
void cVodezArray::Init(u32 count, const char* name, const char* typeName, const char* const* elementNames) {
    mID = ELFHASH::BuildHash(name);
    mCount = count;
    mpType = VODEZ::TypeRegister(typeName);
    mppElementNames = nullptr;
    mpElementHashes = nullptr;
    mpNext = nullptr;
    // The byte sizes below are computed in 32 bits. With 8-byte pointers, a count above 536870911
    // would wrap and give a table too small for the loop that fills it.
    if (count == 0 || elementNames == nullptr || count > 0xFFFFFFFFu / sizeof(char*)) {
        return;
    }
    mpElementHashes = static_cast<u32*>(VodezAlloc(count * static_cast<u32>(sizeof(u32)), "Vodez::ElementHases::", __LINE__));
    mppElementNames =
        static_cast<char**>(VodezAlloc(count * static_cast<u32>(sizeof(char*)), "Vodez::ElementNamesArray::", __LINE__));
    // Both tables or neither. ReaderGetArrayIndex tests only the hash table before it indexes the
    // name table, so one without the other must not survive.
    if (mpElementHashes == nullptr || mppElementNames == nullptr) {
        VodezFree(mpElementHashes);
        VodezFree(mppElementNames);
        mpElementHashes = nullptr;
        mppElementNames = nullptr;
        return;
    }
    for (u32 k = 0; k < count; ++k) {
        const char* element = elementNames[k];
        mpElementHashes[k] = ELFHASH::BuildHash(element);
        // A missing element name, or one whose copy failed, leaves a null entry. Readers of this
        // table must check each entry.
        mppElementNames[k] = element != nullptr ? VodezNameCopy(element, static_cast<u32>(std::strlen(element))) : nullptr;
    }
}

void cVodezArray::DeInit() {
    if (mppElementNames != nullptr) {
        for (u32 k = 0; k < mCount; ++k) {
            VodezNameFree(mppElementNames[k]);
        }
        VodezFree(mppElementNames);
        mppElementNames = nullptr;
    }
    VodezFree(mpElementHashes);
    mpElementHashes = nullptr;
    if (mpType != nullptr) {
        VODEZ::TypeUnRegister(mpType);
        mpType = nullptr;
    }
}

// Splits the path into the variable's hash and one hash for each further component. "a.b.c" has
// two dots, so mVarHash covers "a" and mpHashes holds the hashes of "b" and "c".
bool cVodezReader::Init(const char* memberPath, const char* typeName) {
    mBits = 0;
    mOffset = 0;
    mpHashes = nullptr;
    mpConverter = nullptr;
    mpVar = nullptr;
    mpNext = nullptr;
    mpType = VODEZ::TypeRegister(typeName);
    u32 dots = 0;
    for (const char* c = memberPath; *c != '\0'; ++c) {
        dots += *c == '.' ? 1 : 0;
    }
    mVarHash = ELFHASH::BuildHash(memberPath, '.');
    if (dots > kMaxHashCount) {
        // More components than the packed word counts: never resolves, rather than reading a truncated path.
        SetFlags(kFlagUnresolvable);
        // This counts as success: the reader is created and linked as usual, but the flag makes
        // each Resolve refuse it.
        return true;
    }
    SetHashCount(dots);
    if (dots == 0) {
        return true;
    }
    mpHashes = static_cast<u32*>(VodezAlloc(dots * static_cast<u32>(sizeof(u32)), "Vodez::Hashes::", __LINE__));
    if (mpHashes == nullptr) {
        // The type is registered by now, so the caller must run DeInit on the reader after a
        // failure too.
        return false;
    }
    const char* c = std::strchr(memberPath, '.');
    for (u32 i = 0; i < dots; ++i) {
        // `c` stands on a dot here; the step moves it to the component, which is hashed up to the
        // next dot or the end.
        ++c;
        mpHashes[i] = ELFHASH::BuildHash(c, '.');
        c = std::strchr(c, '.');
        if (c == nullptr) {
            break;
        }
    }
    return true;
}

void cVodezReader::DeInit() {
    if (mpType != nullptr) {
        VODEZ::TypeUnRegister(mpType);
        mpType = nullptr;
    }
    VodezFree(mpHashes);
    mpHashes = nullptr;
}

// The addressed part must lie inside one value: a path that runs past it (more elements than the value
// holds, a member of a table larger than the value) stays unresolved, as does a part the packed size
// cannot hold.
bool cVodezReader::Resolve() {
    // Offset, size and converter are worked out once and then reused. Until that succeeds each
    // call tries again, so a reader may be created before its variable has a writer or a value.
    if (IsResolved()) {
        return true;
    }
    if ((GetFlags() & kFlagUnresolvable) != 0 || mpVar == nullptr || mpVar->mpInterData == nullptr ||
        mpVar->mpType == nullptr) {
        return false;
    }
    u64 offset = 0;  // wide, so that no sum of offsets wraps back inside the value
    const cVodezType* current = mpVar->mpType;
    u32 size = mpVar->mSize;
    const u32 count = GetHashCount();
    for (u32 i = 0; i < count; ++i) {
        const u32 hash = mpHashes[i];
        // Members are tried before array elements. Offsets add up along the path: a member at 16
        // whose type has a member at 4 gives 20.
        if (const cVodezTypeChild* child = current->ChildFind(hash); child != nullptr && child->mpType != nullptr) {
            offset += child->mOffset;
            current = child->mpType;
            size = current->mSize;
            continue;
        }
        bool found = false;
        // Array names are not part of the path; the component is looked up among the elements of
        // every array that any writer of the variable defined. The first match wins.
        for (const cVodezWriter* writer = mpVar->mpWriters; writer != nullptr && !found; writer = writer->mpNext) {
            for (const cVodezArray* array = writer->mpArrays; array != nullptr && !found; array = array->mpNext) {
                if (array->mpType == nullptr || array->mpElementHashes == nullptr) {
                    continue;
                }
                for (u32 k = 0; k < array->mCount; ++k) {
                    if (array->mpElementHashes[k] == hash) {
                        // Elements lie back to back, so element 3 of a 12-byte type adds 36.
                        offset += static_cast<u64>(k) * array->mpType->mSize;
                        size = array->mpType->mSize;
                        found = true;
                        break;
                    }
                }
            }
        }
        if (!found) {
            return false;
        }
    }
    const u64 end = offset + size;
    // The part must end within the value: 12 bytes at offset 36 need a value of at least 48 bytes.
    // Size 0 would leave nothing to read.
    if (size == 0 || size > kMaxSize || end > mpVar->mSize) {
        return false;
    }
    u32 flags = GetFlags() & ~kFlagConverts;
    const iVodezTypeConverter* converter = nullptr;
    // Types are compared by address. A reader without a registered type never matches and is
    // refused.
    if (mpType != current) {
        if (mpType == nullptr) {
            return false;
        }
        converter = current->ConverterFind(mpType->mID);
        // A converter reads a whole value of its source type.
        if (converter == nullptr || offset + current->mSize > mpVar->mSize) {
            return false;
        }
        flags |= kFlagConverts;
    }
    // The results are stored only after every check has passed, so a failed attempt leaves the
    // reader as it was for the next one.
    mOffset = static_cast<u32>(offset);
    SetSize(size);
    mpConverter = converter;
    SetFlags(flags | kFlagResolved);
    return true;
}

// Queues an event for the next Update that reaches its time; no handler is called from here. If no
// memory is left the event is dropped.
void cVodezNodeWatcher::EventAdd(u32 eventType, cVodezNode* node, cVodezVar* var, const cTime& time) {
    void* block = VodezAlloc(sizeof(sVodezEvent), "Vodez::EventAdd::", __LINE__);
    if (block == nullptr) {
        return;
    }
    auto* event = new (block) sVodezEvent();
    event->mTime = time;
    event->mpNode = node;
    event->mpVar = var;
    event->mEventType = eventType;
    // New events go to the front, so Update delivers those that are due newest first.
    event->mpNext = mpEvents;
    mpEvents = event;
}

// Delivers and frees every event whose time has come and leaves later ones queued. `link` points
// at the pointer that leads to the current event, so removing the head needs no special case.
void cVodezNodeWatcher::Update(const cTime& time) {
    sVodezEvent** link = &mpEvents;
    while (*link != nullptr) {
        sVodezEvent* event = *link;
        if (event->mTime > time) {
            link = &event->mpNext;
            continue;
        }
        *link = event->mpNext;
        // The event is already off the list when the handler runs. Without a handler, due events
        // are still removed and freed, so the queue does not pile up.
        if (mpEventHandler != nullptr) {
            switch (event->mEventType) {
                case VODEZ_EVENT_NODE_CREATE:
                    mpEventHandler->OnNodeCreate(mpNode, event->mpNode);
                    break;
                case VODEZ_EVENT_NODE_DESTROY:
                    mpEventHandler->OnNodeDestroy(mpNode, event->mpNode);
                    break;
                case VODEZ_EVENT_VAR_CREATE:
                    mpEventHandler->OnVarCreate(mpNode, event->mpNode, event->mpVar);
                    break;
                case VODEZ_EVENT_VAR_DESTROY:
                    mpEventHandler->OnVarDestroy(mpNode, event->mpNode, event->mpVar);
                    break;
                default:
                    break;
            }
        }
        VodezFree(event);
    }
}

// [SECTION] Nodes

cVodezNode* VODEZ::NodeFind(cVodezNode* start, const char* path, const cTime& time) {
    // Walks the path from `start` and creates each node that is missing, so looking up a
    // misspelled path adds nodes.
    cVodezNode* current = start != nullptr ? start : mpRoot;
    // A null path means the start node itself; the ReaderCreate that takes another reader uses
    // this to stay on that reader's node.
    if (path == nullptr) {
        return current;
    }
    const char* c = path;
    while (*c != '\0' && current != nullptr) {
        // Runs of separators count as one, and leading or trailing ones are ignored: "/a//b/"
        // leads to the same node as "a/b".
        while (IsSeparator(*c)) {
            ++c;
        }
        if (*c == '\0') {
            break;
        }
        u32 length = 0;
        while (c[length] != '\0' && !IsSeparator(c[length])) {
            ++length;
        }
        const u32 id = HashOf(c, length);
        cVodezNode* child = current->mpChild;
        for (; child != nullptr; child = child->mpNext) {
            // The hash rules out most siblings cheaply. The name comparison below decides, so two
            // names with equal hashes get separate nodes.
            if (child->mLocalID != id || child->mpLocalName == nullptr) {
                continue;
            }
            u32 k = 0;
            while (k < length && child->mpLocalName[k] != '\0' && Fold(child->mpLocalName[k]) == Fold(c[k])) {
                ++k;
            }
            // Both must end here. Without the terminator test, the component "ab" would match a
            // node named "abc".
            if (k == length && child->mpLocalName[k] == '\0') {
                break;
            }
        }
        if (child == nullptr) {
            child = RecordAlloc<cVodezNode>();
            if (child == nullptr) {
                return nullptr;
            }
            // Init receives the rest of the path and stops at the separator by itself.
            if (!child->Init(c)) {
                RecordFree(child);
                return nullptr;
            }
            child->mpParent = current;
            child->mpNext = current->mpChild;
            current->mpChild = child;
            // Sent after linking, because NodeSendEvent climbs through mpParent and would reach no
            // watcher before that.
            NodeSendEvent(child, VODEZ_EVENT_NODE_CREATE, time);
        }
        current = child;
        c += length;
    }
    return current;
}

void VODEZ::NodeSendEvent(cVodezNode* node, u32 eventType, const cTime& time) {
    if (node == nullptr) {
        return;
    }
    // The climb begins at the parent: watchers on the node itself hear nothing, while each watcher
    // on any ancestor gets an event of its own.
    for (cVodezNode* up = node->mpParent; up != nullptr; up = up->mpParent) {
        for (cVodezNodeWatcher* watcher = up->mpWatchers; watcher != nullptr; watcher = watcher->mpNext) {
            // The variable is passed as null, so for these events OnVarCreate and OnVarDestroy
            // learn only the node.
            watcher->EventAdd(eventType, node, nullptr, time);
        }
    }
}

// Frees the node if nothing holds it (references, watchers, variables, children), then tries its
// parent, which may just have lost its last child. Removing the last variable on "a/b/c" can thus
// free c, b and a in turn. Callers may call it at any time; a node in use is left alone.
void VODEZ::NodeDestroyAttempt(cVodezNode* node, const cTime& time) {
    while (node != nullptr && node->mRefCount <= 0 && node->mpWatchers == nullptr && node->mpDataGroup == nullptr &&
           node->mpChild == nullptr) {
        // Must come before the node is unlinked and freed, since the ancestors to notify are found
        // through it.
        NodeSendEvent(node, VODEZ_EVENT_NODE_DESTROY, time);
        cVodezNode* parent = node->mpParent;
        if (parent != nullptr) {
            for (cVodezNode** link = &parent->mpChild; *link != nullptr; link = &(*link)->mpNext) {
                if (*link == node) {
                    *link = node->mpNext;
                    break;
                }
            }
        }
        if (node == mpRoot) {
            mpRoot = nullptr;
        }
        node->DeInit();
        RecordFree(node);
        node = parent;
    }
}

void VODEZ::NodeWatcherUpdate(cVodezNodeWatcher* watcher, const cTime& time) {
    if (watcher != nullptr) {
        watcher->Update(time);
    }
}

// [SECTION] Variables and writers

cVodezVar* VODEZ::VarCreate(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    cVodezVar* var = RecordAlloc<cVodezVar>();
    if (var == nullptr) {
        return nullptr;
    }
    if (!var->Init(name)) {
        RecordFree(var);
        return nullptr;
    }
    return var;
}

void VODEZ::VarDestroy(cVodezVar* var, const cTime& time) {
    // Does nothing while a writer or reader remains, so callers simply call it after each removal
    // and the last one frees the variable.
    if (var == nullptr || var->mpWriters != nullptr || var->mpReaders != nullptr) {
        return;
    }
    // Group and node are read now because the variable is gone by the time they are needed below.
    cVodezDataGroup* group = var->mpGroup;
    cVodezNode* node = group != nullptr ? group->mpNode : nullptr;
    if (node != nullptr) {
        NodeSendEvent(node, VODEZ_EVENT_VAR_DESTROY, time);
    }
    if (group != nullptr) {
        for (cVodezVar** link = &group->mpVars; *link != nullptr; link = &(*link)->mpNext) {
            if (*link == var) {
                *link = var->mpNext;
                break;
            }
        }
    }
    var->DeInit();
    RecordFree(var);
    if (group != nullptr && group->mpVars == nullptr) {
        // DeInit clears the node's group pointer; without that, NodeDestroyAttempt would see the
        // node as still in use.
        group->DeInit();
        RecordFree(group);
        NodeDestroyAttempt(node, time);
    }
}

cVodezWriter* VODEZ::WriterCreate(cVodezNode* start, const char* path, const char* varName, const char* typeName,
                                  const cTime& time, u32 size, u32 interpolate, u32 cacheAlign) {
    if (varName == nullptr || typeName == nullptr) {
        return nullptr;
    }
    cVodezNode* node = NodeFind(start, path, time);
    if (node == nullptr) {
        return nullptr;
    }
    cVodezVar* var = VarFindOrCreate(node, ELFHASH::BuildHash(varName), varName, time);
    if (var == nullptr) {
        NodeDestroyAttempt(node, time);
        return nullptr;
    }
    // Several writers may share one variable. The latest one created sets its flags, type and size
    // for all of them.
    var->SetInterpolateFlag(interpolate);
    var->SetCacheAlignFlag(cacheAlign);
    // The new type is registered before the old one is given up, so a variable that keeps its type
    // holds a registration throughout.
    cVodezType* type = TypeRegister(typeName);
    if (var->mpType != nullptr) {
        TypeUnRegister(var->mpType);
    }
    var->mpType = type;
    // Buffers made for another size cannot hold the new value, so they are dropped. With an equal
    // size they and their contents stay.
    if (size != var->mSize) {
        var->BuffersDeAlloc();
        var->mSize = size;
    }
    cVodezWriter* writer = RecordAlloc<cVodezWriter>();
    if (writer == nullptr) {
        // Frees the variable only if no other writer or reader uses it.
        VarDestroy(var, time);
        return nullptr;
    }
    writer->Init();
    writer->mpVar = var;
    writer->mpNext = var->mpWriters;
    var->mpWriters = writer;
    return writer;
}

void VODEZ::WriterDestroy(cVodezWriter* writer, const cTime& time) {
    if (writer == nullptr) {
        return;
    }
    cVodezVar* var = writer->mpVar;
    if (var != nullptr) {
        for (cVodezWriter** link = &var->mpWriters; *link != nullptr; link = &(*link)->mpNext) {
            if (*link == writer) {
                *link = writer->mpNext;
                break;
            }
        }
    }
    // The writer's arrays go with it, so their element names can no longer be found by Resolve or
    // ReaderGetArrayIndex.
    writer->DeInit();
    RecordFree(writer);
    // Comes after unlinking, as VarDestroy looks at the list of writers to decide. It accepts a
    // null variable.
    VarDestroy(var, time);
}

void VODEZ::WriterUpdate(cVodezWriter* writer, const void* value, const cTime& time) {
    if (writer != nullptr && writer->mpVar != nullptr) {
        writer->mpVar->Update(value, time);
    }
}

void VODEZ::WriterUpdateForTeleport(cVodezWriter* writer, const void* value, const cTime& time) {
    if (writer != nullptr && writer->mpVar != nullptr) {
        writer->mpVar->Update(value, time);
        writer->mpVar->Update(value, time);
    }
}

void VODEZ::WriterUpdateGetPtrs(cVodezWriter* writer, void*& target, void*& copy, const cTime& time) {
    // Both pointers are set to null, so the caller can test them instead of reading stale values.
    if (writer == nullptr || writer->mpVar == nullptr) {
        target = nullptr;
        copy = nullptr;
        return;
    }
    writer->mpVar->UpdateGetPtrs(target, copy, time);
}

void VODEZ::WriterGetPreviousPtrs(cVodezWriter* writer, void*& previous, void*& other, const cTime& time) {
    if (writer == nullptr || writer->mpVar == nullptr) {
        previous = nullptr;
        other = nullptr;
        return;
    }
    writer->mpVar->GetPreviousPtrs(previous, other, time);
}

void VODEZ::WriterFlushInterpolationTime(cVodezWriter* writer) {
    if (writer != nullptr && writer->mpVar != nullptr) {
        writer->mpVar->FlushInterpolationTime();
    }
}

void VODEZ::WriterDefineArray(cVodezWriter* writer, const char* arrayName, u32 count, const char* typeName,
                              const char* const* elementNames) {
    if (writer == nullptr || arrayName == nullptr) {
        return;
    }
    cVodezArray* array = RecordAlloc<cVodezArray>();
    if (array == nullptr) {
        return;
    }
    array->Init(count, arrayName, typeName, elementNames);
    // Added at the front, so when two arrays of a writer share an element name, the one defined
    // last is found first.
    array->mpNext = writer->mpArrays;
    writer->mpArrays = array;
}

// [SECTION] Readers

cVodezReader* VODEZ::ReaderCreate(cVodezNode* start, const char* path, const char* memberPath,
                                  const char* typeName, const cTime& time, u32) {
    if (memberPath == nullptr) {
        return nullptr;
    }
    cVodezNode* node = NodeFind(start, path, time);
    if (node == nullptr) {
        return nullptr;
    }
    cVodezReader* reader = RecordAlloc<cVodezReader>();
    if (reader == nullptr) {
        NodeDestroyAttempt(node, time);
        return nullptr;
    }
    cVodezVar* var = nullptr;
    if (reader->Init(memberPath, typeName)) {
        // Creates the variable if no writer has done so yet, so readers and writers may come in
        // either order. The full member path is passed, and the variable's Init cuts it at the
        // dot.
        var = VarFindOrCreate(node, reader->mVarHash, memberPath, time);
    }
    if (var == nullptr) {
        reader->DeInit();
        RecordFree(reader);
        NodeDestroyAttempt(node, time);
        return nullptr;
    }
    reader->mpVar = var;
    reader->mpNext = var->mpReaders;
    var->mpReaders = reader;
    // The result is ignored on purpose: without a type and a value this fails, and ReaderUpdate
    // tries again.
    reader->Resolve();
    return reader;
}

// The new reader covers the whole variable, not the member the other one addresses: from a reader
// of "pos.x" it makes one of "pos", with its own type.
cVodezReader* VODEZ::ReaderCreate(cVodezReader* other, const char* typeName, const cTime& time) {
    if (other == nullptr || other->mpVar == nullptr) {
        return nullptr;
    }
    return ReaderCreate(NodeOf(other), nullptr, other->mpVar->mpName, typeName, time, 0);
}

void VODEZ::ReaderDestroy(cVodezReader* reader, const cTime& time) {
    if (reader == nullptr) {
        return;
    }
    cVodezVar* var = reader->mpVar;
    if (var != nullptr) {
        for (cVodezReader** link = &var->mpReaders; *link != nullptr; link = &(*link)->mpNext) {
            if (*link == reader) {
                *link = reader->mpNext;
                break;
            }
        }
    }
    // Releases the type registration and the hash table before the record goes; the variable
    // follows if this was its last user.
    reader->DeInit();
    RecordFree(reader);
    VarDestroy(var, time);
}

// Copies or converts the addressed part into `output`. The caller must provide room for it:
// without conversion exactly GetSize() bytes are written. If the reader does not resolve or there
// is no data, `output` is left untouched.
bool VODEZ::ReaderUpdate(cVodezReader* reader, void* output, const cTime& renderTime) {
    if (reader == nullptr || output == nullptr || !reader->Resolve()) {
        return false;
    }
    void* data = reader->mpVar->GetpData(renderTime);
    if (data == nullptr) {
        return false;
    }
    const void* source = static_cast<const unsigned char*>(data) + reader->mOffset;
    if ((reader->GetFlags() & cVodezReader::kFlagConverts) != 0) {
        // The size passed is that of the source part, not of the converted result.
        return reader->mpConverter->Convert(source, output, reader->GetSize()) != 0;
    }
    std::memcpy(output, source, reader->GetSize());
    return true;
}

void* VODEZ::ReaderUpdateGetpIdata(cVodezReader* reader, const cTime& renderTime) {
    // A reader that converts has no stored value of its own type to point at, so it gets null here
    // and must use ReaderUpdate.
    if (reader == nullptr || !reader->Resolve() || (reader->GetFlags() & cVodezReader::kFlagConverts) != 0) {
        return nullptr;
    }
    void* data = reader->mpVar->GetpData(renderTime);
    return data != nullptr ? static_cast<unsigned char*>(data) + reader->mOffset : nullptr;
}

bool VODEZ::ReaderGetArrayIndex(cVodezReader* reader, const char* arrayName, const char* elementName, u32& index) {
    // The index is 0 on failure as well, so only the return value tells a miss from the first
    // element.
    index = 0;
    if (reader == nullptr || arrayName == nullptr || elementName == nullptr || reader->mpVar == nullptr) {
        return false;
    }
    const u32 arrayId = ELFHASH::BuildHash(arrayName);
    const u32 elementId = ELFHASH::BuildHash(elementName);
    for (const cVodezWriter* writer = reader->mpVar->mpWriters; writer != nullptr; writer = writer->mpNext) {
        for (const cVodezArray* array = writer->mpArrays; array != nullptr; array = array->mpNext) {
            if (array->mID != arrayId || array->mpElementHashes == nullptr) {
                continue;
            }
            for (u32 k = 0; k < array->mCount; ++k) {
                // The hash filters and the name, ignoring case, confirms, so a colliding hash does
                // not give a wrong index.
                if (array->mpElementHashes[k] == elementId && array->mppElementNames[k] != nullptr &&
                    EqualsFolded(array->mppElementNames[k], elementName)) {
                    index = k;
                    return true;
                }
            }
        }
    }
    return false;
}

cVodezNode* VODEZ::ReaderGetNode(cVodezReader* reader) { return NodeOf(reader); }

bool VODEZ::IsOnSameNode(cVodezReader* a, cVodezReader* b) {
    const cVodezNode* na = NodeOf(a);
    // The null test matters: two readers without a node would otherwise compare equal.
    return na != nullptr && na == NodeOf(b);
}

// True when a's node lies strictly above b's. With a on "x" and b on "x/y/z" the climb visits y,
// then x, and succeeds; two readers on the same node give false because it starts at the parent.
bool VODEZ::IsOnAncestorNode(cVodezReader* a, cVodezReader* b) {
    const cVodezNode* na = NodeOf(a);
    const cVodezNode* nb = NodeOf(b);
    if (na == nullptr || nb == nullptr) {
        return false;
    }
    for (const cVodezNode* up = nb->mpParent; up != nullptr; up = up->mpParent) {
        if (up == na) {
            return true;
        }
    }
    return false;
}
