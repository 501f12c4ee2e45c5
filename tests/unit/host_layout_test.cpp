// The plug-in's record layouts against the host's table outside it
// (tools/host_records), field by field: the same offset, the same unit type
// and width, the same number of units.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "host/compo_rec_layout.h"
#include "host/elem_rec_layout.h"
#include "host/module_row_layout.h"
#include "host/owner_row_layout.h"
#include "host_records/host_records.h"

namespace {

using xtal::records::FieldLayout;

// One row of the comparison. Fields of different unit types become plain numbers here so that they
// fit in one vector; the unit type itself cannot be stored that way, so its comparison is made at
// compile time and kept as a bool.
struct FieldPair {
  std::string name;
  FieldLayout plugin;  // as the plug-in's layout header gives it
  FieldLayout host;    // as the host's table outside the plug-in gives it
  bool sameUnit;       // the same unit type, signedness included
};

// T and Count are deduced from the field's type, and only the offset is read from the object: a
// Field<char16_t, 4> at offset 8 gives {8, 2, 4}.
template <typename T, std::size_t Count>
FieldLayout described(hx::host::Field<T, Count> field) {
  return {field.offset, sizeof(T), Count};
}

// The arguments serve only to deduce the two types; their values are not read. This catches what
// the width cannot: std::int32_t and std::uint32_t are both 4 bytes wide but differ here.
template <typename Plugin, typename Host>
constexpr bool sameUnit(Plugin, Host) {
  return std::is_same_v<typename Plugin::Unit, typename Host::Unit>;
}

// A macro, because the same two names are looked up in both namespaces and also turned into the
// row's text, such as "TCompoRec::ident". A field missing on either side therefore stops the build
// instead of failing the test.
#define HX_FIELD(record, field)                                         \
  FieldPair {                                                           \
#record "::" #field, described(hx::host::record::field),            \
        xtal::records::layoutOf(xtal::records::record::field),          \
        sameUnit(hx::host::record::field, xtal::records::record::field) \
  }

TEST(HostLayout, EveryFieldMatchesTheHostsTable) {
  // The list is kept by hand: a field is compared only once it has a line here.
  const std::vector<FieldPair> fields = {
      HX_FIELD(TModuleRow, name),
      HX_FIELD(TModuleRow, handle),
      HX_FIELD(TCompoRec, ident),
      HX_FIELD(TCompoRec, catalogIndex),
      HX_FIELD(TCompoRec, kindName),
      HX_FIELD(TCompoRec, symbolWidth),
      HX_FIELD(TCompoRec, symbolHeight),
      HX_FIELD(TCompoRec, pinCount),
      HX_FIELD(TCompoRec, pinX),
      HX_FIELD(TCompoRec, pinY),
      HX_FIELD(TCompoRec, pinState),
      HX_FIELD(TCompoRec, paramText),
      HX_FIELD(TOwnerRow, ident),
      HX_FIELD(TElemRec, marker),
      HX_FIELD(TElemRec, kind),
      HX_FIELD(TElemRec, componentIndex),
      HX_FIELD(TElemRec, reserved),
      HX_FIELD(TElemRec, id),
      HX_FIELD(TElemRec, terminalCount),
      HX_FIELD(TElemRec, terminal1Marker),
      HX_FIELD(TElemRec, terminal1LinkId),
      HX_FIELD(TElemRec, terminal1LinkSide),
      HX_FIELD(TElemRec, terminal2Marker),
      HX_FIELD(TElemRec, terminal2LinkId),
      HX_FIELD(TElemRec, terminal2LinkSide),
      HX_FIELD(TElemRec, terminal1Pin),
      HX_FIELD(TElemRec, terminal2Pin),
      HX_FIELD(TElemRec, values),
  };
  for (const FieldPair& field : fields) {
    // Names the field in each failure below; as the checks are EXPECTs, one run reports the
    // mismatches of all fields.
    SCOPED_TRACE(field.name);
    EXPECT_EQ(field.plugin.offset, field.host.offset) << "offset";
    EXPECT_EQ(field.plugin.unitSize, field.host.unitSize) << "unit width";
    EXPECT_EQ(field.plugin.count, field.host.count) << "units";
    EXPECT_TRUE(field.sameUnit) << "unit type";
  }
}

// Equal offsets prove only that one record agrees. In an array, record n starts at n times the
// record size, so a wrong size would shift every record after the first.
TEST(HostLayout, RecordSizesAndStridesMatchTheHostsTable) {
  const struct {
    const char* name;
    std::size_t plugin;
    std::size_t host;
  } sizes[] = {
      {"TModuleRow::size", hx::host::TModuleRow::size, xtal::records::TModuleRow::size},
      {"TCompoRec::size", hx::host::TCompoRec::size, xtal::records::TCompoRec::size},
      {"TCompoRec::pins", hx::host::TCompoRec::pins, xtal::records::TCompoRec::pins},
      {"TCompoRec::pinSize", hx::host::TCompoRec::pinSize, xtal::records::TCompoRec::pinSize},
      {"TCompoRec::ParamCell units", std::tuple_size_v<hx::host::TCompoRec::ParamCell>,
       xtal::records::TCompoRec::paramCellUnits},
      {"TOwnerRow::size", hx::host::TOwnerRow::size, xtal::records::TOwnerRow::size},
      {"TElemRec::size", hx::host::TElemRec::size, xtal::records::TElemRec::size},
  };
  for (const auto& size : sizes) {
    EXPECT_EQ(size.plugin, size.host) << size.name;
  }
}

}  // namespace
