#pragma once
// Our own encoder of VP6 key pictures, so that movie fixtures carry real compressed pictures: the
// simple profile, one fixed quantiser, the default coefficient models (no model update is sent) and
// every 8 x 8 block's quantised DCT coefficients through the format's range coder, with the format's
// DC prediction. The pictures are stored bottom row first, as the VP6 (not the Flash variant) decoder
// expects, so a decoder shows them top row on top. Nothing here aims at compression.
#include <cstdint>
#include <vector>

#include "testing/yuv_picture.h"

namespace Testing {

class Vp6KeyPictureWriter {
public:
    // The quantiser index written into every picture (0 coarse .. 63 fine).
    static constexpr int kQuantiser = 56;

    // One compressed key picture (the payload of a movie picture chunk). Width and height up to
    // 4080; a size that is not a multiple of 16 is padded by repeating the last row and column.
    static std::vector<std::uint8_t> Encode(const YuvPicture& picture);
};

}  // namespace Testing
