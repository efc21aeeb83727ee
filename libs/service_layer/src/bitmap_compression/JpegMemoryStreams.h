// libjpeg's destination and source managers over hx::mem::MemoryAtomList, one record per
// datastream on the caller's stack. JpegEncoderEx appends what the compressor writes to a list
// through one 16 KiB buffer; JpegDecoderEx hands the decompressor the atoms of a list in place, no
// byte copied, and when the image is finished removes exactly the bytes it consumed from the
// list's front, so the next datastream in the list starts there. Running out of data is not a
// library error: the source sets mError to dl_JPEG_Error and suspends, and the caller abandons
// the image. Both records are plain data (no destructor), so a setjmp may jump over them.
// Used under the JPEG coder's lock, on the thread that holds it.
#pragma once

#include "ErrorID.h"
#include "graphic/JpegErrors.h"
#include "mem/MemoryAtomList.h"

#include <cstdint>

namespace service::bmp_processing {

struct JpegEncoderEx {
    static constexpr size_t cBufferBytes = 16384;

    // The compressor's destination and client data become this record.
    JpegEncoderEx(jpeg_compress_struct& cinfo, hx::mem::MemoryAtomList& list);

    static void JpegInitDestination(j_compress_ptr cinfo);
    static boolean JpegEmptyOutputBuffer(j_compress_ptr cinfo);
    static void JpegTermDestination(j_compress_ptr cinfo);

    int32_t mError = 0;
    jpeg_destination_mgr mDestination {};
    hx::mem::MemoryAtomList* mList;
    unsigned char mOutBuffer[cBufferBytes];
};

struct JpegDecoderEx {
    // The decompressor's source and client data become this record; list holds the datastream
    // at its front.
    JpegDecoderEx(jpeg_decompress_struct& cinfo, hx::mem::MemoryAtomList& list);

    static void JpegInitSource(j_decompress_ptr cinfo);
    static boolean JpegFillInputBuffer(j_decompress_ptr cinfo);
    static void JpegSkipInputData(j_decompress_ptr cinfo, long n);
    static void JpegTermSource(j_decompress_ptr cinfo);

    int32_t mError = 0;
    hx::mem::MemoryAtomList* mList;
    hx::mem::MemoryAtomList::iterator mReadIter;
    jpeg_source_mgr mSource {};
    uint64_t mRemaining;

private:
    // The rest of the current atom to libjpeg; false at the end of the list.
    bool handOver();
};

} // namespace service::bmp_processing
