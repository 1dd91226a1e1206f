// The element table incPrism_elements as the program carries it.
//
// The builder walks it from the root (id 1), visiting the children of a row
// in ascending id. Beside the plain value rows:
//   STRUCTURE  an element without a value that holds other rows;
//   MULTIPLE   an element written once per record of its source;
//   M          the row is written even with an empty value.
// The format of a value row names the kind of value it carries; the builder
// renders every value by its own type.
//
// The rows a rule of the builder names: the root's attributes 2 to 7 in
// their order; Site 8 with its Sequence 9 and the elements 10 to 13;
// Transactions 14 holding the Invoice elements 15; RepairOrders 117 after
// Transactions and PartsStk 131 after that, both directly below Site (a batch
// document leaves 131 out); the Customer 19, Vehicle 31, VehicleUser 42,
// VehicleOwner 58 and InvoiceSummary 108 rows whose skip rules name their
// direct children; the odometer 142 below Odometer 36, so that a vehicle
// without a reading writes no kilometres.
#include <mutex>

#include "reports/prism/document_builder.h"

namespace reports::prism {

namespace {

constexpr const char* E = "ELEMENT";
constexpr const char* A = "ATTRIBUTE";
constexpr const char* STRUCTURE = "STRUCTURE";
constexpr const char* MULTIPLE = "MULTIPLE";
constexpr const char* TEXT = "TEXT";
constexpr const char* NUMBER = "NUMBER";
constexpr const char* DATE = "DATE";
constexpr const char* M = "M";
constexpr const char* _ = "";

struct Row {
  int id;
  int parent;
  const char* name;
  const char* type;
  const char* format;
  const char* mandatory;
};

// The person rows of the vehicle's user and owner: the same names under
// either parent, the address line below its Address structure.
#define PERSON(base, parent)                                   \
  {base + 0, parent, "Title", E, TEXT, _},                     \
  {base + 1, parent, "FirstName", E, TEXT, _},                 \
  {base + 2, parent, "MidInitial", E, TEXT, _},                \
  {base + 3, parent, "LastName", E, TEXT, _},                  \
  {base + 4, parent, "Name", E, TEXT, _},                      \
  {base + 5, parent, "Address", E, STRUCTURE, _},              \
  {base + 6, base + 5, "AddressLine", E, MULTIPLE, _},         \
  {base + 7, parent, "Postcode", E, TEXT, _},                  \
  {base + 8, parent, "Language", E, TEXT, _},                  \
  {base + 9, parent, "StreetType", E, TEXT, _},                \
  {base + 10, parent, "DateOfBirth", E, DATE, _},              \
  {base + 11, parent, "PrivatePhone", E, TEXT, _},             \
  {base + 12, parent, "BusinessPhone", E, TEXT, _},            \
  {base + 13, parent, "MobilePhone", E, TEXT, _},              \
  {base + 14, parent, "Email", E, TEXT, _}

// The lines of a service or other invoice line.
#define LABOUR_LINE(base, parent)                              \
  {base + 0, parent, "Type", E, TEXT, M},                      \
  {base + 1, parent, "Code", E, TEXT, M},                      \
  {base + 2, parent, "Description", E, TEXT, _},               \
  {base + 3, parent, "Quantity", E, NUMBER, _},                \
  {base + 4, parent, "TotalCost", E, NUMBER, _},               \
  {base + 5, parent, "TotalPrice", E, NUMBER, _},              \
  {base + 6, parent, "TotalListPrice", E, NUMBER, _},          \
  {base + 7, parent, "MenuCode", E, TEXT, _}

constexpr Row kRows[] = {
    {1, 0, "DMSextract", E, STRUCTURE, _},
    {2, 1, "Source", A, TEXT, M},
    {3, 1, "Sequence", A, NUMBER, M},
    {4, 1, "DMSVendor", A, TEXT, M},
    {5, 1, "DMSProductName", A, TEXT, M},
    {6, 1, "DMSVersion", A, TEXT, M},
    {7, 1, "DMSNotes", A, TEXT, M},
    {8, 1, "Site", E, STRUCTURE, _},
    {9, 8, "Sequence", A, NUMBER, M},
    {10, 8, "Country", E, TEXT, M},
    {11, 8, "Currency", E, TEXT, M},
    {12, 8, "Franchise", E, TEXT, M},
    {13, 8, "FranchiseCode", E, TEXT, M},
    {14, 8, "Transactions", E, STRUCTURE, _},
    {15, 14, "Invoice", E, MULTIPLE, _},
    {16, 15, "Id", E, TEXT, M},
    {17, 15, "Date", E, DATE, M},
    {18, 15, "Type", E, TEXT, M},
    {19, 15, "Customer", E, STRUCTURE, _},
    {20, 19, "Account", E, NUMBER, M},
    {21, 19, "Type", E, TEXT, _},
    {22, 19, "VATNumber", E, TEXT, _},
    {23, 19, "Name", E, TEXT, _},
    {24, 19, "Address", E, STRUCTURE, _},
    {25, 24, "AddressLine", E, MULTIPLE, _},
    {26, 19, "Postcode", E, TEXT, _},
    {27, 19, "VanRoute", E, TEXT, _},
    {28, 19, "useForMarketing", E, TEXT, _},
    {29, 15, "Employee", E, TEXT, _},
    {30, 15, "OrderRef", E, TEXT, M},
    {31, 15, "Vehicle", E, STRUCTURE, _},
    {32, 31, "Registration", E, TEXT, _},
    {33, 31, "VIN", E, TEXT, _},
    {34, 31, "Manufacturer", E, TEXT, _},
    {35, 31, "Model", E, TEXT, _},
    {36, 31, "Odometer", E, STRUCTURE, _},
    {37, 31, "RegDate", E, DATE, _},
    {38, 31, "TechTestDueDate", E, DATE, _},
    {39, 31, "NationalEmissionDueDate", E, DATE, _},
    {40, 31, "LocalEmissionDueDate", E, DATE, _},
    {41, 31, "MobilCard", E, TEXT, _},
    {42, 31, "VehicleUser", E, STRUCTURE, _},
    PERSON(43, 42),
    {58, 31, "VehicleOwner", E, STRUCTURE, _},
    PERSON(59, 58),
    {74, 15, "JobReference", E, TEXT, _},
    {75, 15, "PartsInvoiceLine", E, MULTIPLE, _},
    {76, 75, "Type", E, TEXT, M},
    {77, 75, "Description", E, TEXT, _},
    {78, 75, "PartNumber", E, TEXT, M},
    {79, 75, "FranchiseName", E, TEXT, _},
    {80, 75, "IsFranchise", E, NUMBER, _},
    {81, 75, "Quantity", E, NUMBER, _},
    {82, 75, "TotalCost", E, NUMBER, _},
    {83, 75, "TotalPrice", E, NUMBER, _},
    {84, 75, "TotalListPrice", E, NUMBER, _},
    {85, 75, "Purchase", E, STRUCTURE, _},
    {86, 85, "Source", E, TEXT, _},
    {87, 85, "Method", E, TEXT, _},
    {88, 75, "MenuCode", E, TEXT, _},
    {89, 15, "ServiceInvoiceLine", E, MULTIPLE, _},
    LABOUR_LINE(90, 89),
    {98, 89, "MainOperation", E, TEXT, _},
    {99, 15, "OtherInvoiceLine", E, MULTIPLE, _},
    LABOUR_LINE(100, 99),
    {108, 15, "InvoiceSummary", E, STRUCTURE, _},
    {109, 108, "InvoiceTotal", E, NUMBER, _},
    {110, 108, "SubtotalLabourWkshp", E, NUMBER, _},
    {111, 108, "SubtotalLabourBodyPaint", E, NUMBER, _},
    {112, 108, "SubtotalLabourBody", E, NUMBER, _},
    {113, 108, "SubtotalLabourPaint", E, NUMBER, _},
    {114, 108, "SubtotalPaintMaterial", E, NUMBER, _},
    {115, 108, "SubtotalParts", E, NUMBER, _},
    {116, 108, "SubtotalSubcontract", E, NUMBER, _},
    {117, 8, "RepairOrders", E, STRUCTURE, _},
    {118, 117, "RepairOrder", E, MULTIPLE, _},
    {119, 118, "Id", E, TEXT, M},
    {120, 118, "StartDate", E, DATE, M},
    {121, 118, "EndDate", E, DATE, M},
    {122, 118, "Employee", E, TEXT, _},
    {123, 118, "LabourRecord", E, MULTIPLE, _},
    {124, 123, "Type", E, TEXT, M},
    {125, 123, "IsMechanical", E, NUMBER, _},
    {126, 123, "IsElectrical", E, NUMBER, _},
    {127, 123, "IsBodyShop", E, NUMBER, _},
    {128, 123, "Code", E, TEXT, _},
    {129, 123, "Quantity", E, NUMBER, _},
    {130, 118, "Description", E, TEXT, _},
    {131, 8, "PartsStk", E, MULTIPLE, _},
    {132, 131, "Date", E, DATE, M},
    {133, 131, "FranchiseName", E, TEXT, M},
    {134, 131, "Warehouse", E, NUMBER, _},
    {135, 131, "PtStk", E, MULTIPLE, _},
    {136, 135, "Num", E, TEXT, M},
    {137, 135, "Qty", E, NUMBER, _},
    {138, 135, "QtyOnOrder", E, NUMBER, _},
    {139, 135, "LastOutDate", E, DATE, _},
    {140, 135, "LastInDate", E, DATE, _},
    {141, 135, "UnitCost", E, NUMBER, _},
    {142, 36, "Kilometres", E, NUMBER, _},
};

#undef PERSON
#undef LABOUR_LINE

}  // namespace

db::Layout elementTableLayout() {
  return db::Layout()
      .I("e_id")
      .I("parent")
      .C("e_name", 40)
      .C("e_type", 10)
      .C("format", 10)
      .C("mandatory", 1)
      .tag(kElementTableTag, "e_id");
}

const std::vector<ElementRow>& elementTableRows() {
  static const std::vector<ElementRow> rows = [] {
    std::vector<ElementRow> out;
    for (const auto& r : kRows) out.push_back({r.id, r.parent, r.name, r.type, r.format, r.mandatory});
    return out;
  }();
  return rows;
}

void registerElementTable() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::vector<std::vector<db::Value>> rows;
    for (const auto& r : elementTableRows())
      rows.push_back({db::Value(r.id), db::Value(r.parent), db::Value(r.name), db::Value(r.type),
                      db::Value(r.format), db::Value(r.mandatory)});
    db::Engine::registerBuiltin(kElementTablePath, elementTableLayout(), std::move(rows));
  });
}

}  // namespace reports::prism
