// Test fixture of the Slovak text edition of the brand data extract: the
// extract's fixture (extract_fixture.h) with a Slovak installation whose
// settings file names the dealer's number 63104 for the file names, the
// endpoint's files of FConf, and the rows of the support log as another
// workstation reads them.
//
// slovakDealership() is the dealership of the golden files
// (slovakDealershipRows() in a Slovak installation with these settings).
#pragma once

#include <string>
#include <vector>

#include "host/db/text.h"
#include "host/schema/framework.h"
#include "reports/extract/extract_020_txt.h"
#include "reports/extract/extract_fixture.h"

namespace reports::extract::testing {

class TxtFixture : public ExtractFixture {
 protected:
  static constexpr const char* kService = "GSL_Service_ViraviveVazavazev_BrynHalde_SK_20260310_63104.txt";
  static constexpr const char* kSales = "GSL_Sales_ViraviveVazavazev_BrynHalde_SK_20260310_63104.txt";

  // A Slovak installation with the edition's settings.
  void slovakText(const std::string& more = "") {
    slovak();
    settings("cDealerPostfix = 63104\ncNoEmailSK = bez-emailu@example.sk\n" + more);
  }
  void slovakDealership() {
    twoBranches();
    slovakText();
    slovakDealershipRows();
  }

  // ---- the endpoint's files
  fs::path fconf() const { return folder() / "FConf"; }
  void endpoint(const std::string& address, const std::string& user, const std::string& password,
                const std::string& directory = "") {
    writeFile(fconf() / "fconf.txt", address);
    writeFile(fconf() / "uconf.txt", user);
    writeFile(fconf() / "pconf.txt", password);
    fs::permissions(fconf() / "pconf.txt", fs::perms::owner_read | fs::perms::owner_write);
    if (directory.empty()) fs::remove(fconf() / "dconf.txt");
    else writeFile(fconf() / "dconf.txt", directory);
  }

  // ---- the support log
  struct SupportRow {
    std::string kind;
    std::int64_t brand = 0;
    int result = 0;
    std::string file;
    std::string text;
  };
  std::vector<SupportRow> supportRows() {
    std::vector<SupportRow> out;
    const int id = h.engine->createSession();
    {
      auto& other = h.engine->session(id);
      auto& wa = other.use(host::schema::kSupportLogTable, "podpory");
      for (wa.goTop(); !wa.eof(); wa.skip())
        out.push_back({host::db::trimRight(wa["p_soubor"].text()), wa["p_znacka"].integer(),
                       static_cast<int>(wa["p_vysledek"].integer()), host::db::trimRight(wa["p_jmenos"].text()),
                       wa["p_popis"].text()});
    }
    h.engine->releaseSession(id);
    return out;
  }
  // "<result> <file>|<text>" of each row from `first` on.
  std::vector<std::string> supportFrom(std::size_t first) {
    std::vector<std::string> out;
    const auto rows = supportRows();
    for (std::size_t i = first; i < rows.size(); ++i)
      out.push_back(std::to_string(rows[i].result) + " " + rows[i].file + "|" + rows[i].text);
    return out;
  }
};

}  // namespace reports::extract::testing
