// picture.h -- a finished plot or diagram, written as its picture and shown
//
// show_picture()   the graphics screen as a PNG picture, then on the console
#pragma once

#include <string>

#include "console.h"

namespace krv {

class GraphicsScreen;

/// Writes the screen as the PNG picture `png_name` in the current folder (replacing the last one
/// of its kind, from a terminal or a script alike), then shows it on the console. A picture that
/// cannot be written is a Failure naming it, before anything is shown.
void show_picture(Console& console, const GraphicsScreen& screen, const std::string& png_name);

}  // namespace krv
