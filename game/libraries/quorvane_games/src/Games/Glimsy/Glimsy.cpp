#include "Games/Glimsy/Glimsy.h"

#include <algorithm>

#include "Common/PlatformTrace.h"

namespace {

// Appends once; false when full.
template <typename T, std::size_t N>
bool Append(std::array<T*, N>& list, u32& count, T* item) {
    if (item == nullptr || std::find(list.begin(), list.begin() + count, item) != list.begin() + count) {
        return true;
    }
    if (count == N) {
        return false;
    }
    list[count++] = item;
    return true;
}

// Removes keeping the order of the others.
template <typename T, std::size_t N>
void Remove(std::array<T*, N>& list, u32& count, T* item) {
    auto* end = list.begin() + count;
    auto* at = std::find(list.begin(), end, item);
    if (at != end) {
        std::copy(at + 1, end, at);
        list[--count] = nullptr;
    }
}

}  // namespace

void Glimsy::RegisterPicture(cHybridGlimsyPicture* picture) {
    if (!Append(ms_Pictures, ms_PictureCount, picture)) {
        PlatformTrace("Glimsy: the picture list holds %u pictures; a picture more is not registered\n", kMaxPictures);
    }
}

void Glimsy::UnRegisterPicture(cHybridGlimsyPicture* picture) { Remove(ms_Pictures, ms_PictureCount, picture); }

void Glimsy::RegisterPlaceholder(cHybridGlimsyPlaceholder* placeholder) {
    if (!Append(m_Placeholders, m_PlaceholderCount, placeholder)) {
        PlatformTrace("Glimsy: the game holds %u placeholders; a placeholder more is not registered\n", kMaxPlaceholders);
    }
}

void Glimsy::UnRegisterPlaceholder(cHybridGlimsyPlaceholder* placeholder) {
    Remove(m_Placeholders, m_PlaceholderCount, placeholder);
}
