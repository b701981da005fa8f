// fft_dump.cpp -- FT: the spectrum buffer written as a 1024-point complex array for an FFT program
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "data_file.h"
#include "data_set.h"
#include "handover.h"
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

/// The files a dump must not take the place of: every file of the current data set (its
/// parameter, info and line files, the sub-block files of any spin count, the pictures) and the
/// hand-over file.
std::vector<std::string> files_kept_from(const std::string& data_set) {
  std::vector<std::string> files{std::string(kHandoverFile), parameter_file(data_set), info_file(data_set),
                                 line_file(data_set)};
  for (int b = 1; b <= kMaxSpins + 1; ++b) files.push_back(sub_block_file(data_set, b));
  for (const std::string_view picture : {".sp.png", ".lp.png", ".nh.png", ".en.png", ".fz.png"}) {
    files.push_back(data_set_file(data_set, picture));
  }
  return files;
}

/// Whether the name typed leads to one of `files` as the file system takes it: the same file
/// when it exists (another spelling, "./ODCB.0", a link, a name that differs in case where the
/// file system ignores case), else the same place once "." and ".." and the links are resolved.
bool leads_to_one_of(const std::string& typed, const std::vector<std::string>& files) {
  namespace fs = std::filesystem;
  std::error_code place_error;
  const fs::path place = fs::weakly_canonical(typed, place_error);
  for (const std::string& file : files) {
    std::error_code same_error;
    if (fs::equivalent(typed, file, same_error)) return true;
    std::error_code file_error;
    if (!place_error && fs::weakly_canonical(file, file_error) == place && !file_error) return true;
  }
  return false;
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
  if (leads_to_one_of(file_name, files_kept_from(krv5.data_set_name))) {
    console.write_lines(
        {"", file_name + ": a file of data set " + krv5.data_set_name + " or the hand-over file; not stored."});
    krv5.pause();
    return;
  }
  console.write_lines({"", "Now storing spectrum in file " + file_name});
  write_fft_dump(file_name, krv5.spectrum);
  console.write_lines({"", "Plot now stored for use by FFT program."});
  krv5.pause();
}

}  // namespace krv::plotting
