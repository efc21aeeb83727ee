// The events' tests share one QCoreApplication on the main thread, whose event loop runs the
// main thread's task queue and the state machines.
#include <QCoreApplication>

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
