#include "host/session/customer.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "host/db/deleted_rows.h"
#include "host/db/hostfn.h"
#include "host/session/host.h"
#include "host/session/table_reader.h"

namespace host {

namespace {

constexpr const char* kCustomers = "zakaznik\\zakaz_ev";
constexpr const char* kContacts = "zakaznik\\zakaz_ko";
constexpr const char* kAddresses = "zakaznik\\zakadr_d";
constexpr const char* kChannels = "zakaznik\\zakaz_ts";
constexpr const char* kRabatGroups = "zakaznik\\zakaz_rs";
constexpr const char* kCustomerRabat = "zakaznik\\zakaz_zrs";
constexpr const char* kCustomerGroups = "zakaznik\\zakaz_sk";
constexpr const char* kConsents = "zakaznik\\gdpr\\zakaz_gdpr";
constexpr const char* kParties = "zakaznik\\gdpr\\ge_spou";

constexpr std::int64_t kAllBrands = 999999;

std::int64_t intOf(const db::Bag& b, std::string_view name) {
  const auto* v = b.find(name);
  return v && v->isNumeric() ? v->integer() : 0;
}

db::CollectionPtr collectionOf(const std::vector<db::BagPtr>& rows) {
  auto c = db::Collection::make();
  for (const auto& r : rows) c->add(db::Value(r));
  return c;
}

// A bag of the blank values of a table's fields, less some.
db::BagPtr blankOf(TableReader& r, std::string_view path, std::initializer_list<std::string_view> skip) {
  auto b = r.open(path).blankBag();
  for (auto s : skip) b->remove(s);
  return b;
}

std::string trimmedText(const db::Value* v) { return v && v->isText() ? db::fn::allTrim(v->text()) : std::string(); }

// "cursor.column" split and checked against the data session: the cursor
// must be open there and have the column. Empty message when it is fine.
struct ColumnRef {
  std::string cursor;
  std::string column;
};

std::string checkColumnRef(const std::string& text, db::DataSession& ds, ColumnRef& ref, const char* param) {
  auto dot = text.find('.');
  std::string shown = text.size() > 60 ? text.substr(0, 60) + "..." : text;
  if (dot == std::string::npos || !validName(text.substr(0, dot)) || !validName(text.substr(dot + 1)))
    return std::string("Parametr ") + param + " musí mít tvar kurzor.sloupec: \"" + shown + "\"";
  ref.cursor = text.substr(0, dot);
  ref.column = text.substr(dot + 1);
  auto* wa = ds.find(ref.cursor);
  if (!wa) return "Kurzor " + ref.cursor + " z parametru " + param + " není otevřen";
  if (wa->layout().indexOf(ref.column) < 0)
    return "Kurzor " + ref.cursor + " z parametru " + param + " nemá sloupec " + ref.column;
  return {};
}

// The distinct numeric values of a column of a cursor of the data session,
// ascending. Read by a query, so that the record pointer and buffer of the
// caller's cursor stay as they are; the current work area is kept.
std::vector<std::int64_t> readIds(db::DataSession& ds, const ColumnRef& ref) {
  std::string selected = ds.currentAlias();
  std::string tmp = "_ids_" + std::to_string(ds.id());
  auto sql = db::Sql("SELECT DISTINCT ") + db::Sql::identifier(ref.column) + db::Sql(" AS id FROM ") +
             db::Sql::identifier(ref.cursor);
  std::set<std::int64_t> ids;
  try {
    auto& cur = ds.query(sql, {}, tmp);
    for (cur.goTop(); !cur.eof(); cur.skip()) {
      const auto& v = cur.get(std::size_t{0});
      if (v.isNumeric()) ids.insert(v.integer());
    }
  } catch (...) {
    if (ds.used(tmp)) ds.close(tmp);
    throw;
  }
  ds.close(tmp);
  if (!selected.empty() && ds.used(selected))
    ds.select(selected);
  else
    ds.selectNone();
  return {ids.begin(), ids.end()};
}

db::DataSession* sessionOf(const db::Value& id) {
  if (!id.isNumeric()) return nullptr;
  auto* h = currentHost();
  if (!h || !h->engine) return nullptr;
  try {
    return &h->engine->session(static_cast<int>(id.integer()));
  } catch (const db::Error&) {
    return nullptr;
  }
}

}  // namespace

// ================================================================ CustomerCard

// The rows a card is made of, read by the key of each table.
struct CustomerCard::Rows {
  // Hands over the rows of a key the first time and copies of them after
  // that, so that no two cards share a row. A card changes its rows only as
  // every card changes the rows of that table (the customer id goes), so a
  // copy made after that change is what the card would have made of it.
  struct Once {
    std::vector<db::BagPtr> rows;
    bool taken = false;
    std::vector<db::BagPtr> take() {
      if (!taken) {
        taken = true;
        return rows;
      }
      std::vector<db::BagPtr> copies;
      for (const auto& r : rows) copies.push_back(std::make_shared<db::Bag>(*r));
      return copies;
    }
  };
  std::map<std::int64_t, Once> customers, contacts, channels, addresses, mainAddresses, rabatLinks, rabatGroups,
      customerGroups;
  db::BagPtr blankContact, blankAddress;
  // What the cards made of these rows share, as no card changes it: their
  // blank contact (zk_id 0) and blank address, and the names of the first
  // card, which a card with the same names takes.
  db::BagPtr cardsBlankContact, cardsBlankAddress;
  std::unique_ptr<const db::Bag> cardNames;

