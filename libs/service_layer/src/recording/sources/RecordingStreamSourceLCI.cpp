#include "recording/sources/RecordingStreamSourceLCI.h"

#include "Reflection.h"

namespace service::recording {

void RecordingStreamSourceHelperRMI::reflectionSetup(sl::TypeInfo* type)
{
    // The class is abstract, so the registration gave it no factory; callers that create by type
    // name find one that makes nothing.
    type->mCreateFunction = &CreateClass_;
    SL_METHOD(type, RecordingStreamSourceHelperRMI, getRecordingStreamSourceLCI, sl::PRIVATE);
}

std::string const& RecordingStreamSourceHelperRMI::methodName()
{
    static std::string const& name
        = sl::reflection::initTypeInfo<RecordingStreamSourceHelperRMI>()->GetMethodNameHelper_w_Message(
            sl::FuncKey::of(&RecordingStreamSourceHelperRMI::getRecordingStreamSourceLCI));
    return name;
}

hx::ErrorID RecordingStreamSourceHelperRMI::find(sl::IExternizable& object, RecordingStreamSourceLCI*& out)
{
    RecordingStreamSourceLCI** address = &out;
    return object.rawInvokeWith(methodName(), address);
}

} // namespace service::recording
