// The internals that the two halves of the DMSextract builder share: the
// element walk with the builder's entries (document_builder.cpp) and the
// record fillers (document_records.cpp). Only those two include it.
#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/hostfn.h"
#include "host/framework/xml_builder.h"
#include "host/platform/winpath.h"
#include "host/session/host.h"
#include "reports/prism/cursors.h"
#include "reports/prism/document_builder.h"

namespace host {
class CustomerCard;
}

namespace reports::prism {

namespace detail {

namespace fn = host::db::fn;
using db::BagPtr;
using db::Value;
using db::WorkArea;

inline std::string trim(const Value& v) { return v.isText() ? fn::allTrim(v.text()) : std::string(); }
inline std::string trimR(const Value& v) { return v.isText() ? fn::rTrim(v.text()) : std::string(); }
inline std::int64_t integerOf(const Value& v) { return v.isNumeric() ? v.integer() : 0; }
inline double numberOf(const Value& v) { return v.isNumeric() ? v.number() : 0.0; }
inline bool isZero(const Value& v) { return !v.isNumeric() || v.number() == 0.0; }

inline Value absolute(const Value& v) {
  if (v.type() == db::Type::Money) return v.money() < db::Money() ? Value(-v.money()) : v;
  if (v.type() == db::Type::Integer) return Value(v.integer() < 0 ? -v.integer() : v.integer());
  return Value(std::fabs(numberOf(v)));
}

// Whether a field's value equals a key: texts without trailing blanks,
// numbers by value.
inline bool sameKey(const Value& field, const Value& key) {
  if (field.isText() && key.isText()) return fn::rTrim(field.text()) == fn::rTrim(key.text());
  if (field.isNumeric() && key.isNumeric()) return field.number() == key.number();
  return field == key;
}

// Puts a work area's order and record pointer back as they were.
class KeepPlace {
 public:
  explicit KeepPlace(WorkArea& wa) : wa_(wa), order_(wa.order()), eof_(wa.eof()), recno_(wa.recno()) {}
  ~KeepPlace() {
    try {
      if (wa_.order() != order_) wa_.setOrder(order_);
      if (eof_ || recno_ > wa_.recCount()) {
        wa_.goBottom();
        if (!wa_.eof()) wa_.skip(1);
      } else {
        wa_.go(recno_);
      }
    } catch (...) {
      // The place is a courtesy to the caller; the rows read are what counts.
    }
  }
  KeepPlace(const KeepPlace&) = delete;
  KeepPlace& operator=(const KeepPlace&) = delete;

 private:
  WorkArea& wa_;
  std::string order_;
  bool eof_;
  std::int64_t recno_;
};

// Runs body on each row of a work area whose column equals key, in the
// area's order, until body answers false. A tag named as the column is used
// to find them (the order in force is put back afterwards); without one the
// area is scanned. The record pointer stands on each row while body runs.
template <typename Body>
void forRows(WorkArea& wa, std::string_view column, const Value& key, Body&& body) {
  if (wa.hasTag(column)) {
    std::string saved = wa.order();
    if (!host::platform::equalsIgnoreCase(saved, column)) wa.setOrder(column);
    Value seekKey = key.isText() ? Value(fn::rTrim(key.text())) : key;
    try {
      if (wa.seek(seekKey)) {
        for (; !wa.eof() && wa.keyMatches(seekKey); wa.skip(1))
          if (sameKey(wa.get(column), key) && !body()) break;
      }
    } catch (...) {
      if (wa.order() != saved) wa.setOrder(saved);
      throw;
    }
    if (wa.order() != saved) wa.setOrder(saved);
    return;
  }
  for (wa.goTop(); !wa.eof(); wa.skip(1))
    if (sameKey(wa.get(column), key) && !body()) break;
}

// Whether a row of column = key satisfies pred; the pointer stays where it was.
template <typename Pred>
bool anyRow(WorkArea& wa, std::string_view column, const Value& key, Pred&& pred) {
  KeepPlace keep(wa);
  bool found = false;
  forRows(wa, column, key, [&] {
    found = pred();
    return !found;
  });
  return found;
}

inline bool anyRow(WorkArea& wa, std::string_view column, const Value& key) {
  return anyRow(wa, column, key, [] { return true; });
}

// The row of column = key as a bag of its fields; null when there is none.
inline BagPtr rowOf(WorkArea& wa, std::string_view column, const Value& key) {
  KeepPlace keep(wa);
  BagPtr row;
  forRows(wa, column, key, [&] {
    row = wa.scatter();
    return false;
  });
  return row;
}

// A table or cursor of the current data session by its alias (error 13 when it is not open).
inline WorkArea& area(std::string_view alias) { return host::host().session().area(alias); }

// The element table as the walk reads it: rows by id and the children of
// each row in ascending id.
struct ElementTree {
  std::map<std::int64_t, ElementRow> rows;
  std::map<std::int64_t, std::vector<std::int64_t>> children;

