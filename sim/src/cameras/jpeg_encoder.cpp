#include "cameras/jpeg_encoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace sim::jpeg {
namespace {

constexpr std::array<int, 64> kZigzag{0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                      12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                      35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                      58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Quantisation tables of the JPEG standard's annex K, natural order.
constexpr std::array<std::uint8_t, 64> kLumaQuant{
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24,  40,  57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35,  55,  64,
    81, 104, 113, 92, 49, 64, 78,  87,  103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};
constexpr std::array<std::uint8_t, 64> kChromaQuant{
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Huffman tables of annex K: counts of codes of each length 1..16, then the symbols.
struct HuffmanTable {
    std::array<std::uint8_t, 16> counts;
    std::vector<std::uint8_t> symbols;
};

const HuffmanTable kDcLuma{{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
const HuffmanTable kDcChroma{{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
const HuffmanTable kAcLuma{
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
     0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
     0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
     0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
     0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
     0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
     0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
     0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
     0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
const HuffmanTable kAcChroma{
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
     0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
     0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
     0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
     0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
     0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
     0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
     0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
     0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};

// Code and length for every symbol of a table (annex C).
struct HuffmanCodes {
    std::array<std::uint16_t, 256> code{};
    std::array<std::uint8_t, 256> length{};
};

HuffmanCodes buildCodes(const HuffmanTable& table) {
    HuffmanCodes out;
    std::uint16_t code = 0;
    std::size_t k = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < table.counts[len - 1]; ++i, ++k) {
            out.code[table.symbols[k]] = code++;
            out.length[table.symbols[k]] = static_cast<std::uint8_t>(len);
        }
        code = static_cast<std::uint16_t>(code << 1);
    }
    return out;
}

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void put(std::uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            acc_ = static_cast<std::uint8_t>((acc_ << 1) | ((bits >> i) & 1u));
            if (++filled_ == 8) flushByte();
        }
    }
    // Pads the last byte with one bits, as the standard asks.
    void finish() {
        while (filled_ != 0) put(1, 1);
    }

private:
    void flushByte() {
        out_.push_back(acc_);
        if (acc_ == 0xFF) out_.push_back(0x00);  // byte stuffing
        acc_ = 0;
        filled_ = 0;
    }
    std::vector<std::uint8_t>& out_;
    std::uint8_t acc_ = 0;
    int filled_ = 0;
};

int category(int v) {
    int a = std::abs(v);
    int n = 0;
    while (a != 0) {
        a >>= 1;
        ++n;
    }
    return n;
}

std::uint32_t extraBits(int v, int size) {
    return static_cast<std::uint32_t>(v >= 0 ? v : v + (1 << size) - 1);
}

// Forward DCT of one level-shifted 8x8 block, quantised, in zigzag order.
std::array<int, 64> transform(const std::array<double, 64>& block, const std::array<std::uint8_t, 64>& quant) {
    static const std::array<double, 64> cosines = [] {
        std::array<double, 64> c{};
        for (int x = 0; x < 8; ++x)
            for (int u = 0; u < 8; ++u) c[x * 8 + u] = std::cos((2 * x + 1) * u * std::numbers::pi / 16.0);
        return c;
    }();
    std::array<double, 64> rows{};  // 1-D DCT along x for every row
    for (int y = 0; y < 8; ++y)
        for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int x = 0; x < 8; ++x) s += block[y * 8 + x] * cosines[x * 8 + u];
            rows[y * 8 + u] = s;
        }
    std::array<int, 64> out{};
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int y = 0; y < 8; ++y) s += rows[y * 8 + u] * cosines[y * 8 + v];
            const double cu = u == 0 ? (1.0 / std::numbers::sqrt2) : 1.0;
            const double cv = v == 0 ? (1.0 / std::numbers::sqrt2) : 1.0;
            const double coefficient = 0.25 * cu * cv * s;
            out[v * 8 + u] = static_cast<int>(std::lround(coefficient / quant[v * 8 + u]));
        }
    std::array<int, 64> zigzag{};
    for (int i = 0; i < 64; ++i) zigzag[i] = out[kZigzag[i]];
    return zigzag;
}

void encodeBlock(BitWriter& bits, const std::array<int, 64>& coefficients, int& previousDc, const HuffmanCodes& dc,
                 const HuffmanCodes& ac) {
    const int diff = coefficients[0] - previousDc;
    previousDc = coefficients[0];
    const int dcSize = category(diff);
    bits.put(dc.code[dcSize], dc.length[dcSize]);
    if (dcSize != 0) bits.put(extraBits(diff, dcSize), dcSize);

    int run = 0;
    for (int i = 1; i < 64; ++i) {
        const int v = coefficients[i];
        if (v == 0) {
            ++run;
            continue;
        }
        while (run > 15) {
            bits.put(ac.code[0xF0], ac.length[0xF0]);
            run -= 16;
        }
        const int size = category(v);
        const int symbol = (run << 4) | size;
        bits.put(ac.code[symbol], ac.length[symbol]);
        bits.put(extraBits(v, size), size);
        run = 0;
    }
    if (run > 0) bits.put(ac.code[0x00], ac.length[0x00]);
}

