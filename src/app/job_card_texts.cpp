/*
 * Shows and writes the texts of one job order for the JOB chosen in a combo box, and adds new
 * JOBs. The first nacist() creates the two services, which zapsat() and pridatJob() use without a
 * check, so it has to run before them. The combo box holds the only record of the choice: reading
 * and writing both ask job() for it.
 */
#include "app/job_card_texts.h"

#include <set>

#include "app/card_layout.h"
#include "host/db/text.h"
#include "host/schema/joborders.h"
#include "host/session/host.h"
#include "host/session/table_reader.h"
#include "joborder/create/job_tvorba.h"
#include "joborder/create/zapis_textu.h"

namespace app {

namespace db = host::db;
using db::Value;
using namespace layout;

namespace {

constexpr const char* kTitle = "Zakázka";
constexpr int kJobOrderText = 0;
constexpr int kRepairDescription = 1;

// Trailing blanks go, so a padded czak from a table still equals czak_; a value that is not text
// counts as empty.
std::string trimmed(const Value& v) { return v.isText() ? db::trimRight(v.text()) : std::string(); }

std::string jobCaption(const db::BagPtr& job) {
  return job->get("cis_job").toString() + " - " + trimmed(job->get("nadpis"));
}

}  // namespace

JobCardTexts::JobCardTexts(ui::Container& into, std::string czak) : c_(into), czak_(std::move(czak)) {
  auto& c = c_;
  label(c, "lblJob", "JOB:", 12);
  auto& job = field<ui::ComboBox>(c, "cboJob", 12, 300);
  // Choosing another JOB reloads both edit boxes, so text typed but not yet written is replaced.
  // The handlers capture this, so the object has to live as long as the controls can call them.
  job.InteractiveChange = [this] { nacist(); };
  auto& heading = c.add<ui::TextBox>("txtNadpis");
  place(heading, 448, 12, 150, 23);
  heading.ToolTipText = "Nadpis nového JOBu";
  auto& add = c.add<ui::CommandButton>("cmdPridatJob");
  add.Caption = "Přidat JOB";
  place(add, 604, 10, 110, 27);
  add.Click = [this] { pridatJob(); };
  label(c, "lblTextZakazky", "Text zakázky:", 44);
  field<ui::EditBox>(c, "edtTextZakazky", 44, 574).Height = 130;
  label(c, "lblPopisOpravy", "Popis opravy:", 182);
  field<ui::EditBox>(c, "edtPopisOpravy", 182, 574).Height = 130;
  auto& write = c.add<ui::CommandButton>("cmdZapsatTexty");
  write.Caption = "Zapsat texty";
  place(write, 140, 320, 120, 27);
  write.Click = [this] { zapsat(); };
}

JobCardTexts::~JobCardTexts() = default;

std::vector<joborder::JobOrderService*> JobCardTexts::services() const {
  std::vector<joborder::JobOrderService*> out;
  if (texts_) out.push_back(texts_.get());
  if (jobs_) out.push_back(jobs_.get());
  return out;
}

std::int64_t JobCardTexts::job() const {
  const Value& v = c_.get<ui::ComboBox>("cboJob").Value;
  return v.isNumeric() ? v.integer() : 0;
}

void JobCardTexts::obnovitJoby() {
  auto& list = c_.get<ui::ComboBox>("cboJob");
  // Read before the list is cleared, so that the choice can be put back at the end.
  const std::int64_t chosen = job();
  list.clear();
  list.addItem("bez JOBu", Value(0));
  std::set<std::int64_t> shown;
  host::TableReader reader(host::ownReadSession());
  for (const auto& row : reader.allRows(host::schema::kZakJobs)) {
    if (trimmed(row->get("czak")) != czak_) continue;
    list.addItem(jobCaption(row), row->get("ajobs_id"));
    shown.insert(row->get("ajobs_id").integer());
  }
  // JOBs stay in added_ after the card's save, so those already listed from the table are skipped:
  // an ajobs_id of 7 in both places appears once, without the suffix.
  for (const auto& row : added_)
    if (!shown.count(row->get("ajobs_id").integer())) list.addItem(jobCaption(row) + " (neuloženo)", row->get("ajobs_id"));
  list.Value = Value(chosen);
  // Index 0 means that no item has the chosen value; the choice then falls back to "bez JOBu".
  if (list.listIndex() == 0) list.Value = Value(0);
}

std::string JobCardTexts::text(int kind) {
  // Any answer but 1 leaves the box empty, and no message is shown.
  if (texts_->_get(Value(czak_), Value(kind), Value(job())) == 1 && texts_->cText.isText()) return texts_->cText.text();
  return {};
}

void JobCardTexts::nacist() {
  if (!texts_) texts_ = std::make_shared<joborder::zapis_textu>();
  if (!jobs_) jobs_ = std::make_shared<joborder::job_tvorba>();
  obnovitJoby();
  c_.get<ui::EditBox>("edtTextZakazky").Value = Value(text(kJobOrderText));
  c_.get<ui::EditBox>("edtPopisOpravy").Value = Value(text(kRepairDescription));
}

int JobCardTexts::zapsat() {
  // The first refusal ends the loop: if the job-order text is refused, the repair description is
  // not tried; if only the second is refused, the first stays written.
  for (const auto& [kind, box] : {std::pair{kJobOrderText, "edtTextZakazky"}, std::pair{kRepairDescription, "edtPopisOpravy"}}) {
    texts_->lAppend = false;
    const int rc = texts_->_write(Value(czak_), Value(c_.get<ui::EditBox>(box).Value.toString()), Value(kind),
                                  Value(job()));
    if (rc != 1) {
      failed("Text zakázky se nepodařilo zapsat.", texts_->cErrorMessage, kTitle);
      return rc;
    }
  }
  return 1;
}

int JobCardTexts::pridatJob() {
  auto request = db::Bag::make();
  request->set("czak", czak_).set("nadpis", c_.get<ui::TextBox>("txtNadpis").Value.toString());
  const int rc = jobs_->_write(Value(request));
  if (rc != 1) {
    failed("JOB se nepodařilo přidat.", jobs_->cErrorMessage, kTitle);
    return rc;
  }
  // The row has to be in added_ and its id in the combo box before nacist(), which rebuilds the
  // list around that choice and loads the new JOB's texts.
  added_.push_back(jobs_->oVeta);
  c_.get<ui::TextBox>("txtNadpis").Value = Value(std::string());
  c_.get<ui::ComboBox>("cboJob").Value = jobs_->oVeta->get("ajobs_id");
  nacist();
  return rc;
}

}  // namespace app
