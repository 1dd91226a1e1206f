// goApp, the host's application object, and goap, its VAT defaults.
//
// Both are property bags, as callers test for members before they read them:
// goApp may lack oObecneNastaveni (no workshop settings record) and
// iServerMachineSeconds (no server clock offset); oKomunik.iZnackaID is read
// only when it is a number.
#pragma once

#include <cstdint>
#include <optional>

#include "host/db/engine.h"
#include "host/db/value.h"

namespace host {

class AppObject : public db::Bag {
 public:
  AppObject();
  std::string className() const override { return "AppObject"; }

  // The workshop settings record (servis\free\zakazky): a bag of its fields,
  // null when the host has none.
  db::BagPtr oObecneNastaveni() const;
  void setObecneNastaveni(db::BagPtr settings);
  // Copies the first record of the workshop settings table of the data
  // session into oObecneNastaveni; without a table or a record the member
  // is removed. True when a record was taken.
  bool loadObecneNastaveni(db::DataSession& ds);

  // Seconds to add to the workstation's clock to get the server's time;
  // nullopt when the member is missing or not a number.
  std::optional<std::int64_t> iServerMachineSeconds() const;
  void setServerMachineSeconds(std::optional<std::int64_t> seconds);

  // The brand communication object: a bag with iZnackaID (null when unset).
  db::BagPtr oKomunik() const;
};

class VatDefaults : public db::Bag {
 public:
  // Calculation modes.
  static constexpr int ne_dph = 0;   // no VAT
  static constexpr int bez_dph = 1;  // the amount is without VAT
  static constexpr int s_dph = 2;    // the amount includes VAT
  // Rounding modes, a range from top to alg.
  static constexpr int dph_roundtype_top = 1;  // up, towards +infinity
  static constexpr int dph_roundtype_not = 2;  // not rounded
  static constexpr int dph_roundtype_bot = 3;  // down, towards -infinity
  static constexpr int dph_roundtype_alg = 4;  // arithmetic, halves away from zero
  // The host's line-break text: two CR LF pairs.
  static constexpr const char* cflf2 = "\r\n\r\n";

  VatDefaults();
  std::string className() const override { return "VatDefaults"; }

  int idph_tcal() const;
  int idph_zaok() const;
  int idph_desm() const;
};

}  // namespace host
