/*
 * Collects cells, zones, portals, teleportals and occluders and serialises them into one
 * big-endian level file whose records refer to each other by file offset. The Add methods append
 * to lists, and a cell or portal is named afterwards by the index its Add call returned. Build
 * goes over the lists twice: a sizing pass gives each block an offset, then a writing pass emits
 * the bytes in the same order. The two passes must stay in step, because the offsets written are
 * the planned ones. While writing, Build also notes in mFields where names, counts and offsets
 * lie.
 */
#include "testing/level_writer.h"

#include <cmath>

#include "testing/byte_writer.h"

namespace Testing {

// The result is the cell's position in insertion order, which zones, portals and occluders use to
// refer to it. Build turns the two corners into six planes.
int LevelWriter::AddCell(std::string name, float minX, float minY, float minZ, float maxX, float maxY, float maxZ) {
    mCells.push_back({std::move(name), {minX, minY, minZ}, {maxX, maxY, maxZ}});
    return static_cast<int>(mCells.size()) - 1;
}

// A negative entry in `cells` becomes a null slot in the file. rowLength is the width of each load
// order row, whatever the length of its own zone list.
int LevelWriter::AddZone(std::string name, std::vector<int> cells, std::vector<LoadOrder> loadOrders,
                         std::uint8_t rowLength) {
    mZones.push_back({std::move(name), std::move(cells), std::move(loadOrders), rowLength});
    return static_cast<int>(mZones.size()) - 1;
}

// Portals and teleportals share one list and so one numbering. The trailing -1 means no sister
// yet, which Build writes as offset 0.
int LevelWriter::AddPortal(int cell, int connected, std::vector<Point> vertices, std::uint32_t flags) {
    Portal portal{cell, connected, std::move(vertices), flags, false, {}, -1};
    mPortals.push_back(portal);
    return static_cast<int>(mPortals.size()) - 1;
}

// Goes into the same list as AddPortal, but the true mark makes Build put the record in the cell's
// separate teleportal array and append the 16 transform floats.
int LevelWriter::AddTeleportal(int cell, int connected, std::vector<Point> vertices, const float (&transform)[16],
                               std::uint32_t flags) {
    Portal portal{cell, connected, std::move(vertices), flags, true, {}, -1};
    for (int i = 0; i < 16; ++i) portal.transform[i] = transform[i];
    mPortals.push_back(portal);
    return static_cast<int>(mPortals.size()) - 1;
}

// Links one way; a mutual pair takes two calls. `portal` must already have been added, as it
// indexes the list directly, while a negative sister clears the link.
void LevelWriter::SetSister(int portal, int sister) { mPortals[static_cast<std::size_t>(portal)].sister = sister; }

void LevelWriter::AddOccluder(int cell, Point normal, Point point, std::uint8_t projection, std::vector<Point2> projected) {
    mOccluders.push_back({cell, normal, point, projection, std::move(projected)});
}

std::vector<std::uint8_t> LevelWriter::Build(const std::string& levelName) {
    // Starts afresh so that a second Build does not list the fields twice.
    mFields.clear();
    // Notes one patchable spot: its file offset, its width in bytes and, for counts, the size of
    // one counted record as the stride.
    const auto field = [this](std::string what, std::size_t offset, int width, Field::Kind kind, std::uint32_t limit = 0,
                              std::uint32_t stride = 0) {
        mFields.push_back({std::move(what), offset, width, kind, limit, stride});
    };
    const auto U32 = [](std::size_t value) { return static_cast<std::uint32_t>(value); };
    // Layout: header, zones, cells, then per zone its cell list and load order, per cell its volume and
    // planes, its portals, teleportals and occluders, then the portal vertices, the occluder vertices and
    // the names.
    std::size_t at = CellOffset(static_cast<int>(mCells.size()));
    std::vector<std::size_t> cellLists;
    std::vector<std::size_t> orders;
    for (const Zone& zone : mZones) {
        // An empty list gets offset 0, which stands for none throughout the file.
        cellLists.push_back(zone.cells.empty() ? 0 : at);
        at += 4 * zone.cells.size();
        orders.push_back(zone.loadOrders.empty() ? 0 : at);
        // Each load order costs one entry byte plus a row. Two orders with rowLength 4 take 2 * 5
        // = 10 bytes, and the next line rounds the position up to a multiple of 4.
        at += zone.loadOrders.size() * (1 + std::size_t{zone.rowLength});
        at = (at + 3) & ~std::size_t{3};
    }
    struct CellPlace {
        std::size_t volume = 0, portals = 0, teleportals = 0, occluders = 0;
        std::vector<int> portalList, teleportalList, occluderList;
    };
    std::vector<CellPlace> places(mCells.size());
    // Filled for every cell before anything is written, because a sister may be a portal whose
    // record comes later in the file.
    std::vector<std::size_t> portalAt(mPortals.size());
    for (std::size_t c = 0; c < mCells.size(); ++c) {
        CellPlace& place = places[c];
        place.volume = at;
        // An 8-byte volume header, then six planes of four floats.
        at += 8 + 6 * 16;
        // Sorts the shared portal list by owning cell, keeping insertion order. A portal whose
        // cell index matches no cell gets no record, though its vertices still take up space.
        for (std::size_t p = 0; p < mPortals.size(); ++p) {
            if (mPortals[p].cell == static_cast<int>(c)) {
                (mPortals[p].teleportal ? place.teleportalList : place.portalList).push_back(static_cast<int>(p));
            }
        }
        for (std::size_t o = 0; o < mOccluders.size(); ++o) {
            if (mOccluders[o].cell == static_cast<int>(c)) place.occluderList.push_back(static_cast<int>(o));
        }
        place.portals = place.portalList.empty() ? 0 : at;
        for (int p : place.portalList) {
            portalAt[static_cast<std::size_t>(p)] = at;
            // Bounds and plane take 48 bytes, then come four words, the flags and 12 zero bytes:
            // 48 + 16 + 4 + 12 = 80.
            at += 80;
        }
        place.teleportals = place.teleportalList.empty() ? 0 : at;
        for (int p : place.teleportalList) {
            portalAt[static_cast<std::size_t>(p)] = at;
            // A portal record of 80 bytes followed by 16 floats of transform.
            at += 144;
        }
        place.occluders = place.occluderList.empty() ? 0 : at;
        at += 32 * place.occluderList.size();
    }
    // Vertices are laid out by portal index, not by cell, so the write loop near the end must walk
    // mPortals the same way.
    std::vector<std::size_t> vertexAt(mPortals.size());
    for (std::size_t p = 0; p < mPortals.size(); ++p) {
        vertexAt[p] = mPortals[p].vertices.empty() ? 0 : at;
        at += 16 * mPortals[p].vertices.size();
    }
    std::vector<std::size_t> projectedAt(mOccluders.size());
    for (std::size_t o = 0; o < mOccluders.size(); ++o) {
        projectedAt[o] = mOccluders[o].projected.empty() ? 0 : at;
        at += 8 * mOccluders[o].projected.size();
    }
    // Index 0 is the level name, zones follow from 1, and cells from 1 + the zone count. The extra
    // byte per name is the terminator.
    std::vector<std::size_t> names;
    names.push_back(at);
    at += levelName.size() + 1;
    for (const Zone& zone : mZones) {
        names.push_back(at);
        at += zone.name.size() + 1;
    }
    for (const Cell& cell : mCells) {
        names.push_back(at);
        at += cell.name.size() + 1;
    }

    ByteWriter out;
    // Fields are noted before their bytes go out, so out.Size() is the start of the record and the
    // additions are positions within it.
    field("level name", out.Size(), 4, Field::kName);
    field("zone count", out.Size() + 4, 4, Field::kCount, 255, 16);
    field("zone array", out.Size() + 8, 4, Field::kArray);
    field("cell count", out.Size() + 12, 4, Field::kCount, 128, 24);
    field("cell array", out.Size() + 16, 4, Field::kArray);
    out.BE32(U32(names[0])).BE32(U32(mZones.size())).BE32(mZones.empty() ? 0 : U32(kZoneArrayOffset));
    out.BE32(U32(mCells.size())).BE32(mCells.empty() ? 0 : U32(CellOffset(0)));
    for (std::size_t z = 0; z < mZones.size(); ++z) {
        const Zone& zone = mZones[z];
        const std::string tag = "zone " + std::to_string(z) + " ";
        field(tag + "name", out.Size(), 4, Field::kName);
        field(tag + "cell count", out.Size() + 4, 1, Field::kCount, 0, 4);
                field(tag + "row length", out.Size() + 6, 1, Field::kCount, 8);
        field(tag + "cell list", out.Size() + 8, 4, Field::kArray);
        if (orders[z] != 0) {
            // The stride covers both parts an extra load order would need, its entry byte and its
            // row.
            field(tag + "entry points", out.Size() + 5, 1, Field::kCount, 0, 1u + zone.rowLength);
            field(tag + "load order", out.Size() + 12, 4, Field::kBytes);
        }
        out.BE32(U32(names[1 + z])).U8(U32(zone.cells.size()));
        out.U8(U32(zone.loadOrders.size())).U8(zone.rowLength).U8(0);
        out.BE32(U32(cellLists[z])).BE32(U32(orders[z]));
    }
    for (std::size_t c = 0; c < mCells.size(); ++c) {
        const CellPlace& place = places[c];
        const std::string tag = "cell " + std::to_string(c) + " ";
        field(tag + "name", out.Size(), 4, Field::kName);
        field(tag + "volume count", out.Size() + 4, 1, Field::kCount, 0, 8);
        field(tag + "volumes", out.Size() + 8, 4, Field::kArray);
        // Optional arrays get fields just when they exist, so no noted offset is a null one.
        if (!place.portalList.empty()) {
            field(tag + "portal count", out.Size() + 5, 1, Field::kCount, 0, 80);
            field(tag + "portals", out.Size() + 12, 4, Field::kArray);
        }
        if (!place.occluderList.empty()) {
            field(tag + "occluder count", out.Size() + 6, 1, Field::kCount, 0, 32);
            field(tag + "occluders", out.Size() + 16, 4, Field::kArray);
        }
        if (!place.teleportalList.empty()) {
            field(tag + "teleportal count", out.Size() + 7, 1, Field::kCount, 0, 144);
            field(tag + "teleportals", out.Size() + 20, 4, Field::kArray);
        }
        // Counts run volume, portal, occluder, teleportal, and the four offsets follow in that
        // order, although the teleportal records themselves lie before the occluders.
        out.BE32(U32(names[1 + mZones.size() + c])).U8(1).U8(U32(place.portalList.size()));
        out.U8(U32(place.occluderList.size())).U8(U32(place.teleportalList.size()));
        out.BE32(U32(place.volume)).BE32(U32(place.portals)).BE32(U32(place.occluders)).BE32(U32(place.teleportals));
    }
    for (std::size_t z = 0; z < mZones.size(); ++z) {
        const Zone& zone = mZones[z];
        for (std::size_t i = 0; i < zone.cells.size(); ++i) {
            const int cell = zone.cells[i];
            // A null slot is not noted, since it refers to no cell.
            if (cell >= 0) field("zone " + std::to_string(z) + " cell slot " + std::to_string(i), out.Size(), 4, Field::kRecord);
            out.BE32(cell < 0 ? 0 : U32(CellOffset(cell)));
        }
        // All entry zones come first as one byte array, and the rows follow as a second block.
        for (const LoadOrder& order : zone.loadOrders) {
            out.U8(order.entryZone);
        }
        for (const LoadOrder& order : zone.loadOrders) {
            for (std::size_t i = 0; i < zone.rowLength; ++i) {
                // Short rows are filled with 0xFF and long ones are cut. With rowLength 4, zones
                // {2, 5} become 02 05 FF FF.
                out.U8(i < order.zones.size() ? order.zones[i] : 0xFF);
            }
        }
        // Matches the rounding in the sizing pass; without it the later offsets would be off by up
        // to 3 bytes.
        out.Align(4);
    }
    const auto writePortal = [&](std::size_t p) {
        const Portal& portal = mPortals[p];
        const std::string tag = (portal.teleportal ? "teleportal " : "portal ") + std::to_string(p) + " ";
        // Starts as an inverted box so that the first vertex replaces both ends. A portal without
        // vertices keeps these values in the file.
        float lo[3] = {1e30f, 1e30f, 1e30f};
        float hi[3] = {-1e30f, -1e30f, -1e30f};
        for (const Point& v : portal.vertices) {
            const float xyz[3] = {v.x, v.y, v.z};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::fmin(lo[k], xyz[k]);
                hi[k] = std::fmax(hi[k], xyz[k]);
            }
        }
        out.FloatBE(lo[0]).FloatBE(lo[1]).FloatBE(lo[2]).FloatBE(1.0f);
        out.FloatBE(hi[0]).FloatBE(hi[1]).FloatBE(hi[2]).FloatBE(1.0f);
        Point n{0, 0, 0};
        float w = 0;
        // The plane comes from the first three vertices alone. For (0,0,2), (1,0,2), (0,1,2) the
        // cross product is (0,0,1) and w is 2; reversing the winding flips both signs.
        if (portal.vertices.size() >= 3) {
            const Point& a = portal.vertices[0];
            const Point& b = portal.vertices[1];
            const Point& c = portal.vertices[2];
            const Point e1{b.x - a.x, b.y - a.y, b.z - a.z};
            const Point e2{c.x - a.x, c.y - a.y, c.z - a.z};
            n = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
            const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            // Collinear vertices give a zero normal, which is left as it is to avoid dividing by
            // zero.
            if (length > 0) n = {n.x / length, n.y / length, n.z / length};
            w = n.x * a.x + n.y * a.y + n.z * a.z;
        }
        out.FloatBE(n.x).FloatBE(n.y).FloatBE(n.z).FloatBE(w);
        if (!portal.vertices.empty()) {
            field(tag + "vertex count", out.Size(), 4, Field::kCount, 0, 16);
            field(tag + "vertices", out.Size() + 4, 4, Field::kArray);
            if (portal.connected >= 0) field(tag + "connected cell", out.Size() + 8, 4, Field::kRecord);
            if (portal.sister >= 0) field(tag + "sister", out.Size() + 12, 4, Field::kRecord);
        }
        out.BE32(U32(portal.vertices.size())).BE32(U32(vertexAt[p]));
        out.BE32(portal.connected < 0 ? 0 : U32(CellOffset(portal.connected)));
        // Works for sisters in other cells and for later ones, as portalAt is already complete.
        out.BE32(portal.sister < 0 ? 0 : U32(portalAt[static_cast<std::size_t>(portal.sister)]));
        out.BE32(portal.flags).Zeros(12);
        if (portal.teleportal) {
            for (float f : portal.transform) out.FloatBE(f);
        }
    };
    for (std::size_t c = 0; c < mCells.size(); ++c) {
        const CellPlace& place = places[c];
        const Cell& cell = mCells[c];
        out.BE32(6).BE32(U32(place.volume + 8));
        // Each axis gives two inward planes, with a point inside when n.p >= w. For min -2 and max
        // 5 these are (+1, w -2) and (-1, w -5).
        for (int axis = 0; axis < 3; ++axis) {
            float normal[3] = {0, 0, 0};
            normal[axis] = 1.0f;
            out.FloatBE(normal[0]).FloatBE(normal[1]).FloatBE(normal[2]).FloatBE(cell.min[axis]);
            normal[axis] = -1.0f;
            out.FloatBE(normal[0]).FloatBE(normal[1]).FloatBE(normal[2]).FloatBE(-cell.max[axis]);
        }
        // Uses the planned offset rather than out.Size(), because the volume has already been
        // written here.
        mFields.push_back({"cell " + std::to_string(c) + " plane count", place.volume, 4, Field::kCount, 0, 16});
        mFields.push_back({"cell " + std::to_string(c) + " planes", place.volume + 4, 4, Field::kArray, 0});
        // Portals, teleportals, occluders: the order in which the sizing pass handed out their
        // offsets.
        for (int p : place.portalList) writePortal(static_cast<std::size_t>(p));
        for (int p : place.teleportalList) writePortal(static_cast<std::size_t>(p));
        for (int o : place.occluderList) {
            const Occluder& occluder = mOccluders[static_cast<std::size_t>(o)];
            const Point& n = occluder.normal;
            const Point& q = occluder.point;
            // The fourth value is minus n.q, the opposite sign to the one stored for portals and
            // cell planes.
            out.FloatBE(n.x).FloatBE(n.y).FloatBE(n.z).FloatBE(-(n.x * q.x + n.y * q.y + n.z * q.z));
            const std::string tag = "occluder " + std::to_string(o) + " ";
            field(tag + "projection", out.Size() + 1, 1, Field::kCount, 2);
            if (!occluder.projected.empty()) {
                field(tag + "vertex count", out.Size(), 1, Field::kCount, 0, 8);
                field(tag + "vertices", out.Size() + 4, 4, Field::kArray);
            }
            out.U8(U32(occluder.projected.size())).U8(occluder.projection).U8(0).U8(0);
            out.BE32(U32(projectedAt[static_cast<std::size_t>(o)])).Zeros(8);
        }
    }
    for (const Portal& portal : mPortals) {
        for (const Point& v : portal.vertices) out.FloatBE(v.x).FloatBE(v.y).FloatBE(v.z).FloatBE(1.0f);
    }
    for (const Occluder& occluder : mOccluders) {
        for (const Point2& v : occluder.projected) out.FloatBE(v.u).FloatBE(v.v);
    }
    out.CString(levelName);
    for (const Zone& zone : mZones) {
        out.CString(zone.name);
    }
    for (const Cell& cell : mCells) {
        out.CString(cell.name);
    }
    // Taken before the final padding, so it marks the end of the last name rather than the size of
    // the returned data.
    mUsedSize = out.Size();
    out.Align(4);
    return out.Data();
}

}  // namespace Testing
