// single_lines.cpp -- C, single lines by line number or by the pair of states they join, and V,
// the eigenvalues and eigenvectors of one sub-block
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>

#include "krv4.h"
#include "matrix_table.h"
#include "number_form.h"
#include "sub_block_file.h"

namespace krv::listing {

namespace {

/// The single-precision value nearest to 0.00001: a transition code that close to the code asked
/// for is that transition.
constexpr float kCodeTolerance = 0.00001f;

const SingleLineEntry& entry_of(const Krv4& krv4, int line_number) {
  return krv4.lines.entries[static_cast<std::size_t>(line_number - 1)];
}

// ---- C: by line number ------------------------------------------------------------------------

void display_by_line_number(Krv4& krv4) {
  Console& console = krv4.console;
  console.clear_screen();
  console.write_lines({"", "Printing individual lines.  To exit, hit <Return>.", ""});
  const int count = static_cast<int>(krv4.lines.entries.size());
  for (;;) {
    console.write_line();
    const int n = ask_integer(console, "Enter line number: ");
    if (n == 0) return;
    if (n < 1 || n > count) {
      console.beep();
      console.write_line("Illegal value!  Try again!");
      continue;
    }
    const SingleLineEntry& entry = entry_of(krv4, n);
    const StatePair states = decode_transition_code(entry.code);
    console.write_line("Transition: " + general_form(states.upper) + ">" + general_form(states.lower));
    console.write_line("Frequency =" + general_form(entry.frequency));
    console.write_line("Intensity =" + general_form(entry.intensity));
  }
}

// ---- C: by the pair of states -----------------------------------------------------------------

/// True, after the beep and the message, when an index other than 0 lies outside 1..NF.
bool index_refused(Console& console, int index, int function_count) {
  if (index >= 0 && index <= function_count) return false;
  console.beep();
  console.write_line("Illegal index!  Try again!");
  return true;
}

/// The code of the transition joining states a and b, in single precision: the larger index
/// plus the smaller one divided by 1000 (equal indices give a + a/1000).
float transition_code_of(int a, int b) {
  const float upper = static_cast<float>(std::max(a, b));
  const float lower = static_cast<float>(std::min(a, b));
  return upper + lower / 1000.0f;
}

/// The first line number whose transition code lies within 0.00001 of `code`.
std::optional<int> find_transition(const Krv4& krv4, float code) {
  const auto& entries = krv4.lines.entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (std::fabs(entries[i].code - code) < kCodeTolerance) return static_cast<int>(i) + 1;
  }
  return std::nullopt;
}

void display_by_states(Krv4& krv4) {
  Console& console = krv4.console;
  const int function_count = krv4.data.function_count;
  console.clear_screen();
  console.write_lines({
      "",
      "Examine lines by transition numbers.",
      "",
      "Enter the individual functions numbers as requested.  Terminate by entering",
      " a <Return> for either.  Order of entry is unimportant.",
      "",
  });
  krv4.pause();
  console.clear_screen();
  console.write_line();
  for (;;) {
    console.write_line();
    const int a = ask_integer(console, "Enter index #1: ");
    if (a == 0) return;
    if (index_refused(console, a, function_count)) continue;
    // A refused second index asks again for it alone: the first one stays as entered.
    int b = 0;
    do {
      b = ask_integer(console, "Enter index #2: ");
      if (b == 0) return;
    } while (index_refused(console, b, function_count));
    const std::optional<int> found = find_transition(krv4, transition_code_of(a, b));
    if (!found) {
      console.beep();
      console.write_line("No such transition!");
      continue;
    }
    const SingleLineEntry& entry = entry_of(krv4, *found);
    console.write_line();
    console.write_line("Line number:" + general_form(*found));
    console.write_line("Frequency =" + general_form(entry.frequency));
    console.write_line("Intensity =" + general_form(entry.intensity));
    console.write_line();
  }
}

// ---- V ----------------------------------------------------------------------------------------

/// The spin pattern of basis function f, one sign per spin: the row label of V's pages.
std::string spin_pattern(const DataSet& data, int f) {
  const auto& spins = data.basis[static_cast<std::size_t>(f)];
  std::string label;
  for (int s = 1; s <= data.spin_count; ++s) {
    if (spins[s] > 0) label += '+';
    if (spins[s] < 0) label += '-';
  }
  return label;
}

/// One group page: the components of eigenvectors first..last of the sub-block, one row per
/// basis function, and the eigenvalues under them.
void write_group_page(Krv4& krv4, const SingleSubBlockResult& block, const MatrixPage& page) {
  const auto row_label = [&](int i) { return spin_pattern(krv4.data, page.first_function + i - 1); };
  write_matrix_page(krv4, page, row_label, [&](int i, int j) { return block.vector[j][i]; });
  EchoedText both(krv4);
  write_column_rule(both, page);
  write_value_row(both, page, "E-vals:", "#######.##", [&](int j) { return block.energy[j]; });
}

/// F0 = 1 + S(0) + .. + S(K-2), each sum formed in single precision and rounded.
int first_function_of(const DataSet& data, int k) {
  float first = 1;
  for (int b = 1; b <= k - 1; ++b) first = std::nearbyint(first + data.block_size[b - 1]);
  return static_cast<int>(first);
}

}  // namespace

