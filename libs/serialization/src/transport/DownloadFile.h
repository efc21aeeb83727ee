// sl::transport::DownloadFile: the file a download writes while its bytes arrive. The bytes go to a
// new file beside the target, created exclusively (mkstemp: a fresh name, never an existing file
// or link), which takes the target's place (rename) only when the download completes; so the
// target never holds part of a download or a failed one, and a file already there stays until it
// is replaced whole. The partial file is removed when the object goes without a commit. The
// target's missing folders are made on open. The committed file is 0644.
//
// Owned by one download; one thread at a time.
#pragma once

#include "ErrorID.h"

#include <cstddef>
#include <string>

namespace sl::transport {

class DownloadFile {
public:
    explicit DownloadFile(std::string target);
    ~DownloadFile();
    DownloadFile(DownloadFile const&) = delete;
    DownloadFile& operator=(DownloadFile const&) = delete;

    // The folders' error as it comes, or 100501 when the partial file cannot be made.
    hx::ErrorID open();
    // False (and nothing more is written) once a write failed.
    bool write(void const* data, size_t size);
    // Closes and moves the partial file onto the target: 0, or 100503 when a write, the close or
    // the move failed (the partial file is then removed).
    hx::ErrorID commit();

private:
    void discard();

    std::string mTarget;
    std::string mPartial;
    int mFd = -1;
    bool mFailed = false;
};

} // namespace sl::transport
