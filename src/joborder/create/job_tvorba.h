// JOB records `job_tvorba` (library zak_000): adds a JOB (a customer
// request with its heading) to an open job order where the workshop works
// with JOBs (bit 8 of the workshop setting z_flags1).
//
//   auto j = std::make_shared<joborder::job_tvorba>();
//   auto job = db::Bag::make();
//   job->set("czak", "SP000123").set("nadpis", "Klepání zadní nápravy");
//   if (j->_write(db::Value(job)) == 1) {      // the record waits in the buffer of zak_jobs
//     j->_save(db::Value(true));               // stored; oVeta holds ajobs_id and cis_job
//   }
//
// The number of a JOB within its job order (cis_job) is given when the
// records are committed, under the data file's write lock, as one more than
// the highest stored number of the job order: two users adding JOBs to one
// job order at once never get one number twice. _write shows the number
// the record would get now; after _save oVeta holds the stored one.
#pragma once

#include <cstdint>
#include <vector>

#include "joborder/frame/service.h"

namespace host {
class ClassRegistry;
}

namespace joborder {

inline constexpr const char* kJobClass = "job_tvorba";

class job_tvorba : public JobOrderService {
 public:
  job_tvorba();
  ~job_tvorba() override;

  // toJob: czak (text), nadpis (text), optionally q_id (number; 0 is added
  // to toJob when it has none). 1 added to the buffer, -2 a failed test, -1
  // any other failure.
  int _write(const db::Value& toJob);
  // True: numbers the buffered JOB records and commits them; false or after
  // a failed _write: discards them. 1 or -2.
  int _save(const db::Value& tlUlozit) override;

  // The record just written, with the ajobs_id the table gave it.
  db::BagPtr oVeta;

 private:
  std::vector<ServiceTable> tables() const override;
  bool test_a_zapis(const db::Value& toJob);
  // Gives every pending new record of the session's zak_jobs its number:
  // the highest stored of its job order plus one, in the order they were added.
  void cislovani(db::WorkArea& jobs);

};

void registerJobClasses(host::ClassRegistry& registry);

}  // namespace joborder
