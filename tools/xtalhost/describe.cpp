// describe: what the plug-in says about itself and its catalogue.
#include <windows.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "exit_status.h"
#include "plugin_text.h"
#include "utf8.h"

namespace xtalhost {
namespace {

using Json = nlohmann::ordered_json;

// A length-prefixed 8-bit string as Identity writes it.
std::string shortString(const unsigned char (&buffer)[256]) {
  // Byte 0 holds the length and the text starts at byte 1, so no terminating NUL is needed and a
  // length of 0 gives an empty string.
  return std::string(reinterpret_cast<const char*>(buffer + 1), buffer[0]);
}

Json identity(Plugin& plugin) {
  // Each buffer holds the length byte and up to 255 characters. Zeroing them makes a string that
  // the plug-in leaves unwritten read as empty.
  unsigned char strings[5][256] = {};
  plugin.Identity(strings[0], 255, strings[1], 255, strings[2], 255, strings[3], 255, strings[4],
                  255);
  // The labels follow the argument order of Identity; reordering them would attach the wrong text
  // to a name.
  const char* labels[5] = {"title", "author", "version", "web", "module"};
  Json json = Json::object();
  for (int i = 0; i < 5; ++i) json[labels[i]] = shortString(strings[i]);
  return json;
}

Json symbol(Plugin& plugin) {
  std::byte record[CompoRec::size] = {};
  plugin.PointCompo(record);
  Json json = {{"width", readAt<std::uint16_t>(record, CompoRec::symbolWidth)},
               {"height", readAt<std::uint16_t>(record, CompoRec::symbolHeight)}};
  Json pins = Json::array();
  const int pinCount = readAt<std::uint16_t>(record, CompoRec::pinCount);
  // At most two pins are read, whatever count the record gives. Pin 1 is at byte 52 + 12 = 64,
  // with its y two bytes further on.
  for (int pin = 0; pin < pinCount && pin < 2; ++pin) {
    const std::size_t at = CompoRec::pins + CompoRec::pinSize * static_cast<std::size_t>(pin);
    pins.push_back({readAt<std::uint16_t>(record, at + CompoRec::pinX),
                    readAt<std::uint16_t>(record, at + CompoRec::pinY)});
  }
  json["pins"] = pins;
  HBITMAP bitmap = nullptr;
  plugin.ImagCompo(0, &bitmap);
  BITMAP shape{};
  // GetObjectW answers 0 when the handle is no usable graphics object, so both that case and a
  // null handle are reported as a null bitmap, which printText shows as "no bitmap".
  if (bitmap != nullptr && GetObjectW(bitmap, sizeof shape, &shape) != 0) {
    json["bitmap"] = {shape.bmWidth, shape.bmHeight};
  } else {
    json["bitmap"] = nullptr;
  }
  // The handle goes back to the plug-in only after its size has been read into shape.
  plugin.SupImage(&bitmap);
  return json;
}

Json parameter(Plugin& plugin, std::uint16_t language) {
  TextBuffer descriptor(256);
  plugin.GetValCompo(descriptor.data(), descriptor.capacity(), 0, language);
  const std::vector<std::wstring> parts = fields(descriptor.text());
  Json json = {{"descriptor", utf8(descriptor.text())}};
  // The raw descriptor is reported in any case; name, format and unit are added only when it
  // splits into exactly three parts. printText tests for "name" to know whether they are there.
  if (parts.size() == 3) {
    json["name"] = utf8(parts[0]);
    json["format"] = utf8(parts[1]);
    json["unit"] = utf8(parts[2]);
  }
  Json checks = Json::array();
  // Each input gets its own buffer of 64 units, which CtlValCompo is handed to check in place.
  // Recording the input beside what the buffer holds afterwards shows whether the plug-in changed
  // it.
  for (const wchar_t* input : {L"5;", L"100;", L"101;", L"2.5;", L"$10;"}) {
    TextBuffer text(64, input);
    plugin.CtlValCompo(text.data(), text.capacity(), 0, language);
    checks.push_back({utf8(input), utf8(text.text())});
  }
  json["checks"] = checks;
  return json;
}

// Prints from the same JSON object that the json option dumps, so the two outputs cannot differ in
// their data. The keys and value types must match what describe() builds: operator[] on a const
// Json does not create a missing key, and get() throws on a wrong type.
void printText(const Json& json) {
  std::printf("Identity\n");
  for (const auto& [label, value] : json["identity"].items()) {
    std::printf("  %-8s %s\n", label.c_str(), value.get<std::string>().c_str());
  }
  std::printf("Type code        %u\n", json["type_code"].get<unsigned>());
  std::printf("Elements         %d per instance\n", json["elements_per_instance"].get<int>());
  const Json& symbolJson = json["symbol"];
  std::printf("Symbol           %d x %d pixels, pins", symbolJson["width"].get<int>(),
              symbolJson["height"].get<int>());
  int pin = 0;
  for (const Json& at : symbolJson["pins"]) {
    std::printf(" %d at (%d, %d)", pin++, at[0].get<int>(), at[1].get<int>());
  }
  if (symbolJson["bitmap"].is_array()) {
    std::printf("; bitmap %ld x %ld\n", symbolJson["bitmap"][0].get<long>(),
                symbolJson["bitmap"][1].get<long>());
  } else {
    std::printf("; no bitmap\n");
  }
  const Json& parameterJson = json["parameter"];
  std::printf("Parameter        \"%s\"", parameterJson["descriptor"].get<std::string>().c_str());
  if (parameterJson.contains("name")) {
    std::printf(": name \"%s\", format %s, unit \"%s\"",
                parameterJson["name"].get<std::string>().c_str(),
                parameterJson["format"].get<std::string>().c_str(),
                parameterJson["unit"].get<std::string>().c_str());
  }
  std::printf("\nParameter check ");
  for (const Json& check : parameterJson["checks"]) {
    std::printf(" \"%s\" -> \"%s\"", check[0].get<std::string>().c_str(),
                check[1].get<std::string>().c_str());
  }
  const Json& catalogue = json["catalogue"];
  const Json& entries = catalogue["entries"];
  std::printf("\nCatalogue        \"%s\", %zu entries\n",
              catalogue["heading"].get<std::string>().c_str(), entries.size());
  // The number column is as wide as the largest number, but at least three digits: 85 entries use
  // width 3, 1234 entries use width 4.
  const int width = static_cast<int>(std::to_string(entries.size()).size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::printf("  %*zu  %s\n", std::max(width, 3), i + 1, entries[i].get<std::string>().c_str());
  }
}

}  // namespace

int describe(Host& host, bool json) {
  Plugin& plugin = host.plugin();
  // The ordered JSON type keeps insertion order, so the keys appear in the output as they are
  // listed here, with the catalogue added last.
  Json result = {
      {"command", "describe"},          {"identity", identity(plugin)},
      {"type_code", plugin.GetTypOp()}, {"elements_per_instance", plugin.RInCompo(0, 0, 0, 0)},
      {"symbol", symbol(plugin)},       {"parameter", parameter(plugin, host.options().language)}};
  const std::vector<std::wstring> tokens = fields(host.listing());
  // The first token is the heading, and its leading character is dropped as a tag, as entries()
  // does with the "I" of a name. The inner test matters because substr(1) on an empty string
  // throws.
  const std::wstring heading = tokens.empty() ? L"" : tokens[0].substr(tokens[0].empty() ? 0 : 1);
  Json entries = Json::array();
  for (const std::wstring& name : host.entries()) entries.push_back(utf8(name));
  result["catalogue"] = {{"heading", utf8(heading)}, {"entries", entries}};
  if (json) {
    std::printf("%s\n", result.dump(2).c_str());
  } else {
    printText(result);
  }
  return kDone;
}

}  // namespace xtalhost
