// Text placeholders of a job order: fixed words beginning with "#" in a text
// (a letter, a note for the customer) replaced by data of the current job
// order, taken from the header on which the caller's `aozak` stands and,
// when one is given, from the host's job-order object (vehicle brand and the
// customer's name). Changes no table.
//
//   zastupne_texty t;                       // class zastupne_texty of zak_000
//   std::string text = "Zakázka #CISLO_ZAKAZKY, vůz #RZ_VOZU";
//   if (t._get(text, Value(cusZakazka)) != 1) show(t.cErrorMessage);
//
// Every placeholder is replaced in one pass over the text: a value that
// itself holds a placeholder's name (a technician called "#JMENO") stays as
// it is and is not expanded again.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "host/db/value.h"
#include "host/framework/step.h"

namespace joborder {

class zastupne_texty : public host::framework::BusinessObject {
 public:
  // The placeholders, in the order in which their values are taken.
  static constexpr std::array<std::string_view, 14> kPlaceholders = {
      "#CISLO_ZAKAZKY", "#PREDBEZNA_CENA_ZAKAZKY", "#CENA_ZAKAZKY", "#PREDBEZNA_FORMA_UHRADY",
      "#FORMA_UHRADY",  "#CISLO_DOKLADU",          "#DATUM_SPLATNOSTI", "#TECHNIK",
      "#TYP_VOZU",      "#RZ_VOZU",                "#VIN_VOZU",     "#ZNACKA_VOZU",
      "#PRIJMENI",      "#JMENO"};
  // The words of a payment type that has none.
  static constexpr const char* kNoPaymentType = "nesjednána";

  zastupne_texty();
  std::string className() const override { return "zastupne_texty"; }

  // Replaces the placeholders of the text. The job-order object is a
  // property bag with v_znacka_id, v_vyrobce, z_prijmeni and z_jmeno1;
  // anything that is not an object counts as none. 1: the text holds the
  // result; -2: a host object was missing at construction; -1: any other
  // failure, the text as it was. Also left in iResult; cErrorMessage is never
  // cleared, only set while it is empty.
  int _get(std::string& tcText, const host::db::Value& toCusZakazka = {});
  // The same for a host variable; a value that is not text fails with -1.
  int _get(host::db::Value& tcText, const host::db::Value& toCusZakazka = {});

  // One pass over a text: at each place where a placeholder's name begins
  // its value goes in; the values are not searched again.
  static std::string replaceAll(std::string_view text, const std::array<std::string, 14>& values);

 private:
  bool inicializace_objektu();
  // The values of the placeholders, in their order (a failure raises).
  std::array<std::string, 14> hodnoty(const host::db::Value& toCusZakazka);
  // The words of a payment-type letter; empty when it has none or when an
  // error came up (its message is set then).
  std::string typ_uhrady_slovy(const std::string& letter);
  std::string znacka_vozu(const host::db::Bag* zakazka);
};

}  // namespace joborder
