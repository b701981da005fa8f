// sorting.cpp -- S: the line table sorted by falling frequency, and optionally stored sorted in
// place of the line file
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data_file.h"
#include "krv4.h"
#include "yes_no_question.h"

namespace krv::listing {

namespace {

/// Selection sort by falling frequency, one dot per pass. A later entry of the same frequency
/// replaces the maximum found so far, so each pass takes the last of the entries with the
/// largest frequency left, and the exchange moves the entry it displaces there: three equal
/// frequencies A, B, C come out as C, A, B. Frequencies compare in single precision.
void sort_by_falling_frequency(Console& console, std::vector<SingleLineEntry>& entries) {
  const std::size_t count = entries.size();
  for (std::size_t i = 0; i + 1 < count; ++i) {
    console.write(".");
    std::size_t best = i;
    float highest = entries[i].frequency;
    for (std::size_t j = i + 1; j < count; ++j) {
      if (entries[j].frequency >= highest) {
        best = j;
        highest = entries[j].frequency;
      }
    }
    if (best != i) std::swap(entries[i], entries[best]);
  }
}

enum class StoreAnswer { store, keep };

/// "Put sorted lines on disk? ", then "Are you absolutely sure? ": Y to both stores, N to either
/// keeps the file; any other key at either asks the first question again, without a beep.
StoreAnswer ask_to_store(Console& console) {
  const YesNoQuestion store{.question = "Put sorted lines on disk? ", .opening = Opening::empty_line};
  const YesNoQuestion sure{.question = "Are you absolutely sure? ", .opening = Opening::empty_line};
  const bool stored = ask_until_answered([&]() -> std::optional<bool> {
    const std::optional<bool> first = ask_yes_no_once(console, store);
    if (first != true) return first;
    return ask_yes_no_once(console, sure);
  });
  return stored ? StoreAnswer::store : StoreAnswer::keep;
}

}  // namespace

void sort_lines(Krv4& krv4) {
  Console& console = krv4.console;
  console.clear_screen();
  console.write_lines({"", "Now sorting lines from highest to lowest frequencies (NMR convention).", ""});
  sort_by_falling_frequency(console, krv4.lines.entries);
  console.write_line();  // ends the line of dots; without dots, an empty line
  console.write_lines({"Sorting completed.", ""});

  console.write_lines({
      "You now have the option of storing the sorted lines on the disk.  Note that",
      " this destroys the unsorted lines and reduces the precision!",
      "",
  });
  if (ask_to_store(console) == StoreAnswer::keep) {
    krv4.pause();  // the table stays sorted in memory
    return;
  }
  const std::string file_name = line_file(krv4.data_set_name);
  if (krv4.lines.entries.empty()) {
    // Nothing read (before any R, or after one that failed): storing would empty the file.
    console.write_lines({"", "No lines loaded: " + file_name + " is left as it is."});
    krv4.pause();
    return;
  }
  console.write_lines({"", "Now replacing unsorted lines with sorted lines!", ""});
  // Each single-precision value is widened to double and written in the double form: the digits
  // the first read dropped are gone for good. The file must still be the one the lines were read
  // from: a newer one (another session's krv3) would be lost.
  const OnlyIfUnchangedSinceRead unchanged(file_name);
  write_line_file(file_name, krv4.lines.entries);
  console.write_lines({"", "Storage of sorted lines completed.  Unsorted lines destroyed.", ""});
  krv4.pause();
}

}  // namespace krv::listing
