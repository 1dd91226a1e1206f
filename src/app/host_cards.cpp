/*
 * Shows two small edit dialogs, one for a customer's contact person and one for a vehicle, and
 * hooks them into the host. Each dialog fills its controls while it is constructed and writes them
 * back in its ulozit, which returns true only once the write has gone through. The customer card
 * reads the database again for each contact picked, while the vehicle card starts from the record
 * handed to it. CardsInstalled sets the callbacks that open the cards and takes them back when it
 * is destroyed, so its lifetime decides when the cards can be reached.
 */
#include "app/host_cards.h"

#include <string>

#include "app/card_layout.h"
#include "app/job_card_items.h"
#include "host/db/text.h"
#include "host/framework/wait.h"
#include "host/framework/zzid.h"
#include "host/platform/email.h"
#include "host/schema/vehicles.h"
#include "host/session/errors.h"
#include "host/session/formats.h"
#include "host/session/table_reader.h"
#include "host/session/vorncommu.h"
#include "host/ui/controls.h"

namespace app {

using namespace app::layout;
namespace db = host::db;
namespace fw = host::framework;
namespace ui = host::ui;
using db::Value;

namespace {

constexpr const char* kCustomers = "zakaznik\\zakaz_ev";
constexpr const char* kContacts = "zakaznik\\zakaz_ko";
constexpr const char* kChannels = "zakaznik\\zakaz_ts";
// Value of zs_typ that marks a channel row as e-mail; rows of other types are neither shown nor
// changed.
constexpr std::int64_t kEmailChannel = 40;

// Null gives an empty string and trailing blanks are cut, so "Jan   " from a padded column reads
// "Jan".
std::string text(const Value& v) { return v.isNull() ? std::string() : db::trimRight(v.toString()); }


}  // namespace

// ---- the customer card ----

frmZakaznikKarta::frmZakaznikKarta(std::int64_t customerId) : customer_(customerId) {
  setName("frmZakaznikKarta");
  dialogLook(*this, "Karta zákazníka", 200);
  host::TableReader reader(host::ownReadSession());
  auto customer = reader.rowByKey(kCustomers, "Z_ID", Value(customerId));
  auto& heading = add<ui::Label>("lblZakaznik");
  // The customer row may be missing; the heading then shows the number alone.
  heading.Caption = "Zákazník " + std::to_string(customerId) + (customer ? " - " + text(customer->get("z_hledat")) : "");
  heading.FontBold = true;
  heading.Left = 12;
  heading.Top = 12;
  heading.Width = 356;
  heading.Height = 17;

  label(*this, "lblOsoba", "Kontaktní osoba:", 44);
  auto& contacts = field<ui::ComboBox>(*this, "cboOsoba", 44);
  // The list shows surname and first name, but each item's value is zk_id, which is what
  // pickContact needs.
  for (const auto& c : reader.rowsByKey(kContacts, "Z_ID", Value(customerId)))
    contacts.addItem(text(c->get("zk_prijmeni")) + " " + text(c->get("zk_jmeno1")), c->get("zk_id"));
  contacts.InteractiveChange = [this] {
    // A value that is not numeric stands for no contact and goes on as 0.
    const Value& v = get<ui::ComboBox>("cboOsoba").Value;
    pickContact(v.isNumeric() ? v.integer() : 0);
  };
  label(*this, "lblJmeno", "Křestní jméno:", 76);
  // The limit comes from the column's own width, so the box accepts no more than the field can
  // hold.
  field<ui::TextBox>(*this, "txtJmeno", 76).MaxLength = reader.open(kContacts).fieldWidth("zk_jmeno1");
  label(*this, "lblEmail", "E-mail:", 108);
  field<ui::TextBox>(*this, "txtEmail", 108).MaxLength = reader.open(kChannels).fieldWidth("zs_spoj");
  buttons(*this, 156, [this] { return ulozit(); });

  // The main contact first, else the first one.
  std::int64_t main = customer && customer->get("z_hkoid").isNumeric() ? customer->get("z_hkoid").integer() : 0;
  auto items = contacts.items();
  bool hasMain = false;
  // The main contact counts only if it is among the listed ones. With z_hkoid 12 and items 7 and
  // 9, the card opens on 7; with no items it opens on 0.
  for (const auto& it : items) hasMain = hasMain || (it.value.isNumeric() && it.value.integer() == main);
  if (!hasMain) main = items.empty() ? 0 : items.front().value.integer();
  // Comes last because pickContact looks up the text boxes and the save button by name, so they
  // must exist by now.
  pickContact(main);
}

// Makes contactId the one ulozit will save and reloads the fields for it; 0 empties and disables
// them.
void frmZakaznikKarta::pickContact(std::int64_t contactId) {
  contact_ = contactId;
  get<ui::ComboBox>("cboOsoba").Value = contactId ? Value(contactId) : Value(std::string());
  std::string firstName, email;
  if (contactId != 0) {
    host::TableReader reader(host::ownReadSession());
    if (auto c = reader.rowByKey(kContacts, "ZK_ID", Value(contactId))) firstName = text(c->get("zk_jmeno1"));
    std::int64_t newest = 0;
    for (const auto& ch : reader.rowsByKey(kChannels, "ZK_ID", Value(contactId))) {
      // The highest zs_id counts as the newest. For e-mail rows 5, 9 and 7, row 9 is kept and 7 is
      // skipped. ulozit picks its row by the same rule, so the address shown is the one
      // overwritten.
      if (ch->get("zs_typ").integer() != kEmailChannel || ch->get("zs_id").integer() < newest) continue;
      newest = ch->get("zs_id").integer();
      // Taken even when blank, so an address cleared in the newest row does not bring an older one
      // back.
      email = text(ch->get("zs_spoj"));
    }
  }
  get<ui::TextBox>("txtJmeno").Value = Value(firstName);
  get<ui::TextBox>("txtEmail").Value = Value(email);
  bool any = contactId != 0;
  for (const char* name : {"txtJmeno", "txtEmail", "cmdUlozit"}) get<ui::Control>(name).Enabled = any;
}

bool frmZakaznikKarta::ulozit() {
  constexpr const char* kTitle = "Karta zákazníka";
  if (contact_ == 0) return failed("Zákazník nemá kontaktní osobu", "", kTitle);
  const std::string firstName = db::trimBoth(get<ui::TextBox>("txtJmeno").Value.toString());
  const std::string email = db::trimBoth(get<ui::TextBox>("txtEmail").Value.toString());
  // An empty address is allowed: it is how the user clears the e-mail.
  if (!email.empty() && !host::platform::isPlainEmailAddress(email))
    return failed("Neplatná e-mailová adresa: " + email, "", kTitle);
  try {
    // The newest e-mail channel of the contact takes the address; without one a new channel does.
    host::TableReader reader(host::ownReadSession());
    std::int64_t channel = 0;
    for (const auto& ch : reader.rowsByKey(kChannels, "ZK_ID", Value(contact_)))
      if (ch->get("zs_typ").integer() == kEmailChannel && ch->get("zs_id").integer() > channel)
        channel = ch->get("zs_id").integer();
    std::int64_t newChannel = 0;
    if (channel == 0 && !email.empty()) {
      // The ID is obtained before the writer is opened, so a failure here, signalled by 0, leaves
      // the contact untouched.
      newChannel = fw::zzidRetry(std::chrono::seconds(15));
      if (newChannel == 0) return failed("Kontaktu se nepodařilo přidělit jedinečné ID", "", kTitle);
    }
    fw::OwnWriter writer(host::host().engine);
    writer.run([&](db::DataSession& ds) {
      auto& contacts = ds.use(kContacts, "_karta_ko", {.select = false});
      contacts.setOrder("ZK_ID");
      // The contact may have been deleted while the card was open. Raising before the first
      // replace means nothing has been changed yet.
      if (!contacts.seek(Value(contact_))) host::raise(db::err::kRecordOutOfRange, "Kontaktní osoba už neexistuje");
      contacts.replace("zk_jmeno1", Value(firstName));
      auto& channels = ds.use(kChannels, "_karta_ts", {.select = false});
      // Three cases: an existing channel is overwritten, even with an empty address; a new ID
      // leads to an appended row; with neither, there was no channel and no address, so nothing is
      // written.
      if (channel != 0) {
        channels.setOrder("ZS_ID");
        if (channels.seek(Value(channel))) channels.replace("zs_spoj", Value(email));
      } else if (newChannel != 0) {
        auto row = channels.blankBag();
        row->set("zs_id", newChannel).set("zk_id", contact_).set("zs_typ", kEmailChannel).set("zs_spoj", email);
        channels.append(*row);
      }
      ds.close("_karta_ts");
      ds.close("_karta_ko");
    });
    return true;
  } catch (...) {
    // Errors from reading, numbering or writing all end here as a message instead of leaving the
    // button's callback.
    return failed("Kartu zákazníka se nepodařilo uložit:", host::caught(std::current_exception()).message, kTitle);
  }
}

// ---- the vehicle card ----

frmVozidloKarta::frmVozidloKarta(const db::Bag& vehicle) : vehicle_(vehicle.getOr("v_id", Value(0)).integer()) {
  setName("frmVozidloKarta");
  dialogLook(*this, "Karta vozidla", 200);
  auto& heading = add<ui::Label>("lblVozidlo");
  // getOr supplies an empty text for each field the record lacks, so a partial record still gives
  // a heading.
  heading.Caption = "Vozidlo " + text(vehicle.getOr("v_vyrobce", Value(""))) + " " +
                    text(vehicle.getOr("v_model", Value(""))) + ", VIN " + text(vehicle.getOr("v_vin", Value("")));
  heading.FontBold = true;
  heading.Left = 12;
  heading.Top = 12;
  heading.Width = 356;
  heading.Height = 17;
  const auto& layout = host::schema::layout(host::schema::kVehicleTable);
  label(*this, "lblModelr", "Modelový rok:", 44);
  auto& year = field<ui::TextBox>(*this, "txtModelr", 44, 80);
  year.Value = Value(text(vehicle.getOr("v_modelr", Value(""))));
  year.MaxLength = layout.width("v_modelr");
  label(*this, "lblSpz", "Registrační značka:", 76);
  auto& plate = field<ui::TextBox>(*this, "txtSpz", 76, 120);
  plate.Value = Value(text(vehicle.getOr("v_spz", Value(""))));
  plate.MaxLength = layout.width("v_spz");
  label(*this, "lblDatProd", "První registrace:", 108);
  auto& first = field<ui::TextBox>(*this, "txtDatProd", 108, 100);
  const Value* d = vehicle.find("v_dat_prod");
  // Kept as the baseline that ulozit compares with; a missing or non-date field gives a default
  // Date.
  firstBefore_ = d && d->type() == db::Type::Date ? d->date() : db::Date();
  // Set as a Date, not as text, because ulozit accepts only a value of Date type.
  first.Value = Value(firstBefore_);
  buttons(*this, 156, [this] { return ulozit(); });
}

bool frmVozidloKarta::ulozit() {
  constexpr const char* kTitle = "Karta vozidla";
  const Value year(db::trimBoth(get<ui::TextBox>("txtModelr").Value.toString()));
  const Value plate(db::trimBoth(get<ui::TextBox>("txtSpz").Value.toString()));
  const Value& first = get<ui::TextBox>("txtDatProd").Value;
  if (first.type() != db::Type::Date) return failed("Datum první registrace není datum", "", kTitle);
  try {
    fw::OwnWriter writer(host::host().engine);
    writer.run([&](db::DataSession& ds) {
      auto& cars = ds.use(host::schema::kVehicleTable, "_karta_voz", {.select = false});
      cars.setOrder("V_ID");
      // vehicle_ is 0 when the record passed in had no v_id. As on the customer card, the raise
      // comes before any change.
      if (!cars.seek(Value(vehicle_))) host::raise(db::err::kRecordOutOfRange, "Vozidlo už neexistuje");
      cars.replace({{"v_modelr", year}, {"v_spz", plate}, {"v_dat_prod", first}});
      ds.close("_karta_voz");
    });
  } catch (...) {
    return failed("Kartu vozidla se nepodařilo uložit:", host::caught(std::current_exception()).message, kTitle);
  }
  // Reached only after a successful write, so a failed save keeps the old baseline and a later
  // retry still reports the change. The old date is copied first because the callback needs both;
  // saving again without an edit then reports nothing.
  const db::Date before = firstBefore_;
  firstBefore_ = first.date();
  if (RegistraceZmenena && before != firstBefore_) RegistraceZmenena(before, firstBefore_);
  return true;
}

// ---- installed ----

CardsInstalled::CardsInstalled(host::Host& h) : h_(h) {
  if (h_.goVC) {
    h_.goVC->openCustomerCard = [](std::int64_t customerId, int) {
      // The host is looked up at each call, not captured, so the callback holds no reference to
      // this object.
      auto* host = host::currentHost();
      if (!host || !host->ui) return;
      frmZakaznikKarta card(customerId);
      card.show(*host->ui);
    };
    h_.goVC->openJobOrderCard = [](const std::string& czak) {
      auto* host = host::currentHost();
      return host && openJobCard(*host, czak);
    };
  }
  // The viewer set before is kept so the destructor can put it back.
  previous_ = fw::O_VOZY::setCardViewer([](const db::BagPtr& vehicle) {
    auto* host = host::currentHost();
    if (!host || !host->ui || !vehicle) return;
    frmVozidloKarta card(*vehicle);
    // The card is a local object and is destroyed as soon as show returns.
    card.show(*host->ui);
  });
}

CardsInstalled::~CardsInstalled() {
  // Nested installs must be undone in reverse order, or an older viewer would replace one still in
  // use. The two goVC callbacks are cleared instead, since their earlier values were not kept.
  fw::O_VOZY::setCardViewer(std::move(previous_));
  if (!h_.goVC) return;
  h_.goVC->openCustomerCard = nullptr;
  h_.goVC->openJobOrderCard = nullptr;
}

}  // namespace app
