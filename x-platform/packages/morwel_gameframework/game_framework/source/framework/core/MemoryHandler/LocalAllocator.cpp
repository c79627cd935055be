/*
 * Carves a named block out of a parent allocator, or takes one from the caller, and runs a private
 * GeneralAllocator over it. Both Init forms record the settings, build the general allocator in
 * MakeGeneralAllocator and enter the heap in the shared table; DeInit undoes this in reverse
 * dependency order. The Alloc overloads all pass through ContextAlloc. When a request fails,
 * LA_MallocFailureFunction calls AddNewCorePage, which asks the parent for more memory if a growth
 * page size was set.
 */
#include "framework/core/MemoryHandler/LocalAllocator.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/core/MemoryHandler/AllocationOptions.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "vantrel/GeneralAllocator.h"

namespace Morwel {

using Zeph::Allocator::GeneralAllocator;

Zeph::Allocator::ITaggedAllocator* LocalAllocator::s_pLocalAllocators[kRegistrySize] = {};

namespace {

constexpr const char* kUnnamed = "Unnamed::";

// Builds an allocation tag on the stack. The longest case just fits: a 228-character name plus
// "LocalAllocator::" (16), "::Allocator" (11) and the terminator makes 256.
struct Tag {
    char text[LocalAllocator::kHeapNameSize];
    // Long heap names are cut to fit; the count is checked so a cut is a choice, not an accident.
    Tag(const char* format, const char* name) {
        if (std::snprintf(text, sizeof text, format, name) < 0) text[0] = '\0';
    }
};

// Compares plain ASCII ranges, so the locale plays no part and every byte of a multi-byte
// character fails.
bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

LocalAllocator::LocalAllocator(u32 size, const char* name, u32 flags, s32 alignment, u32 alignmentOffset,
                               s32 extraCorePageSize, Zeph::Allocator::ITaggedAllocator* parent) {
    Init(size, name, flags, alignment, alignmentOffset, extraCorePageSize, parent);
}

// Thread safety is fixed to true here; a caller that wants it off has to use Init directly.
LocalAllocator::LocalAllocator(u32 size, void* memory, const char* name, s32 alignment, bool initConsole) {
    Init(size, memory, name, alignment, true, initConsole);
}

LocalAllocator::~LocalAllocator() { DeInit(); }

void LocalAllocator::SetName(const char* name) {
    // A null name gives an empty heap name. The cap of 228 leaves room for the terminator in the
    // 256-byte array.
    const std::size_t length = name ? strnlen(name, kMaxHeapNameLength) : 0;
    if (length) std::memcpy(m_strHeapName, name, length);
    m_strHeapName[length] = '\0';
}

bool LocalAllocator::MakeGeneralAllocator(void* memory, u32 size) {
    // The tag must be const: its text then decays to const char* and picks the tagged operator
    // new, while a char* would hit the deleted overload. The result is kept as void* so that the
    // next line uses the standard placement form.
    const Tag tag("LocalAllocator::%s::Allocator", m_strHeapName);
    void* object = ::operator new(sizeof(GeneralAllocator), tag.text);
    m_pAllocator = new (object) GeneralAllocator();
    return m_pAllocator->Init(memory, size, false, false, nullptr, nullptr);
}

bool LocalAllocator::Init(u32 size, const char* name, u32 flags, s32 alignment, u32 alignmentOffset,
                          s32 extraCorePageSize, Zeph::Allocator::ITaggedAllocator* parent) {
    // DeInit clears this flag, so a heap can be initialised again after it has been shut down, but
    // not before.
    if (m_bInitialised) return false;
    m_SubHeapSize = s32(size);
    m_bInitialised = true;
    m_bShutdown = false;
    m_pCoreAllocator = parent;
    // A negative value is stored as 0, yet its sign still matters below: -1 installs no failure
    // hook, while 0 installs one that declines to grow.
    m_ExtraCorePageSize = extraCorePageSize < 0 ? 0 : u32(extraCorePageSize);
    // The name has to be set before any tag is built from it. InitCLI rewrites it at the end, so
    // the tags made here carry the raw name and later "Core" tags the cleaned one.
    SetName(name);
    m_Alignment = alignment ? alignment : 16;

    const Tag tag("LocalAllocator::%s::HeapMem", m_strHeapName);
    m_pSubHeap = parent ? parent->Alloc(size, tag.text, flags, u32(m_Alignment), alignmentOffset) : nullptr;
    const bool ready = MakeGeneralAllocator(m_pSubHeap, size);
    if (extraCorePageSize >= 0) m_pAllocator->SetMallocFailureFunction(&LA_MallocFailureFunction, this);
    m_pAllocator->SetOption(GeneralAllocator::kOptionEnableHighAllocation, 1);
    m_pAllocator->SetOption(GeneralAllocator::kOptionEnableSystemAlloc, 0);
    RegisterAllocator();
    InitCLI();
    return ready;
}

// m_pSubHeap is left alone here, null on a new object, which is how DeInit knows that the memory
// belongs to the caller and must not be freed.
bool LocalAllocator::Init(u32 size, void* memory, const char* name, s32 alignment, bool threadSafe, bool initConsole) {
    if (m_bInitialised) return false;
    m_SubHeapSize = s32(size);
    m_bInitialised = true;
    m_bShutdown = false;
    SetName(name);
    m_Alignment = alignment ? alignment : 16;

    const bool ready = MakeGeneralAllocator(memory, size);
    m_pAllocator->SetMallocFailureFunction(&LA_MallocFailureFunction, this);
    m_pAllocator->SetOption(GeneralAllocator::kOptionEnableHighAllocation, 1);
    m_pAllocator->SetOption(GeneralAllocator::kOptionEnableSystemAlloc, 0);
    m_pAllocator->SetOption(GeneralAllocator::kOptionEnableThreadSafety, threadSafe ? 1 : 0);
    RegisterAllocator();
    if (initConsole) {
        InitCLI();
        m_CLIInitted = true;
    }
    return ready;
}

void LocalAllocator::DeInit() {
    // The destructor calls DeInit too, so this flag makes an explicit DeInit followed by
    // destruction harmless.
    if (m_bShutdown) return;
    m_bShutdown = true;
    m_bInitialised = false;
    // Leaves the table first, so that it never lists a heap whose general allocator is already
    // gone.
    DeregisterAllocator();
    if (m_CLIInitted) {
        DeinitCLI();
        m_CLIInitted = false;
    }
    if (m_pAllocator) {
        // The object came from the global allocator's tagged operator new.
        m_pAllocator->~GeneralAllocator();
        GlobalAllocator::GetSingleton()->Free(m_pAllocator, 0);
        m_pAllocator = nullptr;
    }
    // The block goes back only after the general allocator that manages it has been destroyed. A
    // non-null block always came from the parent, so m_pCoreAllocator is set here.
    if (m_pSubHeap) {
        m_pCoreAllocator->Free(m_pSubHeap, 0);
        m_pSubHeap = nullptr;
    }
}

// [SECTION] Allocation

void* LocalAllocator::ContextAlloc(u32 size, const char* name, u32 flags, u32 alignment, u32 alignmentOffset) {
    if (!m_pAllocator) return nullptr;
    return LightWeightContext::Alloc(m_pAllocator, size, name ? name : kUnnamed, alignment, alignmentOffset, flags);
}

void* LocalAllocator::Alloc(u32 size, const char* name, u32 flags) { return ContextAlloc(size, name, flags, 0, 0); }

void* LocalAllocator::Alloc(u32 size, const char* name, u32 flags, u32 alignment, u32 alignmentOffset) {
    return ContextAlloc(size, name, flags, alignment, alignmentOffset);
}

// The heap's own alignment serves as the default only in this form; the other overloads pass on 0
// or the caller's value.
void* LocalAllocator::Alloc(u32 size, const Zeph::TagValuePair& options) {
    const AllocationOptions read = ReadAllocationOptions(options, u32(m_Alignment));
    return ContextAlloc(size, read.name, read.flags, read.alignment, read.alignmentOffset);
}

void LocalAllocator::Free(void* block, u32 size) {
    (void)size;
    if (m_pAllocator) m_pAllocator->Free(block);
}

// [SECTION] Queries, growth and the registry

void LocalAllocator::GrabMemInfo(u32& size, u32& largest) {
    size = u32(m_SubHeapSize);
    largest = m_pAllocator ? m_pAllocator->GetLargestFreeBlock(false) : 0;
}

// Tests against allocated memory (kAddressTypeAllocated), not merely against the address range of
// the cores.
bool LocalAllocator::IsPartOfCore(const void* address) {
    return m_pAllocator && m_pAllocator->ValidateAddress(address, GeneralAllocator::kAddressTypeAllocated) != nullptr;
}

void LocalAllocator::DefragFreeSpace() {
    if (m_pAllocator) m_pAllocator->ClearCache();
}

bool LocalAllocator::AddNewCorePage(u32 size) {
    if (m_ExtraCorePageSize == 0 || !m_pCoreAllocator || !m_pAllocator) return false;
    const u64 page = m_ExtraCorePageSize;
    // Rounds up to whole pages: with a page of 4096, 5000 gives (4999 / 4096 + 1) * 4096 = 8192,
    // 4096 stays 4096, and 0 asks for one page. The sum is done in 64 bits so that a size near 4
    // GB cannot wrap to a small one before the check below.
    const u64 coreSize = size == 0 ? page : ((u64(size) - 1) / page + 1) * page;
    if (coreSize > 0xFFFFFFFFu) return false;

    const Tag tag("LocalAllocator::%s::Core", m_strHeapName);
    const Zeph::TagValuePair name(Zeph::kTagAllocationName, tag.text);
    Zeph::TagValuePair options(Zeph::kTagAlignment, u32(m_Alignment));
    options.mNext = &name;
    void* memory = m_pCoreAllocator->Alloc(u32(coreSize), options);
    if (!memory) return false;
    if (m_pAllocator->AddCore(memory, u32(coreSize), false, false, nullptr, nullptr)) return true;
    // The general allocator refused the memory, so it is returned to the parent here; nothing else
    // holds a pointer to it.
    m_pCoreAllocator->Free(memory, 0);
    return false;
}

// Takes the first null entry, so gaps are reused: if entry 1 of 0 to 2 has been cleared, the next
// heap lands in entry 1.
void LocalAllocator::RegisterAllocator() {
    for (Zeph::Allocator::ITaggedAllocator*& entry : s_pLocalAllocators) {
        if (!entry) {
            entry = this;
            return;
        }
    }
}

void LocalAllocator::DeregisterAllocator() {
    for (Zeph::Allocator::ITaggedAllocator*& entry : s_pLocalAllocators) {
        if (entry == this) entry = nullptr;
    }
}

void LocalAllocator::InitCLI() {
    // Replaces characters in place, so the length stays the same: "My Heap-2" becomes "My_Heap_2".
    for (char* c = m_strHeapName; *c; ++c) {
        if (!IsNameCharacter(*c)) *c = '_';
    }
}

void LocalAllocator::DeinitCLI() { GlobalAllocator::GetSingleton(); }

// The developer console that would show "LocalAllocator %s: Failed to Allocate Memory Block size %d."
// is never created in this system, so the failure passes silently into growth.
bool LA_MallocFailureFunction(GeneralAllocator* allocator, u32 size, u32 sizeWithMargin, void* subHeap) {
    (void)allocator;
    (void)size;
    // subHeap is the `this` pointer that Init gave with the hook. The size with margin is the one
    // rounded to pages, as the bare size could leave too little room in the new core.
    return static_cast<LocalAllocator*>(subHeap)->AddNewCorePage(sizeWithMargin);
}

}  // namespace Morwel