  // The rows of the ids on a tag, the ids already read left out.
  static void read(TableReader& r, std::string_view path, std::string_view tag, const std::set<std::int64_t>& ids,
                   std::map<std::int64_t, Once>& into) {
    std::vector<db::Value> keys;
    for (auto id : ids)
      if (!into.count(id)) keys.emplace_back(id);
    auto rows = r.rowsByKeys(path, tag, keys);
    for (std::size_t i = 0; i < keys.size(); ++i) into[keys[i].integer()].rows = std::move(rows[i]);
  }
  // The ids of a member of rows.
  static std::set<std::int64_t> idsOf(const std::map<std::int64_t, Once>& rows, std::string_view member) {
    std::set<std::int64_t> ids;
    for (const auto& [key, once] : rows)
      for (const auto& row : once.rows) ids.insert(intOf(*row, member));
    return ids;
  }

  // Every row of the customers' cards, table by table.
  void readAll(TableReader& r, const std::set<std::int64_t>& customerIds) {
    read(r, kCustomers, "Z_ID", customerIds, customers);
    read(r, kContacts, "Z_ID", customerIds, contacts);
    read(r, kChannels, "ZK_ID", idsOf(contacts, "zk_id"), channels);
    read(r, kAddresses, "Z_ID", customerIds, addresses);
    std::set<std::int64_t> main;
    for (const auto& [id, once] : customers)
      if (!once.rows.empty()) main.insert(intOf(*once.rows.front(), "z_aproid"));
    main.erase(0);
    read(r, kAddresses, "ZA_ID", main, mainAddresses);
    read(r, kCustomerRabat, "Z_ID", customerIds, rabatLinks);
    read(r, kRabatGroups, "RS_ID", idsOf(rabatLinks, "rs_id"), rabatGroups);
    read(r, kCustomerGroups, "Z_ID", customerIds, customerGroups);
    blankContact = blankOf(r, kContacts, {"z_id"});
    blankAddress = blankOf(r, kAddresses, {"z_id"});
  }
  std::vector<db::BagPtr> take(std::map<std::int64_t, Once>& rows, std::int64_t id) {
    auto it = rows.find(id);
    return it == rows.end() ? std::vector<db::BagPtr>() : it->second.take();
  }
  db::BagPtr first(std::map<std::int64_t, Once>& rows, std::int64_t id) {
    auto found = take(rows, id);
    return found.empty() ? nullptr : found.front();
  }
  // From now on every take hands over copies (rows kept for later cards).
  void keep() {
    for (auto* table : {&customers, &contacts, &channels, &addresses, &mainAddresses, &rabatLinks, &rabatGroups,
                        &customerGroups})
      for (auto& [id, once] : *table) once.taken = true;
  }
};

// The rows of a card kept for the later requests of a caller: the caller's
// read mark of the card's tables taken before they were read, and the
// reader they were read through.
struct CustomerCard::Kept {
  db::DataSession::ReadMark mark;
  const db::DataSession* reader = nullptr;
  std::int64_t customerId = 0;
  Rows rows;
};

namespace {

// A few customers per thread: a run asks for the same few again and again.
constexpr std::size_t kKeptCards = 8;

}  // namespace

std::shared_ptr<CustomerCard> CustomerCard::loadFor(db::DataSession& reader, db::DataSession& caller,
                                                    std::int64_t customerId) {
  thread_local std::vector<std::unique_ptr<Kept>> kept;  // the latest last
  // Inside a transaction the caller's mark covers writes that the reader
  // cannot see yet: the card is read as it stands, and not kept.
  if (caller.txnLevel() > 0) return load(reader, customerId);
  auto mark = caller.readMark({kCustomers, kContacts, kChannels, kAddresses, kCustomerRabat, kRabatGroups,
                               kCustomerGroups});
  if (!mark) return load(reader, customerId);
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    auto& k = **it;
    if (k.customerId != customerId || k.reader != &reader) continue;
    if (k.mark != *mark) {
      kept.erase(it);
      break;
    }
    return make(k.rows, customerId);
  }
  auto k = std::make_unique<Kept>();
  {
    db::ReadsHeld reads(reader);
    TableReader r(reader);
    k->rows.readAll(r, {customerId});
  }
  k->rows.keep();
  auto card = make(k->rows, customerId);
  if (!card) return card;
  k->mark = std::move(*mark);
  k->reader = &reader;
  k->customerId = customerId;
  if (kept.size() == kKeptCards) kept.erase(kept.begin());
  kept.push_back(std::move(k));
  return card;
}

