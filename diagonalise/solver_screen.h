// solver_screen.h -- the eigen-solver's progress as KRV2's screen lines
//
// SolverScreen   "Tridiagonalizing the matrix.", "Step: i", "Solving for eigenvalues.",
//                "E( n ) = value", "Processing eigenvector j", numbers in the general form
#pragma once

#include <algorithm>
#include <string_view>

#include "console.h"
#include "eigen.h"
#include "number_form.h"

namespace krv::diagonalise {

/// The solver's progress written to the console, numbers in the general form. Each line is put
/// together in a buffer of its own: a sub-block of 35 functions writes some 150.
class SolverScreen final : public eigen::SolverListener {
 public:
  explicit SolverScreen(Console& console) : console_(console) {}

  void heading(std::string_view text) override {
    console_.write_line();
    console_.write_line(text);
    console_.write_line();
  }
  void empty_line() override { console_.write_line(); }
  void step(int i) override {
    Line line("Step:");
    line.end = write_general_form(i, line.end);
    line.write(console_);
  }
  void eigenvalue(int n, double value) override {
    Line line("E(");
    line.end = write_general_form(n, line.end);
    line.add(") = ");
    line.end = write_general_form(value, line.end);
    line.write(console_);
  }
  void eigenvector(int j) override {
    Line line("Processing eigenvector");
    line.end = write_general_form(j, line.end);
    line.write(console_);
  }

 private:
  /// Room for a text of up to 30 characters and two numbers in the general form.
  struct Line {
    explicit Line(std::string_view text) { add(text); }
    void add(std::string_view text) { end = std::copy(text.begin(), text.end(), end); }
    void write(Console& console) const { console.write_line({buffer, static_cast<std::size_t>(end - buffer)}); }
    char buffer[32 + 2 * kLongestGeneralForm];
    char* end = buffer;
  };

  Console& console_;
};

}  // namespace krv::diagonalise