void putU16(std::vector<std::uint8_t>& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

void putMarker(std::vector<std::uint8_t>& out, std::uint8_t marker, int payloadLength) {
    out.push_back(0xFF);
    out.push_back(marker);
    putU16(out, payloadLength + 2);
}

void putQuantTable(std::vector<std::uint8_t>& out, int id, const std::array<std::uint8_t, 64>& table) {
    putMarker(out, 0xDB, 65);
    out.push_back(static_cast<std::uint8_t>(id));
    for (int i = 0; i < 64; ++i) out.push_back(table[kZigzag[i]]);
}

void putHuffmanTable(std::vector<std::uint8_t>& out, int tableClass, int id, const HuffmanTable& table) {
    putMarker(out, 0xC4, 17 + static_cast<int>(table.symbols.size()));
    out.push_back(static_cast<std::uint8_t>((tableClass << 4) | id));
    out.insert(out.end(), table.counts.begin(), table.counts.end());
    out.insert(out.end(), table.symbols.begin(), table.symbols.end());
}

// Sample of component c (0 = Y, 1 = Cb, 2 = Cr) at a pixel, edges replicated.
double sample(const Image& image, int x, int y, int c) {
    x = std::min(x, image.width - 1);
    y = std::min(y, image.height - 1);
    const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * image.components];
    if (image.components == 1) return p[0];
    const double r = p[0], g = p[1], b = p[2];
    switch (c) {
        case 0: return 0.299 * r + 0.587 * g + 0.114 * b;
        case 1: return -0.168736 * r - 0.331264 * g + 0.5 * b + 128.0;
        default: return 0.5 * r - 0.418688 * g - 0.081312 * b + 128.0;
    }
}

}  // namespace

std::vector<std::uint8_t> encode(const Image& image) {
    if (image.width <= 0 || image.height <= 0 || image.width > 0xFFFF || image.height > 0xFFFF ||
        (image.components != 1 && image.components != 3) ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * image.components) {
        throw std::invalid_argument("jpeg::encode: bad image");
    }
    static const HuffmanCodes dcLuma = buildCodes(kDcLuma);
    static const HuffmanCodes acLuma = buildCodes(kAcLuma);
    static const HuffmanCodes dcChroma = buildCodes(kDcChroma);
    static const HuffmanCodes acChroma = buildCodes(kAcChroma);
    const bool colour = image.components == 3;

    std::vector<std::uint8_t> out{0xFF, 0xD8};
    // JFIF APP0: version 1.1, no density units, 1:1, no thumbnail.
    putMarker(out, 0xE0, 14);
    for (char ch : {'J', 'F', 'I', 'F', '\0'}) out.push_back(static_cast<std::uint8_t>(ch));
    for (int b : {1, 1, 0, 0, 1, 0, 1, 0, 0}) out.push_back(static_cast<std::uint8_t>(b));

    putQuantTable(out, 0, kLumaQuant);
    if (colour) putQuantTable(out, 1, kChromaQuant);

    // Baseline frame, 8-bit samples, no subsampling.
    putMarker(out, 0xC0, 6 + 3 * image.components);
    out.push_back(8);
    putU16(out, image.height);
    putU16(out, image.width);
    out.push_back(static_cast<std::uint8_t>(image.components));
    for (int c = 0; c < image.components; ++c) {
        out.push_back(static_cast<std::uint8_t>(c + 1));
        out.push_back(0x11);
        out.push_back(static_cast<std::uint8_t>(c == 0 ? 0 : 1));
    }

    putHuffmanTable(out, 0, 0, kDcLuma);
    putHuffmanTable(out, 1, 0, kAcLuma);
    if (colour) {
        putHuffmanTable(out, 0, 1, kDcChroma);
        putHuffmanTable(out, 1, 1, kAcChroma);
    }

    putMarker(out, 0xDA, 4 + 2 * image.components);
    out.push_back(static_cast<std::uint8_t>(image.components));
    for (int c = 0; c < image.components; ++c) {
        out.push_back(static_cast<std::uint8_t>(c + 1));
        out.push_back(static_cast<std::uint8_t>(c == 0 ? 0x00 : 0x11));
    }
    out.push_back(0);   // spectral selection start
    out.push_back(63);  // spectral selection end
    out.push_back(0);   // successive approximation

    BitWriter bits(out);
    std::array<int, 3> previousDc{};
    for (int by = 0; by < image.height; by += 8) {
        for (int bx = 0; bx < image.width; bx += 8) {
            for (int c = 0; c < image.components; ++c) {
                std::array<double, 64> block{};
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x) block[y * 8 + x] = sample(image, bx + x, by + y, c) - 128.0;
                const auto coefficients = transform(block, c == 0 ? kLumaQuant : kChromaQuant);
                encodeBlock(bits, coefficients, previousDc[c], c == 0 ? dcLuma : dcChroma,
                            c == 0 ? acLuma : acChroma);
            }
        }
    }
    bits.finish();
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

Image testCard(int width, int height, int components, std::uint32_t seed) {
    Image image;
    image.width = width;
    image.height = height;
    image.components = components;
    image.pixels.resize(static_cast<std::size_t>(width) * height * components);
    const std::uint32_t hue = seed * 2654435761u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool checker = ((x / 8) + (y / 8) + static_cast<int>(seed)) % 2 == 0;
            const std::uint8_t base[3] = {
                static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1) + (hue & 0xFF)),
                static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1) + ((hue >> 8) & 0xFF)),
                static_cast<std::uint8_t>((checker ? 200 : 40) + ((hue >> 16) & 0x3F)),
            };
            std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * width + x) * components];
            if (components == 1) {
                p[0] = static_cast<std::uint8_t>((base[0] + base[1] + base[2]) / 3);
            } else {
                for (int c = 0; c < 3; ++c) p[c] = base[c];
            }
        }
    }
    return image;
}

}  // namespace sim::jpeg
