// basis.cpp -- KRV1's spin basis functions: BA (automatic generation and manual entry), XB, CB
// and the display offer that ends BA and XD
#include "basis.h"

#include <array>
#include <utility>

#include "hamiltonian.h"
#include "number_form.h"

namespace krv::setup {

namespace {

constexpr double kAlpha = 0.5;
constexpr double kBeta = -0.5;

double spin_sum(const SpinSystem& spins, int f) {
  double sum = 0;
  for (int s = 1; s <= spins.spin_count; ++s) sum += spins.basis[f][s];
  return sum;
}

/// Waits for a sign key: "+" or "=" (its unshifted key) gives '+', "-" or "_" gives '-'. The
/// upper-casing rule is not applied. Any other key beeps, runs `refused` and waits again.
template <typename Refused>
char read_sign(Console& console, Refused refused) {
  for (;;) {
    Key key = console.read_key();
    if (key == "+" || key == "=") return '+';
    if (key == "-" || key == "_") return '-';
    console.beep();
    refused();
  }
}

// ---- automatic generation -------------------------------------------------------------------

using SortKeys = std::array<double, kMaxFunctions + 1>;

void exchange_functions(SpinSystem& spins, SortKeys& key, int i, int j) {
  std::swap(spins.basis[i], spins.basis[j]);
  std::swap(key[i], key[j]);
}

/// Function f gets the base-2 digits of f - 1, spin NS the least significant; a digit 1 is beta.
void fill_counting_order(SpinSystem& spins, SortKeys& key) {
  const int ns = spins.spin_count;
  const int count = 1 << ns;
  for (int f = 1; f <= count; ++f) {
    key[f] = count - f;
    for (int s = 0; s <= kMaxSpins; ++s) spins.basis[f][s] = 0;
  }
  for (int f = 2; f <= count; ++f) {
    double x = f - 1;
    for (int s = ns; s >= 1; --s) {
      double q = static_cast<double>(static_cast<long>(x * 0.5));
      x = x * 0.5;
      spins.basis[f][s] = (x - q) * 2;
      x = q;
    }
  }
  for (int f = 1; f <= count; ++f) {
    for (int s = 1; s <= ns; ++s) spins.basis[f][s] = spins.basis[f][s] == 1 ? kBeta : kAlpha;
  }
}

/// Brings the functions of each sub-block with 1 .. NS-1 beta spins to its positions: each
/// position takes the first function at or after it whose spin sum is the sub-block's Fz.
void group_by_fz(SpinSystem& spins, SortKeys& key) {
  const int ns = spins.spin_count;
  const int count = 1 << ns;
  int last = 1;
  double fz = ns * 0.5;
  for (int k = 1; k <= ns - 1; ++k) {
    int first = last + 1;
    last = first + static_cast<int>(spins.block_size[k]) - 1;
    fz = fz - 1;
    for (int p = first; p <= last; ++p) {
      for (int q = p; q <= count; ++q) {
        if (spin_sum(spins, q) == fz) {
          exchange_functions(spins, key, p, q);
          break;
        }
      }
    }
  }
}

/// Orders each sub-block with 2 .. NS-1 beta spins by decreasing sort key, that is by increasing
/// base-2 value of the spins; a simple exchange sort. The grouping pass leaves the sub-block with
/// one beta spin in order already.
void sort_sub_blocks(SpinSystem& spins, SortKeys& key) {
  const int ns = spins.spin_count;
  if (ns < 3) return;
  int last = 1 + static_cast<int>(spins.block_size[1]);
  for (int k = 2; k <= ns - 1; ++k) {
    int first = last + 1;
    last = last + static_cast<int>(spins.block_size[k]);
    for (int i = first; i <= last - 1; ++i) {
      double largest = key[i];
      for (int j = i + 1; j <= last; ++j) {
        if (key[j] >= largest) {
          exchange_functions(spins, key, i, j);
          largest = key[i];
        }
      }
    }
  }
}

void automatic_generation(Krv1& krv1) {
  krv1.console.clear_screen();
  krv1.console.write_line();
  krv1.console.write_line("Now setting up basis functions.  Be patient!");
  generate_basis(krv1.spins);
  krv1.pause();
  display_offer(krv1);
}

// ---- manual entry ---------------------------------------------------------------------------

void write_manual_entry_introduction(Krv1& krv1) {
  Console& console = krv1.console;
  console.clear_screen();
  console.write_lines({"", "Manual generation of basis functions.", ""});
  compute_block_tables(krv1.spins);
  console.write_lines({
      "",
      "Ready.",
      "",
      "It is recommended that you have these at hand on a pre-prepared list so that",
      "you won't make any monumental errors!",
      "",
      "Functions will be called for one at a time.  You will be given an opportunity",
      " to correct errors after each function.  If, for some reason, you find errors",
      "later, correct with the 'CB' command.",
      "",
      "",
      "Also note that you will be generating these starting with highest Fz and",
      "going to the lowest in descending order.",
      "",
  });
  krv1.pause();
}

/// The all-alpha first and the all-beta last function are the same for every spin system: they
/// are set, not asked for.
void set_outer_functions(Krv1& krv1) {
  Console& console = krv1.console;
  SpinSystem& spins = krv1.spins;
  const int ns = spins.spin_count;
  console.write_lines({
      "",
      "Note that the following two functions are never entered, since they are the",
      "same for all possible spin systems.",
      "",
      "",
  });
  console.write("#1:");
  console.move_to_column(8);
  console.write("Fz = " + general_form(spins.block_fz[0]));
  console.move_to_column(20);
  console.write_line("Function:  " + std::string(static_cast<std::size_t>(ns), '+'));
  for (int s = 1; s <= ns; ++s) spins.basis[1][s] = kAlpha;
  spins.function_count = static_cast<std::int16_t>(1 << ns);
  // No label and no line end: the pause's empty line ends the line of minus signs.
  console.write(std::string(static_cast<std::size_t>(ns), '-'));
  for (int s = 1; s <= ns; ++s) spins.basis[spins.function_count][s] = kBeta;
  krv1.pause();
}

/// Asks one sign per spin of function f until their sum is the sub-block's Fz and the user keeps it.
void enter_function(Krv1& krv1, int f, int k) {
  Console& console = krv1.console;
  SpinSystem& spins = krv1.spins;
  const double fz = spins.block_fz[k];
  console.clear_screen();
  console.write_line();
  console.write_line("Function number" + general_form(f));
  console.write_line();
  console.write_line("Fz = " + general_form(fz));
  console.write_line();
  for (;;) {
    for (int s = 1; s <= spins.spin_count; ++s) {
      const std::string prompt = "Spin #" + masked_form("#", s) + ":  ";
      console.write(prompt);
      char sign = read_sign(console, [&] { console.write(prompt); });
      console.write_line(std::string(1, sign));
      spins.basis[f][s] = sign == '+' ? kAlpha : kBeta;
    }
    if (spin_sum(spins, f) != fz) {
      console.beep();
      console.write_lines({"Illegal function--re-enter.", "", ""});
      continue;
    }
    console.write_line();
    if (!plain_question(console, "Change (re-enter) this function? ")) break;
  }
  krv1.pause();
}

void manual_entry(Krv1& krv1) {
  Console& console = krv1.console;
  SpinSystem& spins = krv1.spins;
  write_manual_entry_introduction(krv1);
  set_outer_functions(krv1);
  console.write_lines({"", "Now ready for manual entry:", ""});
  for (int k = 1; k <= spins.spin_count - 1; ++k) {
    const SubBlockBounds block = sub_block_bounds(spins, k + 1);
    for (int f = block.first; f <= block.last; ++f) enter_function(krv1, f, k);
    console.write_line();
    console.write_line("End of entries for Fz = " + general_form(spins.block_fz[k]));
  }
  console.write_line();
  console.write_line("End of entries for all functions.");
  krv1.pause();
}

// ---- display ----------------------------------------------------------------------------------

/// One sub-block on its own screen; the printer copy is indented by five columns.
void display_sub_block(Krv1& krv1, int b) {
  Console& console = krv1.console;
  Printer& printer = krv1.printer;
  const bool echo = krv1.printed_output == 1;
  const SpinSystem& spins = krv1.spins;
  const std::string fz_line = "Z-expectation value = " + general_form(spins.block_fz[b - 1]);

  console.clear_screen();
  console.write_line();
  console.write_line(fz_line);
  console.write_line();
  console.write(" #");
  console.move_to_column(10);
  console.write_line("Function");
  console.write("--");
  console.move_to_column(10);
  console.write_line("--------");
  if (echo) {
    printer.write_line();
    printer.write_line(fz_line);
    printer.write_line();
    printer.write("      #");
    printer.move_to_column(15);
    printer.write_line("Function");
    printer.write("     --");
    printer.move_to_column(15);
    printer.write_line("--------");
  }

  // Fifteen functions fill a screen: the pause comes before the 16th and the 32nd.
  const SubBlockBounds block = sub_block_bounds(spins, b);
  int lines = 0;
  for (int f = block.first; f <= block.last; ++f) {
    if (++lines > 15) {
      lines = 0;
      krv1.pause();
    }
    const std::string signs = spin_signs(spins, f);
    console.write(masked_form("###", f));
    console.move_to_column(10);
    console.write_line(signs);
    if (echo) {
      printer.write(masked_form("    ###", f));
      printer.move_to_column(15);
      printer.write_line(signs);
    }
  }
  krv1.pause();
}

}  // namespace

// ---- shared helpers ---------------------------------------------------------------------------

void compute_block_tables(SpinSystem& spins) {
  const int ns = spins.spin_count;
  auto factorial = [](int n) {
    double product = 1;
    for (int i = 1; i <= n; ++i) product *= i;
    return product;
  };
  spins.block_size[0] = 1;
  for (int k = 1; k <= ns; ++k) spins.block_size[k] = factorial(ns) / (factorial(k) * factorial(ns - k));
  compute_block_fz(spins);
}

void compute_block_fz(SpinSystem& spins) {
  const int ns = spins.spin_count;
  spins.block_fz[0] = static_cast<double>(static_cast<float>(ns) * 0.5f);  // single precision, widened
  for (int k = 1; k <= ns; ++k) spins.block_fz[k] = spins.block_fz[k - 1] + (-1);
}

void generate_basis(SpinSystem& spins) {
  SortKeys key{};
  fill_counting_order(spins, key);
  compute_block_tables(spins);
  group_by_fz(spins, key);
  sort_sub_blocks(spins, key);
}

std::string spin_signs(const SpinSystem& spins, int f) {
  std::string signs;
  for (int s = 1; s <= spins.spin_count; ++s) signs += spins.basis[f][s] < 0 ? '-' : '+';
  return signs;
}

void display_offer(Krv1& krv1) {
  Console& console = krv1.console;
  console.clear_screen();
  console.write_line();
  if (!plain_question(console, "Display basis functions? ")) return;
  krv1.printed_output = printed_output_question(console, "Do you desire printed output?  ", true);
  if (krv1.printed_output == 1) {
    krv1.printer.write_lines({"", "", "The spin basis functions:"});
  }
  display_basis(krv1);
}

// ---- commands ---------------------------------------------------------------------------------

void set_up_basis(Krv1& krv1) {
  if (krv1.spins.spin_count == 0) enter_spin_count(krv1);
  Console& console = krv1.console;
  console.clear_screen();
  console.write_lines({"", "Ready to set up basis functions.", ""});
  if (plain_question(console, "Auto-generate? ")) {
    automatic_generation(krv1);
  } else {
    manual_entry(krv1);
  }
}

void display_basis(Krv1& krv1) {
  for (int b = 1; b <= krv1.spins.spin_count + 1; ++b) display_sub_block(krv1, b);
  krv1.console.write_line();
  krv1.console.write_line("Basis functions displayed.");
  krv1.pause();
}

void correct_basis(Krv1& krv1) {
  Console& console = krv1.console;
  SpinSystem& spins = krv1.spins;
  console.clear_screen();
  console.write_lines({
      "",
      "Basis set correction or alteration:",
      "",
      "(To exit, hit <Return> for the function number.)",
      "",
  });
  for (;;) {
    console.write_line();
    const int f = ask_integer(console, "Enter function number: ");
    if (f <= 0) break;
    if (f > spins.function_count) {
      console.write_line("Illegal index.  Try again!");
      console.write_line();
      continue;
    }
    console.write_line("Current function: " + spin_signs(spins, f));
    // Neither the Fz nor the order is checked: the block tables stay as they are.
    console.write("Altered function:  ");
    for (int s = 1; s <= spins.spin_count; ++s) {
      char sign = read_sign(console, [] {});
      console.write_line(std::string(1, sign));
      spins.basis[f][s] = sign == '+' ? kAlpha : kBeta;
    }
    console.write_line();
    console.write_line();
  }
  console.write_line();
  console.write_line("Function alterations completed.");
  krv1.pause();
}

}  // namespace krv::setup
