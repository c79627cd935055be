#pragma once
// Audio assets that several loaded files carry under one key (the same category or bank in two level
// files): each copy is kept, exactly one is registered with the audio handler, and when the file of the
// registered copy is unloaded the next copy still loaded takes its place. The registry never copies data:
// it keeps pointers into the loaded files, so a copy is forgotten as soon as its file goes. Main thread only.
#include "platform/types.h"

namespace Morwel::audio {

// What a table-keeping asset handler does with the copy that is to be heard.
class IRMResource {
public:
    virtual ~IRMResource() = default;
    // False when the audio handler refuses the data (or there is none).
    virtual bool Register(void* data, u32 size, u32 key, const char* name) = 0;
    virtual void UnRegister(u32 key) = 0;
};

class AudioResourceManager {
public:
    static constexpr u32 kItems = 256;
    static constexpr u32 kCopies = 4;

    struct ItemData {
        void* mpBuffer = nullptr;  // null: free
        u32 mSize = 0;
        bool mRegistered = false;          // this copy is the one the audio handler holds
        const char* mpName = nullptr;      // lives as long as the copy's file
    };
    struct Item {
        u32 mHashId = 0;                  // 0: a free item
        const char* mFilename = nullptr;  // the registered copy's name, else the first copy's
        ItemData mItemData[kCopies];
        IRMResource* mpRMResource = nullptr;
    };

    explicit AudioResourceManager(IRMResource* resource = nullptr) : mpRMResource(resource) {}
    void SetRMResource(IRMResource* resource) { mpRMResource = resource; }

    // A loaded copy of the asset `key`. A 257th key or a fifth copy is not kept (nothing is reported).
    void Add(void* data, u32 size, u32 key, const char* name);
    // The file holding `data` goes: its copy is forgotten, and when it was the registered one the next
    // copy is registered; the item goes with its last copy.
    void Remove(void* data, u32 key);

    // Null when no item has the key.
    const Item* Find(u32 key) const;
    static bool IsRegistered(const Item& item);
    u32 ItemsInUse() const;

private:
    Item* FindItem(u32 key);
    void RegisterCopy(Item& item, ItemData& copy);
    void RegisterNext(Item& item);

    Item mItemList[kItems];
    IRMResource* mpRMResource = nullptr;
};

// Banks are named by the tail of their path from the first keyword found, "DPR", "Global", "Bootup",
// "Events", "Missions" in that order of preference, so one bank loaded through two level folders keeps
// one name. Null without a keyword.
const char* BankNameFromPath(const char* path);
// The audio hash of that name; 0 without a keyword.
u32 BankKeyFromPath(const char* path);

}  // namespace Morwel::audio
