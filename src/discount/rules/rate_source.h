// The labour-rate resolver as the discount engine reaches it: created by
// its class name from the class registry (the engine does not link it), and
// asked for the standard hourly rate of a labour category when a special
// rate is taken off a position.
//
//   auto resolver = std::dynamic_pointer_cast<discount::StandardRateSource>(
//       host::host().classes->create(discount::kRatesClass, discount::kRatesLibrary));
//   if (resolver && resolver->_urci_sazbu(db::Value("SP"), db::Value(model), db::Value(3)) == 1)
//     rate = resolver->sazba()->get("bhodc");
#pragma once

#include <string>

#include "host/db/value.h"

namespace discount {

namespace db = host::db;

inline constexpr const char* kRatesClass = "zak_sazby";
inline constexpr const char* kRatesLibrary = "zak_slevy";

class StandardRateSource {
 public:
  virtual ~StandardRateSource() = default;
  // The rates of one category for a variant (2 characters) or a job order
  // (8) and a model code: 1, 3 when the job order's special rate could not
  // be read, negative on failure with the resolver's message.
  virtual int _urci_sazbu(const db::Value& tcVar, const db::Value& tcKodMod, const db::Value& tiP_id) = 0;
  // The rates of the last call: bhodm (wage), bhodc (price).
  virtual db::BagPtr sazba() const = 0;
  // The resolver's message of its last call.
  virtual std::string chyba() const = 0;
  // A run of questions over one state of the data: from startRun to endRun
  // the caller holds its reads together and nothing writes the tables the
  // rates come from, so the resolver may answer the later questions of the
  // run from what it read for the earlier ones. endRun also gives back the
  // tables the resolver holds open; the next question opens them again and
  // reads what is stored then.
  virtual void startRun() {}
  virtual void endRun() {}
};

}  // namespace discount