  // Reads the element table (alias ipe) of the current data session.
  void load();
};

// The document of the builder; without its empty sections when asked.
class ExtractDocument : public host::framework::tvorba_xml {
 public:
  using tvorba_xml::tvorba_xml;
  bool emptySectionsOut = false;
  std::string xml() const override;
};

}  // namespace detail

struct DmsExtractBuilder::RunData {
  std::optional<detail::ElementTree> elements;  // read for the first document
  std::map<std::int64_t, std::shared_ptr<host::CustomerCard>> cards;  // by customer, as loaded
};

struct DmsExtractBuilder::Walk {
  std::shared_ptr<detail::ExtractDocument> xml;
  const detail::ElementTree* elements = nullptr;  // the run's, or own
  detail::ElementTree own;
  std::map<std::int64_t, db::BagPtr> vehicles;  // rows of vozid_ev by v_id (null: none), as read for the document

  const ElementRow* find(std::int64_t rowId) const {
    auto it = elements->rows.find(rowId);
    return it == elements->rows.end() ? nullptr : &it->second;
  }
  const std::vector<std::int64_t>& childrenOf(std::int64_t rowId) const {
    static const std::vector<std::int64_t> none;
    auto it = elements->children.find(rowId);
    return it == elements->children.end() ? none : it->second;
  }
};

// The builder's internal steps; each throws on failure (a refusal for a
// rule that fails, which stores no message), and the entries trap. The
// walk is in document_builder.cpp, the record fillers in document_records.cpp.
class DmsExtractSteps {
 public:
  using XmlElementPtr = host::framework::XmlElementPtr;
  DmsExtractSteps(DmsExtractBuilder& b, frame::ReportJob& job, DmsExtractState& st, DmsExtractBuilder::Walk* walk)
      : b_(b), job_(job), st_(st), walk_(walk) {}

  // ---- the walk ----
  void row(const XmlElementPtr& parent, std::int64_t rowId);
  void repeated(const XmlElementPtr& parent, const ElementRow& r);
  void children(const XmlElementPtr& el, std::int64_t rowId, const std::vector<std::int64_t>& leftOut = {});
  std::string value(const ElementRow& r, const db::Value& misc = {});
  void nameFile();

  // ---- values ----
  std::string invoiceType(std::string_view aliasAozak);
  std::string orderText(const std::string& czak);
  std::string mainOperation(std::string_view aliasAopozice);

  // ---- records ----
  void fill(std::string_view name, const db::Value& misc);
  void fillCustomer(db::WorkArea& aozak);
  void fillVehicle(db::WorkArea& aozak);
  void fillVehicleUser(db::WorkArea& aozak);
  void fillVehicleOwner(db::WorkArea& aozak);
  void fillInvoiceSummary(db::WorkArea& aozak);
  void fillLabourRecord(db::WorkArea& aopozice, db::WorkArea& aozak);
  void personProperties(db::Bag& rec, host::CustomerCard& card);

 private:
  host::CustomerCard& card(std::int64_t customerId, std::shared_ptr<host::CustomerCard>& keep);
  std::int64_t mainContactOf(std::int64_t customerId);
  bool consented(std::int64_t contactId);
  db::Value property(const db::BagPtr& rec, const std::string& name);
  std::string currentCzak() { return detail::trimR(detail::area(cursors::kAozak)["czak"]); }
  // The vehicle's row, read once per document (the vehicle, its user and
  // its owner each need it).
  db::BagPtr vehicleRow(db::WorkArea& aozak);

  DmsExtractBuilder& b_;
  frame::ReportJob& job_;
  DmsExtractState& st_;
  DmsExtractBuilder::Walk* walk_;
};

}  // namespace reports::prism
