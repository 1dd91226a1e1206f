// The texts of the host's job-order card of an existing job order, as
// brandmod plays it: the job-order text and the repair description of the
// JOB chosen (or of none), and the job order's JOBs, with a field for the
// heading of a new one. "Zapsat texty" writes both texts through zapis_textu,
// "Přidat JOB" adds a JOB through job_tvorba; both wait in the buffers of
// the card's data session until the card's "Uložit" commits them (a brand-5
// job-order text is stored at once, as the text writer stores it).
//
//   app::JobCardTexts texts(page, "SP000146");
//   texts.nacist();                 // the texts as stored (and as written since)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/db/value.h"
#include "host/ui/controls.h"

namespace joborder {
class JobOrderService;
class zapis_textu;
class job_tvorba;
}  // namespace joborder

namespace app {

class JobCardTexts {
 public:
  JobCardTexts(host::ui::Container& into, std::string czak);
  ~JobCardTexts();

  // Creates the services and shows the texts of the JOB chosen (none at first).
  void nacist();
  // "Zapsat texty": 1, or what the text writer answered (a box tells why).
  int zapsat();
  // "Přidat JOB": 1, or what job_tvorba answered; the new JOB becomes the one chosen.
  int pridatJob();
  // The JOB whose texts are shown: its ajobs_id, 0 for none.
  std::int64_t job() const;
  // The services whose rows the card's "Uložit" commits and "Storno" discards.
  std::vector<joborder::JobOrderService*> services() const;
  // The list of JOBs anew, after the card's "Uložit" numbered the new ones.
  void obnovitJoby();

 private:
  std::string text(int kind);
  host::ui::Container& c_;
  std::string czak_;
  std::shared_ptr<joborder::zapis_textu> texts_;
  std::shared_ptr<joborder::job_tvorba> jobs_;
  std::vector<host::db::BagPtr> added_;  // JOBs added on the card, not yet stored
};

}  // namespace app
