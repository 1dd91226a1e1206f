// What the writers of job-order items share: the test that a job order is
// open, the tables and the parameter test of a writer, the completion of a caller's bag to a record, the default operation
// group, the VAT type of an item, the workshop settings row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/db.h"
#include "host/db/text.h"
#include "joborder/frame/service.h"

namespace joborder::items {

namespace db = host::db;

// Aliases of the tables the writers register (the file stems).
namespace alias {
inline constexpr const char* kAozak = "aozak";
inline constexpr const char* kAopozice = "aopozice";
inline constexpr const char* kSkarty = "skarty";
inline constexpr const char* kVzk = "vzk";
inline constexpr const char* kTrOper = "tr_oper";
inline constexpr const char* kPozicMj = "pozic_mj";
inline constexpr const char* kZakazky = "zakazky";
inline constexpr const char* kVozidEv = "vozid_ev";
}  // namespace alias

// Where a job order stands for a writer of its items.
enum class OrderState { Open, Missing, Closed, Ended };

// Looks the job order up in the header table by tag CZAK (the table is left
// on its row when it is found): missing, closed (an invoice date), ended (an
// end date while the workshop takes no operations on ended job orders), or
// open. `endedRefused` is the workshop setting z_ukonzak > 0.
OrderState orderState(db::WorkArea& aozak, const std::string& czak, bool endedRefused);
// The state of a job order by its header row, read before (closed, ended or open).
OrderState orderState(const db::Bag& header, bool endedRefused);

// The row-availability probe on the current row: false when another user
// holds it locked (in every buffering mode) or when writing `field` onto
// itself fails.
// The first text of a writer's parameter test.
inline constexpr const char* kBadParameter = "Nesprávně předaný parametr - ";

// The test that a writer's parameter is a bag naming an open job order: the
// refusal text when it is not an object, its czak is not text of 8
// characters, or the job order is missing, closed or ended (the job-order
// header is then left on its row); nullopt when the job order is open.
std::optional<std::string> orderParameterRefusal(db::DataSession& ds, const db::Value& parameter,
                                                 const db::BagPtr& bag);
// The same with the workshop setting already read.
std::optional<std::string> orderParameterRefusal(db::DataSession& ds, const db::Value& parameter,
                                                 const db::BagPtr& bag, bool endedRefused);
// The same with a header row read before, for a caller that knows it to be
// the row the header table stands on and as it stands there: a job order of
// that row is judged by it, without a seek.
std::optional<std::string> orderParameterRefusal(db::DataSession& ds, const db::Value& parameter,
                                                 const db::BagPtr& bag, bool endedRefused,
                                                 const db::Bag* currentHeader);

// The tables that the writer of labour positions and its edit register.
std::vector<ServiceTable> positionWriterTables();

bool rowAvailable(db::WorkArea& wa, std::string_view field);

// The one row of the workshop settings as one read finds it, for a call
// that asks it several things.
class WorkshopSettings {
 public:
  explicit WorkshopSettings(db::DataSession& ds);
  // A value of the row (0 when there is none).
  db::Value operator[](std::string_view field) const;
  bool endedOrdersRefused() const { return (*this)["z_ukonzak"].number() > 0; }

 private:
  db::BagPtr row_;
};

// A value of the one row of the workshop settings (0 when there is none).
db::Value workshopSetting(db::DataSession& ds, std::string_view field);
bool endedOrdersRefused(db::DataSession& ds);

// Whether a value fits a field's kind (money counts as number; null fits nothing).
bool fitsField(const db::Field& f, const db::Value& v);

// Completes a caller's bag to a record: every field that the bag lacks, or
// holds with a kind that does not fit, is set to the field's blank value.
// The members that the bag holds under a field's name, whatever their kind,
// are recorded in `passed` (when given) with their values.
// With `positions`, the position of each field's member in the completed
// bag, in the layout's order (for readBack).
void completeBag(db::Bag& bag, const db::Layout& layout, db::Bag* passed = nullptr,
                 std::vector<std::size_t>* positions = nullptr);

// The same completion, for a writer that completes bag after bag of one
// kind: the shape of the completed bag (the caller's member names, then the
// fields it lacks with their blank values, and the index of those names) is
// kept from the last bag of the same member names and layout, and the next
// bag is completed by taking that shape and putting its own members' values
// back, instead of adding and indexing each missing field again. A layout is
// the same while it stands at the same place with as many fields (a table's
// layout only grows), as the engine judges its own blank rows.
class RecordCompletion {
 public:
  void complete(db::Bag& bag, const db::Layout& layout, db::Bag* passed = nullptr,
                std::vector<std::size_t>* positions = nullptr);

