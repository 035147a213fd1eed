#include "platform/image/osjpeg.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace {

constexpr size_t SINK_BUFFER_BYTES = 4096;

// libjpeg reports fatal errors by calling error_exit, which must not return; it jumps
// back into OsJpegEncodeRgb instead of ending the process.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf resume;
};

struct SinkManager {
    jpeg_destination_mgr pub;
    OsJpegSinkProc sink;
    void* context;
    JOCTET buffer[SINK_BUFFER_BYTES];
};

void OnError(j_common_ptr cinfo) {
    ErrorManager* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    longjmp(errors->resume, 1);
}

void OnMessage(j_common_ptr) {}

void InitSink(j_compress_ptr cinfo) {
    SinkManager* dest = reinterpret_cast<SinkManager*>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = SINK_BUFFER_BYTES;
}

boolean FlushSink(j_compress_ptr cinfo) {
    // libjpeg calls this only with the whole buffer full, whatever free_in_buffer says.
    SinkManager* dest = reinterpret_cast<SinkManager*>(cinfo->dest);
    dest->sink(dest->context, dest->buffer, SINK_BUFFER_BYTES);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = SINK_BUFFER_BYTES;
    return TRUE;
}

void TermSink(j_compress_ptr cinfo) {
    SinkManager* dest = reinterpret_cast<SinkManager*>(cinfo->dest);
    const size_t used = SINK_BUFFER_BYTES - dest->pub.free_in_buffer;
    if (used)
        dest->sink(dest->context, dest->buffer, used);
}

// How the caller's rows are laid out.
struct Rows {
    const uint8_t* first;
    size_t stride;
    bool xrgb; // 4 bytes a pixel, blue first; else 3, red first
};

#if defined(JCS_EXTENSIONS)
constexpr bool JPEG_TAKES_BGRX = true;
#else
constexpr bool JPEG_TAKES_BGRX = false;
#endif

void SetInput(jpeg_compress_struct* cinfo, const Rows& rows) {
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
#if defined(JCS_EXTENSIONS)
    // libjpeg-turbo reads the pixels as they are, with the same colour conversion.
    if (rows.xrgb) {
        cinfo->input_components = 4;
        cinfo->in_color_space = JCS_EXT_BGRX;
    }
#endif
}

// The next row as libjpeg was told to take it; XRGB rows a libjpeg without the extension
// cannot read are repacked into spare, a row of libjpeg's own memory.
JSAMPROW NextRow(const jpeg_compress_struct* cinfo, const Rows& rows, JSAMPROW spare) {
    const uint8_t* row = rows.first + size_t(cinfo->next_scanline) * rows.stride;
    if (!rows.xrgb || JPEG_TAKES_BGRX)
        return const_cast<JSAMPROW>(row);
    for (uint32_t x = 0; x < cinfo->image_width; ++x) {
        spare[x * 3] = row[x * 4 + 2];
        spare[x * 3 + 1] = row[x * 4 + 1];
        spare[x * 3 + 2] = row[x * 4];
    }
    return spare;
}

// Kept apart from the checks so that no object with a destructor lives between setjmp and
// a longjmp out of libjpeg.
bool Encode(jpeg_compress_struct* cinfo, ErrorManager* errors, SinkManager* dest, const Rows& rows,
            uint32_t width, uint32_t height, int quality) {
    cinfo->err = jpeg_std_error(&errors->pub);
    errors->pub.error_exit = OnError;
    errors->pub.output_message = OnMessage;
    if (setjmp(errors->resume)) {
        jpeg_destroy_compress(cinfo);
        return false;
    }
    jpeg_create_compress(cinfo);
    dest->pub.init_destination = InitSink;
    dest->pub.empty_output_buffer = FlushSink;
    dest->pub.term_destination = TermSink;
    cinfo->dest = &dest->pub;
    cinfo->image_width = width;
    cinfo->image_height = height;
    SetInput(cinfo, rows);
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    JSAMPROW spare = nullptr;
    if (rows.xrgb && !JPEG_TAKES_BGRX)
        spare = static_cast<JSAMPROW>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, size_t(width) * 3));
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = NextRow(cinfo, rows, spare);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    jpeg_destroy_compress(cinfo);
    return true;
}

} // namespace

namespace {

bool EncodeRows(const Rows& rows, uint32_t width, uint32_t height, int quality, OsJpegSinkProc sink,
                void* context) {
    if (!rows.first || !sink)
        return false;
    if (!width || !height || width > OS_JPEG_MAX_SIDE || height > OS_JPEG_MAX_SIDE)
        return false;
    if (quality < 1 || quality > 100 || rows.stride < size_t(width) * (rows.xrgb ? 4 : 3))
        return false;
    jpeg_compress_struct cinfo{};
    ErrorManager errors{};
    SinkManager dest{};
    dest.sink = sink;
    dest.context = context;
    return Encode(&cinfo, &errors, &dest, rows, width, height, quality);
}

} // namespace

bool OsJpegEncodeRgb(const uint8_t* rgb, uint32_t width, uint32_t height, size_t stride,
                     int quality, OsJpegSinkProc sink, void* context) {
    return EncodeRows({rgb, stride, false}, width, height, quality, sink, context);
}

bool OsJpegEncodeXrgb(const uint8_t* xrgb, uint32_t width, uint32_t height, size_t stride,
                      int quality, OsJpegSinkProc sink, void* context) {
    return EncodeRows({xrgb, stride, true}, width, height, quality, sink, context);
}
