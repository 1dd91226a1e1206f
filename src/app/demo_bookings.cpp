#include "app/demo_bookings.h"

#include "host/schema/customers.h"
#include "host/schema/planner.h"

namespace app::demo {

using host::db::Date;
using host::db::Value;

std::vector<TableRows> bookings(Date today) {
  // uzi_id 1 and 4 book for Praha (4 has no branch: the head office), 3 for
  // Brno; o_czak "X" is a booking without a job order.
  TableRows planner{host::schema::kBookings,
                    {"o_id", "o_zal", "dt_ch", "o_zac", "o_zac_d", "o_del", "o_czak", "o_id_vo", "o_id_zak", "uzi_id",
                     "uz_cr", "o_vin", "o_spz", "o_kont_jm", "o_kont_ci", "o_jm_zak", "o_popis", "o_km"},
                    {}};
  auto booking = [&](int id, int madeDaysAgo, int changedDaysAgo, int startsInDays, int hour, int minutes,
                     const char* czak, int vehicle, int customer, int user, const char* vin, const char* spz,
                     const char* contactName, const char* contact, const char* customerName, const char* work,
                     double km) {
    const Date made = today - madeDaysAgo, starts = today + startsInDays;
    planner.rows.push_back({id, Value(made), at(today - changedDaysAgo, 15, 20), at(starts, hour, 0),
                            Value(starts), minutes, czak, vehicle, customer, user, user, vin, spz, contactName,
                            contact, customerName, work, km});
  };
  booking(8101, 3, 3, 2, 8, 90, "X", 6001, 1001, 1, "", "", "Novotný", "+420 603 118 452", "",
          "Servisní prohlídka 60 000 km", 0);
  booking(8102, 40, 2, 0, 7, 180, "SB000089", 6003, 1003, 3, "", "", "Dušek", "dusek@stavby-morava.example.com",
          "Stavby Morava s.r.o.", "Výměna rozvodového řemene, vůz přistaví řidič", 61020);
  booking(8103, 1, 1, 1, 13, 60, "", 0, 0, 4, "XXBKS15T5NB219460", "", "", "vlk@autodoprava-vlk.example.com",
          "Autodoprava Vlk s.r.o.", "Kontrola brzd & výměna stěračů", 0);
  booking(8104, 2, 2, 3, 9, 45, "", 6005, 1006, 1, "", "", "Beneš", "+420 731 256 874", "",
          "Výměna oleje", 64300);  // a Corvel: not in the brand 63 feed
  booking(8105, 0, 0, 4, 10, 30, "", 0, 0, 3, "", "1BE 7812", "", "", "", "Pravidelná kontrola", 0);
  booking(8106, 27, 25, -25, 8, 120, "SP000141", 6001, 1001, 1, "", "", "", "", "",
          "Servisní prohlídka 45 000 km", 45210);  // invoiced since: not reported

  // Eva Malá withdrew her consent to the dealer a few days ago.
  TableRows consents{host::schema::kConsents,
                     {"ou_id", "zk_id", "spou_id", "ou_value", "ou_flags", "dt_add", "dt_ch", "plati_do"},
                     {{5010, 2002, 1, 0.0, 0, at(today - 5, 11, 10), at(today - 5, 11, 10), Value(Date())}}};
  return {planner, consents};
}

std::vector<SettingsFile> bookingsSettingsFiles() {
  return {
      {"Prism_job063/FConf/sconf.txt", ""},
      {"Prism_job063/FConf/uconf.txt", ""},
      {"Prism_job063/FConf/pconf.txt", ""},
      {"Prism_job063/_source.txt",
       "MARKETINGBYTELEPHONESOURCE=2\r\nMARKETINGBYSMSSOURCE=2\r\nMARKETINGBYEMAILSOURCE=2\r\n"
       "MARKETINGBYPOSTSOURCE=2\r\n"},
      {"Prism_job063/sendvorn_conf.txt", "OD=\r\nDO=\r\n"},
  };
}

}  // namespace app::demo
