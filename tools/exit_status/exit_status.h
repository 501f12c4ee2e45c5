// The exit statuses of the tools' programs, xtalhost and xtalfit: one table,
// as their --help and README.md document it.
#pragma once

namespace xtal {

inline constexpr int kDone = 0;
// Bad input or unusable data: a file, a library, an entry or a resonance that
// cannot be used, or an output not written; the message says which and why.
inline constexpr int kBadInput = 1;
inline constexpr int kUsage = 2;            // the command line is wrong
inline constexpr int kPluginFailure = 3;    // xtalhost: the plug-in raised a run-time error
inline constexpr int kCatalogueFaults = 4;  // xtalhost check-catalogue: faults found

}  // namespace xtal
