// svg_plot.cpp -- the spectrum drawn as SVG: the curve, a ppm axis falling to the right with ticks
// and labels, the system's name and the spectrometer frequency
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "krvsim.h"
#include "shortest_digits.h"
#include "svg_drawing.h"

namespace krv::simulate {

using svg::coordinate;
using svg::escaped;

namespace {

// The drawing's size and the plot area within it, in SVG user units (pixels at 100 %).
constexpr double kWidth = 900;
constexpr double kHeight = 450;
constexpr double kLeft = 40;
constexpr double kRight = 860;
constexpr double kTop = 50;
constexpr double kBottom = 390;

}  // namespace

std::string svg_text(const std::string& title, double spectrometer_mhz, const FrequencyGrid& grid,
                     std::span<const double> spectrum) {
  const double high_ppm = grid.first_hz / spectrometer_mhz;
  const double low_ppm = grid.last_hz / spectrometer_mhz;
  double largest = 0;
  for (const double y : spectrum) largest = std::max(largest, y);
  const double scale = largest > 0 ? (kBottom - kTop) / largest : 0;

  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  text += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + coordinate(kWidth) + "\" height=\"" +
          coordinate(kHeight) + "\" viewBox=\"0 0 " + coordinate(kWidth) + " " + coordinate(kHeight) + "\">\n";
  text += "<title>" + escaped(title) + "</title>\n";
  text += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  text += "<text x=\"" + coordinate(kLeft) + "\" y=\"30\" font-family=\"sans-serif\" font-size=\"16\">" +
          escaped(title) + "</text>\n";
  text += "<text x=\"" + coordinate(kRight) + "\" y=\"30\" font-family=\"sans-serif\" font-size=\"14\" "
          "text-anchor=\"end\">" + escaped(shortest_text(spectrometer_mhz)) + " MHz</text>\n";

  text += svg::spectrum_curve(spectrum, kLeft, kRight, kBottom, scale, "#1f4e9c");
  // The ppm axis, high shifts on the left.
  text += svg::ppm_axis(kLeft, kRight, kBottom, high_ppm, low_ppm);
  text += "</svg>\n";
  return text;
}

}  // namespace krv::simulate
