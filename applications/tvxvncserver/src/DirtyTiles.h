// What one client has not been sent yet: for each 16×16 tile of the picture the box within it
// that changed. Handed out as few rectangles: neighbouring tiles of a row become one, and a row's
// rectangle becomes one with the touching one above it where their bounding box holds at most a
// quarter more pixels than the two (lines of text of different lengths become one block).
#pragma once

#include "Geometry.h"

#include <cstdint>
#include <vector>

namespace vncserver {

constexpr int cTileSize = 16;

class DirtyTiles {
public:
    void resize(int width, int height);
    void add(Box const& box);
    void addAll() { add({ 0, 0, mWidth, mHeight }); }
    bool any(Box const& within) const;
    // The rectangles of what changed inside `within`, forgotten once handed out: whole tile rows
    // until their area reaches `budget` pixels. The next take goes on after the last row taken,
    // so that a part of the picture that keeps changing does not starve the rest.
    std::vector<Box> take(Box const& within, long budget = 1L << 30);

private:
    struct TileBox {
        uint8_t left = 0;
        uint8_t top = 0;
        uint8_t right = 0;
        uint8_t bottom = 0;
        bool empty() const { return right <= left; }
    };
    TileBox& at(int column, int row) { return mTiles[size_t(row) * size_t(mColumns) + size_t(column)]; }
    TileBox const& at(int column, int row) const { return mTiles[size_t(row) * size_t(mColumns) + size_t(column)]; }

    int mWidth = 0;
    int mHeight = 0;
    int mColumns = 0;
    int mRows = 0;
    int mNextRow = 0;
    std::vector<TileBox> mTiles;
};

} // namespace vncserver
