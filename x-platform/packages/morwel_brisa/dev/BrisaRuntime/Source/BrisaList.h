#pragma once
// The element lists of effects (descriptors, behaviours) are singly linked through each record's mpNext
// and keep their editing order: new records go last, and a record taken out loses its link.

// Appends item (its mpNext cleared) at the end of the list that head starts.
template <typename T>
void BrisaListAppend(T*& head, T* item) {
    item->mpNext = nullptr;
    T** link = &head;
    while (*link != nullptr) {
        link = &(*link)->mpNext;
    }
    *link = item;
}

// Takes item out of the list when it is there (its mpNext cleared); false when it is not listed.
template <typename T>
bool BrisaListUnlink(T*& head, T* item) {
    for (T** link = &head; *link != nullptr; link = &(*link)->mpNext) {
        if (*link == item) {
            *link = item->mpNext;
            item->mpNext = nullptr;
            return true;
        }
    }
    return false;
}
