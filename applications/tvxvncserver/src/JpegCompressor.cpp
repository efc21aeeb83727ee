#include "JpegCompressor.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
// clang-format off: jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <jpeglib.h>
// clang-format on

namespace vncserver {

namespace {

// JPEG quality and chroma subsampling (horizontal and vertical factor of the luma) per quality
// level: the low levels halve the colour both ways, the middle ones across only.
struct JpegLevel {
    int quality;
    int lumaWidth;
    int lumaHeight;
};
constexpr JpegLevel cJpegLevels[10] = {
    { 15, 2, 2 },
    { 29, 2, 2 },
    { 41, 2, 2 },
    { 42, 2, 1 },
    { 62, 2, 1 },
    { 77, 2, 1 },
    { 79, 1, 1 },
    { 86, 1, 1 },
    { 92, 1, 1 },
    { 100, 1, 1 },
};

constexpr size_t cJpegFirstRoom = 16384;
constexpr int cJpegRowsPerCall = 16;

} // namespace

struct JpegCompressor::State {
    jpeg_compress_struct compress {};
    jpeg_error_mgr errors {};
    std::jmp_buf failed {};
    jpeg_destination_mgr destination {};
    std::string* out = nullptr;

    static State& of(j_compress_ptr info) { return *static_cast<State*>(info->client_data); }

    // The output grows in the string itself: a rectangle's JPEG is copied once, into the update.
    static void start(j_compress_ptr info)
    {
        State& state = of(info);
        state.out->resize(std::max(state.out->capacity(), cJpegFirstRoom));
        state.destination.next_output_byte = reinterpret_cast<JOCTET*>(state.out->data());
        state.destination.free_in_buffer = state.out->size();
    }
    static boolean grow(j_compress_ptr info)
    {
        State& state = of(info);
        size_t const full = state.out->size();
        state.out->resize(full * 2);
        state.destination.next_output_byte = reinterpret_cast<JOCTET*>(state.out->data() + full);
        state.destination.free_in_buffer = state.out->size() - full;
        return TRUE;
    }
    static void finish(j_compress_ptr info)
    {
        State& state = of(info);
        state.out->resize(state.out->size() - state.destination.free_in_buffer);
    }
};

JpegCompressor::JpegCompressor()
    : mState(std::make_unique<State>())
{
    State& state = *mState;
    state.compress.err = jpeg_std_error(&state.errors);
    state.errors.error_exit
        = [](j_common_ptr info) { std::longjmp(static_cast<State*>(info->client_data)->failed, 1); };
    // Warnings and errors become no lines on standard error: the failure is the result.
    state.errors.output_message = [](j_common_ptr) {};
    state.compress.client_data = &state;
    jpeg_create_compress(&state.compress);
    state.destination.init_destination = &State::start;
    state.destination.empty_output_buffer = &State::grow;
    state.destination.term_destination = &State::finish;
    state.compress.dest = &state.destination;
}

JpegCompressor::~JpegCompressor()
{
    jpeg_destroy_compress(&mState->compress);
}

bool JpegCompressor::compress(PixelRect const& pixels, int qualityLevel, std::string& out)
{
    State& state = *mState;
    jpeg_compress_struct& info = state.compress;
    state.out = &out;
    if (setjmp(state.failed)) {
        jpeg_abort_compress(&info);
        return false;
    }
    info.image_width = JDIMENSION(pixels.width);
    info.image_height = JDIMENSION(pixels.height);
    info.input_components = 4;
    // The words' bytes in memory order.
    info.in_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_set_defaults(&info);
    JpegLevel const& level = cJpegLevels[std::clamp(qualityLevel, 0, 9)];
    jpeg_set_quality(&info, level.quality, TRUE);
    info.comp_info[0].h_samp_factor = level.lumaWidth;
    info.comp_info[0].v_samp_factor = level.lumaHeight;
    jpeg_start_compress(&info, TRUE);
    JSAMPROW rows[cJpegRowsPerCall];
    while (info.next_scanline < info.image_height) {
        int const first = int(info.next_scanline);
        int const count = std::min(cJpegRowsPerCall, pixels.height - first);
        for (int at = 0; at < count; ++at)
            // libjpeg only reads its input rows.
            rows[at] = const_cast<JSAMPLE*>(reinterpret_cast<JSAMPLE const*>(pixels.row(first + at)));
        jpeg_write_scanlines(&info, rows, JDIMENSION(count));
    }
    jpeg_finish_compress(&info);
    return true;
}

} // namespace vncserver
