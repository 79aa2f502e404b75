/*
 * Decodes a JPEG held in memory one scanline at a time into a single reused row, keeping only its
 * dimensions and component count. libjpeg reports fatal errors through a callback that must not
 * return, so onError jumps back into decode(), which frees the decompressor and reports failure.
 */
#include "support/jpeg_check.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace testing_support {
namespace {

struct ErrorTrap {
    // Must stay the first member: onError casts libjpeg's pointer to it back to the whole
    // ErrorTrap.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void onError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1); }
void onMessage(j_common_ptr, int) {}

// Only plain data lives in this frame, so the long jump skips no destructor.
bool decode(const unsigned char* data, unsigned long size, unsigned char* row, std::size_t rowCapacity,
            DecodedImage& out) {
    jpeg_decompress_struct info;
    ErrorTrap trap;
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = onError;
    trap.manager.emit_message = onMessage;
    // Set before the first call that can fail; returns 0 now and 1 when onError jumps here.
    if (setjmp(trap.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // The output size is known only after jpeg_start_decompress. With 65536 bytes of row, three
    // components allow a width of 21845.
    if (static_cast<std::size_t>(info.output_width) * info.output_components > rowCapacity) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.components = info.output_components;
    const bool clean = trap.manager.num_warnings == 0;
    jpeg_destroy_decompress(&info);
    return clean;
}

}  // namespace

std::optional<DecodedImage> decodeJpeg(const std::vector<std::uint8_t>& bytes) {
    // Owned here, outside the frame that the long jump leaves, so it is freed on failure too.
    std::vector<unsigned char> row(1 << 16);
    DecodedImage image;
    if (!decode(bytes.data(), static_cast<unsigned long>(bytes.size()), row.data(), row.size(), image))
        return std::nullopt;
    return image;
}

}  // namespace testing_support
