// The component descriptor and symbol bitmap exports in random sequences:
// Identity with random maxima, the constant answers, PointCompo, MakeCompo,
// ChangeCompo and OpenCompo on component arrays of 0 to 3 records (or a null
// array) with indexes and languages carrying noise above their 16 bits, and
// ImagCompo, DonneCompo and SupImage on two handle variables. Every host
// buffer, record, array and handle variable is of its exact size. After each
// call the outcome, the answer and every byte the host owns must be the ones
// it is promised.
#include <array>
#include <set>
#include <string_view>

#include "fuzz_host.h"

using namespace hxfuzz;

namespace {

namespace TCompoRec = hxtest::TCompoRec;

constexpr std::uint8_t kFill = 0xFF;
constexpr std::string_view kIdentity[] = {"Composant Quartz", "Ozy", "V16.0", HX_TEST_WEB_ADDRESS,
                                          "HepXtal"};

// Identity with the five maxima; each buffer takes the low byte of its
// maximum and the length byte.
void identity(FuzzedDataProvider& in) {
  std::array<std::int32_t, 5> maxima;
  std::array<std::unique_ptr<ExactBuffer>, 5> buffers;
  for (std::size_t i = 0; i < 5; ++i) {
    maxima[i] = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::int32_t>(0, 20)
                                 : in.ConsumeIntegral<std::int32_t>();
    buffers[i] = std::make_unique<ExactBuffer>(1 + (maxima[i] & 0xFF));
    std::memset(buffers[i]->data(), 0x77, buffers[i]->size());
  }
  const Outcome outcome = outcomeOf([&] {
    Identity(buffers[0]->data(), maxima[0], buffers[1]->data(), maxima[1], buffers[2]->data(),
             maxima[2], buffers[3]->data(), maxima[3], buffers[4]->data(), maxima[4]);
  });
  require(outcome == Outcome::Returned, "Identity raised");
  for (std::size_t i = 0; i < 5; ++i) {
    const std::size_t room = static_cast<std::size_t>(maxima[i] & 0xFF);
    const std::size_t length = std::min(kIdentity[i].size(), room);
    const std::byte* bytes = buffers[i]->data();
    require(std::to_integer<std::size_t>(bytes[0]) == length, "Identity: length byte");
    require(std::memcmp(bytes + 1, kIdentity[i].data(), length) == 0, "Identity: characters");
    for (std::size_t j = 1 + length; j < buffers[i]->size(); ++j) {
      require(bytes[j] == std::byte{0x77}, "Identity: written past the string");
    }
  }
}

// The host's side: one component array, one separate record and two handle
// variables, with what each must hold.
struct Host {
  Host(std::size_t count, bool null) : components(TCompoRec::size, count, kFill, null) {
    record = std::make_unique<ExactBuffer>(TCompoRec::size);
    std::memset(record->data(), kFill, record->size());
    for (auto& variable : handles) {
      variable = std::make_unique<ExactBuffer>(sizeof(std::uint64_t));
      store<std::uint64_t>(*variable, 0);
    }
    expectedComponents = components.bytes();
    expectedRecord.assign(record->data(), record->data() + record->size());
  }

  // The component record `index` as the host must find it, when it exists.
  std::byte* expectedComponent(std::size_t index) {
    return expectedComponents.data() + hxtest::kArrayCountSize + TCompoRec::size * index;
  }

  void requireAsExpected(const char* what) const {
    require(components.holds(expectedComponents), what);
    require(std::memcmp(record->data(), expectedRecord.data(), record->size()) == 0, what);
  }

  // A handle just stored in variable v: a new bitmap, unlike any other the
  // host holds. A handle it replaces stays the host's, to be handed back.
  void tookNewHandle(std::size_t v, std::uint64_t before) {
    const std::uint64_t handle = load<std::uint64_t>(*handles[v]);
    require(handle != 0, "no bitmap loaded");
    require(live.insert(handle).second, "a handle the host already holds");
    if (before != 0) orphans.push_back(before);
  }

  ExactArray components;
  std::unique_ptr<ExactBuffer> record;
  std::array<std::unique_ptr<ExactBuffer>, 2> handles;
  std::vector<std::byte> expectedComponents;
  std::vector<std::byte> expectedRecord;
  std::set<std::uint64_t> live;        // handles the host holds
  std::vector<std::uint64_t> orphans;  // held, but no longer in a variable
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 3);
  Host host(count, in.ConsumeIntegralInRange<int>(0, 15) == 15);
  const bool nullArray = *static_cast<void**>(host.components.variable()) == nullptr;

