// decoded_png.h -- a PNG picture read back with libpng, for the tests of the plots
#pragma once

#include <png.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

namespace krv::test {

struct DecodedPng {
  png_uint_32 width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::array<std::uint8_t, 3> colour(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
  }
};

inline constexpr std::array<std::uint8_t, 3> kBlack{0, 0, 0};
inline constexpr std::array<std::uint8_t, 3> kYellow{0xFF, 0xFF, 0x55};

/// The picture as RGB; a test failure (and an empty picture) when it is no PNG.
inline DecodedPng decode_png(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  DecodedPng decoded;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    ADD_FAILURE() << path << ": not a PNG: " << image.message;
    return decoded;
  }
  image.format = PNG_FORMAT_RGB;
  decoded.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, decoded.rgb.data(), 0, nullptr) == 0) {
    ADD_FAILURE() << path << ": PNG not decoded: " << image.message;
    return decoded;
  }
  decoded.width = image.width;
  decoded.height = image.height;
  return decoded;
}

}  // namespace krv::test
