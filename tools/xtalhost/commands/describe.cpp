// describe: what the plug-in says about itself and its catalogue.
#include <windows.h>

#include <cstdio>

#include "exit_status/exit_status.h"
#include "text/utf.h"
#include "xtalhost/commands/commands.h"
#include "xtalhost/commands/describe_result.h"
#include "xtalhost/plugin/plugin_text.h"

namespace xtalhost {
namespace {

// A length-prefixed 8-bit string as Identity writes it.
std::string shortString(const unsigned char (&buffer)[256]) {
  // Byte 0 is the length and the text starts at byte 1. A length byte is at most 255, so the read
  // stays inside the 256 bytes.
  return std::string(reinterpret_cast<const char*>(buffer + 1), buffer[0]);
}

std::vector<std::pair<std::string, std::string>> identity(Plugin& plugin) {
  // Zero-filled, so a string the plug-in leaves untouched has length 0 and reads as empty.
  unsigned char strings[5][256] = {};
  plugin.Identity(strings[0], 255, strings[1], 255, strings[2], 255, strings[3], 255, strings[4],
                  255);
  // Must keep the order of the arguments to Identity, as label i is paired with buffer i; the
  // labels also become the JSON keys.
  const char* labels[5] = {"title", "author", "version", "web", "module"};
  std::vector<std::pair<std::string, std::string>> out;
  for (int i = 0; i < 5; ++i) out.emplace_back(labels[i], shortString(strings[i]));
  return out;
}

DescribeResult::Symbol symbol(Plugin& plugin) {
  // Zeroed first, so a field that PointCompo does not write reads as 0, and a pin count of 0 gives
  // no pins.
  std::byte record[TCompoRec::size] = {};
  plugin.PointCompo(record);
  DescribeResult::Symbol out{get<std::uint16_t>(record, TCompoRec::symbolWidth),
                             get<std::uint16_t>(record, TCompoRec::symbolHeight),
                             {},
                             std::nullopt};
  const int pinCount = get<std::uint16_t>(record, TCompoRec::pinCount);
  // At most two pins are read, whatever count the record states: a count of 5 still gives two.
  for (int pin = 0; pin < pinCount && pin < 2; ++pin) {
    const std::byte* at =
        record + TCompoRec::pins + TCompoRec::pinSize * static_cast<std::size_t>(pin);
    out.pins.emplace_back(get<std::uint16_t>(at, TCompoRec::pinX),
                          get<std::uint16_t>(at, TCompoRec::pinY));
  }
  HBITMAP bitmap = nullptr;
  plugin.ImagCompo(0, &bitmap);
  // GetObjectW returns 0 when it fails; the bitmap then stays empty, as it does for a null handle.
  BITMAP shape{};
  if (bitmap != nullptr && GetObjectW(bitmap, sizeof shape, &shape) != 0) {
    out.bitmap = std::make_pair(shape.bmWidth, shape.bmHeight);
  }
  // Must come after GetObjectW, which still needs the handle; it is called for a null handle too.
  plugin.SupImage(&bitmap);
  return out;
}

DescribeResult::Parameter parameter(Plugin& plugin, std::uint16_t language) {
  TextBuffer descriptor(256);
  plugin.GetValCompo(descriptor.data(), descriptor.capacity(), 0, language);
  const std::vector<std::wstring> parts = fields(descriptor.text());
  DescribeResult::Parameter out{xtal::utf8FromWide(descriptor.text()), {}, {}, {}, {}};
  // Name, format and unit are set together or not at all, and the views rely on this by testing
  // the name alone. Any other number of parts leaves just the raw descriptor.
  if (parts.size() == 3) {
    out.name = xtal::utf8FromWide(parts[0]);
    out.format = xtal::utf8FromWide(parts[1]);
    out.unit = xtal::utf8FromWide(parts[2]);
  }
  for (const wchar_t* input : {L"5;", L"100;", L"101;", L"2.5;", L"$10;"}) {
    // A new buffer for each input, since the checked text is read back from the same buffer and
    // must not carry over into the next check.
    TextBuffer text(64, input);
    plugin.CtlValCompo(text.data(), text.capacity(), 0, language);
    out.checks.emplace_back(xtal::utf8FromWide(input), xtal::utf8FromWide(text.text()));
  }
  return out;
}

}  // namespace

int describe(Host& host, View view) {
  Plugin& plugin = host.plugin();
  DescribeResult result;
  result.identity = identity(plugin);
  result.typeCode = plugin.GetTypOp();
  result.elementsPerInstance = plugin.RInCompo(0, 0, 0, 0);
  result.symbol = symbol(plugin);
  result.parameter = parameter(plugin, host.options().language);
  const std::vector<std::wstring> tokens = fields(host.listing());
  // Drops the first character of the heading token, so "PQuartz" becomes "Quartz". The inner test
  // is needed because substr(1) on an empty string throws; an empty listing gives an empty
  // heading.
  result.heading =
      xtal::utf8FromWide(tokens.empty() ? L"" : tokens[0].substr(tokens[0].empty() ? 0 : 1));
  for (const std::wstring& name : host.entries())
    result.entries.push_back(xtal::utf8FromWide(name));
  emit(result, view);
  return xtal::kDone;
}

}  // namespace xtalhost
