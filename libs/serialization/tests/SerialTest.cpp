#include "presentation/Serial.h"

#include <gtest/gtest.h>

namespace {

TEST(SerialPriority, MatrixMovesWithinTheQoSClass)
{
    sl::Serial::InitPriorityMatrix();
    int const expected[9][9] = {
        { 0, 0, 0, 0, 0, 0, 0, 0, 0 },
        { 1, 1, 5, 6, 6, 6, 6, 6, 6 },
        { 2, 2, 2, 3, 4, 4, 4, 4, 4 },
        { 2, 2, 2, 3, 4, 4, 4, 4, 4 },
        { 2, 2, 2, 3, 4, 4, 4, 4, 4 },
        { 1, 1, 1, 1, 1, 5, 6, 6, 6 },
        { 1, 1, 1, 1, 1, 5, 6, 6, 6 },
        { 7, 7, 7, 7, 7, 7, 7, 7, 8 },
        { 7, 7, 7, 7, 7, 7, 7, 7, 8 },
    };
    for (int level = 0; level < 9; ++level)
        for (int target = 0; target < 9; ++target)
            EXPECT_EQ(sl::Serial::priorityMatrix[level][target], expected[level][target])
                << "level " << level << " target " << target;
}

TEST(SerialPriority, ShiftClampsTheTarget)
{
    sl::Serial::InitPriorityMatrix();
    struct Case {
        int level, delta, result;
    };
    for (Case const& t : { Case { 1, 1, 5 }, Case { 6, 3, 6 }, Case { 3, -1, 2 }, Case { 8, 0, 8 }, Case { 0, 5, 0 },
             Case { 2, 100, 4 }, Case { 8, -100, 7 }, Case { 5, -1, 1 } }) {
        EXPECT_EQ(sl::Serial::ShiftPriorityLevel(static_cast<sl::PriorityLevel>(t.level), t.delta), t.result)
            << t.level << " " << t.delta;
    }
}

} // namespace
