// The position-id repair `id_pozice`: gives every labour position of a job
// order, and of its parent when it is a derived one, whose id is 0 a new id.
//
//   auto r = std::make_shared<joborder::id_pozice>();   // opens its tables
//   r->lShowCekejte = true;                             // the wait window while it works
//   r->_check_id_in_order(db::Value("SP000142"));       // 1 when the pass ran
//   ... r->iPocetPozici, r->iPocetNalezeno, r->iPocetOpraveno ...
//
// The allocator is asked again for up to 20 s per position. When the
// position table is buffered, each repaired row is stored at once with only
// its new id: changes of the row that the caller's buffer holds stay pending
// there. The outcome is told in a message box (lShowMessages); a failure
// while checking one job order ends the pass with its error.
#pragma once

#include <memory>
#include <string>

#include "host/framework/wait.h"
#include "joborder/frame/service.h"

namespace joborder {

inline constexpr const char* kIdRepairClass = "id_pozice";

class id_pozice : public JobOrderService {
 public:
  id_pozice();

  bool lShowMessages = true;
  bool lShowCekejte = false;
  int iPocetPozici = 0;
  int iPocetNalezeno = 0;
  int iPocetOpraveno = 0;
  std::shared_ptr<host::framework::com_frmcekejte> oCekejte;
  int iVersion = 1;

  int _check_id_in_order(const db::Value& tcCzak);

 private:
  std::vector<ServiceTable> tables() const override;
  bool test_parametru();
  bool projdi_relevantni_zakazky(const db::Value& tcCzak);
  bool kontrola_id_pozici_na_zakazce(const db::Value& czak, int buffering);
  // Stores the new id of the current row of a buffered table by itself.
  void storeId(db::WorkArea& wa, std::int64_t id);
  void show_cekejte(const std::string& text);
  void show_message(bool ok);
};

}  // namespace joborder
