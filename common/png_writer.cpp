#include "png_writer.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "failure.h"

namespace krv {
namespace {

constexpr std::uint8_t kBackground = 0;  // palette entries
constexpr std::uint8_t kForeground = 1;
constexpr std::uint8_t kPalette[] = {
    0x00, 0x00, 0x00,  // black
    0xFF, 0xFF, 0x55,  // the adapter's yellow
};

/// The PNG data stream of the screen. libpng's simplified writer packs a palette of two
/// entries into one bit per pixel.
std::vector<std::uint8_t> encode_png(const GraphicsScreen& screen, const std::string& name) {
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
  image.colormap_entries = 2;
  png_alloc_size_t size = 0;
  std::vector<std::uint8_t> bytes;
  bool encoded = png_image_write_get_memory_size(image, size, 0, indices.data(), 0, kPalette) != 0;
  if (encoded) {
    bytes.resize(size);
    encoded = png_image_write_to_memory(&image, bytes.data(), &size, 0, indices.data(), 0, kPalette) != 0;
    bytes.resize(size);
  }
  if (!encoded) {
    const std::string reason = image.message;
    png_image_free(&image);
    throw Failure(name + ": " + reason);
  }
  return bytes;
}

// The file is replaced the way the data files are: written whole to a temporary beside it,
// closed, then renamed over the old one.

/// Closes a descriptor and removes the temporary file unless it was renamed to the target.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) : path_(target + ".tmp-XXXXXX") {
    fd_ = ::mkstemp(path_.data());
    if (fd_ < 0) throw file_failure(target, errno);
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!renamed_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }
  /// Closes the descriptor; errno is set when it fails (some file systems report a full disk here).
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  bool rename_to(const std::string& target) {
    renamed_ = ::rename(path_.c_str(), target.c_str()) == 0;
    return renamed_;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool renamed_ = false;
};

/// write() until everything is written; false with errno set on failure.
bool write_all(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(count);
  }
  return true;
}

/// The mode the new file gets: the old file's when one is replaced, else 0666 less the umask
/// (mkstemp itself gives 0600).
mode_t mode_for(const std::string& target) {
  struct stat old_file {};
  if (::stat(target.c_str(), &old_file) == 0) return old_file.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void write_png(const GraphicsScreen& screen, const std::filesystem::path& path) {
  const std::string name = path.string();
  const std::vector<std::uint8_t> bytes = encode_png(screen, name);
  TemporaryFile temporary(name);
  const bool written = write_all(temporary.fd(), bytes) && ::fchmod(temporary.fd(), mode_for(name)) == 0 &&
                       temporary.close() && temporary.rename_to(name);
  if (!written) {
    const int error = errno;  // taken before the temporary's removal can change it
    throw file_failure(name, error);
  }
}

}  // namespace krv