  for (int call = in.ConsumeIntegralInRange<int>(1, 8); call > 0 && in.remaining_bytes() > 0;
       --call) {
    const std::uint16_t index = in.ConsumeIntegralInRange<std::uint16_t>(0, 4);
    const std::uintptr_t indexSlot = index | in.ConsumeIntegral<std::uintptr_t>() << 16;
    const std::uintptr_t languageSlot = in.ConsumeIntegral<std::uintptr_t>();
    const std::uintptr_t any = in.ConsumeIntegral<std::uintptr_t>();
    const bool inArray = !nullArray && index < count;
    const std::size_t v = in.ConsumeIntegralInRange<std::size_t>(0, 1);
    const std::uint64_t before = load<std::uint64_t>(*host.handles[v]);
    const int which = in.ConsumeIntegralInRange<int>(0, 10);
    // Only the calls on the component array check an index.
    const bool indexed = which >= 5 && which <= 7;
    Outcome outcome = Outcome::Returned;
    switch (which) {
      case 0:
        identity(in);
        break;
      case 1:
        outcome = outcomeOf([&] { require(GetTypOp() == 2, "GetTypOp is not 2"); });
        break;
      case 2:
        outcome =
            outcomeOf([&] { require(RInCompo(any, ~any, any, 0) == 4, "RInCompo is not 4"); });
        break;
      case 3:
        outcome =
            outcomeOf([&] { require(CalCompo(any, any, 0, ~any) == 1, "CalCompo is not true"); });
        break;
      case 4:
        outcome = outcomeOf([&] { PointCompo(host.record->data()); });
        putSymbolGeometry(host.expectedRecord.data());
        break;
      case 5: {
        HostBool answer = 0xEE;
        outcome = outcomeOf([&] {
          answer = MakeCompo(any, indexSlot, host.components.variable(), any, 0, any, languageSlot);
        });
        require(outcome != Outcome::Returned || answer == 1, "MakeCompo did not answer true");
        if (inArray) {
          putSymbolGeometry(host.expectedComponent(index));
          putKindName(host.expectedComponent(index));
        }
        break;
      }
      case 6:
      case 7: {
        HostBool answer = 0xEE;
        outcome = outcomeOf([&] {
          answer = which == 6 ? ChangeCompo(any, indexSlot, any, host.components.variable(), 0, any,
                                            languageSlot)
                              : OpenCompo(any, indexSlot, host.components.variable(), any, 0);
        });
        require(outcome != Outcome::Returned || answer == 0, "ChangeCompo did not answer false");
        if (inArray) putKindName(host.expectedComponent(index));
        break;
      }
      case 8:
        outcome =
            outcomeOf([&] { ImagCompo(static_cast<std::int32_t>(any), host.handles[v]->data()); });
        host.tookNewHandle(v, before);
        break;
      case 9: {
        const std::uintptr_t flag = in.ConsumeIntegral<std::uintptr_t>();
        outcome =
            outcomeOf([&] { DonneCompo(host.handles[v]->data(), host.record->data(), flag); });
        host.tookNewHandle(v, before);
        if ((flag & 0xFF) != 0) putSymbolGeometry(host.expectedRecord.data());
        break;
      }
      case 10:
        outcome = outcomeOf([&] { SupImage(host.handles[v]->data()); });
        require(load<std::uint64_t>(*host.handles[v]) == 0, "SupImage left a handle");
        host.live.erase(before);
        break;
    }
    require(outcome == (indexed && !inArray ? Outcome::RangeError : Outcome::Returned),
            "unexpected outcome");
    host.requireAsExpected("host memory not as promised");
  }

  // Every bitmap the host still holds goes back to SupImage.
  for (std::size_t v = 0; v < host.handles.size(); ++v) {
    const std::uint64_t handle = load<std::uint64_t>(*host.handles[v]);
    if (handle != 0) host.orphans.push_back(handle);
  }
  for (std::uint64_t handle : host.orphans) {
    ExactBuffer variable(sizeof handle);
    store(variable, handle);
    SupImage(variable.data());
    require(load<std::uint64_t>(variable) == 0, "SupImage left a handle");
  }
  return 0;
}
