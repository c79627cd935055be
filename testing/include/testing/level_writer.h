#pragma once
// Writes visibility levels ("ZDFR" assets): a big-endian level record at offset 0, then the zone and
// cell arrays, each zone's cell references and load-order table, each cell's volumes and planes, and
// the names. Every reference is a byte offset from the start of the level (0 for none).
//   level (20 bytes): name, zone count, zones, cell count, cells
//   zone (16 bytes):  name, cell count (8-bit), entry points (8-bit), row length (8-bit), pad, cells,
//                     load order (entry-point zone indices, then one row per entry point, 0xFF-padded)
//   cell (24 bytes):  name, volume count (8-bit), portals, occluders, teleportals (8-bit, 0 here),
//                     volumes, then three zero references
//   volume (8 bytes): plane count, planes (16 bytes each: normal x, y, z and distance w as floats;
//                     a point p is inside when n . p >= w)
// Cells here are axis-aligned boxes of one volume of six planes.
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

    // Returns the cell's index.
    int AddCell(std::string name, float minX, float minY, float minZ, float maxX, float maxY, float maxZ);
    // Returns the zone's index. Rows are padded with 0xFF to rowLength.
    int AddZone(std::string name, std::vector<int> cells, std::vector<LoadOrder> loadOrders = {},
                std::uint8_t rowLength = 8);

    std::vector<std::uint8_t> Build(const std::string& levelName) const;

    // Offsets in the built level (valid after Build).
    static constexpr std::size_t kZoneArrayOffset = 20;
    std::size_t ZoneOffset(int zone) const { return kZoneArrayOffset + 16 * static_cast<std::size_t>(zone); }
    std::size_t CellOffset(int cell) const { return kZoneArrayOffset + 16 * mZones.size() + 24 * static_cast<std::size_t>(cell); }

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
    std::vector<Cell> mCells;
    std::vector<Zone> mZones;
};

}  // namespace Testing
