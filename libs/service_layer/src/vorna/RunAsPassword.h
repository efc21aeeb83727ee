// The password of a run-as start travels to the started process through a pipe, never on its
// command line, where every user of the machine can read it. The frame is the password's byte
// count (4 bytes, least significant first) followed by its bytes; at most cMaxRunAsPassword bytes.
// The starter writes the frame into the child's end of a pipe; the child reads it once, with a
// bounded wait. Stateless; any thread.
#pragma once

#include "ErrorID.h"

#include <cstddef>
#include <string>

namespace vorna {

inline constexpr size_t cMaxRunAsPassword = 4096;

// The frame of a password; an empty text for one longer than cMaxRunAsPassword.
std::string runAsPasswordFrame(std::string const& password);
// Reads a whole frame from `bytes`: NoError with the password, hx_WrongParameter for a frame
// that is cut short, too long, or followed by further bytes.
hx::ErrorID readRunAsPasswordFrame(std::string const& bytes, std::string& password);

// Writes the frame to `fd`; hx_WrongParameter for a password that is too long,
// hx_CouldNotWriteFile when the pipe does not take it.
hx::ErrorID sendRunAsPassword(int fd, std::string const& password);
// Reads one frame from `fd`, waiting at most `timeoutMs` for each part; sl_TimeOut when it does
// not come in time, hx_CouldNotReadFile when the pipe ends early, hx_WrongParameter for a bad frame.
hx::ErrorID receiveRunAsPassword(int fd, std::string& password, int timeoutMs);

} // namespace vorna
