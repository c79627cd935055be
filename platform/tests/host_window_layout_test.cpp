// Where the picture lies in a window of any size, and the pointer the mouse gives, at both aspects.
#include <gtest/gtest.h>

#include "platform/host_window.h"

using Platform::FitPicture;
using Platform::PictureRect;

namespace {

TEST(WindowLayout, PictureFitsCentredWithItsShape) {
    const struct {
        s32 windowW, windowH;
        u32 width, height;
        bool wide;
        PictureRect expected;
    } cases[] = {
        {640, 448, 640, 448, false, {0, 0, 640, 448}},      // the window's own size: one pixel a pixel
        {1280, 448, 640, 448, false, {320, 0, 640, 448}},   // wider: bars left and right
        {1280, 1000, 640, 448, false, {0, 52, 1280, 896}},  // taller: twice the size, bars above and below
        {1920, 1008, 640, 448, false, {240, 0, 1440, 1008}},
        {1920, 1008, 640, 448, true, {0, 0, 1920, 1008}},  // 16:9: 4/3 wider, 2.25 times 853.3 x 448
        {853, 448, 640, 448, true, {0, 0, 853, 448}},
        {640, 512, 640, 512, false, {0, 0, 640, 512}},  // PAL
        {0, 448, 640, 448, false, {0, 0, 0, 0}},        // a window of no size shows nothing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitPicture(c.windowW, c.windowH, c.width, c.height, c.wide), c.expected)
            << c.windowW << "x" << c.windowH << (c.wide ? " 16:9" : " 4:3");
    }
    EXPECT_EQ(Platform::NaturalPicture(640, 448, false), (PictureRect{0, 0, 640, 448}));
    EXPECT_EQ(Platform::NaturalPicture(640, 448, true), (PictureRect{0, 0, 853, 448}));
    EXPECT_EQ(Platform::NaturalPicture(640, 512, true), (PictureRect{0, 0, 853, 512}));
}

// The picture's corners are the pointer's -1 and +1 whatever the window and the aspect; outside the
// picture (on the bars) the pointer goes beyond them.
TEST(WindowLayout, WindowPixelsToPointer) {
    const PictureRect narrow = FitPicture(1920, 1008, 640, 448, false);
    const PictureRect wide = FitPicture(1920, 1008, 640, 448, true);
    const struct {
        const PictureRect* picture;
        s32 x, y;
        f32 pointerX, pointerY;
    } cases[] = {
        {&narrow, 240, 0, -1.0f, -1.0f},  {&narrow, 960, 504, 0.0f, 0.0f}, {&narrow, 1680, 1008, 1.0f, 1.0f},
        {&narrow, 0, 252, -4.0f / 3.0f, -0.5f},  // on the left bar, 240 pixels of 720 past the edge
        {&wide, 0, 0, -1.0f, -1.0f},      {&wide, 960, 504, 0.0f, 0.0f},   {&wide, 1440, 252, 0.5f, -0.5f},
        {&wide, 1920, 1008, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        f32 x = 9.0f, y = 9.0f;
        Platform::PointerFromWindow(*c.picture, c.x, c.y, x, y);
        EXPECT_FLOAT_EQ(x, c.pointerX) << c.x << "," << c.y << (c.picture == &wide ? " 16:9" : " 4:3");
        EXPECT_FLOAT_EQ(y, c.pointerY) << c.x << "," << c.y << (c.picture == &wide ? " 16:9" : " 4:3");
    }
}

}  // namespace
