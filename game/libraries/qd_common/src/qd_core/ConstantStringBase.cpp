#include "qd_core/ConstantStringBase.h"

#include <cstring>

#include "Allocator/ICoreAllocator.h"
#include "Allocator/TagValuePair.h"
#include "framework/core/MemoryHandler/NewOperators.h"

namespace {
constinit char sEmptyText[1] = {'\0'};
}  // namespace

constinit char* const ConstantStringBase::ms_NullString = sEmptyText;

ConstantStringBase& ConstantStringBase::operator=(const ConstantStringBase& other) {
    if (this != &other) {
        Assign(other.m_pData);
    }
    return *this;
}

ConstantStringBase::~ConstantStringBase() {
    if (m_pData != nullptr && m_pData != ms_NullString) {
        delete[] m_pData;
    }
}

void ConstantStringBase::Assign(const char* text) {
    char* old = m_pData;
    m_pData = ms_NullString;
    if (text != nullptr && text[0] != '\0') {
        const std::size_t size = std::strlen(text) + 1;
        // Named for the heap reports and kept at the high end with the other long-lived small blocks.
        const Zeph::TagValuePair high(Zeph::kTagAllocationFlags, Zeph::Allocator::kAllocationFlagHigh);
        char* copy = new ("ConstantStringBase::Assign", high) char[size];
        std::memcpy(copy, text, size);
        m_pData = copy;
    }
    // Released after the copy, so assigning a holder its own text is safe.
    if (old != nullptr && old != ms_NullString) {
        delete[] old;
    }
}
