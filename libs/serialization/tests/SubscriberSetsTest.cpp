// The subscriber sets a home hands out: one row of a scratch set from the thread's context, held
// by a StatBitArrayContext that gives it back when it ends.
#include "RemoteTestClasses.h"

#include "mem/StatBitArray.h"
#include "presentation/SerializationContext.h"

#include <gtest/gtest.h>

#include <vector>

using sl::IExternizable;
using sl::SerializationContext;
using sl::StatBitArrayContext;
using test_classes::CounterRMI;

namespace {

// Reads row 0 only and goes through the columns upwards, so expected lists must be in ascending
// order.
std::vector<int> subscriberSetChannels(hx::StatBitArray const& set)
{
    std::vector<int> channels;
    for (int c = 0; c < set.size().x; ++c)
        if (set.get(unsigned(c), 0))
            channels.push_back(c);
    return channels;
}

TEST(SubscriberSets, RowsComeAsOneScratchRowGivenBackAtTheEnd)
{
    // Channel 2 is in two rows, while 5, 9 and 70 each lack the SUBSCRIBER or the root mark. Every
    // query below therefore has a channel it must leave out.
    SmartPtr<CounterRMI> home(new CounterRMI());
    sl::SubscribtionStateMatrix& matrix = home->mSubscribtionMatrix;
    matrix.Set(2, IExternizable::SUBSCRIBER); // synchronized
    matrix.Set(2, IExternizable::ROOT_SUBSCRIBER);
    matrix.Set(5, IExternizable::WEAK_ROOT_SUBSCRIBER); // waiting
    matrix.Set(9, IExternizable::SUBSCRIBER); // a child's subscriber
    matrix.Set(70, IExternizable::ROOT_SUBSCRIBER);
    matrix.Set(70, IExternizable::CLIENT_ROOT_SUBSCRIBER);
    SerializationContext* context = SerializationContext::GetSerializationContext();
    // Compared relatively, since the thread's context is shared and need not start at zero.
    uint32_t const depth = context->mBitArrayDepth;
    {
        StatBitArrayContext subscribers;
        // A holder has no set until a home fills it.
        EXPECT_EQ(subscribers.get(), nullptr);
        hx::StatBitArray const& set = home->getSubscribers(subscribers);
        // Channel 70 is missing because only its root rows are set, not SUBSCRIBER.
        EXPECT_EQ(subscriberSetChannels(set), (std::vector<int> { 2, 9 }));
        EXPECT_EQ(set.size().y, 1);
        {
            StatBitArrayContext atLeastWeak;
            // Joins the root row (2, 70) with the weak root row (5); 9 is in neither. The second
            // holder takes a scratch row of its own, so the first set stays intact.
            EXPECT_EQ(subscriberSetChannels(home->getAtLeastWeakRootSubscribers(atLeastWeak)),
                (std::vector<int> { 2, 5, 70 }));
            EXPECT_EQ(context->mBitArrayDepth, depth + 2);
        }
        EXPECT_EQ(context->mBitArrayDepth, depth + 1);
        // Asked again, the holder refills its own set, wider where the matrix grew.
        matrix.Reset();
        matrix.Set(300, IExternizable::SUBSCRIBER);
        hx::StatBitArray const& again = home->getSubscribers(subscribers);
        // The first reference now shows the new content too: 2 and 9 are gone, and the depth has
        // not risen.
        EXPECT_EQ(&again, &set);
        EXPECT_EQ(subscriberSetChannels(again), (std::vector<int> { 300 }));
        EXPECT_EQ(context->mBitArrayDepth, depth + 1);
    }
    EXPECT_EQ(context->mBitArrayDepth, depth);
    {
        StatBitArrayContext unused;
    }
    // A holder that was never filled has nothing to give back, so the depth must not drop.
    EXPECT_EQ(context->mBitArrayDepth, depth);
}

TEST(SubscriberSets, AnObjectWithoutSubscribersGivesAnEmptySet)
{
    SmartPtr<CounterRMI> home(new CounterRMI());
    StatBitArrayContext holder;
    // The result is a usable set with no bits, so callers need no special case.
    EXPECT_EQ(home->getSubscribers(holder).sum(), 0);
    StatBitArrayContext other;
    EXPECT_EQ(home->getAtLeastWeakRootSubscribers(other).sum(), 0);
}

} // namespace