std::shared_ptr<CustomerCard> CustomerCard::load(db::DataSession& ds, std::int64_t customerId) {
  // The card's rows are read in one read transaction.
  db::ReadsHeld reads(ds);
  TableReader r(ds);
  Rows rows;
  rows.readAll(r, {customerId});
  return make(rows, customerId);
}

std::map<std::int64_t, std::shared_ptr<CustomerCard>> CustomerCard::loadMany(db::DataSession& ds,
                                                                             const std::vector<std::int64_t>& ids) {
  db::ReadsHeld reads(ds);
  TableReader r(ds);
  Rows rows;
  const std::set<std::int64_t> wanted(ids.begin(), ids.end());
  rows.readAll(r, wanted);
  std::map<std::int64_t, std::shared_ptr<CustomerCard>> cards;
  for (auto id : wanted)
    if (auto card = make(rows, id)) cards.emplace(id, std::move(card));
  return cards;
}

std::shared_ptr<CustomerCard> CustomerCard::make(Rows& rows, std::int64_t customerId) {
  auto customer = rows.first(rows.customers, customerId);
  if (!customer) return nullptr;
  auto card = std::make_shared<CustomerCard>();
  for (const auto& [name, value] : customer->members()) card->Bag::set(name, value);

  // Contact persons with their channels.
  for (const auto& row : rows.take(rows.contacts, customerId)) {
    Contact c;
    c.id = intOf(*row, "zk_id");
    row->remove("z_id");
    c.fields = row;
    auto channels = rows.take(rows.channels, c.id);
    std::stable_sort(channels.begin(), channels.end(),
                     [](const db::BagPtr& a, const db::BagPtr& b) { return intOf(*a, "zs_id") < intOf(*b, "zs_id"); });
    c.channels = collectionOf(channels);
    card->contacts_.push_back(std::move(c));
  }
  if (!rows.cardsBlankContact) {
    rows.cardsBlankContact = std::make_shared<db::Bag>(*rows.blankContact);
    rows.cardsBlankContact->set("zk_id", db::Value(std::int64_t{0}));
  }
  card->blankContact_ = rows.cardsBlankContact;

  // Addresses: the customer's own address first, then its others by za_id.
  std::int64_t main = intOf(*customer, "z_aproid");
  auto others = rows.take(rows.addresses, customerId);
  std::stable_sort(others.begin(), others.end(),
                   [](const db::BagPtr& a, const db::BagPtr& b) { return intOf(*a, "za_id") < intOf(*b, "za_id"); });
  if (main != 0)
    if (auto a = rows.first(rows.mainAddresses, main)) card->addresses_.push_back(a);
  for (auto& a : others)
    if (intOf(*a, "za_id") != main) card->addresses_.push_back(a);
  for (auto& a : card->addresses_) a->remove("z_id");
  if (!rows.cardsBlankAddress) rows.cardsBlankAddress = std::make_shared<db::Bag>(*rows.blankAddress);
  card->blankAddress_ = rows.cardsBlankAddress;

  // Rabat groups, in the order of the customer's assignments.
  std::vector<db::BagPtr> groups;
  for (const auto& link : rows.take(rows.rabatLinks, customerId))
    if (auto g = rows.first(rows.rabatGroups, intOf(*link, "rs_id"))) groups.push_back(g);
  card->Bag::set("aRabGroups", db::Value(collectionOf(groups)));
  card->Bag::set("iRabSkupin", db::Value(static_cast<std::int64_t>(groups.size())));

  // Customer groups.
  auto cgroups = rows.take(rows.customerGroups, customerId);
  for (auto& g : cgroups) g->remove("z_id");
  card->Bag::set("aZakSkup_Vs", db::Value(collectionOf(cgroups)));
  card->Bag::set("iZakSkup_Vs", db::Value(static_cast<std::int64_t>(cgroups.size())));

  auto hist = db::Collection::make();
  hist->add(db::Value(customerId));
  card->Bag::set("aHist_z_Id", db::Value(hist));

  // The starting contact and address.
  std::int64_t hko = intOf(*customer, "z_hkoid");
  const Contact* start = nullptr;
  for (const auto& c : card->contacts_)
    if (c.id == hko) start = &c;
  if (!start && !card->contacts_.empty()) start = &card->contacts_.front();
  card->applyContact(start);
  card->applyAddress(card->addresses_.empty() ? nullptr : card->addresses_.front());
  card->address_ = 1;
  card->Bag::set("iAdresaIndex", db::Value(std::int64_t{1}));
  if (!rows.cardNames) rows.cardNames = std::make_unique<const db::Bag>(*card);
  else card->shareNamesOf(*rows.cardNames);
  return card;
}

