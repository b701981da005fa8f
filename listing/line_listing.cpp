// line_listing.cpp -- L, the line listing in pages of 15 line numbers within the intensity
// window; T, the window's two thresholds; D, the spin parameters
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

#include "coupling_table.h"
#include "krv4.h"
#include "number_form.h"

namespace krv::listing {

namespace {

/// The single-precision value nearest to 1.00001: the upper end of the window when only
/// THRESHOLD1 is set.
constexpr float kOpenUpperThreshold = 1.00001f;
/// The single-precision value nearest to 0.00001: lines above it are counted as shown.
constexpr float kCountedIntensity = 0.00001f;

constexpr int kLinesPerPage = 15;
constexpr int kPrintZoneWidth = 14;

constexpr std::string_view kPrintedOutputQuestion = "Do you desire printed output? ";

/// Moves to the next 14-column print zone, as a comma between two items of a line does.
void next_print_zone(TextOutput& out) {
  out.move_to_column((out.column() - 1) / kPrintZoneWidth * kPrintZoneWidth + kPrintZoneWidth + 1);
}

// ---- L --------------------------------------------------------------------------------------

/// True unless both thresholds are exactly 0, which lists every line.
bool window_in_use(const Krv4& krv4) { return !(krv4.threshold1 == 0 && krv4.threshold2 == 0); }

/// THRESHOLD1 <= intensity <= THRESHOLD2, both ends included, in single precision.
bool in_window(const Krv4& krv4, float intensity) {
  return krv4.threshold1 <= intensity && intensity <= krv4.threshold2;
}

void write_counts(TextOutput& out, const Krv4& krv4) {
  out.write_line(general_form(krv4.data.spin_count) + "nuclei");
  out.write_line(general_form(krv4.data.function_count) + "spin functions");
  out.write_line(general_form(krv4.data.transition_count) + "spectrum lines");
}

void write_thresholds(TextOutput& out, const Krv4& krv4) {
  out.write("Lower threshold: ");
  next_print_zone(out);
  out.write_line(general_form(krv4.threshold1));
  out.write("Upper threshold: ");
  next_print_zone(out);
  out.write_line(general_form(krv4.threshold2));
}

void write_heading(TextOutput& out) {
  out.write(" Trans");
  out.move_to_column(11);
  out.write("Freq");
  out.move_to_column(20);
  out.write("Intensity");
  out.move_to_column(35);
  out.write_line("Line#");
}

void write_rule(TextOutput& out) {
  out.write("-------");
  out.move_to_column(11);
  out.write("----");
  out.move_to_column(20);
  out.write("---------");
  out.move_to_column(35);
  out.write_line("-----");
}

/// The screen repeats the heading on every page; the printer gets it once, so that its copy is
/// one continuous table.
void write_page_heading(Krv4& krv4, bool first_page) {
  Console& console = krv4.console;
  const bool printing = first_page && krv4.printed_output == 1;
  console.clear_screen();
  console.write_line();
  write_heading(console);
  if (printing) {
    krv4.printer.write_lines({"", ""});
    write_heading(krv4.printer);
  }
  write_rule(console);
  if (printing) write_rule(krv4.printer);
}

/// One line of the listing; `first` and `second` are the two state numbers of the first column,
/// in the order of the copy being written.
void write_line_row(TextOutput& out, int first, int second, const SingleLineEntry& entry, int number) {
  out.write(masked_form("###", first) + ">" + masked_form("###", second));
  out.move_to_column(8);
  out.write(masked_form("#####.##", entry.frequency));
  out.move_to_column(20);
  out.write(masked_form("##.#####", entry.intensity));
  out.move_to_column(35);
  out.write_line(masked_form("####", number));
}

/// The pause after a page: the line typed there, kept as typed, is the pause answer.
void page_pause(Krv4& krv4) {
  if (std::optional<std::string> answer = pause_keeping_line(krv4.console, krv4.pause_flag)) krv4.pause_answer = *answer;
}

/// The listing stops once the answer typed at a pause begins with "q" or "Q".
bool asks_to_abort(const std::string& pause_answer) {
  return !pause_answer.empty() && (pause_answer[0] == 'q' || pause_answer[0] == 'Q');
}

// ---- D --------------------------------------------------------------------------------------

void write_shift_heading(TextOutput& out) {
  out.write_lines({"", ""});
  out.write(" #");
  out.move_to_column(12);
  out.write("ppm");
  out.move_to_column(24);
  out.write_line("Hz");
  out.write("--");
  out.move_to_column(12);
  out.write("---");
  out.move_to_column(22);
  out.write_line("------");
}

}  // namespace

void list_lines(Krv4& krv4) {
  Console& console = krv4.console;
  Printer& printer = krv4.printer;
  console.clear_screen();
  console.write_lines({"", "Ready to display spectrum lines.  To abort, hit 'Q' during pause message.", ""});
  krv4.printed_output = printed_output_question(console, kPrintedOutputQuestion, false);
  const bool printing = krv4.printed_output == 1;
  const bool window = window_in_use(krv4);

  if (printing) printer.write_lines({"", "", "Calculated lines of spectrum.", ""});
  console.write_line();
  write_counts(console, krv4);
  console.write_line();
  if (window) write_thresholds(console, krv4);
  if (printing) {
    write_counts(printer, krv4);
    printer.write_line();
    if (window) write_thresholds(printer, krv4);
  }

  int shown = 0;
  krv4.pause();
  krv4.pause_answer = " ";  // the answer before the first page never aborts
  const auto& entries = krv4.lines.entries;
  const int count = static_cast<int>(entries.size());
  for (int first = 1; first <= count; first += kLinesPerPage) {
    if (asks_to_abort(krv4.pause_answer)) krv4.pause_answer = "Q";
    if (krv4.pause_answer == "Q") break;  // aborted: no heading, no lines, no pause any more
    write_page_heading(krv4, first == 1);
    for (int i = first; i <= std::min(first + kLinesPerPage - 1, count); ++i) {
      const SingleLineEntry& entry = entries[static_cast<std::size_t>(i - 1)];
      if (window && !in_window(krv4, entry.intensity)) continue;
      const StatePair states = decode_transition_code(entry.code);
      // The screen shows u>l, the printer l>u.
      write_line_row(console, states.upper, states.lower, entry, i);
      if (printing) write_line_row(printer, states.lower, states.upper, entry, i);
      if (entry.intensity > kCountedIntensity) ++shown;
    }
    page_pause(krv4);
  }

  // Only exactly "Q" counts here: the answer at the pause after the last page is tested only now.
  if (krv4.pause_answer == "Q") console.write_lines({"", "Printing routine aborted.  Partial results follow--"});
  // The sum covers every line of the table, whatever the window; neither summary goes to the
  // printer.
  console.write_line();
  console.write_line("Sum of intensities:" + masked_form("###.#####", krv4.lines.intensity_sum));
  console.write_line();
  console.write_line(general_form(shown) + "lines have intensity > 0.00001");
  console.write_line();
  console.write_line("Printing of line intensities completed.");
  krv4.pause();
}

void enter_thresholds(Krv4& krv4) {
  Console& console = krv4.console;
  console.clear_screen();
  console.write_lines({
      "",
      "Routine for entering thresholds.",
      "",
      "Rules:  Prints all lines between THRESHOLD1 & THRESHOLD2.",
      "        Set THRESHOLD1 for minimum intensity to print.",
      "        Set THRESHOLD2 for maximum intensity to print.",
      "",
      "        Set both = 0 to print all lines.",
      "        Set THRESHOLD2 = 0 to print all lines above THRESHOLD1.",
      "",
  });
  krv4.threshold1 = ask_single(console, "Enter THRESHOLD1:  ");
  krv4.threshold2 = ask_single(console, "Enter THRESHOLD2:  ");
  // "All lines above THRESHOLD1" means up to 1.00001, which a later listing shows as the upper
  // threshold. A negative THRESHOLD1 with THRESHOLD2 = 0 stays as entered.
  if (krv4.threshold1 > 0 && krv4.threshold2 == 0) krv4.threshold2 = kOpenUpperThreshold;
  krv4.pause();
}

void display_parameters(Krv4& krv4) {
  Console& console = krv4.console;
  Printer& printer = krv4.printer;
  const DataSet& data = krv4.data;
  const int n = data.spin_count;
  console.clear_screen();
  console.write_lines({"", "Spectral parameters:", "", ""});
  krv4.printed_output = printed_output_question(console, kPrintedOutputQuestion, false);
  EchoedText both(krv4);

  // The chemical shifts.
  console.clear_screen();
  console.write_lines({"", "Chemical shifts:"});
  if (both.printing()) {
    printer.write_lines({"", "", "Spectral parameters and other input data for this data set:", ""});
    printer.write_lines({"", "Chemical shift information:"});
  }
  both.write_line();
  both.write_line("Spectrometer frequency: " + general_form(data.spectrometer_mhz) + " MHz");
  write_shift_heading(console);
  if (both.printing()) write_shift_heading(printer);
  for (int i = 1; i <= n; ++i) {
    both.write(general_form(i));
    both.move_to_column(10);
    both.write(masked_form("##.###", data.shift_ppm[i]));
    both.move_to_column(21);
    both.write_line(masked_form("####.##", data.coupling_hz[i][i]));
  }
  krv4.pause();

  // The coupling constants: the whole symmetric matrix, dashes on the diagonal.
  console.clear_screen();
  console.write_lines({"", "Coupling constants:", ""});
  if (both.printing()) printer.write_lines({"", "", "Coupling constants:", ""});
  write_coupling_table(both, n, data.coupling_hz);
  console.write_lines({"", "Listing of parameters completed."});
  krv4.pause();
}

}  // namespace krv::listing
