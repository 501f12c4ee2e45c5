// describe and print: what the plug-in says about itself and its catalogue.
#include <windows.h>

#include <cstdio>

#include "commands.h"
#include "text.h"

namespace xtalhost {
namespace {

// A length-prefixed 8-bit string as Identity writes it.
std::string shortString(const unsigned char (&buffer)[256]) {
  return std::string(reinterpret_cast<const char*>(buffer + 1), buffer[0]);
}

void describeIdentity(Plugin& plugin) {
  unsigned char strings[5][256] = {};
  plugin.Identity(strings[0], 255, strings[1], 255, strings[2], 255, strings[3], 255, strings[4],
                  255);
  const char* labels[5] = {"title", "author", "version", "web", "module"};
  std::printf("Identity\n");
  for (int i = 0; i < 5; ++i)
    std::printf("  %-8s %s\n", labels[i], shortString(strings[i]).c_str());
  std::printf("Type code        %u\n", plugin.GetTypOp());
  std::printf("Elements         %d per instance\n", plugin.RInCompo(0, 0, 0, 0));
}

void describeSymbol(Plugin& plugin) {
  std::byte record[CompoRec::size] = {};
  plugin.PointCompo(record);
  std::printf("Symbol           %u x %u pixels, pins",
              readAt<std::uint16_t>(record, CompoRec::symbolWidth),
              readAt<std::uint16_t>(record, CompoRec::symbolHeight));
  const int pins = readAt<std::uint16_t>(record, CompoRec::pinCount);
  for (int pin = 0; pin < pins && pin < 2; ++pin) {
    const std::size_t at = CompoRec::pins + CompoRec::pinSize * static_cast<std::size_t>(pin);
    std::printf(" %d at (%u, %u)", pin, readAt<std::uint16_t>(record, at + CompoRec::pinX),
                readAt<std::uint16_t>(record, at + CompoRec::pinY));
  }
  HBITMAP bitmap = nullptr;
  plugin.ImagCompo(0, &bitmap);
  BITMAP shape{};
  if (bitmap != nullptr && GetObjectW(bitmap, sizeof shape, &shape) != 0) {
    std::printf("; bitmap %ld x %ld", shape.bmWidth, shape.bmHeight);
  } else {
    std::printf("; no bitmap");
  }
  plugin.SupImage(&bitmap);
  std::printf("\n");
}

void describeParameter(Plugin& plugin, std::uint16_t language) {
  TextBuffer descriptor(256);
  plugin.GetValCompo(descriptor.data(), descriptor.capacity(), 0, language);
  const std::vector<std::wstring> parts = fields(descriptor.text());
  std::printf("Parameter        \"%s\"", utf8(descriptor.text()).c_str());
  if (parts.size() == 3) {
    std::printf(": name \"%s\", format %s, unit \"%s\"", utf8(parts[0]).c_str(),
                utf8(parts[1]).c_str(), utf8(parts[2]).c_str());
  }
  std::printf("\nParameter check ");
  for (const wchar_t* input : {L"5;", L"100;", L"101;", L"2.5;", L"$10;"}) {
    TextBuffer text(64, input);
    plugin.CtlValCompo(text.data(), text.capacity(), 0, language);
    std::printf(" \"%s\" -> \"%s\"", utf8(input).c_str(), utf8(text.text()).c_str());
  }
  std::printf("\n");
}

}  // namespace

int describe(Host& host) {
  Plugin& plugin = host.plugin();
  describeIdentity(plugin);
  describeSymbol(plugin);
  describeParameter(plugin, host.options().language);
  const std::wstring listing = host.listing();
  const std::vector<std::wstring> entries = host.entries();
  const std::vector<std::wstring> tokens = fields(listing);
  const std::wstring heading = tokens.empty() ? L"" : tokens[0].substr(tokens[0].empty() ? 0 : 1);
  std::printf("Catalogue        \"%s\", %zu entries\n", utf8(heading).c_str(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::printf("  %3zu  %s\n", i + 1, utf8(entries[i]).c_str());
  }
  return 0;
}

int print(Host& host) {
  Plugin& plugin = host.plugin();
  TextBuffer line(256);
  for (int number = 0;; ++number) {
    double numberA = 0.0, numberB = 0.0;
    HepXtalBool done = 0;
    plugin.PrintCompo(0, line.data(), line.capacity(), number, host.options().language, 0, &numberA,
                      &numberB, &done);
    if (done != 0) break;
    std::printf("%3d  %5.1f %5.1f  %s\n", number, numberA, numberB, utf8(line.text()).c_str());
  }
  return 0;
}

}  // namespace xtalhost
