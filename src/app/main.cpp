// brandmod: plays the host application for the brand module.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/db/db.h"

using namespace host::db;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: brandmod --version\n"
               "       brandmod demo [data root]\n");
  return 2;
}

// A small walk through the table engine on a demo data root.
int demo(const std::filesystem::path& root) {
  Engine engine(root);
  engine.ensureTable("demo\\zakazky", Layout()
                                          .I("id").autoinc()
                                          .C("czak", 8)
                                          .C("popis", 30)
                                          .N("hodiny", 8, 2)
                                          .D("adatfa")
                                          .tag("CZAK", "czak"));
  auto& ds = engine.session();
  auto& zak = ds.use("demo\\zakazky");
  if (zak.recCount() == 0) {
    zak.setBuffering(buffering::kTableOptimistic);
    const char* texts[] = {"Výměna oleje", "Servisní prohlídka", "Geometrie náprav"};
    for (int i = 0; i < 3; ++i) {
      auto row = zak.blankBag();
      row->set("czak", "SE00000" + std::to_string(i + 1)).set("popis", texts[i]).set("hodiny", 1.5 * (i + 1));
      zak.append(*row);
    }
    ds.begin();
    if (!zak.tableUpdate(Rows::All)) {
      ds.rollback();
      std::fprintf(stderr, "commit failed: %s\n", zak.updateError()->what());
      return 1;
    }
    ds.end();
  }
  zak.setOrder("CZAK");
  if (zak.seek("SE000002")) std::printf("seek SE000002: %s\n", zak["popis"].text().c_str());
  auto& sum = ds.query("SELECT COUNT(*) AS pocet, SUM(hodiny) AS hodiny FROM zakazky WHERE hodiny > ?", {Value(1.0)},
                       "csoucet");
  std::printf("job orders over 1 hour: %s, hours %s\n", sum["pocet"].toString().c_str(),
              sum["hodiny"].toString().c_str());
  std::printf("data root: %s\n", std::filesystem::absolute(root).string().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  try {
    if (cmd == "--version") {
      std::printf("brandmod %s\n", BRANDMOD_VERSION);
      return 0;
    }
    if (cmd == "demo") return demo(argc > 2 ? argv[2] : "demo-root");
  } catch (const Error& e) {
    std::fprintf(stderr, "brandmod: error %d: %s\n", e.number(), e.what());
    return 1;
  }
  return usage();
}
