// spin_parameters.cpp -- KRV1's spin parameters: NS, FR, SH, JJ, CS, CJ and the display XD
#include <string>
#include <string_view>

#include "basis.h"
#include "coupling_table.h"
#include "failure.h"
#include "krv1.h"
#include "number_form.h"

namespace krv::setup {

namespace {

/// Index questions for CS and CJ: a number outside 1 .. NS (other than the 0 that ends) is refused.
bool is_spin_index(const SpinSystem& spins, int i) { return i >= 1 && i <= spins.spin_count; }

/// A correction typed as text: empty keeps `value`; otherwise the leading number of the text.
void apply_correction(double& value, const std::string& text) {
  // Typing 0 is not the same as typing nothing: it sets the value to zero, while a bare Return
  // leaves it alone.
  if (!text.empty()) value = leading_value(text);
}

void write_shift_table(Krv1& krv1, EchoedText& out) {
  SpinSystem& spins = krv1.spins;
  out.write(" #");
  out.move_to_column(6);
  out.write("  ppm  ");
  out.move_to_column(20);
  out.write_line("  Hz  ");
  out.write("--");
  out.move_to_column(6);
  out.write("-------");
  out.move_to_column(20);
  out.write_line("------");
  for (int i = 1; i <= spins.spin_count; ++i) {
    // Displaying also changes state: the diagonal is recomputed here because SH, CS and FR change
    // only the ppm values or the frequency. A shift of 2 ppm at 60 MHz gives 120 Hz; after FR sets
    // 100 MHz, the diagonal still holds 120 until this line or a save makes it 200. An overflow
    // raises a Failure part-way, with the earlier rows already updated and written.
    spins.coupling_hz[i][i] = shift_hz(spins.shift_ppm[i], spins.spectrometer_mhz);
    out.write(general_form(i));
    out.move_to_column(6);
    out.write(general_form(spins.shift_ppm[i]));
    out.move_to_column(20);
    out.write_line(general_form(spins.coupling_hz[i][i]));
  }
}

}  // namespace

double shift_hz(double shift_ppm, double spectrometer_mhz) {
  return checked(shift_ppm * spectrometer_mhz, "shift in Hz");
}

void enter_spin_count(Krv1& krv1) {
  Console& console = krv1.console;
  SpinSystem& spins = krv1.spins;
  for (;;) {
    console.clear_screen();
    console.write_line();
    console.write_line();
    const std::int16_t count = ask_integer(console, "Enter number of spins (nuclei): ");
    // Only a count the tables can hold is kept.
    if (count >= 1 && count <= kMaxSpins) {
      // Stored only once the count has passed the test, so a refused entry leaves the former count
      // in place. The function count below must follow it: 3 spins give 1 << 3 = 8 functions, and
      // the largest count, 7, gives 128, the last row of the basis table.
      spins.spin_count = count;
      break;
    }
    // The next pass clears the screen at once: the message shows only for a moment.
    console.write_line("Illegal entry.  Try again.");
  }
  // Shifts, couplings and basis functions of a former spin system stay until overwritten.
  spins.function_count = static_cast<std::int16_t>(1 << spins.spin_count);
  krv1.pause();
}

void enter_frequency(Krv1& krv1) {
  Console& console = krv1.console;
  console.clear_screen();
  console.write_lines({"", "Entry of spectrometer frequency must be in MHz.", "", ""});
  // Taken without a range test. A frequency of 0 counts as not entered, and XS and XD then ask for
  // it again. The shifts in Hz on the diagonal are not recomputed here.
  krv1.spins.spectrometer_mhz = ask_double(console, "Enter instrument frequency: ");
  krv1.pause();
}

void enter_shifts(Krv1& krv1) {
  if (krv1.spins.spin_count == 0) enter_spin_count(krv1);
  Console& console = krv1.console;
  SpinSystem& spins = krv1.spins;
  console.clear_screen();
  console.write_line();
  console.write_line("Enter" + general_form(spins.spin_count) + "chemical shifts (ALWAYS in ppm).");
  console.write_line();
  for (int i = 1; i <= spins.spin_count; ++i) {
    console.write("Enter DEL(" + masked_form("#", i));
    // Completes the prompt begun above, which reads "Enter DEL(1) = " for the first spin. Only the
    // ppm value is stored; the shift in Hz waits for XD or XS.
    spins.shift_ppm[i] = ask_double(console, ") = ");
  }
  console.write_line();
  console.write_line("Entry complete.");
  krv1.pause();
}

void enter_couplings(Krv1& krv1) {
  if (krv1.spins.spin_count == 0) enter_spin_count(krv1);
  Console& console = krv1.console;
  SpinSystem& spins = krv1.spins;
  const int ns = spins.spin_count;
  const float spins_single = static_cast<float>(ns);
  // Number of pairs i < j: 4 spins give 4 x 3 / 2 = 6, and a single spin gives 0, in which case
  // the loops below ask nothing. Up to 7 spins (21 pairs) the result is exact in single precision.
  const float coupling_count = spins_single * (spins_single - 1) / 2;  // single precision
  console.clear_screen();
  console.write_line();
  console.write_line("Entry of" + general_form(coupling_count) + "coupling constants for" + general_form(spins.spin_count) +
                     "spins.");
  console.write_lines({"", "Enter below as indicated:", ""});
  for (int i = 1; i <= ns - 1; ++i) {
    console.write_line();
    for (int j = i + 1; j <= ns; ++j) {
      console.write("Enter J(" + masked_form("#", i) + "," + masked_form("#", j));
      spins.coupling_hz[i][j] = ask_double(console, ") = ");
      // Both halves are kept equal, so that a coupling reads the same whichever index comes first.
      // XS saves only the upper half, and XR rebuilds the lower one from it.
      spins.coupling_hz[j][i] = spins.coupling_hz[i][j];
    }
  }
  console.write_line();
  console.write_line("Entry of coupling constants completed.");
  krv1.pause();
}

void correct_shifts(Krv1& krv1) {
  Console& console = krv1.console;
  SpinSystem& spins = krv1.spins;
  console.clear_screen();
  console.write_lines({
      "",
      "Shift corrections (in ppm).",
      "",
      "Enter shift index and then the new shift value.  Exit with a <Return>.",
      "",
  });
  for (;;) {
    console.write_line();
    const int i = ask_integer(console, "Enter number of nucleus: ");
    // A bare Return arrives as 0, which is why 0 ends the command while other numbers outside the
    // range are refused and asked for again.
    if (i == 0) break;
    if (!is_spin_index(spins, i)) {
      console.write_line("Illegal entry--try again!");
      continue;
    }
    console.write_line("Current shift value: " + general_form(spins.shift_ppm[i]));
    // Changes the ppm value alone. The diagonal keeps the old shift in Hz, which HA detects by
    // comparing memory with the parameter file, and it then saves first.
    apply_correction(spins.shift_ppm[i], ask_text(console, "Enter correction (hit <Return> to keep old value): "));
  }
  console.write_line();
  console.write_line("Shift corrections completed.");
  krv1.pause();
}

void correct_couplings(Krv1& krv1) {
  Console& console = krv1.console;
  SpinSystem& spins = krv1.spins;
  console.clear_screen();
  console.write_lines({
      "",
      "Coupling constant corrections.",
      "",
      "Correct by entering the two indices and then the new value, as requested.  Exit",
      " by hitting <Return> or entering zero for either index.",
      "",
  });
  for (;;) {
    console.write_line();
    const int i = ask_integer(console, "Enter index #1: ");
    if (i == 0) break;
    if (!is_spin_index(spins, i)) {
      console.write_line("Illegal entry--try again");
      continue;
    }
    int j = 0;
    for (;;) {
      j = ask_integer(console, "Enter index #2: ");
      // Equal indices are refused because the diagonal element holds that spin's shift in Hz, not
      // a coupling.
      if (j == 0 || (is_spin_index(spins, j) && j != i)) break;
      console.write_line("Illegal entry--try again");  // index #1 stays
    }
    // Zero for the second index ends the whole command, not just this pair.
    if (j == 0) break;
    console.write_line("Current value: " + general_form(spins.coupling_hz[i][j]));
    apply_correction(spins.coupling_hz[i][j], ask_text(console, "Enter correction (Hit <Return> to keep old value): "));
    // The indices may come in either order. Entering 3 and then 1 corrects J(3,1), and this copy
    // carries it to J(1,3), the half that XS saves and the display of the upper triangle relies
    // on.
    spins.coupling_hz[j][i] = spins.coupling_hz[i][j];
  }
  console.write_line();
  console.write_line("Entry of corrections completed.");
  krv1.pause();
}

void display_parameters(Krv1& krv1) {
  if (krv1.spins.spectrometer_mhz == 0) enter_frequency(krv1);
  if (krv1.spins.spin_count == 0) enter_spin_count(krv1);
  Console& console = krv1.console;
  SpinSystem& spins = krv1.spins;
  EchoedText out(krv1);

  console.clear_screen();
  console.write_lines({"", "Display of current parameter values:", ""});
  // Asked before the first line goes out through `out`, so that the choice covers the whole
  // display.
  krv1.printed_output = printed_output_question(console, "Do you desire printed output?  ", true);

  out.write_line("Instrument frequency (MHz) = " + general_form(spins.spectrometer_mhz));
  out.write_line();
  out.write_line(general_form(spins.spin_count) + "nuclear spins");
  console.write_lines({"", "Chemical shifts:", ""});
  out.print_line();
  out.print_line();
  out.print_line("The chemical shifts:");
  out.print_line();
  write_shift_table(krv1, out);
  krv1.pause();

  console.clear_screen();
  console.write_lines({"", "The coupling constants:", ""});
  out.print_line();
  out.print_line();
  out.print_line("The coupling constants:");
  out.print_line();
  // The table passed here includes the diagonal, which `write_shift_table` has just brought up to
  // date.
  write_coupling_table(out, spins.spin_count, spins.coupling_hz);
  krv1.pause();

  console.write_lines({"", "Display of parameters now complete.", ""});
  display_offer(krv1);
}

}  // namespace krv::setup
