#include "cameras/jpeg_encoder.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h uses FILE and size_t without including their headers
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

namespace sim::jpeg {
namespace {

constexpr int kQuality = 90;
constexpr std::size_t kFirstBufferBytes = std::size_t{16} * 1024;

// Everything one compression touches. It lives outside the frame that calls setjmp, so a
// long jump out of the library finds it as the library left it.
struct Compression {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_destination_mgr destination{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX]{};
    unsigned char* buffer = nullptr;  // from malloc, doubled as it fills; the caller frees it
    std::size_t capacity = 0;
    std::size_t size = 0;
};

Compression& compressionOf(j_common_ptr info) { return *static_cast<Compression*>(info->client_data); }
Compression& compressionOf(j_compress_ptr info) { return *static_cast<Compression*>(info->client_data); }

[[noreturn]] void failWith(j_compress_ptr info, int code) {
    info->err->msg_code = code;
    info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
    std::abort();  // error_exit does not return
}

[[noreturn]] void onError(j_common_ptr info) {
    Compression& c = compressionOf(info);
    info->err->format_message(info, c.message);
    std::longjmp(c.jump, 1);
}

// Warnings do not make the file any less valid; they are not printed.
void onMessage(j_common_ptr, int) {}

void startBuffer(j_compress_ptr info) {
    Compression& c = compressionOf(info);
    if (c.buffer == nullptr) {
        c.buffer = static_cast<unsigned char*>(std::malloc(kFirstBufferBytes));
        if (c.buffer == nullptr) failWith(info, JERR_OUT_OF_MEMORY);
        c.capacity = kFirstBufferBytes;
    }
    c.destination.next_output_byte = c.buffer;
    c.destination.free_in_buffer = c.capacity;
}

// libjpeg calls this when the whole buffer is full.
boolean growBuffer(j_compress_ptr info) {
    Compression& c = compressionOf(info);
    const std::size_t used = c.capacity;
    auto* bigger = static_cast<unsigned char*>(std::realloc(c.buffer, 2 * c.capacity));
    if (bigger == nullptr) failWith(info, JERR_OUT_OF_MEMORY);
    c.buffer = bigger;
    c.capacity *= 2;
    c.destination.next_output_byte = c.buffer + used;
    c.destination.free_in_buffer = c.capacity - used;
    return TRUE;
}

void finishBuffer(j_compress_ptr info) {
    Compression& c = compressionOf(info);
    c.size = c.capacity - c.destination.free_in_buffer;
}

// Only the references to the image and `c` live in this frame, so the long jump on an
// error skips no destructor and finds no local changed since setjmp.
bool compress(const Image& image, Compression& c) {
    c.info.err = jpeg_std_error(&c.errors);
    c.errors.error_exit = onError;
    c.errors.emit_message = onMessage;
    c.info.client_data = &c;  // jpeg_create_compress keeps it
    if (setjmp(c.jump) != 0) {
        jpeg_destroy_compress(&c.info);
        return false;
    }
    jpeg_create_compress(&c.info);
    c.destination.init_destination = startBuffer;
    c.destination.empty_output_buffer = growBuffer;
    c.destination.term_destination = finishBuffer;
    c.info.dest = &c.destination;

    c.info.image_width = static_cast<JDIMENSION>(image.width);
    c.info.image_height = static_cast<JDIMENSION>(image.height);
    c.info.input_components = image.components;
    c.info.in_color_space = image.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&c.info);
    // The integer DCT: libjpeg-turbo's SIMD code gives exactly the bytes of its C code for
    // it, so the native build and the Windows one (built without SIMD) take the same pictures.
    c.info.dct_method = JDCT_ISLOW;
    jpeg_set_quality(&c.info, kQuality, TRUE);
    jpeg_start_compress(&c.info, TRUE);
    while (c.info.next_scanline < c.info.image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(image.pixels.data()) +
                       static_cast<std::size_t>(c.info.next_scanline) * image.width * image.components;
        jpeg_write_scanlines(&c.info, &row, 1);
    }
    jpeg_finish_compress(&c.info);
    jpeg_destroy_compress(&c.info);
    return true;
}

}  // namespace

std::vector<std::uint8_t> encode(const Image& image) {
    if (image.width <= 0 || image.height <= 0 || image.width > 0xFFFF || image.height > 0xFFFF ||
        (image.components != 1 && image.components != 3) ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * image.components) {
        throw std::invalid_argument("jpeg::encode: bad image");
    }
    Compression c;
    const bool done = compress(image, c);
    const std::unique_ptr<unsigned char, decltype(&std::free)> owner(c.buffer, &std::free);
    if (!done) throw std::runtime_error(std::string("jpeg::encode: ") + c.message);
    return std::vector<std::uint8_t>(c.buffer, c.buffer + c.size);
}

}  // namespace sim::jpeg