 private:
  bool fits(const db::Bag& bag, const db::Layout& layout) const;
  void build(const db::Bag& bag, const db::Layout& layout);

  const db::Layout* layout_ = nullptr;
  std::size_t fields_ = 0;
  std::vector<std::string> names_;   // the caller's member names, as spelt
  std::vector<int> fieldOf_;         // the field of each of them, -1 for none
  std::vector<std::size_t> passed_;  // those that are fields, in the layout's order
  db::BagPtr shape_;                 // the completed bag with blank values
  std::vector<std::size_t> positions_;
};

// Every field of the current row of `wa` into the bag, as it stands there.
void readBack(db::Bag& bag, const db::WorkArea& wa);
// The same into the members at the positions completeBag gave for the
// work area's layout (a member found elsewhere is set by its name).
void readBack(db::Bag& bag, const db::WorkArea& wa, const std::vector<std::size_t>& positions);
// The values of a completed bag's fields in the layout's order, by the
// positions completeBag gave (an autoincrement's blank), ready to append;
// empty when the bag no longer has that shape.
std::vector<db::Value> recordValues(const db::Bag& bag, const db::Layout& layout,
                                    const std::vector<std::size_t>& positions);

// The default operation group of positions (flagField "pozice") or of
// material ("material") for a brand: among the rows of the installation's
// firm code (or, when it has none, the rows without a firm code whose brand
// module is installed), the first of the brand or of every brand whose flag
// is 2. `installed` answers the installed-brand test.
template <typename Installed>
std::optional<std::int64_t> defaultGroup(db::DataSession& ds, std::string_view flagField, std::int64_t brand,
                                         const std::string& firmCode, Installed&& installed);
// The rows of the operation groups as that choice reads them, in the order
// the work area walks them, for a caller that keeps them.
struct GroupRows {
  struct Row {
    std::string firm;  // kodfirmy without trailing blanks
    db::Value module;  // znac_podp
    std::int64_t brand = 0, pozice = 0, material = 0, oper_id = 0;
  };
  int firmWidth = 0;  // of kodfirmy
  std::vector<Row> rows;
};
GroupRows groupRows(db::DataSession& ds);
// The same choice among rows read before (flagField "pozice" or "material").
template <typename Installed>
std::optional<std::int64_t> defaultGroup(const GroupRows& rows, std::string_view flagField, std::int64_t brand,
                                         const std::string& firmCode, Installed&& installed);

// The VAT type of an item: 3 on an export job order, 4 when the firm pays no
// VAT or the variant's items are not taxed, else the given type when it is 1
// to 4, else 1. `vzk` null: error 1924 when the variant is needed.
int vatType(const db::Bag& aozak, const db::Bag* vzk, const db::Value& given);

// A numeric member of a bag (0 when it is missing or not a number).
double num(const db::Bag& b, std::string_view name);
std::int64_t integer(const db::Bag& b, std::string_view name);
std::string text(const db::Bag& b, std::string_view name);

// ---------------------------------------------------------------- template

template <typename Installed>
std::optional<std::int64_t> defaultGroup(const GroupRows& rows, std::string_view flagField, std::int64_t brand,
                                         const std::string& firmCode, Installed&& installed) {
  const std::string firm = db::trimRight(db::charPrefix(firmCode, static_cast<std::size_t>(rows.firmWidth)));
  bool ownRows = false;
  for (const auto& r : rows.rows) ownRows = ownRows || r.firm == firm;
  const bool blankFirm = firm.empty();
  const bool positions = flagField == "pozice";
  for (const auto& r : rows.rows) {
    if (ownRows) {
      if (r.firm != firm) continue;
    } else {
      if (!r.firm.empty()) continue;
      const std::int64_t module = r.module.integer();
      if (!blankFirm && module != 0 && module != 999999 && !installed(r.module)) continue;
    }
    if (r.brand != brand && r.brand != 999999) continue;
    if ((positions ? r.pozice : r.material) == 2) return r.oper_id;
  }
  return std::nullopt;
}

template <typename Installed>
std::optional<std::int64_t> defaultGroup(db::DataSession& ds, std::string_view flagField, std::int64_t brand,
                                         const std::string& firmCode, Installed&& installed) {
  return defaultGroup(groupRows(ds), flagField, brand, firmCode, installed);
}

}  // namespace joborder::items
