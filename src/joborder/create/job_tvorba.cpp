/*
 * Adds JOB rows to a job order in two steps: the write tests the caller's object and leaves a row
 * in the buffer, and the save commits what waits there. The number shown by the write is
 * provisional; cislovani gives the final ones inside the transaction of the save. The two steps
 * meet in iResult, which decides whether a save may commit, and in oVeta, which is read again
 * after the commit.
 */
#include "joborder/create/job_tvorba.h"

#include <map>
#include <string>

#include "host/db/text.h"
#include "host/schema/joborders.h"
#include "host/schema/session_tables.h"
#include "host/session/class_registry.h"
#include "host/session/host.h"
#include "joborder/create/choices.h"

namespace joborder {

namespace schema = host::schema;
using db::Value;

namespace {

constexpr const char* kJobs = "zak_jobs";
constexpr const char* kHeaders = "aozak";
constexpr const char* kSettings = "zakazky";
// Bit 8 of z_flags1: the workshop works with JOBs.
constexpr std::int64_t kJobsInUse = 1 << 8;

bool textMember(const db::Bag& bag, std::string_view name) {
  const Value* v = bag.find(name);
  return v && v->isText();
}

// A null counts as 0: MAX over a job order without JOBs thus gives 0, and its first JOB gets 1.
std::int64_t number(const Value& v) { return v.isNumeric() ? v.integer() : 0; }

// The highest JOB number the job order has in the store.
std::int64_t storedHighest(db::DataSession& ds, const Value& czak) {
  return number(ds.queryValue("SELECT MAX(cis_job) FROM zak_jobs WHERE czak = ?", {czak}));
}

bool isNew(const db::WorkArea& jobs) {
  const int state = jobs.fieldState("cis_job");
  return state == db::fieldstate::kAppended || state == db::fieldstate::kAppendedChanged;
}

}  // namespace

job_tvorba::job_tvorba()
    : JobOrderService(kJobClass, {.init = Initialisation::AtConstruction,
                                  .writtenWord = "jobů (závad)",
                                  .saveTextReplaces = false}) {
  // The base is complete by now, so virtual calls reach this class's overrides, such as tables();
  // from the base's own constructor they would not.
  construct();
}

job_tvorba::~job_tvorba() = default;

std::vector<ServiceTable> job_tvorba::tables() const {
  return {{.path = schema::kAozak, .tag = "CZAK"},
          {.path = schema::kWorkshopSettings},
          {.path = schema::kZakJobs, .buffering = db::buffering::kTableOptimistic, .written = true}};
}

int job_tvorba::_write(const Value& toJob) {
  return entry([&] { return test_a_zapis(toJob); });
}

// The setting is tested first, before the caller's object is touched, and the row is appended
// last, so a refusal adds nothing to the buffer.
bool job_tvorba::test_a_zapis(const Value& toJob) {
  return step([&] {
    auto& ds = session();
    auto& settings = ds.area(kSettings);
    settings.goTop();
    // An empty settings table counts as no flags and is refused. 257 & 256 is 256 and passes; 1 &
    // 256 is 0.
    const std::int64_t flags = settings.eof() ? 0 : number(settings.get("z_flags1"));
    require((flags & kJobsInUse) != 0, "Není nastavena práce s JOBy (požadavky)");
    auto job = toJob.as<db::Bag>();
    require(toJob.isObject() && job != nullptr, "Nesprávně předaný parametr - očekává se objekt");
    require(textMember(*job, "czak"), "Nesprávně předaný parametr - v objektu chybí vlastnost .czak");
    require(textMember(*job, "nadpis"), "Nesprávně předaný parametr - v objektu chybí vlastnost .nadpis");
    // The caller's own object is changed here: a q_id given as the text "12" becomes 0.
    if (!job->getOr("q_id", Value()).isNumeric()) job->set("q_id", 0);
    const Value czak = job->get("czak");
    const std::string shown = db::trimBoth(czak.text());
    auto& headers = ds.area(kHeaders);
    require(headers.seek(czak, "CZAK"), "Zakázka neexistuje (" + shown + ")");
    require(headers.get("adatfa").empty(), "Zakázka " + czak.text() + " je již uzavřená");
    require(headers.get("adatuk").empty() || number(settings.get("z_ukonzak")) <= 0,
            "Zakázka " + czak.text() + " je již ukončená a na ukončených zakázkách není povoleno provádět operace");

    auto& jobs = ds.area(kJobs);
    // The number it would get now: after the stored ones and the ones waiting
    // in the buffer. The commit numbers it again under the write lock.
    std::int64_t highest = storedHighest(ds, czak);
    const std::int64_t here = jobs.recno();
    for (auto r : jobs.pendingRecords()) {
      jobs.go(r);
      // With 1, 2 and 5 stored the first row gets 6; while that one waits, the next gets 7.
      if (!jobs.deleted() && jobs.get("czak") == czak) highest = std::max(highest, number(jobs.get("cis_job")));
    }
    // A pointer that stood past the last record has no record to go back to.
    if (here <= jobs.recCount()) jobs.go(here);
    auto row = jobs.blankBag();
    // Left out so that the table gives the id itself; the scatter after the append reads it back.
    row->remove("ajobs_id");
    row->set("czak", czak).set("cis_job", highest + 1).set("nadpis", job->get("nadpis")).set("q_id", job->get("q_id"));
    row->set("aktivni", 1);
    jobs.append(*row);
    oVeta = jobs.scatter();
  });
}

// Must run inside the transaction, or another user could store the same number between the query
// and the update. Two rows waiting as 6 and 7 become 7 and 8 when somebody else has stored a 6
// meanwhile.
void job_tvorba::cislovani(db::WorkArea& jobs) {
  auto& ds = session();
  std::map<std::string, std::int64_t> next;  // by job order: the number the next new record gets
  for (auto r : jobs.pendingRecords()) {
    jobs.go(r);
    if (jobs.deleted() || !isNew(jobs)) continue;
    const Value czak = jobs.get("czak");
    // The store is asked once for each job order; further rows count on from there.
    auto [it, added] = next.try_emplace(czak.text(), 0);
    if (added) it->second = storedHighest(ds, czak) + 1;
    if (jobs.get("cis_job") != Value(it->second)) jobs.replace("cis_job", Value(it->second));
    ++it->second;
  }
}

int job_tvorba::_save(const Value& tlUlozit) {
  const bool save = tlUlozit.type() == db::Type::Logical && tlUlozit.logical();
  // After a refused write even a save with true goes to the base class, which stores nothing and
  // keeps the reason.
  if (!(save && (iResult == 0 || iResult == 1))) return JobOrderService::_save(tlUlozit);
  auto& ds = session();
  auto* jobs = ds.find(kJobs);
  if (!jobs) {
    iResult = 1;
    return iResult;
  }
  // Taken before begin() raises the level: whoever opened the transaction also has to close it.
  const bool callersTransaction = ds.txnLevel() > 0;
  const std::string failed = texts::kTableUpdateFailed + db::upperName(jobs->alias());
  bool ok = false;
  try {
    // The numbers are given and stored under the data file's write lock,
    // which the caller's transaction already holds.
    if (!callersTransaction) ds.begin();
    cislovani(*jobs);
    ok = jobs->tableUpdate(db::Rows::All);
    if (ok && !callersTransaction) ds.end();
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    if (!callersTransaction) {
      try {
        if (ds.txnLevel() > 0) ds.rollback();
      } catch (...) {
      }
      // Runs even when the rollback threw, so the buffer is discarded in either case.
      revert();
      cErrorMessage = failed;
    } else {
      // Inside the caller's transaction nothing is rolled back or reverted here; that is left to
      // the caller.
      setMessage(failed);
    }
    iResult = -2;
    return iResult;
  }
  if (oVeta) {
    // oVeta shows the record as stored, with its number.
    const Value id = oVeta->getOr("ajobs_id", Value());
    // When the id is not found, oVeta keeps the copy made by the write.
    if (jobs->seek(id, "AJOBS_ID")) oVeta = jobs->scatter();
  }
  iResult = 1;
  return iResult;
}

void registerJobClasses(host::ClassRegistry& registry) {
  registry.add(kJobClass, kJobOrderLibrary, [] { return std::make_shared<job_tvorba>(); });
}

}  // namespace joborder
