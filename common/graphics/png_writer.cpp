/*
 * Turns the screen into a PNG held wholly in memory, then hands the bytes to replace_file(). A
 * failed encoding throws before the target path is touched.
 */
#include "png_writer.h"

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "file_replacement.h"
#include "failure.h"

namespace krv {
namespace {

constexpr std::uint8_t kBackground = 0;  // palette entries
constexpr std::uint8_t kForeground = 1;
// Three bytes an entry, in the order of the two indices above: index 1 starts at byte 3.
constexpr std::uint8_t kPalette[] = {
    0x00, 0x00, 0x00,  // black
    0xFF, 0xFF, 0x55,  // the adapter's yellow
};

/// The PNG data stream of the screen. libpng's simplified writer packs a palette of two
/// entries into one bit per pixel.
std::vector<std::uint8_t> encode_png(const GraphicsScreen& screen, const std::string& name) {
  // One whole byte per pixel, row by row without padding: 640 x 200 = 128000 bytes.
  std::vector<std::uint8_t> indices;
  indices.reserve(static_cast<std::size_t>(GraphicsScreen::kWidth) * GraphicsScreen::kHeight);
  for (int y = 0; y < GraphicsScreen::kHeight; ++y) {
    for (int x = 0; x < GraphicsScreen::kWidth; ++x) indices.push_back(screen.pixel(x, y) ? kForeground : kBackground);
  }

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = GraphicsScreen::kWidth;
  image.height = GraphicsScreen::kHeight;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  // Must match kPalette, whose 6 bytes make 2 RGB entries.
  image.colormap_entries = 2;
  png_alloc_size_t size = 0;
  std::vector<std::uint8_t> bytes;
  // A libpng macro that takes the address of `image` and `size` itself; it only measures, so that
  // the buffer can be allocated before the real write.
  bool encoded = png_image_write_get_memory_size(image, size, 0, indices.data(), 0, kPalette) != 0;
  if (encoded) {
    bytes.resize(size);
    encoded = png_image_write_to_memory(&image, bytes.data(), &size, 0, indices.data(), 0, kPalette) != 0;
    // The write sets `size` to the bytes it produced, so the buffer ends with the stream.
    bytes.resize(size);
  }
  if (!encoded) {
    const std::string reason = image.message;
    png_image_free(&image);
    throw Failure(name + ": " + reason);
  }
  return bytes;
}


}  // namespace

void write_png(const GraphicsScreen& screen, const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = encode_png(screen, path.string());
  replace_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace krv
