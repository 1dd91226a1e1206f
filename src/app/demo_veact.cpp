#include "app/demo_veact.h"

#include "host/schema/customers.h"
#include "host/schema/planner.h"
#include "host/schema/tyres.h"

namespace app::demo {

using host::db::Date;
using host::db::Value;

namespace {

TableRows fuelCodes() {
  // Masks in capitals without diacritics; * any run of characters, ? one.
  return {host::schema::kFuelCodes,
          {"code", "mask"},
          {
              {"Diesel", "NAFTA"},
              {"Diesel", "DIESEL"},
              {"Petrol", "BENZIN*"},
              {"Electric", "ELEKTRO"},
              {"Hybrid", "HYBRID*"},
              {"LPG", "LPG"},
          }};
}

// A stored set of four tyres, each put into storage on the day given.
struct Set {
  int id;
  int vehicle;
  int branch;
  int season;  // 1 summer, 2 winter, 3 all-season
  int rims;    // 0 tyres only
  const char* size;
  const char* make;
  const char* name;
  const char* speed;
  int load;
  double tread;
  int storedDaysAgo;
  const char* comment;
};

const Set kSets[] = {
    // The winter tyres taken off at the spring change of job order SP000139.
    {11, 6005, 1, 2, 0, "205/55 R16", "Tervia", "Polar 3", "H", 91, 6.0, 44, ""},
    // Summer wheels of the Fjord, stored since the autumn.
    {12, 6001, 1, 1, 1, "225/45 R17", "Vantero", "Sport Line", "W", 94, 5.5, 150, "levé přední kolo: škrábanec na disku"},
    // All-season tyres of the fleet's Fjord 4x4 in Brno.
    {13, 6003, 2, 3, 0, "215/60r16 99V", "Tervia", "Quattro Season", "V", 99, 4.0, 95, ""},
};

}  // namespace

void addVeact(std::vector<TableRows>& tables, Date today) {
  // Every customer of the demo buys from the dealership.
  for (int id : {1001, 1002, 1003, 1004, 1005, 1006, 1007})
    setValue(tables, host::schema::kCustomers, "z_id", id, "z_odberat", 1, 0);
  tables.push_back(fuelCodes());

  TableRows sets{host::schema::kTyreSets, {"vozidlo_id", "v_id", "f_id", "pozn"}, {}};
  TableRows tyres{host::schema::kTyres,
                  {"pneu_id", "vozidlo_id", "stav", "poloha", "cislo", "obdobi", "disk", "rozmer", "znacka", "dezen_mm",
                   "ss", "dezen_ozn", "DOT", "li", "posko_pneu", "provider"},
                  {}};
  TableRows moves{host::schema::kTyreMovements, {"pneu_id", "TYP_POHYBU", "datcas"}, {}};
  for (const auto& s : kSets) {
    sets.rows.push_back({s.id, s.vehicle, s.branch, "Uskladněno při přezutí"});
    for (int position = 1; position <= 4; ++position) {
      const int id = s.id * 100 + position;
      tyres.rows.push_back({id, s.id, 1.0, static_cast<double>(position), static_cast<double>(position),
                            static_cast<double>(s.season), static_cast<double>(s.rims), s.size, s.make,
                            s.tread - (position > 2 ? 0.5 : 0.0), s.speed, s.name, "DOT 1823",
                            static_cast<double>(s.load), position == 1 ? s.comment : "",
                            s.branch == 1 ? "Regál A" : "Regál B"});
      moves.rows.push_back({id, 1.0, at(today - s.storedDaysAgo, 10, 15)});
    }
  }
  tables.push_back(std::move(sets));
  tables.push_back(std::move(tyres));
  tables.push_back(std::move(moves));

  // Tyre changes booked weeks ago for the coming days, in both branches.
  TableRows planner{host::schema::kBookings,
                    {"o_id", "o_zal", "dt_ch", "o_zac", "o_zac_d", "o_del", "o_czak", "o_id_vo", "o_id_zak", "uzi_id",
                     "uz_cr", "o_vin", "o_spz", "o_kont_jm", "o_kont_ci", "o_jm_zak", "o_popis", "o_km"},
                    {}};
  const Date made = today - 40;
  planner.rows.push_back({8107, Value(made), at(made, 11, 5), at(today + 5, 8, 0), Value(today + 5), 45, "X", 6005,
                          1006, 1, 1, "", "", "Beneš", "+420 731 256 874", "", "Přezutí na letní pneumatiky", 0.0});
  planner.rows.push_back({8108, Value(made), at(made, 14, 40), at(today + 12, 13, 30), Value(today + 12), 60, "X",
                          6003, 1003, 3, 3, "", "", "Dušek", "dusek@stavby-morava.example.com", "Stavby Morava s.r.o.",
                          "Kontrola a přezutí pneumatik flotily", 0.0});
  tables.push_back(std::move(planner));
}

}  // namespace app::demo
