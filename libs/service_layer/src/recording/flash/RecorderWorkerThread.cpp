#include "recording/flash/RecorderWorkerThread.h"

namespace service::recording {

char const RecorderRMI_WorkerThread_Type[] = "RecorderRMI_WorkerThread";

} // namespace service::recording
