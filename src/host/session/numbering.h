// The host's document numbering object (goVC.DoklRady_Cislovac): draws the
// next numbers of numbering series (table system\doklrady, the last number
// given out of each series in czk_posl) and stores them when its caller
// says so, inside the caller's transaction.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "host/db/engine.h"
#include "host/db/value.h"

namespace host {

class DocumentNumbering : public db::Bag {
 public:
  static constexpr std::int64_t kLast = 999999;  // the last number of every series

  explicit DocumentNumbering(int dataSession);
  ~DocumentNumbering() override;
  DocumentNumbering(const DocumentNumbering&) = delete;
  DocumentNumbering& operator=(const DocumentNumbering&) = delete;
  std::string className() const override { return "DoklRady_Cislovac"; }

  // Draws the next number of a series: the larger of the series' stored
  // last number and the last one this object drew, plus one, as six digits
  // in result.cCisloDokladu ("000042"); "999999" once the series is
  // exhausted (999999 itself is given out once). result becomes a bag when
  // it is none. Nothing is stored. Answers 1; -2 for a series that is not a
  // positive number or a mode other than 1, -1 for a series the table lacks
  // or a failed read (cErrorMessage tells). The answer is a value, as the
  // host's is: its callers test that it is a number.
  virtual db::Value NoveCislo(const db::Value& series, const db::Value& mode, const db::Value& unused,
                              db::Value& result);
  // Stores the last number drawn of each series into the table, in the
  // caller's data session, so that the caller's open transaction holds it
  // (a rollback takes it back; without one the call commits its own); a
  // stored number is never lowered. Refused (false, nothing stored) when
  // another user stored any of the numbers this object drew since its last
  // store: every number is handed out once. True when stored (also when
  // nothing was drawn).
  virtual bool UlozCisla();

  std::string cErrorMessage() const;
  int dataSession() const { return dataSession_; }

 private:
  int fail(int code, const std::string& message);
  db::DataSession* session() const;
  std::int64_t stored(db::DataSession& ds, std::int64_t series, bool& found);

  int dataSession_;
  std::string alias_;
  std::weak_ptr<db::Engine> engine_;
  struct Drawn {
    std::int64_t first = 0;  // the first number drawn since the last store (0: none)
    std::int64_t last = 0;   // the last number drawn
  };
  std::map<std::int64_t, Drawn> drawn_;  // by series
};

}  // namespace host