void display_line(Krv4& krv4) {
  Console& console = krv4.console;
  console.clear_screen();
  console.write_lines({
      "",
      "Routine to display particular lines.",
      "",
      "Note that values are not rounded off in this routine--you are not getting",
      " results in a tabular form!",
      "",
      "Submenu of three commands:",
      "",
  });
  for (std::string_view line : {"'N'--Display by current line number.", "'T'--Select by transition indices.",
                                "'Q'--Exit from this routine."}) {
    console.move_to_column(5);
    console.write_line(line);
  }
  krv4.pause();
  for (;;) {
    console.clear_screen();
    console.write_line();
    console.write("Sub-command (N, T, or Q):  ");
    const Key key = read_answer(console);
    krv4.pause();
    if (key == "N") display_by_line_number(krv4);
    if (key == "T") display_by_states(krv4);
    if (key == "Q") return;
  }
}

void display_sub_block(Krv4& krv4) {
  Console& console = krv4.console;
  const DataSet& data = krv4.data;
  const int last_block = data.spin_count + 1;
  console.clear_screen();
  console.write_lines({
      "",
      "Routine to display particular sub-block of eigenvalues and eigenvectors.",
      "",
      "Possible sub-blocks: 1 to" + general_form(last_block),
      "",
  });
  krv4.printed_output = printed_output_question(console, "Do you desire printed output? ", false);
  if (krv4.printed_output == 1) krv4.printer.write_lines({"", "Eigenvalues and eigenvectors:", ""});
  for (;;) {
    const int k = ask_integer(console, "Enter sub-block number (exit with <Return>): ");
    console.write_line();
    if (k == 0) return;
    if (k < 1 || k > last_block) {
      console.beep();
      console.write_line("Illegal value!  Try again!");
      continue;
    }
    const int first_function = first_function_of(data, k);
    // The rows are labelled by the basis functions the data set gives the sub-block, so its file
    // must hold as many; before the first load there is no size to hold it to.
    const int expected_size = static_cast<int>(std::lround(data.block_size[k - 1]));
    const SingleSubBlockResult block = read_result_block<float>(sub_block_file(krv4.data_set_name, k), expected_size);
    for_each_column_page(block.size, [&](int first, int last) {
      write_group_page(krv4, block,
                       MatrixPage{.sub_block = k,
                                  .size = block.size,
                                  .first_function = first_function,
                                  .first_column = first,
                                  .last_column = last,
                                  .mask = "###.######"});
      krv4.pause();
    });
    console.clear_screen();
    console.write_line();
  }
}

}  // namespace krv::listing
