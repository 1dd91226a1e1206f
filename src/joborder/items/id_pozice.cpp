/*
 * Walks the positions of one job order, then those of its parent, and fills in ids that are 0. The
 * public call resets the three counters, runs the pass inside the service's entry wrapper and
 * reports from those counters afterwards. Whether the table is buffered decides how an id is
 * written: straight into the row, or through storeId, which keeps the caller's pending edits apart
 * from the stored id.
 */
#include "joborder/items/id_pozice.h"

#include <algorithm>

#include "host/db/text.h"
#include "host/framework/class_lib.h"
#include "host/schema/joborders.h"
#include "host/session/host.h"
#include "joborder/items/item_rules.h"

namespace joborder {

using db::Value;
namespace fw = host::framework;
namespace a = items::alias;

id_pozice::id_pozice()
    : JobOrderService(kIdRepairClass,
                      {.init = Initialisation::AtConstruction, .idAllocator = true, .revertOnRelease = false}) {
  // Called here and not left to the base constructor, because a virtual call made while the base
  // is being built would not reach this class's tables().
  construct();
}

std::vector<ServiceTable> id_pozice::tables() const {
  return {{.path = host::schema::kAopozice}, {.path = host::schema::kAozak}};
}

// Returns 1 also when no position exists or an id could not be allocated; the counters tell these
// cases apart.
int id_pozice::_check_id_in_order(const Value& tcCzak) {
  // Every call opens the tables through a fresh data object; the one held
  // puts back first what it found.
  if (lInitialized) oData.reset();
  const int rc = entry([&] { return test_parametru() && projdi_relevantni_zakazky(tcCzak); });
  show_message(rc == 1);
  return rc;
}

// Zeroes the counters, so a reused object does not add to the figures of its previous call.
bool id_pozice::test_parametru() {
  iPocetPozici = iPocetNalezeno = iPocetOpraveno = 0;
  return true;
}

bool id_pozice::projdi_relevantni_zakazky(const Value& tcCzak) {
  if (lShowCekejte) show_cekejte("Probíhá kontrola ID vykázaných pozicí...");
  const bool ok = step([&] {
    auto& ds = session();
    // Read once, since it selects the way of writing for both the order and its parent.
    const int buffering = ds.area(a::kAopozice).buffering();
    if (!kontrola_id_pozici_na_zakazce(tcCzak, buffering)) return false;
    auto& aozak = ds.area(a::kAozak);
    // A number without a header is no error: its positions have been checked by now, and only the
    // parent lookup is dropped.
    if (!aozak.seek(tcCzak, "CZAK")) return true;
    const std::string parent = db::trimRight(aozak["czakr"].text());
    if (parent.empty()) return true;
    return kontrola_id_pozici_na_zakazce(Value(parent), buffering);
  });
  // Stands outside the step, so the wait window is let go before the message box on failure too.
  oCekejte.reset();
  return ok;
}

bool id_pozice::kontrola_id_pozici_na_zakazce(const Value& czak, int buffering) {
  return step([&] {
    auto& wa = session().area(a::kAopozice);
    // This order keeps the rows of one job order together, which lets the loop stop at the first
    // other number.
    wa.setOrder("CZAK");
    if (!wa.seek(czak)) return;
    const std::string number = db::trimRight(czak.isText() ? czak.text() : std::string());
    for (; !wa.eof() && db::trimRight(wa["czak"].text()) == number; wa.skip()) {
      ++iPocetPozici;
      // Only 0 counts as missing; a negative id such as -5 is left alone.
      if (wa["id"].integer() != 0) continue;
      const std::int64_t id = newId(std::chrono::seconds(20));
      ++iPocetNalezeno;
      // The row is already counted as found, so a failed allocation shows as found 1, repaired 0,
      // and the pass goes on.
      if (id <= 0) continue;
      if (buffering > db::buffering::kNone) storeId(wa, id);
      else wa.replace("id", Value(id));
      ++iPocetOpraveno;
    }
  });
}

void id_pozice::storeId(db::WorkArea& wa, std::int64_t id) {
  const std::int64_t recno = wa.recno();
  if (recno < 0) {
    // A new row the caller has not stored yet: its id goes with it when the caller commits.
    wa.replace("id", Value(id));
    return;
  }
  // What the caller's buffer holds for the row is taken aside, the id alone
  // is stored, and the caller's changes are put back pending.
  std::vector<std::pair<std::string, Value>> pending;
  const auto rows = wa.pendingRecords();
  const bool hadPending = std::find(rows.begin(), rows.end(), recno) != rows.end();
  const bool deleted = wa.deleted();
  const bool deletionChanged = hadPending && wa.deletionState() == db::fieldstate::kChanged;
  if (hadPending) {
    const auto& l = wa.layout();
    for (std::size_t i = 0; i < l.size(); ++i)
      if (wa.fieldState(l[i].name) == db::fieldstate::kChanged) pending.emplace_back(l[i].name, wa.get(i));
    // Without this revert the update below would store the caller's unfinished edits together with
    // the id.
    wa.tableRevert(std::vector<std::int64_t>{recno});
    wa.go(recno);
  }
  wa.replace("id", Value(id));
  wa.tableUpdate(std::vector<std::int64_t>{recno}, true);
  // A pending id is skipped: the row was chosen because its current id is 0, and putting that back
  // would undo the repair.
  for (const auto& [name, value] : pending)
    if (name != "id") wa.replace(name, value);
  if (deletionChanged) {
    if (deleted) wa.deleteRecord();
    else wa.recall();
  }
}

void id_pozice::show_cekejte(const std::string& text) {
  step([&] {
    if (!oCekejte)
      oCekejte = fw::createFrameworkObjectAs<fw::com_frmcekejte>("_com_frmcekejte", fw::names::kComKrsTools,
                                                                 "oCekejte");
    if (oCekejte->lblCekejte.Caption.str() != text) oCekejte->lblCekejte.Caption = text;
    if (!oCekejte->Visible) oCekejte->Show();
  });
}

void id_pozice::show_message(bool ok) {
  if (!lShowMessages) return;
  const int result = iResult;
  const std::string message = cErrorMessage;
  step([&] {
    // Zero positions must be tested before zero findings, because an empty order has both and
    // would otherwise be reported as consistent.
    if (!ok) {
      fw::messageBox(message, fw::kMbOk | fw::kMbIconExclamation, "Konflikt");
    } else if (iPocetPozici == 0) {
      fw::messageBox("V zakázce nejsou žádné pozice.", fw::kMbOk | fw::kMbIconInformation, "Informace");
    } else if (iPocetNalezeno == 0) {
      fw::messageBox("Všechny záznamy pozicí na zakázce jsou konzistentní.", fw::kMbOk | fw::kMbIconInformation,
                     "Informace", 3000);
    } else {
      fw::messageBox("Nalezeno " + std::to_string(iPocetNalezeno) + " nekonzistentních záznamů, opraveno " +
                         std::to_string(iPocetOpraveno) + " záznamů.",
                     fw::kMbOk | fw::kMbIconInformation, "Opraveno");
    }
  });
  iResult = result;  // an error of the box does not change the result
}

}  // namespace joborder
