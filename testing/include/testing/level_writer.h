#pragma once
// Writes visibility levels ("ZDFR" assets): a big-endian level record at offset 0, then the zone and
// cell arrays, each zone's cell references and load-order table, each cell's volume and planes, portal,
// teleportal and occluder arrays, the portals' vertices, the occluders' projected vertices, and the
// names. Every reference is a byte offset from the start of the level (0 for none).
//   level (20 bytes):      name, zone count, zones, cell count, cells
//   zone (16 bytes):       name, cell count (8-bit), entry points (8-bit), row length (8-bit), pad, cells,
//                          load order (entry-point zone indices, then one row per entry point, 0xFF-padded)
//   cell (24 bytes):       name, volume, portal, occluder and teleportal counts (8-bit each), then the
//                          four array references
//   volume (8 bytes):      plane count, planes (16 bytes each: normal x, y, z and distance w as floats;
//                          a point p is inside when n . p >= w)
//   portal (80 bytes):     box min, box max, plane, vertex count, vertices (16 bytes each), connected
//                          cell, sister portal, flags, 12 bytes of padding
//   teleportal (144):      a portal, then the transform to its sister (16 floats, row by row)
//   occluder (32 bytes):   plane, vertex count (8-bit), projection (8-bit: 0 (y, z), 1 (x, z), 2 (x, y)),
//                          two pad bytes, projected vertices (pairs of floats), 8 bytes of padding
// Cells here are axis-aligned boxes of one volume of six planes. The writer lists the place of every
// reference and count it writes, so tests can damage each one.
#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

class LevelWriter {
public:
    struct LoadOrder {
        std::uint8_t entryZone;            // the zone arrived from
        std::vector<std::uint8_t> zones;   // the zones to load, in order
    };
    struct Point {
        float x, y, z;
    };
    struct Point2 {
        float u, v;
    };
    // One reference or count of the built level.
    struct Field {
        enum Kind { kName, kArray, kRecord, kBytes, kCount };
        std::string what;
        std::size_t offset;
        int width;            // bytes: 1 or 4
        Kind kind;            // kArray: 4-aligned array; kRecord: onto one record of an array
        std::uint32_t limit;  // counts: the largest value the format allows (0: none beyond the block)
        std::uint32_t stride = 0;  // counts: bytes of the block each unit takes
    };

    // Returns the cell's index.
    int AddCell(std::string name, float minX, float minY, float minZ, float maxX, float maxY, float maxZ);
    // Returns the zone's index. A cell of -1 is an empty slot. Rows are padded with 0xFF to rowLength.
    int AddZone(std::string name, std::vector<int> cells, std::vector<LoadOrder> loadOrders = {},
                std::uint8_t rowLength = 8);
    // A portal of `cell` into `connected` (-1: none) through the polygon; returns its number, shared
    // with teleportals. Its plane is taken from the first three vertices.
    int AddPortal(int cell, int connected, std::vector<Point> vertices, std::uint32_t flags = 0);
    // A teleportal: what is seen through it is carried by `transform` (16 floats, rows x, y, z, position).
    int AddTeleportal(int cell, int connected, std::vector<Point> vertices, const float (&transform)[16],
                      std::uint32_t flags = 0);
    void SetSister(int portal, int sister);
    // An occluder of `cell`: the polygon lies in the plane through `point` with normal `normal`, stored as
    // the portal walk reads it (n . p + w = 0 on the plane); `projected` is the polygon in the coordinate
    // pair `projection` picks, counter-clockwise.
    void AddOccluder(int cell, Point normal, Point point, std::uint8_t projection, std::vector<Point2> projected);

    std::vector<std::uint8_t> Build(const std::string& levelName);

    // Offsets in the built level (valid after Build).
    static constexpr std::size_t kZoneArrayOffset = 20;
    std::size_t ZoneOffset(int zone) const { return kZoneArrayOffset + 16 * static_cast<std::size_t>(zone); }
    std::size_t CellOffset(int cell) const { return kZoneArrayOffset + 16 * mZones.size() + 24 * static_cast<std::size_t>(cell); }
    // Every reference and count written by the last Build.
    const std::vector<Field>& Fields() const { return mFields; }
    // Bytes up to the end of the last name (the rest is padding).
    std::size_t UsedSize() const { return mUsedSize; }

private:
    struct Cell {
        std::string name;
        float min[3];
        float max[3];
    };
    struct Zone {
        std::string name;
        std::vector<int> cells;
        std::vector<LoadOrder> loadOrders;
        std::uint8_t rowLength;
    };
    struct Portal {
        int cell;
        int connected;
        std::vector<Point> vertices;
        std::uint32_t flags;
        bool teleportal;
        float transform[16];
        int sister = -1;
    };
    struct Occluder {
        int cell;
        Point normal;
        Point point;
        std::uint8_t projection;
        std::vector<Point2> projected;
    };
    std::vector<Cell> mCells;
    std::vector<Zone> mZones;
    std::vector<Portal> mPortals;
    std::vector<Occluder> mOccluders;
    std::vector<Field> mFields;
    std::size_t mUsedSize = 0;
};

}  // namespace Testing
