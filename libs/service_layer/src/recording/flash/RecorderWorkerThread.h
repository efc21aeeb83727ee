// The tag of the recorder's worker thread: sl::WorkerThread<service::recording::RecorderRMI_WorkerThread_Type>
// (WorkerThread.h), the thread "RecorderRMI_WorkerThread" on which the recorder's work and the
// disk writes of the recording file run, in posting order.
#pragma once

#include "WorkerThread.h"

namespace service::recording {

extern char const RecorderRMI_WorkerThread_Type[];

} // namespace service::recording
