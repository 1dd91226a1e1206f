// The export modes of the PRISM extract: the branch's job orders cut into
// documents (per job order, per ISO week, per calendar year), each built,
// stripped of its empty sections, submitted to PRISM central and filed.
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "host/db/text.h"
#include "host/framework/step.h"
#include "host/framework/wait.h"
#include "host/platform/winpath.h"
#include "host/session/errors.h"
#include "host/session/formats.h"
#include "host/session/host.h"
#include "reports/prism/cursors.h"
#include "reports/prism/prism_020.h"

namespace reports::prism {

namespace fs = std::filesystem;
using host::db::Date;
using host::db::Sql;
using host::db::Value;

namespace {

constexpr const char* kCrLf = "\r\n";

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("Soubor " + file.string() + " nelze číst");
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

// The local file a path of the builder names (a host path or a local one).
fs::path localFile(const std::string& path) {
  if (auto p = host::platform::hostPathExisting(path)) return *p;
  return fs::path(path);
}

std::string rtrim(const Value& v) { return v.isText() ? host::db::trimRight(v.text()) : v.toString(); }

// ISO 8601 week number of a date.
int isoWeek(Date d) {
  // Monday = 1 .. Sunday = 7.
  int dow = (d.dayOfWeek() + 5) % 7 + 1;
  Date thursday = d + (4 - dow);
  Date jan1 = Date::ymd(thursday.year(), 1, 1);
  return (thursday - jan1) / 7 + 1;
}

}  // namespace

std::string weekKey(Date d) {
  std::string key = std::to_string(d.year()) + std::to_string(isoWeek(d));
  return host::db::padRight(key, 6);
}

std::string prism_020::conflictText(std::exception_ptr error) {
  try {
    auto info = host::caught(error);
    std::string text = oZapisError ? oZapisError->zapis_error(info, self(), oZapisError->iEM_Write) : info.message;
    return std::string(host::framework::texts::kConflictHeading) + kCrLf + kCrLf + text;
  } catch (...) {
    return host::framework::texts::kConflictHeading;
  }
}

// ---- one document ----

bool prism_020::exportDocument(const std::function<void()>& fillDocument, std::string& text) {
  text.clear();
  try {
    fillDocument();
    builtWithoutEmptySections_ = false;
    if (!buildDocument()) {
      text = cErrorMessage;
      return false;
    }
    fs::path file = localFile(cXMLFileFullPath);
    std::error_code ec;
    if (cXMLFileFullPath.empty() || !fs::is_regular_file(file, ec)) {
      setMessage("Soubor XML se nepodařilo vytvořit");
      text = cErrorMessage;
      return false;
    }
    if (iCountLns == 0) {
      emptyDocs_.push_back(file.string());
      return true;
    }
    const std::string name = file.filename().string();
    const std::string folder = file.parent_path().string();
    if (!builtWithoutEmptySections_ && !export2xml_uprava_xml(name, folder)) {
      text = cErrorMessage;
      return false;
    }
    ++submissions_.written;
    if (lSendAllowed_) {
      bool accepted = false;
      std::string failure;
      odesli_soubor_ws(name, folder, accepted, failure);
      switch (lastDelivery_) {
        case Delivery::Accepted: ++submissions_.accepted; break;
        case Delivery::Refused: ++submissions_.refused; break;
        case Delivery::NotSent: ++submissions_.notSent; break;
      }
      if (!accepted) {
        text = failure;
        return false;
      }
    }
    return true;
  } catch (...) {
    text = conflictText(std::current_exception());
    return false;
  }
}

namespace {

bool sameFields(const host::db::Layout& a, const host::db::Layout& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].width != b[i].width ||
        a[i].decimals != b[i].decimals)
      return false;
  return true;
}

// cAozak: a writable copy of the rows of cAozak2send that the filter keeps.
void documentRows(const Sql& filter, const Value& key) {
  host::host().session().query(Sql("SELECT * FROM " PRISM_CAOZAK2SEND " WHERE ") + filter, {key}, cursors::kAozak,
                               {.readWrite = true});
}

}  // namespace

bool prism_020::export2xml_zakazka(const std::string& czak, std::string& text) {
  return exportDocument(
      [&] {
        // The job order's row is the current row of cAozak2send when the
        // per-order mode asks; otherwise it is looked for.
        auto& ds = host::host().session();
        auto& send = ds.area(cursors::kAozak2send);
        if (send.eof() || send["czak"].text() != czak) {
          documentRows("czak = ?1", Value(czak));
          return;
        }
        // The cursor of the previous document takes the row in place when it
        // has the same fields (a new cursor costs more than the copy).
        auto* doc = ds.find(cursors::kAozak);
        if (doc && doc->isCursor() && !doc->readOnly() && doc->recCount() == 1 &&
            sameFields(doc->layout(), send.layout())) {
          doc->goTop();
          doc->gather(*send.scatter());
          return;
        }
        auto& fresh = ds.createCursor(cursors::kAozak, send.layout(), true);
        fresh.appendValues(send.values());
        fresh.goTop();
      },
      text);
}

