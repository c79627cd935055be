#pragma once
// The handlers of the three font asset types. Each feeds both font registries:
//   "TTF" font file:  Morwel::FontDataManager, then Morwel::alt::FontDataManager (load and unload);
//   "GLY" glyph list: Morwel::alt::FontDataManager first (it reads the lines before the other cuts
//                     them at their colons), then Morwel::FontDataManager;
//   "FMP" font map:   Morwel::FontDataManager; unloading any map empties the whole map.
// Registered in the order "FMP", "TTF", "GLY".

namespace Morwel::alt {

void AddFontAssetHandlers();
void RemoveFontAssetHandlers();

}  // namespace Morwel::alt
