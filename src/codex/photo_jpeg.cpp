/*
 * Turns a picture in memory into a JPEG at most 840 pixels wide, and separately reads a picture's
 * size. compress_photo_jpeg decodes to RGB, resamples only when the picture is too wide, and has
 * the encoder hand its output to append_bytes. The resampling works on floats, one axis after the
 * other, and is rounded back to bytes at the end. The stb libraries are compiled into this file as
 * static functions without their file access, so pictures come and go only through memory.
 */
#include "photo_jpeg.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace quill::codex {
namespace {

constexpr int widest = 840;

// The guard near 0 avoids dividing zero by zero, where the limit is 1. Between the whole numbers
// the curve dips below zero, about -0.135 at 1.5, so results can overshoot the input's range.
double lanczos3(double x) {
    x = std::abs(x);
    if (x < 1e-9) return 1.0;
    if (x >= 3.0) return 0.0;
    const double px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// Resamples one axis with the Lanczos filter of radius 3, widened when shrinking.
std::vector<float> resample(const std::vector<float>& source, int width, int height, int channels, int new_width,
                            int new_height) {
    // Filters along one axis; lines is the length of the other. The flag only changes how an index
    // is built from the same row-by-row, interleaved layout.
    auto pass = [channels](const std::vector<float>& in, int in_len, int out_len, int lines, bool horizontal) {
        const double scale = static_cast<double>(in_len) / out_len;
        // When shrinking, the filter is widened by the scale so that every source pixel counts;
        // when enlarging it keeps radius 3. From 1680 to 840 the scale is 2 and the support 6.
        const double support = 3.0 * std::max(1.0, scale);
        const double stretch = std::max(1.0, scale);
        std::vector<float> out(static_cast<std::size_t>(out_len) * lines * channels);
        for (int o = 0; o < out_len; ++o) {
            // Maps the middle of an output pixel to source positions. At scale 2, pixel 0 lands on
            // 0.5, halfway between source pixels 0 and 1, and the taps tried run from -6 to 7.
            const double centre = (o + 0.5) * scale - 0.5;
            const int first = static_cast<int>(std::floor(centre - support));
            const int last = static_cast<int>(std::ceil(centre + support));
            std::vector<std::pair<int, double>> taps;
            double total = 0;
            for (int i = first; i <= last; ++i) {
                const double weight = lanczos3((i - centre) / stretch);
                if (weight == 0.0) continue;
                // Positions beyond the border repeat the edge pixel with their full weight, so the
                // picture does not darken there and no index leaves the buffer.
                taps.emplace_back(std::clamp(i, 0, in_len - 1), weight);
                total += weight;
            }
            for (int line = 0; line < lines; ++line) {
                for (int c = 0; c < channels; ++c) {
                    double sum = 0;
                    for (const auto& [i, weight] : taps) {
                        const std::size_t at = horizontal ? (static_cast<std::size_t>(line) * in_len + i) * channels + c
                                                          : (static_cast<std::size_t>(i) * lines + line) * channels + c;
                        sum += in[at] * weight;
                    }
                    const std::size_t to = horizontal ? (static_cast<std::size_t>(line) * out_len + o) * channels + c
                                                      : (static_cast<std::size_t>(o) * lines + line) * channels + c;
                    // The sampled weights do not add up to exactly 1; dividing by their total
                    // keeps an even area at its own value.
                    out[to] = static_cast<float>(sum / total);
                }
            }
        }
        return out;
    };
    // The width goes first, so the second pass must be given new_width as its number of lines.
    auto wide = pass(source, width, new_width, height, true);
    return pass(wide, height, new_height, new_width, false);
}

// The encoder delivers the file in pieces, so each call adds to the end.
void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::expected<Bytes, std::string> compress_photo_jpeg(const Bytes& picture) {
    int width = 0, height = 0, channels = 0;
    // Eight-bit RGB: any alpha is dropped.
    stbi_uc* pixels =
        stbi_load_from_memory(picture.data(), static_cast<int>(picture.size()), &width, &height, &channels, 3);
    if (!pixels) return std::unexpected(std::string("画像を読めませんでした: ") + stbi_failure_reason());
    // Copied so the decoder's buffer can be freed at once, before any later return. The cast comes
    // first so that the product is not computed in int.
    std::vector<std::uint8_t> rgb(pixels, pixels + static_cast<std::size_t>(width) * height * 3);
    stbi_image_free(pixels);

    // A narrower picture keeps its size but is still encoded again.
    if (width > widest) {
        // Keeps the proportions: 1680 by 1000 becomes 840 by 500. A 10000 by 1 strip would round
        // to height 0, hence the minimum of 1.
        const int new_height = std::max(1, static_cast<int>(std::lround(static_cast<double>(height) * widest / width)));
        std::vector<float> source(rgb.begin(), rgb.end());
        const auto scaled = resample(source, width, height, 3, widest, new_height);
        rgb.resize(scaled.size());
        std::ranges::transform(scaled, rgb.begin(), [](float value) {
            // Overshoot from the filter is clamped before narrowing; otherwise 260 would wrap
            // round to 4.
            return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
        });
        width = widest;
        height = new_height;
    }
    Bytes jpeg;
    if (!stbi_write_jpg_to_func(append_bytes, &jpeg, width, height, 3, rgb.data(), 85)) {
        return std::unexpected(std::string("JPEG にできませんでした: the encoder failed"));
    }
    return jpeg;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> picture_size(const Bytes& picture) {
    int width = 0, height = 0, channels = 0;
    // Reads only the header, so no pixels are decoded.
    if (stbi_info_from_memory(picture.data(), static_cast<int>(picture.size()), &width, &height, &channels)) {
        return std::pair(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    }
    constexpr std::uint8_t signature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // When the library cannot tell, the size is taken straight from the bytes. The second number
    // ends at offset 24, hence the minimum length.
    if (picture.size() >= 24 && std::equal(std::begin(signature), std::end(signature), picture.begin())) {
        auto at = [&](std::size_t offset) {
            return (std::uint32_t(picture[offset]) << 24) | (std::uint32_t(picture[offset + 1]) << 16) |
                   (std::uint32_t(picture[offset + 2]) << 8) | std::uint32_t(picture[offset + 3]);
        };
        // Both numbers are stored highest byte first: 00 00 03 48 gives 3 * 256 + 72 = 840.
        return std::pair(at(16), at(20));
    }
    return std::nullopt;
}

}  // namespace quill::codex