void CustomerCard::applyContact(const Contact* c) {
  const auto& fields = c ? c->fields : blankContact_;
  for (const auto& [name, value] : fields->members()) Bag::set(name, value);
  Bag::set("aTelSpoj", db::Value(c ? c->channels : db::Collection::make()));
  contact_ = c ? c->id : 0;
  Bag::set("zk_id", db::Value(contact_));
}

void CustomerCard::applyAddress(const db::BagPtr& a) {
  const auto& fields = a ? a : blankAddress_;
  for (const auto& [name, value] : fields->members()) Bag::set(name, value);
}

bool CustomerCard::selectContact(std::int64_t zkId) {
  for (const auto& c : contacts_)
    if (c.id == zkId) {
      applyContact(&c);
      return true;
    }
  Bag::set("zk_id", db::Value(contact_));
  return false;
}

bool CustomerCard::selectAddress(std::int64_t index) {
  address_ = index;
  Bag::set("iAdresaIndex", db::Value(index));
  bool there = index >= 1 && static_cast<std::size_t>(index) <= addresses_.size();
  applyAddress(there ? addresses_[static_cast<std::size_t>(index - 1)] : nullptr);
  return there;
}

void CustomerCard::sync() const {
  auto* self = const_cast<CustomerCard*>(this);
  const auto* zk = Bag::find("zk_id");
  if (!zk || !zk->isNumeric())
    self->Bag::set("zk_id", db::Value(contact_));
  else if (zk->integer() != contact_)
    self->selectContact(zk->integer());
  const auto* ai = Bag::find("iAdresaIndex");
  if (!ai || !ai->isNumeric())
    self->Bag::set("iAdresaIndex", db::Value(address_));
  else if (ai->integer() != address_)
    self->selectAddress(ai->integer());
}

