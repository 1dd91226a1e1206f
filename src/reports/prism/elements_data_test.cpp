#include <gtest/gtest.h>

#include <map>
#include <set>

#include "host/db/hostfn.h"
#include "host/framework/xml_builder.h"
#include "host/testing/host_fixture.h"
#include "reports/prism/document_builder.h"

namespace reports::prism {
namespace {

class ElementTable : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& r : elementTableRows()) rows[r.id] = r;
  }
  const ElementRow& row(std::int64_t id) {
    auto it = rows.find(id);
    if (it == rows.end()) throw std::out_of_range("no row " + std::to_string(id));
    return it->second;
  }
  bool below(std::int64_t id, std::int64_t ancestor) {
    for (std::int64_t p = row(id).parent; p != 0; p = row(p).parent)
      if (p == ancestor) return true;
    return false;
  }
  std::vector<std::int64_t> childrenOf(std::int64_t id) {
    std::vector<std::int64_t> out;
    for (const auto& [rid, r] : rows)
      if (r.parent == id) out.push_back(rid);
    return out;
  }
  std::map<std::int64_t, ElementRow> rows;
};

// Every id from 1 to 142 is a row: the builder names them all, by a value or
// a rule, and the table holds no other.
TEST_F(ElementTable, HoldsExactlyTheIdsTheBuilderKnows) {
  EXPECT_EQ(rows.size(), elementTableRows().size()) << "ids are unique";
  for (std::int64_t id = 1; id <= 142; ++id) EXPECT_TRUE(rows.count(id)) << id;
  EXPECT_EQ(rows.size(), 142u);
}

TEST_F(ElementTable, IsATreeOfXmlNamesUnderTheRoot) {
  EXPECT_EQ(row(1).parent, 0);
  EXPECT_EQ(row(1).name, "DMSextract");
  for (const auto& [id, r] : rows) {
    EXPECT_TRUE(host::framework::isXmlName(r.name)) << id << " " << r.name;
    EXPECT_TRUE(r.type == "ELEMENT" || r.type == "ATTRIBUTE") << id;
    EXPECT_TRUE(r.mandatory.empty() || r.mandatory == "M") << id;
    if (id == 1) continue;
    ASSERT_TRUE(rows.count(r.parent)) << id << " has no parent row";
    EXPECT_TRUE(below(id, 1)) << id << " is not reached from the root";
    EXPECT_EQ(row(r.parent).type, "ELEMENT") << id;
    EXPECT_TRUE(row(r.parent).format == "STRUCTURE" || row(r.parent).format == "MULTIPLE") << id;
    if (r.type == "ATTRIBUTE") {
      EXPECT_NE(r.format, "STRUCTURE") << id;
      EXPECT_NE(r.format, "MULTIPLE") << id;
    }
  }
}

TEST_F(ElementTable, FormatsOfStructuresAndRepeatedElements) {
  for (std::int64_t id : {15, 25, 49, 65, 75, 89, 99, 118, 123, 131, 135}) EXPECT_EQ(row(id).format, "MULTIPLE") << id;
  for (std::int64_t id : {1, 8, 19, 31, 36, 42, 58, 85, 108, 117}) EXPECT_EQ(row(id).format, "STRUCTURE") << id;
  // Any row that holds others and is not repeated is a structure.
  for (const auto& [id, r] : rows)
    if (!childrenOf(id).empty() && r.format != "MULTIPLE") {
      EXPECT_EQ(r.format, "STRUCTURE") << id;
    }
  // The address lines carry their text and hold nothing.
  for (std::int64_t id : {25, 49, 65}) EXPECT_TRUE(childrenOf(id).empty()) << id;
}

TEST_F(ElementTable, RootAttributesAndSiteValuesInTheirOrder) {
  const std::vector<std::pair<std::int64_t, std::string>> root = {
      {2, "Source"}, {3, "Sequence"}, {4, "DMSVendor"}, {5, "DMSProductName"}, {6, "DMSVersion"}, {7, "DMSNotes"}};
  for (const auto& [id, name] : root) {
    EXPECT_EQ(row(id).parent, 1);
    EXPECT_EQ(row(id).type, "ATTRIBUTE");
    EXPECT_EQ(row(id).name, name);
    EXPECT_EQ(row(id).mandatory, "M") << "the root carries all six attributes";
  }
  EXPECT_EQ(row(8).parent, 1);
  EXPECT_EQ(row(8).name, "Site");
  EXPECT_EQ(row(9).parent, 8);
  const std::vector<std::pair<std::int64_t, std::string>> site = {
      {10, "Country"}, {11, "Currency"}, {12, "Franchise"}, {13, "FranchiseCode"}};
  for (const auto& [id, name] : site) {
    EXPECT_EQ(row(id).parent, 8);
    EXPECT_EQ(row(id).type, "ELEMENT");
    EXPECT_EQ(row(id).name, name);
  }
}

