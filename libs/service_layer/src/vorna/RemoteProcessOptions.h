// service::remote_process::ProcessOptions: the serialisable form of the options a process is
// started with (executable, command line, session, desktop, working folder, account, elevation),
// reflected as "ProcessOptions" with ten properties in wire order. The run-as start writes it as
// XML into one scrambled argument and the started process reads it back; the record is the
// contract between both. The three match values of hx::threading::ProcessOptions do not travel.
// A value; one thread at a time.
#pragma once

#include "Reflection.h"
#include "presentation/IProperty.h"
#include "threading/ProcessOptions.h"

namespace service::remote_process {

class ProcessOptions : public sl::IProperty {
    SL_VALUE_REFLECTION(ProcessOptions, sl::IProperty)

public:
    // Executable and command line empty, creation flags 1, session -2 (the current one), desktop
    // "WinSta0\Default", working folder and account empty, elevation type 1.
    ProcessOptions();
    explicit ProcessOptions(hx::threading::ProcessOptions const& options);

    hx::threading::ProcessOptions mOptions;
};

// The options of a fresh record.
hx::threading::ProcessOptions defaultProcessOptions();

} // namespace service::remote_process
