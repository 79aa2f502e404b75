/*
 * Judges a byte buffer in two stages: the first and last two bytes are compared with the JPEG
 * markers, and only when both match, in a build with BRINDLE_HAVE_LIBJPEG, does libjpeg decode the
 * image. Both stages fill one JpegCheck: ok becomes true after the markers, and the decoder can
 * only take it back. A fatal libjpeg error returns to decode by longjmp, not as an exception.
 */
#include "e2e/jpeg_check.h"

#ifdef BRINDLE_HAVE_LIBJPEG
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#endif

namespace e2e {
namespace {

#ifdef BRINDLE_HAVE_LIBJPEG
// base must stay the first member: libjpeg holds only a pointer to it, and onError casts that
// pointer back to the whole struct.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return; its default ends the process, which would take
// the test run with it.
[[noreturn]] void onError(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Decodes every scanline. Nothing with a destructor lives between setjmp and longjmp: the
// row buffer belongs to the decoder's own pool, which jpeg_destroy_decompress frees.
void decode(const std::vector<std::uint8_t>& bytes, JpegCheck& check) {
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.message[0] = '\0';
    check.decoded = true;
    // Zero on the direct call; 1 when onError jumps back here, with the message already formatted.
    if (setjmp(errors.jump) != 0) {
        check.ok = false;
        check.problem = std::string("libjpeg: ") + errors.message;
        jpeg_destroy_decompress(&info);
        return;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * info.output_components, 1);
    while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, row, 1);
    jpeg_finish_decompress(&info);
    check.width = static_cast<int>(info.output_width);
    check.height = static_cast<int>(info.output_height);
    // libjpeg only counts corrupt data it can decode past, so reaching the end is not enough.
    if (errors.base.num_warnings != 0) {
        check.ok = false;
        check.problem = "libjpeg warned " + std::to_string(errors.base.num_warnings) + " times (corrupt data)";
    }
    jpeg_destroy_decompress(&info);
}
#endif

}  // namespace

JpegCheck checkJpeg(const std::vector<std::uint8_t>& bytes) {
    JpegCheck check;
    // Four bytes hold both markers without overlap, and keep the size() - 2 below in range.
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        check.problem = "does not start with the SOI marker FFD8";
        return check;
    }
    if (bytes[bytes.size() - 2] != 0xFF || bytes[bytes.size() - 1] != 0xD9) {
        check.problem = "does not end with the EOI marker FFD9";
        return check;
    }
    check.ok = true;
#ifdef BRINDLE_HAVE_LIBJPEG
    decode(bytes, check);
#endif
    return check;
}

}  // namespace e2e
