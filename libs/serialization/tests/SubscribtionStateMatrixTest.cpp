/*
 * Exercises the grid of subscription states, in which a column stands for a channel and a row for
 * a kind of subscription. Columns are added as bits are set, queries beyond the grid answer as if
 * nothing were set, and the client row also drives a time stamp. Each test starts from a fresh
 * matrix, which has no columns.
 */
#include "presentation/SubscribtionStateMatrix.h"

#include <gtest/gtest.h>

using sl::SubscribtionStateMatrix;

TEST(SubscribtionStateMatrix, GrowsInStepsOf64Columns)
{
    SubscribtionStateMatrix matrix;
    EXPECT_EQ(matrix.getSetPositions(SubscribtionStateMatrix::SUBSCRIBER), 0u);
    matrix.Set(70, SubscribtionStateMatrix::SUBSCRIBER);
    // Index 70 needs 71 columns, which is rounded up to 2 * 64 = 128; the 4 rows are fixed.
    EXPECT_EQ(matrix.size(), (hx::Point { 128, 4 }));
    EXPECT_EQ(matrix.getSetPositions(SubscribtionStateMatrix::SUBSCRIBER), 1u);
    matrix.Reset(70, SubscribtionStateMatrix::SUBSCRIBER);
    EXPECT_EQ(matrix.getSetPositions(SubscribtionStateMatrix::SUBSCRIBER), 0u);
    EXPECT_EQ(matrix.size(), (hx::Point { 128, 4 })); // never shrinks
}

TEST(SubscribtionStateMatrix, ClientTimeChangesOnlyBetweenNoneAndSome)
{
    SubscribtionStateMatrix matrix;
    // All bits set is the value before any client has come.
    EXPECT_EQ(matrix.mClientStateChangeTime, ~uint64_t(0));
    matrix.Set(1, SubscribtionStateMatrix::SUBSCRIBER);
    EXPECT_EQ(matrix.mClientStateChangeTime, ~uint64_t(0)); // not the client row
    matrix.Set(2, SubscribtionStateMatrix::CLIENT_ROOT_SUBSCRIBER);
    uint64_t first = matrix.mClientStateChangeTime;
    EXPECT_NE(first, ~uint64_t(0));
    EXPECT_TRUE(matrix.hasClientRootSubscriber());
    EXPECT_TRUE(matrix.hasClientRootSubscriber(2));
    EXPECT_FALSE(matrix.hasClientRootSubscriber(3));
    // Column 5000 lies outside the grid and is answered with false, without growing it.
    EXPECT_FALSE(matrix.hasClientRootSubscriber(5000));

    // A planted value makes a write visible even if the clock has not moved on since the last one.
    matrix.mClientStateChangeTime = 11;
    matrix.Set(3, SubscribtionStateMatrix::CLIENT_ROOT_SUBSCRIBER); // a second client
    EXPECT_EQ(matrix.mClientStateChangeTime, 11u);
    matrix.Reset(2, SubscribtionStateMatrix::CLIENT_ROOT_SUBSCRIBER); // one of two leaves
    EXPECT_EQ(matrix.mClientStateChangeTime, 11u);
    // Clearing a whole column must notice the loss of the last client just as a single Reset does.
    matrix.ResetColumn(3); // the last leaves
    EXPECT_NE(matrix.mClientStateChangeTime, 11u);
    EXPECT_FALSE(matrix.hasClientRootSubscriber());
}

TEST(SubscribtionStateMatrix, ColumnsRowsAndUnions)
{
    SubscribtionStateMatrix matrix;
    matrix.ResetColumn(500); // beyond the grid: nothing
    EXPECT_EQ(matrix.size().x, 0);
    for (int channel : { 0, 5, 9 }) {
        matrix.Set(channel, SubscribtionStateMatrix::SUBSCRIBER);
        matrix.Set(channel, SubscribtionStateMatrix::ROOT_SUBSCRIBER);
    }
    // Takes channel 5 out of both rows, leaving 0 and 9 in each.
    matrix.ResetColumn(5);
    EXPECT_EQ(matrix.getSetPositions(SubscribtionStateMatrix::SUBSCRIBER), 2u);
    EXPECT_EQ(matrix.getSetPositions(SubscribtionStateMatrix::ROOT_SUBSCRIBER), 2u);
    matrix.ResetRow(SubscribtionStateMatrix::ROOT_SUBSCRIBER);
    EXPECT_EQ(matrix.getSetPositions(SubscribtionStateMatrix::ROOT_SUBSCRIBER), 0u);
    EXPECT_EQ(matrix.getSetPositions(SubscribtionStateMatrix::SUBSCRIBER), 2u);

    // The source is wider than the 64 columns in use, so the union has to grow the matrix to 128
    // before bit 90 fits.
    hx::BitArray wide(hx::Point { 100, 1 });
    wide.Set(90, 0);
    matrix.AssignUnion(SubscribtionStateMatrix::WEAK_ROOT_SUBSCRIBER, wide, 0, 1);
    EXPECT_EQ(matrix.size().x, 128);
    EXPECT_EQ(matrix.getSetPositions(SubscribtionStateMatrix::WEAK_ROOT_SUBSCRIBER), 1u);
    matrix.AssignSubtract(SubscribtionStateMatrix::WEAK_ROOT_SUBSCRIBER, wide, 0, 1);
    EXPECT_EQ(matrix.getSetPositions(SubscribtionStateMatrix::WEAK_ROOT_SUBSCRIBER), 0u);
    matrix.Reset();
    EXPECT_EQ(matrix.sum(), 0);
}

// The result has three values, seen from the given set: 1 when all its bits are in the row, 2 when
// only some are, 0 when none is. With 1 and 2 in the row, {2} gives 1, {2, 3} gives 2 and {7}
// gives 0.
TEST(SubscribtionStateMatrix, SubsetTestAgainstARow)
{
    SubscribtionStateMatrix matrix;
    hx::StatBitArray empty(hx::Point { 64, 1 });
    // An empty set counts as contained, even in a matrix without columns.
    EXPECT_EQ(matrix.bitArrayInBitArray(SubscribtionStateMatrix::SUBSCRIBER, empty), 1);
    matrix.Set(1, SubscribtionStateMatrix::SUBSCRIBER);
    matrix.Set(2, SubscribtionStateMatrix::SUBSCRIBER);
    hx::StatBitArray some(hx::Point { 64, 1 });
    some.Set(2u, 0u);
    EXPECT_EQ(matrix.bitArrayInBitArray(SubscribtionStateMatrix::SUBSCRIBER, some), 1);
    some.Set(3u, 0u);
    EXPECT_EQ(matrix.bitArrayInBitArray(SubscribtionStateMatrix::SUBSCRIBER, some), 2);
    hx::StatBitArray other(hx::Point { 64, 1 });
    other.Set(7u, 0u);
    EXPECT_EQ(matrix.bitArrayInBitArray(SubscribtionStateMatrix::SUBSCRIBER, other), 0);
    EXPECT_EQ(matrix.bitArrayInBitArray(SubscribtionStateMatrix::ROOT_SUBSCRIBER, some), 0);
}
