#include "graphic/JpegErrors.h"

#include "FullLog.h"

namespace hx {

void jumpBack(j_common_ptr cinfo)
{
    auto* errors = reinterpret_cast<JumpingErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

void logJpegMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    HX_LOG(LogError) << "jpeg: " << text << std::endl;
}

jpeg_error_mgr* installErrorManager(JumpingErrorManager& errors)
{
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jumpBack;
    errors.pub.output_message = logJpegMessage;
    errors.message[0] = 0;
    return &errors.pub;
}

} // namespace hx
