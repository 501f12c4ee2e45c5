// PrintCompo: the component list's print lines, one per call: a heading line
// naming the component kind, one line per catalogue entry, the identity line.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "catalogue/listing.h"
#include "component/descriptor.h"
#include "host/host_text.h"
#include "plugin/exports.h"

using namespace hx;

namespace {

// Every call lists the whole catalogue into a temporary of this many units.
constexpr std::int32_t kListingCapacity = 300000;

// The longest identity string taken into the identity line.
constexpr std::size_t kIdentityMaximum = 255;

enum class LineKind { Heading, Entry, Identity, PastEnd };

struct PrintLine {
  LineKind kind;
  std::u16string_view text;  // Heading and Entry: the token without its tag letter and ";"
};

// Line `line` (not negative) of the list built from `listing`: one line per
// token ending with ";" (the first is the heading), then the identity line. A
// tail without ";" makes no line. One pass, ending at the line found.
PrintLine findPrintLine(std::u16string_view listing, std::int32_t line) {
  std::int32_t current = 0;
  for (std::size_t start = 0;; ++current) {
    const std::size_t end = listing.find(u';', start);
    if (end == std::u16string_view::npos) break;
    if (current == line) {
      std::u16string_view token = listing.substr(start, end - start);
      if (!token.empty()) token.remove_prefix(1);
      return {current == 0 ? LineKind::Heading : LineKind::Entry, token};
    }
    start = end + 1;
  }
  return {current == line ? LineKind::Identity : LineKind::PastEnd, {}};
}

// Identity strings 5, 2, 3, 4 and 1 (module, author, version, web address,
// title), each cut to the maximum, joined by single spaces.
std::u16string identityLine() {
  const component::IdentityStrings strings = component::identityStrings();
  std::u16string line;
  bool first = true;
  for (std::string_view part :
       {strings.moduleName, strings.author, strings.version, strings.webAddress, strings.title}) {
    if (!first) line += u' ';
    first = false;
    for (char c : part.substr(0, kIdentityMaximum)) line += static_cast<unsigned char>(c);
  }
  return line;
}

// The host's number and end flag variables.
void storeNumber(void* at, double value) { std::memcpy(at, &value, sizeof value); }
void storeFlag(void* at, bool value) {
  const HostBool flag = value ? 1 : 0;
  std::memcpy(at, &flag, sizeof flag);
}

}  // namespace

extern "C" HostBool PrintCompo(Unused, void* dest, std::int32_t capacity, std::int32_t line,
                               Arg16 language, Unused, double* numberA, double* numberB,
                               HostBool* done) {
  return plugin::relockingCall([&]() -> HostBool {
    // The lock only to store the language; the listing is GetCompo's body,
    // under the lock anew with that language.
    const std::uint16_t listingLanguage = plugin::underLock(
        plugin::word16(language), [](plugin::SharedState& state) { return state.Language; });
    // Not zero-filled: the listing writes its own NUL.
    const std::unique_ptr<char16_t[]> listing(new char16_t[kListingCapacity]);
    const std::size_t length = plugin::underLock(listingLanguage, [&](plugin::SharedState& state) {
      return catalogue::listCatalogue(state, listing.get(), kListingCapacity);
    });
    if (line < 0) checks::rangeError();

    const PrintLine found = findPrintLine({listing.get(), length}, line);
    if (found.kind == LineKind::PastEnd) {
      storeFlag(done, true);
      return false;
    }
    host::HostText out(dest, capacity);
    if (found.kind == LineKind::Heading) {
      out.assign(u"Components HepXtal: ");
      out.append(found.text);
      out.append(u":");
    } else if (found.kind == LineKind::Entry) {
      out.assign(found.text);
    } else {
      out.assign(identityLine());
    }
    storeNumber(numberA, found.kind == LineKind::Heading ? -1.0 : 0.0);
    storeNumber(numberB, -1.0);
    storeFlag(done, false);
    return false;
  });
}