// Rows that read the current record of a repeated element lie below it.
TEST_F(ElementTable, ValuesLieBelowTheRecordsTheyRead) {
  struct Case {
    std::int64_t ancestor;
    std::vector<std::int64_t> ids;
  };
  const Case cases[] = {
      {15, {16, 17, 18, 29, 30, 74, 19, 31, 75, 89, 99, 108}},
      {75, {76, 77, 78, 79, 80, 81, 82, 83, 84}},
      {89, {90, 91, 92, 93, 94, 95, 96, 97, 98}},
      {99, {100, 101, 102, 103, 104, 105, 106, 107}},
      {118, {119, 120, 121, 122, 123, 130}},
      {123, {124, 125, 126, 127, 128, 129}},
      {131, {132, 133, 134, 135}},
      {135, {136, 137, 138, 139, 140, 141}},
      {19, {25}},
      {42, {49}},
      {58, {65}},
      {31, {42, 58}},
  };
  for (const auto& c : cases)
    for (auto id : c.ids) EXPECT_TRUE(below(id, c.ancestor)) << id << " below " << c.ancestor;
  EXPECT_EQ(row(131).parent, 8) << "a batch document leaves PartsStk out among Site's own children";
  EXPECT_FALSE(below(118, 15)) << "RepairOrder is not below Invoice";
  EXPECT_TRUE(below(15, 8));
  EXPECT_EQ(row(117).parent, 8);
  EXPECT_EQ(row(row(15).parent).parent, 8);
  EXPECT_LT(row(15).parent, 117) << "RepairOrders comes after the invoices in the walk";
}

// The skip rules name direct children; what they leave out holds the
// properties that a marked record lacks.
TEST_F(ElementTable, SkipRulesNameDirectChildren) {
  for (std::int64_t id : {23, 24, 26, 27, 28}) EXPECT_EQ(row(id).parent, 19) << id;
  EXPECT_EQ(row(25).parent, 24);
  for (std::int64_t id = 32; id <= 41; ++id) EXPECT_EQ(row(id).parent, 31) << id;
  EXPECT_EQ(row(42).parent, 31);
  EXPECT_EQ(row(58).parent, 31);
  // Every vehicle property is among the children a vehicle without identity leaves out.
  EXPECT_TRUE(below(142, 36));
  for (std::int64_t id : {111, 112, 113}) EXPECT_EQ(row(id).parent, 108) << id;
  EXPECT_EQ(row(111).name, "SubtotalLabourBodyPaint");
  EXPECT_EQ(row(112).name, "SubtotalLabourBody");
  EXPECT_EQ(row(113).name, "SubtotalLabourPaint");
  for (std::int64_t id : {20, 21, 22}) EXPECT_EQ(row(id).parent, 19) << id;
  EXPECT_EQ(row(20).name, "Account");
  EXPECT_EQ(row(21).name, "Type");
  EXPECT_EQ(row(22).name, "VATNumber");
}

// The table as the program carries it: opened by its absolute path,
// read-only, with its tag on e_id.
class CarriedElementTable : public host::testing::HostFixture {};

TEST_F(CarriedElementTable, OpensReadOnlyByItsPathWithTheTag) {
  registerElementTable();
  registerElementTable();  // a second call changes nothing
  EXPECT_TRUE(db::Engine::builtinExists(kElementTablePath));
  auto& ipe = ds().use(kElementTablePath, kElementTableAlias);
  EXPECT_TRUE(ipe.readOnly());
  EXPECT_EQ(ipe.recCount(), 142);
  ipe.setOrder(kElementTableTag);
  ASSERT_TRUE(ipe.seek(db::Value(std::int64_t{142})));
  EXPECT_EQ(host::db::fn::allTrim(ipe["e_name"].text()), "Kilometres");
  EXPECT_EQ(ipe["parent"].integer(), 36);
  EXPECT_THROW(ipe.replace("e_name", db::Value("X")), db::Error);
}

}  // namespace
}  // namespace reports::prism
