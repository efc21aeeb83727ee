// The threading tests share one QCoreApplication on the main thread: the main-thread message
// loop runs the Qt event loop.
#include <QCoreApplication>

#include <gmock/gmock.h>

// Qt is not built with ThreadSanitizer, so the synchronisation inside it (the posted-event queue,
// the reference counts of queued calls) is invisible to it. Races reported inside Qt's own frames
// are suppressed; our code's races are still reported.
extern "C" char const* __tsan_default_suppressions()
{
    return "race:libQt6Core.so\n";
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
