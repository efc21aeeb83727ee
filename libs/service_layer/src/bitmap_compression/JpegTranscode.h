// Moving tiles between the true-colour and the DCT layer through the shared JPEG coder, in strips
// of up to 512 tiles. The layered bitmap's TranscodeTrueColor2Jpeg and TranscodeJpeg2TrueColor
// gather the tiles of their rectangle in row order, make the missing target tiles and pass both
// lists here; the source tiles stay as they are.
//
// Threads: any; the coder's lock is held for the whole call, and the caller serialises the tiles
// (it holds their bitmap).
#pragma once

#include "ErrorID.h"

#include <span>

namespace service::bmp_processing {

class DctTile;
class TrueColorTile;

// Each to[i] gets the coefficients of from[i]'s pixels. hx_WrongParameter, nothing touched, when
// the lists differ in length; a coder error leaves the strip's targets (and the rest) unchanged.
hx::ErrorID TranscodeTrueColor2Jpeg(std::span<TrueColorTile const* const> from, std::span<DctTile* const> to);
// Each to[i] gets the pixels from[i] decodes to, opaque. Errors as above.
hx::ErrorID TranscodeJpeg2TrueColor(std::span<DctTile const* const> from, std::span<TrueColorTile* const> to);

} // namespace service::bmp_processing
