// Job-order creation: the text of the new job order, as text lines or as
// the brand-5 text record.
#include <chrono>

#include "host/framework/framework_services.h"
#include "host/framework/zzid.h"
#include "host/session/host.h"
#include "joborder/create/job_order_text.h"
#include "joborder/create/steps.h"

namespace joborder {

namespace fw = host::framework;
using db::Value;

bool zak_tvorba::_zapis_textu_zakazky() {
  const Value text = oParametry->getOr("text_zakazky", Value());
  if (!text.isText() || blankText(text.text())) return true;
  return krok([&] {
    auto& session = ds();
    const std::string czak = oParametry->get("czak").text();
    const Value vehicleBrand = integerMember(oVozidlo, "v_id") > 0 ? member(oVozidlo, "v_znac_id") : Value(0);
    if (brand5Rule(session, member(oVzk, "znacka_id"), vehicleBrand)) {
      // Stored at once, replacing a record of the number that is there already.
      auto& records = session.area("ZAKTEXT005");
      auto object = oParametry->getOr("text_zakazky_005", Value()).as<db::Bag>();
      storeBrand5Record(records, object ? *brand5FromObject(records, czak, *object)
                                        : *brand5FromText(records, czak, text.text()));
      return;
    }
    auto allocator = fw::createFrameworkObjectAs<fw::zzid>(oCL->cls_zzid, oCL->libraryPath(), "oZzid");
    auto& lines = session.area(alias::kTexts);
    for (const auto& line : splitTextLines(text.text())) {
      const std::int64_t id = fw::zzidRetry(std::chrono::seconds(15), [&] { return allocator->zzid_(); });
      if (id <= 0) odmitnout(22, "Konflikt při zápisu textu zakázky: nepodařilo se přidělit ID operace");
      auto row = lines.blankBag();
      row->set("typ_textu", 0).set("czak", czak).set("t_poloz", line).set("id", id).set("ajobs_id", 0);
      lines.append(*row);
    }
  });
}

}  // namespace joborder
