// The exit statuses of xtalhost.
#pragma once

namespace xtalhost {

inline constexpr int kDone = 0;
inline constexpr int kBadInput = 1;         // bad input or unusable data (HostError)
inline constexpr int kUsage = 2;            // the command line is wrong
inline constexpr int kPluginFailure = 3;    // the plug-in raised a run-time error
inline constexpr int kCatalogueFaults = 4;  // check-catalogue found faults

}  // namespace xtalhost
