/*
 * Supplies the interface's default way of drawing an object list.
 */
#include "FEngModule/FEng/FEGameInterface.h"

void FEGameInterface::RenderObjectList(FEObjectListEntry* entries, u32 count) {
    // The unsigned index stays one above the entry used, so a count of 0 draws nothing.
    for (u32 i = count; i > 0; --i) {
        RenderObject(entries[i - 1].pObject);
    }
}
