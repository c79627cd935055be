/*
 * Tracks the loaded copies of audio assets in a fixed table, one item per key with up to four
 * copies, and keeps at most one copy per item registered with the handler. Add registers a new
 * copy only while none is registered; Remove unregisters and clears a copy, then hands over to the
 * next one held. With A then B added, removing A registers B.
 */
#include "AudioResourceManager.h"

#include <cstring>
#include <initializer_list>

#include "services/AudioHash.h"

namespace Morwel::audio {

AudioResourceManager::Item* AudioResourceManager::FindItem(u32 key) {
    // Key 0 marks a free item, so a search for it would return the first empty slot as a match.
    if (key == 0) return nullptr;
    for (Item& item : mItemList) {
        if (item.mHashId == key) return &item;
    }
    return nullptr;
}

const AudioResourceManager::Item* AudioResourceManager::Find(u32 key) const {
    return const_cast<AudioResourceManager*>(this)->FindItem(key);
}

bool AudioResourceManager::IsRegistered(const Item& item) {
    for (const ItemData& copy : item.mItemData) {
        if (copy.mRegistered) return true;
    }
    return false;
}

u32 AudioResourceManager::ItemsInUse() const {
    u32 count = 0;
    for (const Item& item : mItemList) count += item.mHashId != 0 ? 1 : 0;
    return count;
}

void AudioResourceManager::RegisterCopy(Item& item, ItemData& copy) {
    // The name is set before the attempt, so a refused copy still names the item.
    item.mFilename = copy.mpName;
    if (item.mpRMResource != nullptr && item.mpRMResource->Register(copy.mpBuffer, copy.mSize, item.mHashId, copy.mpName)) {
        copy.mRegistered = true;
    }
}

void AudioResourceManager::RegisterNext(Item& item) {
    if (IsRegistered(item)) return;
    for (ItemData& copy : item.mItemData) {
        if (copy.mpBuffer != nullptr) {
            // Only the first held copy is tried; if the handler refuses it, the item stays
            // unregistered until a later Add or Remove.
            RegisterCopy(item, copy);
            return;
        }
    }
    // No copy is left: the reset zeroes the key and so frees the slot.
    item = Item{};
}

void AudioResourceManager::Add(void* data, u32 size, u32 key, const char* name) {
    if (key == 0 || data == nullptr) return;
    Item* item = FindItem(key);
    if (item == nullptr) {
        for (Item& free : mItemList) {
            if (free.mHashId == 0) {
                item = &free;
                item->mHashId = key;
                item->mFilename = name;
                break;
            }
        }
        if (item == nullptr) return;
    }
    item->mpRMResource = mpRMResource;
    ItemData* copy = nullptr;
    for (ItemData& held : item->mItemData) {
        // The same buffer added again reuses its slot, which keeps its first size and name.
        if (held.mpBuffer == data) copy = &held;
    }
    if (copy == nullptr) {
        for (ItemData& held : item->mItemData) {
            if (held.mpBuffer == nullptr) {
                copy = &held;
                *copy = ItemData{data, size, false, name};
                break;
            }
        }
    }
    // An item some of whose copies the handler refused tries each new one.
    if (copy != nullptr && !IsRegistered(*item)) RegisterCopy(*item, *copy);
}

void AudioResourceManager::Remove(void* data, u32 key) {
    Item* item = FindItem(key);
    if (item == nullptr || data == nullptr) return;
    for (ItemData& copy : item->mItemData) {
        if (copy.mpBuffer != data) continue;
        if (copy.mRegistered) item->mpRMResource->UnRegister(key);
        // Cleared whether or not it was registered: its file's memory is going, and a copy left here
        // would be registered from freed memory by the next unload.
        copy = ItemData{};
    }
    // The old name may belong to the file being unloaded. The first copy left supplies a new one,
    // and a registered copy overrides it.
    item->mFilename = nullptr;
    for (const ItemData& copy : item->mItemData) {
        if (copy.mpBuffer != nullptr && (item->mFilename == nullptr || copy.mRegistered)) item->mFilename = copy.mpName;
    }
    RegisterNext(*item);
}

const char* BankNameFromPath(const char* path) {
    if (path == nullptr) return nullptr;
    // List order decides, not position in the path: "Missions/Global/a.bnk" gives "Global/a.bnk".
    // The result points into `path`.
    for (const char* keyword : {"DPR", "Global", "Bootup", "Events", "Missions"}) {
        if (const char* at = std::strstr(path, keyword)) return at;
    }
    return nullptr;
}

u32 BankKeyFromPath(const char* path) { return ::audio::MakeAudioHash(BankNameFromPath(path)); }

}  // namespace Morwel::audio
