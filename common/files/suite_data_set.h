// suite_data_set.h -- the suite's data set of a spin-system file's system: the files KRV1's XS
//                     and HA, KRV2 and KRV3 write, for KRV4, KRV5 and KRV6 to open
//
// data_set_value()          a --data-set option's name read and judged
// data_set_refusal()        why a system is too large for a data set, or nothing
// SuiteDataSet, suite_data_set()   a system solved as the suite's programs solve it
// write_suite_data_set()    its files written
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calculation.h"
#include "spin_system_file.h"

namespace krv {

/// The most spins a data set holds.
inline constexpr int kMaxDataSetSpins = 7;

/// The name of `option`: a data-set name without "/". Raises a UsageFailure naming the option.
std::string data_set_value(std::string_view option, std::string_view value);

/// For a system of more than kMaxDataSetSpins spins the reason it has no data set
/// ("--data-set: 8 spins; ..."), else nothing.
std::optional<std::string> data_set_refusal(const SpinSystemFile& system);

/// A system solved for its data set.
struct SuiteDataSet {
  SpinSystemFile system;
  calculation::EigenSystem solved;       // every value as the suite's files keep it
  std::vector<calculation::Line> lines;  // in the line file's order
};

/// A system of up to seven spins solved for its data set: the whole system as one, each value
/// rounded to the digits the suite's files keep where KRV1, KRV2 and KRV3 write and read them.
SuiteDataSet suite_data_set(const SpinSystemFile& system);

/// Writes the data set `name` into `folder`: the parameter file as XS writes it (with the
/// generated basis), the info file as HA writes it, the sub-block files as KRV2 leaves them and
/// the line file as KRV3 writes it, each replaced whole; returns their paths in that order.
std::vector<std::string> write_suite_data_set(const std::string& folder, const std::string& name,
                                              const SuiteDataSet& data_set);

}  // namespace krv
