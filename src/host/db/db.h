// The host's data engine, in the host's own verbs.
//
//   host::db::Engine engine(dataRoot);                   // one data root
//   auto& ds = engine.session();                         // the current data session
//
//   auto& aozak = ds.use("servis\\zakazky\\aozak");      // USE ... ALIAS aozak SHARED
//   aozak.setOrder("CZAK");                              // SET ORDER TO CZAK
//   if (aozak.seek("AB000123")) {                        // SEEK "AB000123"
//     aozak.replace("adatuk", Date::ymd(2026, 12, 21));  // REPLACE adatuk WITH ...
//   }
//   aozak.scan([&] { total += aozak["akoncena"].number(); },   // SCAN FOR ... ENDSCAN
//              {.forCond = [&] { return aozak["adatfa"].empty(); }});
//
//   auto& texts = ds.use("servis\\zakazky\\aotext", "texty");
//   auto row = texts.blankBag();                         // SCATTER NAME BLANK
//   row->set("czak", "AB000123").set("text", "Výměna oleje");
//   texts.append(*row);                                  // INSERT INTO ... FROM NAME
//
//   ds.query("SELECT czak, SUM(bskut) AS hodiny FROM aopozice "
//            "WHERE czak IN (SELECT czak FROM cvyber) GROUP BY czak",
//            {}, "csoucty");                             // SELECT ... INTO CURSOR csoucty
//   ds.area("csoucty").goTop();
//   ds.close("texty");                                   // USE IN texty
//
// Values go into queries only as bound parameters ("... WHERE czak = ?",
// {Value(cislo)}); the SQL text itself can only be written in the program.
#pragma once

#include "host/db/engine.h"
#include "host/db/error.h"
#include "host/db/layout.h"
#include "host/db/sql.h"
#include "host/db/value.h"
