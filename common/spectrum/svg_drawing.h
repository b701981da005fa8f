// svg_drawing.h -- the pieces of a spectrum drawn as SVG, for the programs that draw one
//
// escaped()      text for an XML element or attribute
// coordinate()   a coordinate to a tenth of a unit
// tick_step(), tick_label()   the ticks of a ppm axis
// spectrum_curve()  a polyline of a spectrum's points, no peak lost between columns
// ppm_axis()     a ppm axis falling to the right, with its ticks, labels and title
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace krv::svg {

/// &, <, > and " escaped, control characters left out.
std::string escaped(std::string_view text);

/// To a tenth of a unit: enough for any screen, and short.
std::string coordinate(double value);

/// The tick spacing in ppm: 1, 2 or 5 times a power of ten, giving 4 to 10 ticks over the span.
double tick_step(double span_ppm);

/// A tick's label: the shift with as many decimals as the step needs.
std::string tick_label(double ppm, double step);

/// The points drawn from `left` to `right` (evenly, first point on the left), each at
/// zero_y - value x scale: for each column of the plot (two a unit) the highest and lowest point
/// falling in it, so that no peak narrower than a column is lost, whatever the number of points.
std::string spectrum_curve(std::span<const double> values, double left, double right, double zero_y, double scale,
                           std::string_view colour);

/// A ppm axis at height y from high_ppm at `left` to low_ppm at `right`: the line, its ticks and
/// their labels, and the title below.
std::string ppm_axis(double left, double right, double y, double high_ppm, double low_ppm);

}  // namespace krv::svg
