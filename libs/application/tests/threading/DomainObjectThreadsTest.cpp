#include "../DomainObjects.h"

#include "hx_test/Workers.h"

#include <gtest/gtest.h>

#include <pthread.h>

namespace {

TEST(DomainObject, LastReferenceDroppedElsewhereDeletesOnTheOwnerThread)
{
    struct Watched : application::test::TaskList {
        ~Watched() override { deletedOn = pthread_self(); }
        pthread_t& deletedOn;
        explicit Watched(pthread_t& where)
            : deletedOn(where)
        {
        }
    };
    hx::test::Worker owner("owner");
    pthread_t deletedOn = 0;
    SmartPtr<Watched> object;
    hx::test::runOn(owner, [&] { object = new Watched(deletedOn); });
    object.reset();
    hx::test::runOn(owner, [] {});
    EXPECT_TRUE(pthread_equal(deletedOn, owner.getSystemId()));
}

} // namespace
