// custimepro_obecne: the generic clocked-time writer. Each mechanic's time of
// a day lives on his hidden time position of the job order; every clocked
// time found on the job order's ordinary positions is cleared. Its tables
// (aozak, aopozice unbuffered in the order CZAKBPOL, mzdy\zak) are opened at
// creation, in the data session current then, and stay open for the life of
// the object; every write is stored at once.
//
//   auto w = std::make_shared<custimepro_obecne>();
//   if (w->_write(mechanicId, 1.5, "SE123456", day) != 1) show(w->cErrorMessage);
//
// _write answers 1, -2 (a wrong argument, no such job order, a position
// record that another user holds), -3 (the mechanic unknown or without his
// personal number) or -1 (any other failure, and always when the object did
// not initialise); cErrorMessage says why.
#pragma once

#include <memory>

#include "host/db/db.h"
#include "host/framework/data_object.h"
#include "host/framework/step.h"
#include "host/framework/zzid.h"

namespace timeattendance {

class custimepro_obecne : public host::framework::BusinessObject {
 public:
  custimepro_obecne();
  ~custimepro_obecne() override;

  int _write(const host::db::Value& tiMechanik, const host::db::Value& tnCas, const host::db::Value& tcCzak,
             const host::db::Value& tdDatum, const host::db::Value& tiDataSession = {});
  // The writes are stored already: true.
  bool _save() { return true; }
  // Discards pending changes of the position table when no transaction is open.
  bool revert();

  std::shared_ptr<host::framework::DataObject> oData;
  std::shared_ptr<host::framework::zzid> oZZID;
  // The arguments of the last call, and the mechanic's personal number.
  host::db::Value iMechanik, nCas, cCzak, dDatum, iDataSession;
  std::int64_t iBcmech = 0;

 private:
  bool openTables();
  bool test_parametru();
  bool napln_cas_datum();
  host::db::DataSession& session() const;

  int sessionId_ = 0;
};

}  // namespace timeattendance