CustomerCard& CustomerCard::set(std::string_view name, db::Value v) {
  std::string n = db::lowerName(name);
  if (n == "zk_id" || n == "iadresaindex") {
    if (v.isNumeric()) {
      if (n == "zk_id")
        selectContact(v.integer());
      else
        selectAddress(v.integer());
    }
    return *this;
  }
  Bag::set(name, std::move(v));
  return *this;
}

const db::Value& CustomerCard::get(std::string_view name) const {
  sync();
  return Bag::get(name);
}

const db::Value* CustomerCard::find(std::string_view name) const {
  sync();
  return Bag::find(name);
}

db::Value CustomerCard::getOr(std::string_view name, db::Value fallback) const {
  sync();
  return Bag::getOr(name, std::move(fallback));
}

// =============================================================== ConsentObject

ConsentObject::ConsentObject(int dataSession) : dataSession_(dataSession) {
  Bag::set("cErrorMessage", "");
  Bag::set("DataSessionID", dataSession);
}

std::string ConsentObject::cErrorMessage() const { return Bag::getOr("cErrorMessage", "").toString(); }

int ConsentObject::fail(int code, const std::string& message) {
  Bag::set("cErrorMessage", message);
  return code;
}

db::Layout ConsentObject::cursorLayout() {
  return db::Layout()
      .I("zk_id")
      .I("spou_id")
      .I("sp_flags")
      .I("znac_id")
      .N("ou_value", 1)
      .L("inf_tel")
      .L("inf_sms")
      .L("inf_ema")
      .L("inf_pos")
      .T("dt_add")
      .T("dt_ch")
      .D("plati_do")
      .M("ou_pozn_ex");
}

int ConsentObject::_get_gdpr_agreement(const db::Bag& params) {
  Bag::set("cErrorMessage", "");
  auto* h = currentHost();
  if (!h || !h->engine) return fail(-1, "Není zavedena databáze hostitele");
  db::DataSession* ds = sessionOf(db::Value(dataSession_));
  if (!ds) return fail(-2, "Datová relace " + std::to_string(dataSession_) + " neexistuje");

  std::string aliasOut = "cGDPR_agreement";
  if (const auto* v = params.find("alias_out"); v && !v->isNull()) {
    std::string t = trimmedText(v);
    if (!t.empty()) aliasOut = t;
    if (!v->isText() || !validName(aliasOut))
      return fail(-2, "Neplatný název výstupního kurzoru v parametru alias_out");
  }
  std::int64_t brand = 0, party = 0;
  if (const auto* v = params.find("znac_id"); v && !v->isNull()) {
    if (!v->isNumeric()) return fail(-2, "Parametr znac_id musí být číslo");
    brand = v->integer();
  }
  if (const auto* v = params.find("spou_id"); v && !v->isNull()) {
    if (!v->isNumeric()) return fail(-2, "Parametr spou_id musí být číslo");
    party = v->integer();
  }

  try {
    std::vector<std::int64_t> ids;
    if (const auto* v = params.find("zk_id"); v && !v->isNull()) {
      if (!v->isNumeric()) return fail(-2, "Parametr zk_id musí být číslo");
      ids.push_back(v->integer());
    } else if (const auto* a = params.find("alias_in"); a && !a->isNull()) {
      if (!a->isText()) return fail(-2, "Parametr alias_in musí být text tvaru kurzor.sloupec");
      ColumnRef ref;
      std::string msg = checkColumnRef(db::fn::allTrim(a->text()), *ds, ref, "alias_in");
      if (!msg.empty()) return fail(-2, msg);
      ids = readIds(*ds, ref);
    } else {
      return fail(-2, "Nebyl předán parametr zk_id ani alias_in");
    }

    std::vector<std::vector<db::Value>> rows;
    {
      TableReader r(ownReadSession(h->engine));
      struct Party {
        std::int64_t flags = 0, brand = 0;
      };
      std::vector<std::pair<std::int64_t, Party>> parties;
      for (const auto& p : r.allRows(kParties))
        parties.push_back({intOf(*p, "spou_id"), Party{intOf(*p, "sp_flags"), intOf(*p, "znac_id")}});
      auto partyOf = [&](std::int64_t id) {
        for (const auto& [pid, p] : parties)
          if (pid == id) return p;
        return Party{};
      };
      for (auto id : ids) {
        for (const auto& c : r.rowsByKey(kConsents, "ZK_ID", db::Value(id))) {
          std::int64_t spou = intOf(*c, "spou_id");
          Party p = partyOf(spou);
          if (party > 0 && spou != party) continue;
          bool dealer = (p.flags & 1) != 0;
          if (brand > 0 && !dealer && p.brand != brand && p.brand != 0 && p.brand != kAllBrands) continue;
          std::int64_t flags = intOf(*c, "ou_flags");
          rows.push_back({db::Value(id), db::Value(spou), db::Value(p.flags), db::Value(p.brand),
                          c->getOr("ou_value", db::Value(0.0)), db::Value((flags & 1) != 0),
                          db::Value((flags & 2) != 0), db::Value((flags & 4) != 0), db::Value((flags & 8) != 0),
                          c->getOr("dt_add", db::Value(db::DateTime())), c->getOr("dt_ch", db::Value(db::DateTime())),
                          c->getOr("plati_do", db::Value(db::Date())),
                          db::Value::memo(c->getOr("ou_pozn_ex", db::Value("")).toString())});
        }
      }
    }
    auto& out = ds->createCursor(aliasOut, cursorLayout());
    for (auto& row : rows) out.appendValues(std::move(row));
    out.goTop();
    return 1;
  } catch (const std::exception& e) {
    return fail(-1, std::string("Nepodařilo se načíst souhlasy GDPR: ") + e.what());
  }
}

