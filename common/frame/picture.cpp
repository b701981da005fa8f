// picture.cpp -- the picture written by the program, the screen shown by the console
#include "picture.h"

#include "graphics_screen.h"
#include "png_writer.h"

namespace krv {

void show_picture(Console& console, const GraphicsScreen& screen, const std::string& png_name) {
  write_png(screen, png_name);
  console.show_graphics(screen, png_name);
}

}  // namespace krv
