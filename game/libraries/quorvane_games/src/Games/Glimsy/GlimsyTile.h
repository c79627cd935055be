#pragma once
// One of the eight picture tiles (in one of its two variations): the pictures and placeholders of that
// part of the world. Pictures are handed over as the world loads and switched off; at each game start
// the tile shuffles its pictures onto free placeholders of their size; the camera's tile shows its
// pictures. At most 70 pictures and 70 placeholders; further ones are not taken. Main thread only.
#include "Maths/cMatrix.h"
#include "hybrids/Quorvane/Glimsy/HybridGlimsy.h"
#include "platform/types.h"

class GlimsyTile {
public:
    static constexpr u32 kMaxEntries = 70;

    // Every slot free; `index` is the tile's place in the ring (0-7).
    void Init(u32 index);
    // Into the first free slot, switched off; an entity already held or a full tile changes nothing.
    void RegisterPicture(cHybridGlimsyPicture* picture);
    void UnRegisterPicture(cHybridGlimsyPicture* picture);
    void RegisterPlaceholder(cHybridGlimsyPlaceholder* placeholder);
    void UnRegisterPlaceholder(cHybridGlimsyPlaceholder* placeholder);

    // The n-th held picture in slot order (from 0); null when fewer are held.
    cHybridGlimsyPicture* GetPicture(u32 n) const;
    // The first held picture: a random one once the game has shuffled the tile.
    cHybridGlimsyPicture* GetRandomPicture() const { return GetPicture(0); }
    void EnablePictures(bool on);
    // With `show` every picture pops in; without, every picture is switched off.
    void Show(bool show);
    // Picks a picture nobody has highlighted or claimed (r of the game-outcome stream counting down
    // over them, r 0 and 1 choosing the first) and blends it into its shout-out, unless it is popping in.
    void ShoutOutRandomPicture();
    void ResetValidStateAllPictures();
    // Six passes of neighbour swaps from the cosmetic stream; free slots drift to the end.
    void RandomisePictureList();
    // Shuffles, empties the placeholders and gives each non-static picture the first free placeholder of
    // its size, placed facing the camera whose matrix (turned to face back along its view) is given.
    void PopulatePlaceholders(const cMatrix& camera);
    void Update() {}

    u32 GetPlaceholderCount() const;

    cMatrix mCameraMatrix;
    u32 mPictureCount = 0;
    cHybridGlimsyPicture* mPictures[kMaxEntries] = {};
    cHybridGlimsyPlaceholder* mPlaceholders[kMaxEntries] = {};
    u32 mTileIndex = 0;
};