// ============================================================= CustomerSupport

CustomerSupport::CustomerSupport() { Bag::set("cErrorMessage", ""); }

std::string CustomerSupport::cErrorMessage() const { return Bag::getOr("cErrorMessage", "").toString(); }

int CustomerSupport::fail(int code, const std::string& message) {
  Bag::set("cErrorMessage", message);
  return code;
}

int CustomerSupport::_zakaznik_cursor(const db::Bag& params) {
  Bag::set("cErrorMessage", "");
  auto* h = currentHost();
  if (!h || !h->engine) return fail(-1, "Není zavedena databáze hostitele");
  db::DataSession* ds = sessionOf(params.getOr("DataSessionID", db::Value()));
  if (!ds) return fail(-2, "Parametr DataSessionID neurčuje existující datovou relaci");
  std::string key = db::lowerName(trimmedText(params.find("cKey")));
  if (key != "z_id") return fail(-2, "Parametr cKey musí být \"z_id\"");
  std::string aliasOut = trimmedText(params.find("cAlias_out"));
  if (!validName(aliasOut)) return fail(-2, "Neplatný název výstupního kurzoru v parametru cAlias_out");
  const auto* ev = params.find("eValue");
  if (!ev || !ev->isText()) return fail(-2, "Parametr eValue musí být text tvaru kurzor.sloupec");
  ColumnRef ref;
  std::string msg = checkColumnRef(db::fn::allTrim(ev->text()), *ds, ref, "eValue");
  if (!msg.empty()) return fail(-2, msg);

  try {
    auto ids = readIds(*ds, ref);
    std::vector<std::pair<std::int64_t, std::int64_t>> rows;
    {
      TableReader r(ownReadSession(h->engine));
      for (auto id : ids)
        if (auto c = r.rowByKey(kCustomers, "Z_ID", db::Value(id))) rows.emplace_back(id, intOf(*c, "z_hkoid"));
    }
    auto& out = ds->createCursor(aliasOut, db::Layout().I("z_id").I("z_hkoid"));
    for (const auto& [id, hko] : rows) out.appendValues({db::Value(id), db::Value(hko)});
    out.goTop();
    return 1;
  } catch (const std::exception& e) {
    return fail(-1, std::string("Nepodařilo se sestavit seznam zákazníků: ") + e.what());
  }
}

}  // namespace host
