// The error manager every libjpeg user of this program shares: the library's fatal errors keep
// their message and jump back to the setjmp of the running call, so a bad picture is an error
// result, never the end of the process; warnings go to our log. Only plain C data may live in the
// frames between that setjmp and the library call that jumps (no destructor is skipped).
// Including libjpeg through this header puts <cstdio> first, which jpeglib.h needs.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace hx {

struct JumpingErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Standard routines with jumpBack and logJpegMessage in place; the message emptied. Returns the
// manager for the codec's err field.
jpeg_error_mgr* installErrorManager(JumpingErrorManager& errors);
// error_exit: keeps the library's message in the manager, then longjmp to its jump buffer. The
// codec's err must point at a JumpingErrorManager.
[[noreturn]] void jumpBack(j_common_ptr cinfo);
// output_message: the library's message as an error line of our log.
void logJpegMessage(j_common_ptr cinfo);

} // namespace hx
