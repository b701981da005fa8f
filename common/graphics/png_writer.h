// png_writer.h -- the graphics screen as a picture file
//
// write_png()   a 640 x 200 PNG of the screen, yellow on black, replacing the file whole
#pragma once

#include <filesystem>

#include "graphics_screen.h"

namespace krv {

/// Writes the screen as a 640 x 200 PNG with a two-entry palette: background black, foreground
/// the adapter's yellow #FFFF55. The picture goes to a temporary file in the same folder that is
/// renamed over `path`, so an existing picture is replaced whole; a failing write raises a Failure
/// naming the file and leaves the old file as it was and no temporary behind.
void write_png(const GraphicsScreen& screen, const std::filesystem::path& path);

}  // namespace krv
