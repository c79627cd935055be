/*
 * Append and resize both obtain room through Grow, which copies the live elements to a new block,
 * releases the old block if it is owned, and only then updates the capacity. Pointers to elements
 * are stale after any growth. The same stored allocator provides and frees the blocks, so it must
 * still be usable when the array is destroyed.
 */
#pragma once
// A growable array of plain values on an allocator. It grows to exactly the size asked for and never
// shrinks its capacity. One thread.
#include <cstring>
#include <type_traits>

#include "Allocator/ICoreAllocator.h"
#include "Allocator/IAllocator.h"
#include "Allocator/TagValuePair.h"
#include "Kettra/Common/DefaultIAllocator.h"
#include "Kettra/Common/TVPContainer.h"
#include "platform/types.h"

template <typename T>
class ManagedArray {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved by copying their bytes");

public:
    explicit ManagedArray(Zeph::Allocator::IAllocator* allocator = Kettra::Common::DefaultIAllocator::GetSingletonPtr(),
                          const Zeph::TagValuePair& options = Kettra::Common::TVPContainer::s_nullTVP)
        : m_AllocatorParms(Kettra::Common::TVPContainer::AddTVP(options, allocator), allocator) {}
    ~ManagedArray() {
        if (m_arr_OwnedByMe && m_arr != nullptr) {
            m_AllocatorParms.GetAllocator()->Free(m_arr, 0);
        }
    }
    ManagedArray(const ManagedArray&) = delete;
    ManagedArray& operator=(const ManagedArray&) = delete;

    // Appends `count` copies of value; false (array unchanged) when the allocator has no memory.
    bool Append(const T& value, u32 count = 1) {
        if (count == 0) {
            return true;
        }
        // The sum is taken in 64 bits so that it cannot wrap to a small number and pass the check.
        // Growth is exact, so single appends past the capacity copy the array each time; a resize
        // up and back down reserves room beforehand.
        if (u64{m_Size} + count > m_Capacity && !Grow(u64{m_Size} + count)) {
            return false;
        }
        for (u32 i = 0; i < count; ++i) {
            m_arr[m_Size + i] = value;
        }
        m_Size += count;
        return true;
    }

    // New elements are not initialised; a smaller n only lowers the count.
    bool resize(u32 n) {
        if (n > m_Capacity && !Grow(n)) {
            return false;
        }
        m_Size = n;
        return true;
    }

    T& operator[](u32 i) { return m_arr[i]; }
    const T& operator[](u32 i) const { return m_arr[i]; }
    u32 Size() const { return m_Size; }
    u32 Capacity() const { return m_Capacity; }

    T* m_arr = nullptr;
    // Stays false until Grow allocates; a block that is not owned is never freed here.
    bool m_arr_OwnedByMe = false;
    u32 m_Size = 0;
    u32 m_Capacity = 0;
    Kettra::Common::TVPContainer m_AllocatorParms;

private:
    bool Grow(u64 capacity) {
        Zeph::Allocator::IAllocator* allocator = m_AllocatorParms.GetAllocator();
        const u64 bytes = capacity * sizeof(T);
        // The allocator takes a 32-bit size, so the limits are checked before the casts. With
        // 8-byte elements, a capacity of 0x20000000 needs 0x100000000 bytes and is refused.
        if (allocator == nullptr || capacity > 0xFFFFFFFFu || bytes > 0xFFFFFFFFu) {
            return false;
        }
        Zeph::TagValuePair options(Zeph::kTagAllocationFlags, Zeph::Allocator::kAllocationFlagHigh);
        // The tag is a local placed in front of the stored options, so this chain is valid only
        // during the Alloc call.
        options.mNext = &m_AllocatorParms.GetOptions();
        T* grown = static_cast<T*>(allocator->Alloc(static_cast<u32>(bytes), options));
        // No member has changed yet, so a failure leaves the array as it was.
        if (grown == nullptr) {
            return false;
        }
        if (m_Size != 0) {
            std::memcpy(static_cast<void*>(grown), m_arr, std::size_t{m_Size} * sizeof(T));
        }
        if (m_arr_OwnedByMe && m_arr != nullptr) {
            allocator->Free(m_arr, 0);
        }
        m_arr = grown;
        m_arr_OwnedByMe = true;
        m_Capacity = static_cast<u32>(capacity);
        return true;
    }
};