bool prism_020::export2xml_zakazka_tyden(const std::string& week, std::string& text) {
  return exportDocument([&] { documentRows("tyden = ?1", Value(week)); }, text);
}

bool prism_020::export2xml_zakazky_davka(int year, std::string& text) {
  return exportDocument([&] { documentRows("YEAR(adatfa) = ?1", Value(year)); }, text);
}

// ---- the three modes ----

bool prism_020::exportMode(const std::function<bool()>& body) {
  lSendAllowed_ = povolit_odeslani();
  emptyDocs_.clear();
  submissions_ = {};
  const bool ok = step([&] { return body() && presun_prazdne_do_archivu(); });
  settleSequence();
  return ok;
}

bool prism_020::submissionsComplete() {
  if (submissions_.notSent == 0) return true;
  const auto& n = submissions_;
  wslog_priprava(iOper_tvorba, false,
                 Value("!!! XML se nepodařilo odeslat na vzdálený server, období pobočky zůstává neodeslané." +
                       std::string(kCrLf) + "Dokumentů vytvořeno: " + std::to_string(n.written) +
                       ", přijato: " + std::to_string(n.accepted) + ", odmítnuto: " + std::to_string(n.refused) +
                       ", neodesláno: " + std::to_string(n.notSent)));
  return false;
}

bool prism_020::export2xml() {
  return exportMode([&] {
    int reported = 0, failed = 0;
    std::string list;
    lNeposilatStavySkladu = false;
    std::vector<std::pair<std::int64_t, std::string>> orders;  // record and number
    auto& send = host::host().session().area(cursors::kAozak2send);
    for (send.goTop(); !send.eof(); send.skip()) orders.emplace_back(send.recno(), send["czak"].text());
    sequenceAhead(static_cast<std::int64_t>(orders.size()));
    for (const auto& [recno, czak] : orders) {
      send.go(recno);
      iCountLns = 0;
      std::string text;
      if (!export2xml_zakazka(czak, text)) {
        ++failed;
        wslog_priprava(iOper_tvorba, false,
                       Value("!!! XML zakázky " + host::db::trimRight(czak) +
                             " se nepodařilo odeslat na vzdálený server" + kCrLf + text + kCrLf +
                             host::platform::fileName(cXMLFileFullPath)));
        continue;
      }
      reported += iCountLns;
      if (iCountLns > 0) {
        list += host::db::trimRight(czak) + ",";
        // The stock section went out with this document; a document without
        // an invoice is not sent, so the next one carries the stock again.
        lNeposilatStavySkladu = true;
      }
    }
    iCountAll_succes = reported;
    iCountAll_failed = failed;
    if (!submissionsComplete()) return true;  // its entry says what was not sent
    if (reported > 0) {
      if (!list.empty()) list.pop_back();
      wslog_priprava(iOper_tvorba, true,
                     Value("OK - XML byla odeslána na vzdálený server. Počet zakázek: " + std::to_string(reported) +
                           kCrLf + list));
    } else {
      wslog_priprava(iOper_tvorba, true, Value("Žádná zakázka k odeslání."));
    }
    return true;
  });
}

bool prism_020::export2xml_po_tydnech() {
  return exportMode([&] {
    lNeposilatStavySkladu = false;
    auto& ds = host::host().session();
    ds.query("SELECT a.*, PADR('', 6) AS tyden FROM " PRISM_CAOZAK2SEND " a", {}, cursors::kAozak2send,
             {.readWrite = true});
    auto& send = ds.area(cursors::kAozak2send);
    std::set<std::string> weeks;  // ascending as text
    for (send.goTop(); !send.eof(); send.skip()) {
      std::string key = weekKey(send["adatfa"].date());
      send.replace("tyden", Value(key));
      weeks.insert(key);
    }
    sequenceAhead(static_cast<std::int64_t>(weeks.size()));
    for (const auto& week : weeks) {
      iCountLns = 0;
      std::string text;
      if (!export2xml_zakazka_tyden(week, text)) {
        iCountAll_failed += iCountLns;
        wslog_priprava(iOper_tvorba, false,
                       Value("!!! XML zakázky za týden " + week + " se nepodařilo odeslat na vzdálený server" + kCrLf +
                             text + kCrLf + host::platform::fileName(cXMLFileFullPath)));
        continue;
      }
      const int n = iCountLns;
      if (n > 0) {
        std::string numbers;
        auto& doc = ds.area(cursors::kAozak);
        for (doc.goTop(); !doc.eof(); doc.skip()) numbers += (numbers.empty() ? "" : ",") + rtrim(doc["czak"]);
        wslog_priprava(iOper_tvorba, true,
                       Value("OK - XML zakázek za týden " + week + " bylo odesláno na vzdálený server. Počet zakázek: " +
                             std::to_string(n) + kCrLf + numbers));
        lNeposilatStavySkladu = true;
      } else {
        wslog_priprava(iOper_tvorba, true, Value("Týden " + week + " - žádná zakázka k odeslání."));
      }
      iCountAll_succes += n;
    }
    submissionsComplete();
    return true;
  });
}

