#include "testing/level_writer.h"

#include "testing/byte_writer.h"

namespace Testing {

int LevelWriter::AddCell(std::string name, float minX, float minY, float minZ, float maxX, float maxY, float maxZ) {
    mCells.push_back({std::move(name), {minX, minY, minZ}, {maxX, maxY, maxZ}});
    return static_cast<int>(mCells.size()) - 1;
}

int LevelWriter::AddZone(std::string name, std::vector<int> cells, std::vector<LoadOrder> loadOrders,
                         std::uint8_t rowLength) {
    mZones.push_back({std::move(name), std::move(cells), std::move(loadOrders), rowLength});
    return static_cast<int>(mZones.size()) - 1;
}

std::vector<std::uint8_t> LevelWriter::Build(const std::string& levelName) const {
    // Layout: header, zones, cells, then per zone its cell list and load order, per cell its volume
    // and planes, then the names.
    std::size_t at = CellOffset(static_cast<int>(mCells.size()));
    std::vector<std::uint32_t> cellLists;
    std::vector<std::uint32_t> orders;
    for (const Zone& zone : mZones) {
        cellLists.push_back(zone.cells.empty() ? 0 : static_cast<std::uint32_t>(at));
        at += 4 * zone.cells.size();
        orders.push_back(zone.loadOrders.empty() ? 0 : static_cast<std::uint32_t>(at));
        at += zone.loadOrders.size() * (1 + std::size_t{zone.rowLength});
        at = (at + 3) & ~std::size_t{3};
    }
    std::vector<std::uint32_t> volumes;
    for (std::size_t c = 0; c < mCells.size(); ++c) {
        volumes.push_back(static_cast<std::uint32_t>(at));
        at += 8 + 6 * 16;
    }
    std::vector<std::uint32_t> names;
    names.push_back(static_cast<std::uint32_t>(at));
    at += levelName.size() + 1;
    for (const Zone& zone : mZones) {
        names.push_back(static_cast<std::uint32_t>(at));
        at += zone.name.size() + 1;
    }
    for (const Cell& cell : mCells) {
        names.push_back(static_cast<std::uint32_t>(at));
        at += cell.name.size() + 1;
    }

    ByteWriter out;
    out.BE32(names[0]).BE32(static_cast<std::uint32_t>(mZones.size())).BE32(mZones.empty() ? 0 : kZoneArrayOffset);
    out.BE32(static_cast<std::uint32_t>(mCells.size())).BE32(mCells.empty() ? 0 : static_cast<std::uint32_t>(CellOffset(0)));
    for (std::size_t z = 0; z < mZones.size(); ++z) {
        const Zone& zone = mZones[z];
        out.BE32(names[1 + z]).U8(static_cast<std::uint32_t>(zone.cells.size()));
        out.U8(static_cast<std::uint32_t>(zone.loadOrders.size())).U8(zone.rowLength).U8(0);
        out.BE32(cellLists[z]).BE32(orders[z]);
    }
    for (std::size_t c = 0; c < mCells.size(); ++c) {
        out.BE32(names[1 + mZones.size() + c]).U8(1).U8(0).U8(0).U8(0);
        out.BE32(volumes[c]).BE32(0).BE32(0).BE32(0);
    }
    for (const Zone& zone : mZones) {
        for (int cell : zone.cells) {
            out.BE32(static_cast<std::uint32_t>(CellOffset(cell)));
        }
        for (const LoadOrder& order : zone.loadOrders) {
            out.U8(order.entryZone);
        }
        for (const LoadOrder& order : zone.loadOrders) {
            for (std::size_t i = 0; i < zone.rowLength; ++i) {
                out.U8(i < order.zones.size() ? order.zones[i] : 0xFF);
            }
        }
        out.Align(4);
    }
    for (std::size_t c = 0; c < mCells.size(); ++c) {
        const Cell& cell = mCells[c];
        out.BE32(6).BE32(volumes[c] + 8);
        for (int axis = 0; axis < 3; ++axis) {
            float normal[3] = {0, 0, 0};
            normal[axis] = 1.0f;
            out.FloatBE(normal[0]).FloatBE(normal[1]).FloatBE(normal[2]).FloatBE(cell.min[axis]);
            normal[axis] = -1.0f;
            out.FloatBE(normal[0]).FloatBE(normal[1]).FloatBE(normal[2]).FloatBE(-cell.max[axis]);
        }
    }
    out.CString(levelName);
    for (const Zone& zone : mZones) {
        out.CString(zone.name);
    }
    for (const Cell& cell : mCells) {
        out.CString(cell.name);
    }
    out.Align(4);
    return out.Data();
}

}  // namespace Testing
