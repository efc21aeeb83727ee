/*
 * Lets libjpeg write into and read from a MemoryAtomList through callbacks that find their record
 * again in client_data. Output gathers in mOutBuffer and is appended when the buffer fills and
 * once more at the end. Input is lent atom by atom: handOver moves mReadIter and mRemaining past a
 * piece as soon as libjpeg gets it, so what libjpeg has not used yet is counted by bytes_in_buffer
 * alone. Failures collect in mError, which the caller has to look at after the library returns.
 */
#include "bitmap_compression/JpegMemoryStreams.h"

#include <algorithm>
#include <cstddef>

namespace service::bmp_processing {

namespace {

JpegEncoderEx& encoderOf(j_compress_ptr cinfo)
{
    return *static_cast<JpegEncoderEx*>(cinfo->client_data);
}

JpegDecoderEx& decoderOf(j_decompress_ptr cinfo)
{
    return *static_cast<JpegDecoderEx*>(cinfo->client_data);
}

} // namespace

JpegEncoderEx::JpegEncoderEx(jpeg_compress_struct& cinfo, hx::mem::MemoryAtomList& list)
    : mList(&list)
{
    mDestination.init_destination = JpegInitDestination;
    mDestination.empty_output_buffer = JpegEmptyOutputBuffer;
    mDestination.term_destination = JpegTermDestination;
    // The library keeps pointers to this record, so it must stay at its address until the
    // datastream is done.
    cinfo.dest = &mDestination;
    cinfo.client_data = this;
}

void JpegEncoderEx::JpegInitDestination(j_compress_ptr cinfo)
{
    JpegEncoderEx& self = encoderOf(cinfo);
    self.mError = 0;
    self.mDestination.next_output_byte = self.mOutBuffer;
    self.mDestination.free_in_buffer = cBufferBytes;
}

boolean JpegEncoderEx::JpegEmptyOutputBuffer(j_compress_ptr cinfo)
{
    JpegEncoderEx& self = encoderOf(cinfo);
    // The whole buffer is taken whatever free_in_buffer says, since libjpeg need not have stored
    // its working count back. A failed append still returns TRUE: compression runs on and the
    // error waits in mError.
    if (!self.mList->push_back(self.mOutBuffer, cBufferBytes))
        self.mError = hx::dl_JPEG_Error;
    self.mDestination.next_output_byte = self.mOutBuffer;
    self.mDestination.free_in_buffer = cBufferBytes;
    return TRUE;
}

void JpegEncoderEx::JpegTermDestination(j_compress_ptr cinfo)
{
    JpegEncoderEx& self = encoderOf(cinfo);
    size_t const used = cBufferBytes - self.mDestination.free_in_buffer;
    if (!self.mList->push_back(self.mOutBuffer, uint32_t(used)))
        self.mError = hx::dl_JPEG_Error;
}

JpegDecoderEx::JpegDecoderEx(jpeg_decompress_struct& cinfo, hx::mem::MemoryAtomList& list)
    : mList(&list)
    , mReadIter(list.begin())
    , mRemaining(list.size())
{
    mSource.init_source = JpegInitSource;
    mSource.fill_input_buffer = JpegFillInputBuffer;
    mSource.skip_input_data = JpegSkipInputData;
    mSource.resync_to_restart = jpeg_resync_to_restart;
    mSource.term_source = JpegTermSource;
    cinfo.src = &mSource;
    cinfo.client_data = this;
}

bool JpegDecoderEx::handOver()
{
    hx::mem::MemoryAtom* atom = mReadIter.mAtom;
    // Steps over used-up and empty atoms but stays on the last one, so the iterator keeps a valid
    // atom at the end of the data.
    while (atom != nullptr && mReadIter.mOffset >= atom->mLen && atom->mRight) {
        atom = atom->mRight.get();
        mReadIter = hx::mem::MemoryAtomList::iterator(atom, 0);
    }
    if (atom == nullptr || mReadIter.mOffset >= atom->mLen || mRemaining == 0) {
        mError = hx::dl_JPEG_Error;
        return false;
    }
    uint32_t const rest = uint32_t(std::min<uint64_t>(atom->mLen - mReadIter.mOffset, mRemaining));
    mSource.next_input_byte = atom->mData + mReadIter.mOffset;
    mSource.bytes_in_buffer = rest;
    mReadIter.mOffset += rest;
    mRemaining -= rest;
    return true;
}

void JpegDecoderEx::JpegInitSource(j_decompress_ptr cinfo)
{
    JpegDecoderEx& self = decoderOf(cinfo);
    self.mError = 0;
    self.mSource.bytes_in_buffer = 0;
    self.handOver();
}

boolean JpegDecoderEx::JpegFillInputBuffer(j_decompress_ptr cinfo)
{
    // FALSE suspends the library: the caller sees mError and abandons the image.
    return decoderOf(cinfo).handOver() ? TRUE : FALSE;
}

void JpegDecoderEx::JpegSkipInputData(j_decompress_ptr cinfo, long n)
{
    JpegDecoderEx& self = decoderOf(cinfo);
    if (n <= 0)
        return;
    uint64_t left = uint64_t(n);
    if (left <= self.mSource.bytes_in_buffer) {
        self.mSource.next_input_byte += left;
        self.mSource.bytes_in_buffer -= left;
        return;
    }
    left -= self.mSource.bytes_in_buffer;
    self.mSource.next_input_byte += self.mSource.bytes_in_buffer;
    self.mSource.bytes_in_buffer = 0;
    if (left > self.mRemaining) {
        self.mError = hx::dl_JPEG_Error;
        left = self.mRemaining;
    }
    // mReadIter already stands behind the lent bytes, so only the excess moves it: with 20 bytes
    // in the buffer and a skip of 50, it advances by 30.
    if (left != 0 && self.mReadIter.mAtom != nullptr)
        self.mReadIter += uint32_t(left);
    self.mRemaining -= left;
}

void JpegDecoderEx::JpegTermSource(j_decompress_ptr cinfo)
{
    JpegDecoderEx& self = decoderOf(cinfo);
    // Lent but unused bytes stay in the list: with atoms of 100 and 50 bytes, both lent, and 10
    // bytes unused, 150 - 0 - 10 = 140 are removed.
    uint64_t const consumed = uint64_t(self.mList->size()) - self.mRemaining - self.mSource.bytes_in_buffer;
    self.mList->pop_front(uint32_t(consumed));
}

} // namespace service::bmp_processing
