/*
 * Keeps one tile's pictures and placeholders in two fixed arrays of pointers, where null marks a
 * free slot. Registering fills the first hole and unregistering leaves one behind, so the arrays
 * may have gaps anywhere. The entities are borrowed: nothing here deletes them, and one that goes
 * away must be unregistered first. PopulatePlaceholders ties the arrays together, shuffling the
 * pictures and then handing them to placeholders of the same size.
 */
#include "Games/Glimsy/GlimsyTile.h"

#include <algorithm>
#include <utility>

#include "random_number_manager/RandomNumberManager.h"

namespace {

cVector Normalised(const cVector& v) {
    const f32 length = v.Length();
    return length > 0.0f ? v / length : cVector(0.0f, 0.0f, 0.0f);
}

template <typename T>
bool Holds(T* const (&slots)[GlimsyTile::kMaxEntries], const T* entity) {
    return std::find(std::begin(slots), std::end(slots), entity) != std::end(slots);
}

}  // namespace

void GlimsyTile::Init(u32 index) {
    std::fill(std::begin(mPictures), std::end(mPictures), nullptr);
    std::fill(std::begin(mPlaceholders), std::end(mPlaceholders), nullptr);
    mPictureCount = 0;
    mTileIndex = index;
}

void GlimsyTile::RegisterPicture(cHybridGlimsyPicture* picture) {
    if (picture == nullptr || Holds(mPictures, picture)) {
        return;
    }
    for (cHybridGlimsyPicture*& slot : mPictures) {
        if (slot == nullptr) {
            slot = picture;
            picture->SetOff(1);
            ++mPictureCount;
            return;
        }
    }
}

void GlimsyTile::UnRegisterPicture(cHybridGlimsyPicture* picture) {
    // Null marks a free slot, so without this test a null argument would match one and lower
    // mPictureCount for a picture that was never held; from 0 the unsigned count would wrap.
    if (picture == nullptr) {
        return;
    }
    for (cHybridGlimsyPicture*& slot : mPictures) {
        if (slot == picture) {
            slot = nullptr;
            --mPictureCount;
            return;
        }
    }
}

void GlimsyTile::RegisterPlaceholder(cHybridGlimsyPlaceholder* placeholder) {
    if (placeholder == nullptr || Holds(mPlaceholders, placeholder)) {
        return;
    }
    for (cHybridGlimsyPlaceholder*& slot : mPlaceholders) {
        if (slot == nullptr) {
            slot = placeholder;
            return;
        }
    }
}

void GlimsyTile::UnRegisterPlaceholder(cHybridGlimsyPlaceholder* placeholder) {
    for (cHybridGlimsyPlaceholder*& slot : mPlaceholders) {
        if (placeholder != nullptr && slot == placeholder) {
            slot = nullptr;
            return;
        }
    }
}

u32 GlimsyTile::GetPlaceholderCount() const {
    return static_cast<u32>(std::count_if(std::begin(mPlaceholders), std::end(mPlaceholders), [](auto* p) { return p != nullptr; }));
}

cHybridGlimsyPicture* GlimsyTile::GetPicture(u32 n) const {
    for (cHybridGlimsyPicture* picture : mPictures) {
        // The null test comes first, so n goes down on held pictures alone. With slots A, null, B
        // and n = 1, A lowers n to 0, the gap is skipped and B is returned.
        if (picture != nullptr && n-- == 0) {
            return picture;
        }
    }
    return nullptr;
}

void GlimsyTile::EnablePictures(bool on) {
    for (cHybridGlimsyPicture* picture : mPictures) {
        if (picture != nullptr) {
            picture->SetOff(on ? 0 : 1);
        }
    }
}

void GlimsyTile::Show(bool show) {
    for (cHybridGlimsyPicture* picture : mPictures) {
        if (picture == nullptr) {
            continue;
        }
        if (show) {
            picture->EnterState(&picture->mPopInState);
        } else {
            picture->SetOff(1);
        }
    }
}

void GlimsyTile::ShoutOutRandomPicture() {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    if (random == nullptr) {
        return;
    }
    s32 r = random->Rand(0, static_cast<s32>(mPictureCount));
    // Only the first mPictureCount slots are looked at, holes or not.
    for (u32 i = 0; i < mPictureCount && i < kMaxEntries; ++i) {
        cHybridGlimsyPicture* picture = mPictures[i];
        if (picture == nullptr || picture->mbHightlighted || picture->mSelected != cHybridGlimsyPicture::eNotSet) {
            continue;
        }
        // With r = 3 the third eligible picture is taken. If r is larger than the number of
        // eligible pictures, the loop runs out and nobody shouts.
        if (--r <= 0) {
            if (picture->mCurrentState != &picture->mPopInState) {
                picture->BlendTo(&picture->mShoutOutState);
            }
            return;
        }
    }
}

void GlimsyTile::ResetValidStateAllPictures() {
    for (cHybridGlimsyPicture* picture : mPictures) {
        if (picture != nullptr) {
            picture->mSelected = cHybridGlimsyPicture::eNotSet;
            // 2 is neither of the marks the Best Guess reveal sets, 0 for a match and 1 for a
            // miss.
            picture->mValid = 2;
        }
    }
}

void GlimsyTile::RandomisePictureList() {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    for (int pass = 0; pass < 6; ++pass) {
        for (u32 n = 0; n + 1 < kMaxEntries; ++n) {
            // A gap is swapped onwards without a draw, so it keeps moving towards the end, even
            // when there is no manager. A picture swapped forward is met again at the next n and
            // may travel several slots in one pass.
            if (mPictures[n] == nullptr || (random != nullptr && random->NonCriticalRand(0, 2) == 1)) {
                std::swap(mPictures[n], mPictures[n + 1]);
            }
        }
    }
}

// The shuffle must come first, since pictures are matched in slot order and would otherwise get
// the same places each time. The placeholders are then emptied before any is filled, so that those
// of a matching size are free. A picture that finds none is not assigned.
void GlimsyTile::PopulatePlaceholders(const cMatrix& camera) {
    RandomisePictureList();
    for (cHybridGlimsyPlaceholder* placeholder : mPlaceholders) {
        if (placeholder != nullptr) {
            placeholder->ResignPicture(placeholder->mpPicture);
        }
    }
    // Unit length keeps any scale in the camera matrix from reaching the placed pictures.
    cVector up = Normalised(camera.GetAxisY());
    cVector side = Normalised(camera.GetAxisX());
    cVector position = camera.GetAxisW();
    for (cHybridGlimsyPicture* picture : mPictures) {
        if (picture == nullptr || picture->mType == Static) {
            continue;
        }
        for (cHybridGlimsyPlaceholder* placeholder : mPlaceholders) {
            if (placeholder != nullptr && placeholder->mpPicture == nullptr && placeholder->mSize == picture->mSize) {
                placeholder->AssignPicture(picture, up, side, position);
                break;
            }
        }
    }
}