bool prism_020::export2xml_davka() {
  return exportMode([&] {
    int reported = 0, failed = 0;
    auto& ds = host::host().session();
    const std::string period = host::dtoc(dDavka_OD) + " - " + host::dtoc(dDavka_DO);
    Value first = ds.queryValue("SELECT MIN(YEAR(adatfa)) FROM " PRISM_CAOZAK2SEND);
    Value last = ds.queryValue("SELECT MAX(YEAR(adatfa)) FROM " PRISM_CAOZAK2SEND);
    // A branch without job orders in the batch period makes no document.
    if (first.isNumeric() && last.isNumeric()) {
      sequenceAhead(last.integer() - first.integer() + 1);
      for (int year = static_cast<int>(first.integer()); year <= last.integer(); ++year) {
        iCountLns = 0;
        std::string text;
        if (!export2xml_zakazky_davka(year, text)) {
          ++failed;
          wslog_priprava(iOper_tvorba, false,
                         Value("!!! XML dávky " + period + " se nepodařilo odeslat na vzdálený server" + kCrLf + text +
                               kCrLf + host::platform::fileName(cXMLFileFullPath)));
          continue;
        }
        reported += iCountLns;
      }
    }
    iCountAll_succes = reported;
    iCountAll_failed = failed;
    if (!submissionsComplete()) return true;  // its entry says what was not sent
    if (reported > 0) {
      wslog_priprava(iOper_tvorba, true,
                     Value("OK - XML dávky " + period + " bylo odesláno na vzdálený server. Počet zakázek: " +
                           std::to_string(reported)));
    } else {
      wslog_priprava(iOper_tvorba, true, Value("Žádná zakázka k odeslání."));
    }
    return true;
  });
}

// ---- strip, submit, file ----

bool prism_020::export2xml_uprava_xml(const std::string& fileName, const std::string& folder) {
  return step([&] {
    fs::path file = fs::path(folder) / fileName;
    bool removed = false;
    const std::string out = withoutEmptySections(readAll(file), &removed);
    if (!removed) return true;
    writeTextFile(file, out);
    return true;
  });
}

bool prism_020::odesli_soubor_ws(const std::string& fileName, const std::string& folder, bool& accepted,
                                 std::string& text) {
  accepted = false;
  text.clear();
  lastDelivery_ = Delivery::NotSent;  // also after a trapped error: the document is where it was
  try {
    host::framework::frmCekejte wait;
    wait.lblCekejte.Caption = "Odesílá se hlášení... (" + fileName + ") ";
    wait.Show();
    fs::path file = fs::path(folder) / fileName;
    const std::string document = readAll(file);
    SubmissionOutcome outcome = submitDocument(oCentral, fileName, document);
    const fs::path archive = fs::path(cXMLPath) / "Archiv";
    switch (outcome.delivery) {
      case Delivery::Accepted: archiveFile(file, archive / "Success"); break;
      case Delivery::Refused: archiveFile(file, archive / "Failed"); break;
      case Delivery::NotSent: break;  // stays in XML
    }
    lastDelivery_ = outcome.delivery;
    accepted = outcome.delivery == Delivery::Accepted;
    text = outcome.text;
    return true;
  } catch (...) {
    text = conflictText(std::current_exception());
    setMessage(text);
    accepted = false;
    return false;
  }
}

bool prism_020::presun_prazdne_do_archivu() {
  return step([&] {
    const fs::path stockOnly = fs::path(cXMLPath) / "Archiv" / "StockOnly";
    for (const auto& path : emptyDocs_) {
      std::error_code ec;
      if (fs::exists(path, ec)) archiveFile(path, stockOnly);
    }
  });
}

}  // namespace reports::prism
