#pragma once
// A reader of what the frame being recorded has submitted to the scene, for tests: every record of the
// sorted lists (per engine layer in draw order, per material, per region in index order) and of the
// unsorted lists, with its material, region, flags, references and its primitive decoded on the GPU's
// decoder as the scene will describe its vertices. Call between Scene::Begin and Scene::End.
#include <vector>

#include "NGC/Primitive.h"
#include "NGC/Scene.h"
#include "platform/gx_stream.h"

namespace Testing {

struct DecodedDraw {
    u8 primitive;  // GX_QUADS, GX_TRIANGLESTRIP, ...
    std::vector<GxVertex> vertices;
};

struct Submission {
    s16 material;
    s32 region;
    u32 layer;
    bool sorted;
    u32 bytes;  // what the record takes in frame memory (short, long or unsorted form)
    Scene::PrimitiveParameters record;  // the fields behind `next` are zero for a short record
    bool hasHeader;  // the primitive starts with "PH"
    PrimitiveHeaderView header;
    std::vector<DecodedDraw> draws;
};

std::vector<Submission> FrameSubmissions();

// A quad of float positions (0 to `size`) in one colour (red in the top byte), built in the frame's memory.
const u32* FrameQuad(f32 size, u32 rgba);

// The draw commands of a primitive ("PH", or "I" sharing another's command stream), decoded.
std::vector<DecodedDraw> DecodePrimitive(const u32* prim);

}  // namespace Testing
