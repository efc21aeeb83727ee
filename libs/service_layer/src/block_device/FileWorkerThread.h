// The tag of the worker thread of file stream servers made by type name:
// sl::WorkerThread<service::filesystem::FileRMI_WorkerThread_Type> (WorkerThread.h), the thread
// "FileRMI_WorkerThread" on which such servers handle their requests, one after the other.
#pragma once

#include "WorkerThread.h"

namespace service::filesystem {

extern char const FileRMI_WorkerThread_Type[];

} // namespace service::filesystem
