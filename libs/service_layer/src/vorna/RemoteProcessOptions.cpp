#include "vorna/RemoteProcessOptions.h"

#include <cstddef>

namespace service::remote_process {

hx::threading::ProcessOptions defaultProcessOptions()
{
    return hx::threading::ProcessOptions("", "", hx::threading::CreationFlagsDefault, hx::threading::CurrentSessionId,
        "WinSta0\\Default", "", "", "", "", hx::threading::ElevationTypeDefault, 0, 0, 0);
}

namespace {

// The properties live inside the member record, so their offsets are measured on an instance.
template <class M> void addNested(sl::TypeInfo* type, ProcessOptions const& probe, char const* name, M const& member)
{
    auto const offset = static_cast<uint64_t>(
        reinterpret_cast<std::byte const*>(&member) - reinterpret_cast<std::byte const*>(&probe));
    type->CreateAndAddPropertyInfo(name, sl::RpcProperty<M>::getStaticTypeInfo(), offset, nullptr);
}

} // namespace

ProcessOptions::ProcessOptions()
    : mOptions(defaultProcessOptions())
{
}

ProcessOptions::ProcessOptions(hx::threading::ProcessOptions const& options)
    : mOptions(options)
{
}

void ProcessOptions::reflectionSetup(sl::TypeInfo* type)
{
    ProcessOptions const probe;
    hx::threading::ProcessOptions const& o = probe.mOptions;
    addNested(type, probe, "mOptions_mConsoleSession", o.mConsoleSession);
    addNested(type, probe, "mOptions_mExecutable", o.mExecutable);
    addNested(type, probe, "mOptions_mCommandLine", o.mCommandLine);
    addNested(type, probe, "mOptions_mDesktop", o.mDesktop);
    addNested(type, probe, "mOptions_mWorkingDir", o.mWorkingDir);
    addNested(type, probe, "mOptions_mUser", o.mUser);
    addNested(type, probe, "mOptions_mDomain", o.mDomain);
    addNested(type, probe, "mOptions_mPassword", o.mPassword);
    addNested(type, probe, "mOptions_mElevationType", o.mElevationType);
    addNested(type, probe, "mOptions_mApplicationFlags", o.mApplicationFlags);
}

} // namespace service::remote_process
