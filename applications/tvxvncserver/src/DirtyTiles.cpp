#include "DirtyTiles.h"

namespace vncserver {

void DirtyTiles::resize(int width, int height)
{
    mWidth = width;
    mHeight = height;
    mColumns = (width + cTileSize - 1) / cTileSize;
    mRows = (height + cTileSize - 1) / cTileSize;
    mTiles.assign(size_t(mColumns) * size_t(mRows), TileBox {});
    mNextRow = 0;
}

void DirtyTiles::add(Box const& added)
{
    Box const box = added.intersected({ 0, 0, mWidth, mHeight });
    if (box.empty())
        return;
    for (int row = box.top / cTileSize; row <= (box.bottom - 1) / cTileSize; ++row) {
        for (int column = box.left / cTileSize; column <= (box.right - 1) / cTileSize; ++column) {
            Box const tile { column * cTileSize, row * cTileSize, column * cTileSize + cTileSize,
                row * cTileSize + cTileSize };
            Box const part = box.intersected(tile);
            TileBox& held = at(column, row);
            Box const old = held.empty()
                ? Box {}
                : Box { tile.left + held.left, tile.top + held.top, tile.left + held.right, tile.top + held.bottom };
            Box const all = old.united(part);
            held = { uint8_t(all.left - tile.left), uint8_t(all.top - tile.top), uint8_t(all.right - tile.left),
                uint8_t(all.bottom - tile.top) };
        }
    }
}

bool DirtyTiles::any(Box const& within) const
{
    Box const area = within.intersected({ 0, 0, mWidth, mHeight });
    if (area.empty())
        return false;
    for (int row = area.top / cTileSize; row <= (area.bottom - 1) / cTileSize; ++row) {
        for (int column = area.left / cTileSize; column <= (area.right - 1) / cTileSize; ++column) {
            TileBox const& held = at(column, row);
            if (held.empty())
                continue;
            Box const box { column * cTileSize + held.left, row * cTileSize + held.top, column * cTileSize + held.right,
                row * cTileSize + held.bottom };
            if (!box.intersected(area).empty())
                return true;
        }
    }
    return false;
}

std::vector<Box> DirtyTiles::take(Box const& within, long budget)
{
    std::vector<Box> found;
    // The changed pixels of each rectangle found: a merge may add at most a quarter more.
    std::vector<long> changed;
    Box const area = within.intersected({ 0, 0, mWidth, mHeight });
    if (area.empty())
        return found;
    int const firstRow = area.top / cTileSize;
    int const rows = (area.bottom - 1) / cTileSize - firstRow + 1;
    int const start = mNextRow >= firstRow && mNextRow < firstRow + rows ? mNextRow : firstRow;
    mNextRow = firstRow;
    long taken = 0;
    // Rectangles that ended on the previous tile row, which a run below them may extend.
    size_t previousRow = 0;
    for (int step = 0; step < rows; ++step) {
        int const row = firstRow + (start - firstRow + step) % rows;
        // No rectangle reaches across the wrap from the last row to the first.
        if (row == firstRow)
            previousRow = found.size();
        size_t const thisRow = found.size();
        Box run;
        auto closeRun = [&] {
            if (run.empty())
                return;
            long const runArea = long(run.width()) * run.height();
            taken += runArea;
            for (size_t at = previousRow; at < thisRow; ++at) {
                Box const above = found[at];
                Box const both = above.united(run);
                long const bothArea = long(both.width()) * both.height();
                if (above.empty() || above.bottom != run.top || above.right <= run.left || run.right <= above.left
                    || 4 * bothArea > 5 * (changed[at] + runArea))
                    continue;
                // Moved into this row's part, so that the next row may extend it again.
                found[at] = {};
                found.push_back(both);
                changed.push_back(changed[at] + runArea);
                run = {};
                return;
            }
            found.push_back(run);
            changed.push_back(runArea);
            run = {};
        };
        for (int column = area.left / cTileSize; column <= (area.right - 1) / cTileSize; ++column) {
            TileBox& held = at(column, row);
            Box const box = held.empty() ? Box {}
                                         : Box { column * cTileSize + held.left, row * cTileSize + held.top,
                                               column * cTileSize + held.right, row * cTileSize + held.bottom };
            Box const part = box.intersected(area);
            if (part.empty()) {
                closeRun();
                continue;
            }
            if (part == box)
                held = {};
            run = run.united(part);
        }
        closeRun();
        previousRow = thisRow;
        if (taken >= budget) {
            mNextRow = firstRow + (row - firstRow + 1) % rows;
            break;
        }
    }
    std::erase_if(found, [](Box const& box) { return box.empty(); });
    return found;
}

} // namespace vncserver
