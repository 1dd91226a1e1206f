// The cost-centre choice `vyber_strediska` (library zak_000) and its modal
// dialog `frmzak_vyberstrediska`: the cost-centre restriction of a variant
// (none, mandatory at creation, mandatory at closing) and, when a choice is
// due, the list in which the user picks a cost centre and, in one
// installation, enters the vehicle's internal number (IČV).
//
//   auto v = std::make_shared<joborder::vyber_strediska>();
//   db::Value r = v->_get_restriction(db::Value("SP"));   // 0, 1, 2, or null
//   auto c = std::make_shared<joborder::vyber_strediska>();
//   c->cDefault = "100011";
//   db::Value centre = c->_do(db::Value("SP"));  // a number, 7 blanks for none, null on failure; c->cIcv
#pragma once

#include <string>

#include "host/ui/form.h"
#include "joborder/create/choices.h"
#include "joborder/frame/service.h"

namespace host {
class ClassRegistry;
}

namespace joborder {

inline constexpr const char* kCostCentreDialog = "frmzak_vyberstrediska";
// What a choice left empty gives.
inline const std::string kNoCostCentre(7, ' ');

class frmzak_vyberstrediska : public host::ui::Form {
 public:
  frmzak_vyberstrediska();
  // Shows the list of the cursor tcAlias (cislo_po, nazev_po) and answers
  // the number chosen, 7 blanks when cancelled, null when the dialog could
  // not be prepared (after a message box "Akci nelze provést").
  db::Value _do(const db::Value& tcAlias);

  db::Value cStredisko = db::Value(kNoCostCentre);
  db::Value cIcv = db::Value(kNoCostCentre);
  std::string cDefault;
  int iResult = 0;
  std::string cErrorMessage;
  bool lInitialized = false;

  host::ui::Grid& grdSeznam;
  host::ui::CommandButton& cmdVybrat;
  host::ui::CommandButton& cmdStorno;
  host::ui::Container& cntIcv;
  host::ui::Label& lblIcv;
  host::ui::TextBox& txtIcv;

 private:
  void vybrat();
};

class vyber_strediska : public JobOrderService, public CostCentreChoice {
 public:
  vyber_strediska();
  ~vyber_strediska() override;

  // teVar: the variant (text of 2), or the creation object (its
  // oParametry.avar and oVozidlo). The cost centre, 7 blanks for none, or
  // null when the choice failed (iResult, the message in cErrorMessage).
  db::Value _do(const db::Value& teVar) override;
  // The restriction of the variant: 0, 1, 2, or null when it failed. After
  // it the object only determines restrictions.
  db::Value _get_restriction(const db::Value& tcVar);

  std::string cAliasSeznam = "cTmpStrediska";
  db::Value cAliasZdroj = db::Value(std::string());
  db::Value cDefault = db::Value(std::string());
  db::Value iRezim = db::Value(0);
  db::Value iRestrikce = db::Value(0);
  std::string cVar;
  bool lVzkStred = false;
  bool lJenZjistitRestrikci = false;
  db::Value cStredisko;

 private:
  std::vector<ServiceTable> tables() const override;
  bool parametry(const db::Value& teVar);
  bool seznam();
  bool restrikce();
  bool volba(const db::Value& teVar);

  std::int64_t strPri_ = 0;
  std::string vzkStr_;
};

void registerCostCentreClasses(host::ClassRegistry& registry);

}  // namespace joborder
