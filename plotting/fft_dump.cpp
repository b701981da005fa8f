// fft_dump.cpp -- FT: the spectrum buffer written as a 1024-point complex array for an FFT program
#include <cmath>
#include <cstdint>
#include <string>

#include "data_file.h"
#include "krv5.h"
#include "number_form.h"

namespace krv::plotting {

namespace {

/// The transform has 2^10 points: the 640 plotted columns are the real parts of the first 640,
/// everything else is 0.
constexpr int kTransformExponent = 10;

/// The FFT dump file: the exponent 10, then for each point k = 0..1023 its real part (Y(k) up to
/// k = 639, then 0) and its imaginary part (0), one value per line. The file is replaced whole,
/// so a failing write leaves an earlier dump as it was.
void write_fft_dump(const std::string& file_name, const SpectrumBuffer& spectrum) {
  DataWriter out{file_name};
  out.write_number(kTransformExponent);
  // The last point index, 2^10 - 1, formed in single precision and rounded.
  const int last_point = static_cast<int>(std::lround(std::exp2(static_cast<float>(kTransformExponent)) - 1));
  for (int k = 0; k <= last_point; ++k) {
    out.write_number(k < kPlotColumns ? spectrum[k] : 0.0f);
    out.write_number(0.0f);
  }
  out.commit();
}

}  // namespace

void dump_spectrum(Krv5& krv5) {
  Console& console = krv5.console;
  console.clear_screen();
  console.write_lines({
      "",
      "Routine to dump spectrum plot to disk for use by FFT program.",
      "",
      "NOTE:  YOU MUST HAVE PLOTTED THE SPECTRUM FOR THIS TO WORK!!!!!!!!",
      "",
  });
  // The answer is taken on trust; the buffer is written as it stands.
  if (!plain_question(console, "Has the spectrum been plotted?  ")) {
    console.write_lines({"", "Generate spectrum and then return to this routine."});
    krv5.pause();
    return;
  }
  console.write_line();
  const std::string file_name = ask_text(console, "Enter name of file to be used by FFT program:  ");
  console.write_lines({"", "Now storing spectrum in file " + file_name});
  write_fft_dump(file_name, krv5.spectrum);
  console.write_lines({"", "Plot now stored for use by FFT program."});
  krv5.pause();
}

}  // namespace krv::plotting
