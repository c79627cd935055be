#pragma once
// Head and tail of an intrusive doubly linked list: T carries its own links.

namespace Kettra::Common {

template <typename T>
struct DoubleInternalLinkedList {
    T* mpHead = nullptr;
    T* mpTail = nullptr;
};

}  // namespace Kettra::Common
