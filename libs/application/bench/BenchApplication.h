// The one QApplication of the benchmark binary, offscreen unless QT_QPA_PLATFORM says otherwise,
// with the library's resources, made on first use by whichever benchmark needs widgets; and the
// measures the view benchmarks report.
#pragma once

#include "ApplicationLibrary.h"

#include <QApplication>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

inline QApplication& benchApplication()
{
    static int argc = 1;
    static char name[] = "application_bench";
    static char* argv[] = { name, nullptr };
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Never destroyed: at the process's end Qt's own statics (the input devices of a shown
    // window) go before a static application, which then deletes into them.
    static QApplication* const application = new QApplication(argc, argv);
    // The chat's pictures and style sheets, as the program's start registers them.
    static bool const registered = application::InitializeApplication();
    (void)registered;
    return *application;
}

// The process's resident memory in MiB.
inline double benchResidentMb()
{
    long pages = 0;
    long resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The heap in use, in bytes: what a measure of resident memory hides behind freed but kept pages.
inline double benchHeapInUse()
{
    struct mallinfo2 const info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

// The calling thread's CPU time in seconds.
inline double benchThreadCpu()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}
