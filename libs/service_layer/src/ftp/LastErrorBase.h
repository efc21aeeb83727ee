// service::ftp::LastErrorBase: the last error of an object, 0 until one happens. Read and written
// on the owner's thread.
#pragma once

#include "ErrorID.h"

namespace service::ftp {

class LastErrorBase {
public:
    virtual ~LastErrorBase() = default;
    hx::ErrorID lastError() const { return mLastError; }

protected:
    void setLastError(hx::ErrorID error) { mLastError = error; }

private:
    hx::ErrorID mLastError = hx::NoError;
};

} // namespace service::ftp
