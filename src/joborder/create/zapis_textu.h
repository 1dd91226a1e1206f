// The text writer `zapis_textu` (library zak_000): writes, checks and reads
// the job-order text (kind 0) and the repair description (kind 1) of an
// existing job order.
//
//   auto w = std::make_shared<joborder::zapis_textu>();
//   w->_write(db::Value("SP000123"), db::Value("Výměna oleje\r\nKontrola brzd"), db::Value(1), db::Value(0));
//   w->_save(db::Value(true));          // the text lines wait in the buffer of aotext until then
//   w->_get(db::Value("SP000123"), db::Value(1), db::Value(-1));   // w->cText: every line, CR LF after each
//
// A brand-5 job order of a branch whose nast_005 row says so keeps its
// job-order text in the brand-5 record ZakText005 instead, stored at once.
// A brand-5 object (the members of the record's fields) serves the one
// _write it is given to.
#pragma once

#include "joborder/frame/service.h"

namespace host {
class ClassRegistry;
}

namespace joborder {

inline constexpr const char* kTextClass = "zapis_textu";

class zapis_textu : public JobOrderService {
 public:
  zapis_textu();
  ~zapis_textu() override;

  // 1 written, 2 refused (a closed or ended job order, no variant), -2 an
  // invalid argument, an unknown job order or no line id, -1 otherwise.
  int _write(const db::Value& tcCzak = {}, const db::Value& tcText = {}, const db::Value& tiTypTextu = {},
             const db::Value& tiAjobs_id = {});
  // The tests of _write without writing.
  int _check(const db::Value& tcCzak = {}, const db::Value& tcText = {}, const db::Value& tiTypTextu = {});
  // The text of the kind into cText; with JOBs in use and a JOB of 0 or
  // more, the lines of that JOB only (0: of none).
  int _get(const db::Value& tcCzak = {}, const db::Value& tiTypTextu = {}, const db::Value& tiAjobs_id = {});
  int _save(const db::Value& tlUlozit) override;

  std::string cCzak;
  db::Value cText = db::Value(std::string());
  int iTypTextu = 0;
  db::BagPtr text_zakazky_005;
  bool lAppend = false;
  bool lJedemeNaJoby = false;
  db::BagPtr oVozidlo;

 private:
  enum class Tests { Write, Read };
  std::vector<ServiceTable> tables() const override;
  void arguments(const db::Value& tcCzak, const db::Value& tcText, const db::Value& tiTypTextu);
  bool testy(Tests which);
  // A refusal of a closed or ended job order, or of one without its variant,
  // answers 2, not a negative code.
  void odmitnout2(bool condition, const std::string& text);
  int settled(int result);
  bool brand5() const;
  bool zapis(const db::Value& tiAjobs_id);
  bool cteni(const db::Value& tiAjobs_id);

  bool refusedWith2_ = false;
};

void registerTextClasses(host::ClassRegistry& registry);

}  // namespace joborder
