// Screen pixels as a baseline JPEG, for Tight's JPEG rectangles: libjpeg-turbo reads the rows
// where they lie (0x00RRGGBB words), and its errors come back as false, never as an exit. One
// compressor belongs to one encoder and is reused for each rectangle; it is not shared between
// threads.
#pragma once

#include "Encoders.h"

#include <memory>
#include <string>

namespace vncserver {

class JpegCompressor {
public:
    JpegCompressor();
    ~JpegCompressor();
    JpegCompressor(JpegCompressor const&) = delete;
    JpegCompressor& operator=(JpegCompressor const&) = delete;

    // Replaces `out` with the JPEG of the pixels at one of the protocol's quality levels (0-9):
    // the JPEG quality and the chroma subsampling rise with it, as viewers expect of the levels.
    // False when libjpeg failed; `out` is then of no use.
    bool compress(PixelRect const& pixels, int qualityLevel, std::string& out);

private:
    struct State;
    std::unique_ptr<State> mState;
};

} // namespace vncserver
