// The labour-rate resolver `zak_sazby`: what an hour of work of a labour
// category costs (the wage rate bhodm) and is charged (the price rate bhodc)
// for a variant, or an existing job order, and a vehicle model.
//
//   auto r = std::make_shared<discount::zak_sazby>();
//   int rc = r->_napln_sazby(db::Value("SP000142"), db::Value(""));   // 1, or 3 with cErrorMessage
//   auto& cSazby = ds.area("cSazby");            // one row per category, left open for the caller
//   ... cSazby["profese"], cSazby["bhodc"], cSazby["bhod2"], cSazby["sp_proc"], cSazby["flags"] ...
//   r->_urci_sazbu(db::Value("SP000142"), db::Value(""), db::Value(3));
//   ... r->oSazba->get("bhodm"), r->oSazba->get("bhodc") ...
//
// The rates come from the rate types typsazby by labour category, or, when
// bit 24 of the workshop settings' z_flags is set, from the rate tariff
// tf_sazby by vehicle model. With a job order the derived rates follow its
// derived job orders, and the labour terms of the discount applied to it,
// asked of a fresh discount engine, are laid over the table: special hourly
// rates replace price rates, labour percents are recorded per category.
//
// The resolver opens its tables through a data object of its own on its
// first call and keeps them until it is released (with lZavritData, each
// _urci_sazbu releases them); the release leaves cSazby open for the caller.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "discount/rules/rate_source.h"
#include "host/db/db.h"
#include "host/framework/data_object.h"
#include "host/framework/step.h"
#include "host/session/class_registry.h"

namespace discount {

namespace db = host::db;

class zak_sazby : public host::framework::BusinessObject, public StandardRateSource {
 public:
  zak_sazby();
  ~zak_sazby() override;

  int iVersion = 1;
  std::shared_ptr<host::framework::DataObject> oData;
  bool lGoApp = false;                 // goApp offers the general job-order settings
  db::BagPtr oObecneNastaveni;         // the settings of the call (z_flags, z_sazbame)
  std::string cVar;                    // variant of the call
  std::string cCzak;                   // job-order number of the call, or empty
  db::BagPtr oAozak;                   // that job order's header
  db::BagPtr oVzk;                     // the variant's record
  std::string cKodMod, cVseMod, cVseVar;
  std::int64_t iP_id = 0;
  db::BagPtr oSazba;                   // the single rate: bhodm, bhodc
  bool lPrvniSazbaProVariantu = false; // no rate of the category: the variant's first one
  bool lZavritData = false;            // release the tables after every _urci_sazbu
  int iNastaveniSazeb = 0;             // 1 by labour category, 2 by vehicle model
  double nUniversalniSleva = 0;        // the labour percent of every category
  bool lUniversalniSleva = false;
  bool xFlags = true;                  // cSazby has the column flags

  // The rate table cSazby for a variant (2 characters) or a job order (8)
  // and a model (text; empty: the job order's vehicle, else every model).
  // 1; 3 when the job order's discount terms could not be read; negative on
  // failure (-2 an invalid argument or a missing record).
  int _napln_sazby(const db::Value& tcVar, const db::Value& tcKodMod = {});
  // The rates of one category into oSazba, with the special hourly rate of
  // the discount applied to the job order: 1, 3 when that rate could not be
  // read, negative on failure.
  int _urci_sazbu(const db::Value& tcVar, const db::Value& tcKodMod, const db::Value& tiP_id) override;
  db::BagPtr sazba() const override { return oSazba; }
  std::string chyba() const override { return cErrorMessage; }
  // The same without the special rate (and without lZavritData): 1 or -1.
  int _urci_beznou_sazbu(const db::Value& tcVar, const db::Value& tcKodMod, const db::Value& tiP_id);
  // In a run the settings of a variant and model are read once; a run
  // starts with the settings the host offers then, and its end releases
  // the tables.
  void startRun() override;
  void endRun() override;

 private:
  // What a run read once.
  struct Run {
    bool on = false;
    // The call's settings for a variant (2 characters) and a model, as
    // test_parametru found them without looking up the variant.
    struct Call {
      std::string var, model;
      std::string cVar, cKodMod, cVseMod, cVseVar;
      db::BagPtr settings;
      int iNastaveniSazeb = 0;
    };
    std::optional<Call> call;
  };
  Run run_;
  static bool goAppOffersSettings();
  struct Rates {
    double bhodm = 0;
    double bhodc = 0;
  };
  // What runs found, kept for the runs that follow while the data session's
  // read mark of the rate tables and of the workshop settings, and the
  // settings goApp offers, stay as they were when each run started:
  //  - the ordinary rates, by what each was found for (the call's variant
  //    and models, the category, the variant's first rate, the settings'
  //    rates by model and general wage rate, and the data session's
  //    switches of deleted rows and exact keys);
  //  - the answers of _urci_sazbu to a variant (2 characters), by the
  //    variant, the model asked, the category, the variant's first rate
  //    and the switches: what the call leaves in the members.
  struct KeptRates {
    using Key = std::tuple<std::string, std::string, std::string, std::string, std::int64_t, bool, bool, double, bool,
                           bool>;
    using AnswerKey = std::tuple<std::string, std::string, std::int64_t, bool, bool, bool>;
    struct Answer {
      Run::Call call;
      Rates rates;
    };
    std::optional<db::DataSession::ReadMark> mark;
    bool goApp = false;
    std::vector<std::pair<std::string, db::Value>> goAppSettings;
    std::map<Key, Rates> rates;
    std::map<AnswerKey, Answer> answers;
  };
  KeptRates kept_;
  // The key of a kept answer to the question, or nullopt when none is kept for it.
  std::optional<KeptRates::AnswerKey> answerKey(const db::Value& tcVar, const db::Value& tcKodMod,
                                                const db::Value& tiP_id) const;
  void reset();
  bool open_data();
  // The members a call's arguments and settings gave, as they were found.
  void takeCall(const Run::Call& c);
  // The arguments and the settings; lookUpVariant: the variant must be in vzk.
  bool test_parametru(const db::Value& tcVar, const db::Value& tcKodMod, bool lookUpVariant);
  bool napln_podle_profese();
  bool napln_podle_modelu();
  bool prekryj_slevou();
  bool urci_sazby(std::int64_t category, bool firstOfVariant);
  // The steps of a single rate up to the ordinary rates in oSazba.
  bool jedna_sazba(const db::Value& tcVar, const db::Value& tcKodMod, const db::Value& tiP_id);
  bool specialni_sazba(std::int64_t category);
  // The ordinary rates of a category for the call's variant and model: in a
  // run, as kept_ holds them when it does.
  Rates bezne_sazby(std::int64_t category, bool firstOfVariant);
  // The same, read from the tables.
  Rates readRates(std::int64_t category, bool firstOfVariant);
  int vysledek(bool ok);

  db::DataSession& ds() const;
  double generalWage() const;
  bool byModel() const;
  // The variant of derived job order `slot` (1 to 6), or "" when none.
  std::string derivedVariant(int slot) const;
  // Tariff rows of a key of M_VAR or M_P_VAR, in the tag's order.
  std::vector<db::BagPtr> tariff(const std::string& model, std::optional<std::int64_t> category,
                                 const std::string& variant);
  // rate types of a category holding a variant (category nullopt: any), in category order.
  db::BagPtr rateType(std::optional<std::int64_t> category, const std::string& variant);
  void addRow(std::int64_t profese, const std::string& druh, double bhodm, double bhodc, bool placeholder = false,
              double sp_proc = 0, std::int64_t flags = 0);
  std::string categoryName(std::int64_t category);
};

}  // namespace discount
