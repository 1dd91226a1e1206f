#include "host/session/customer.h"

#include <algorithm>
#include <iterator>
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

// How the cards made of one read are put together, found once from the
// layouts of the tables: the card's members in their order (shape) and the
// position in the card of each field of a customer, contact and address
// row (npos for the z_id of a contact or an address, which the card does
// not take). A card is made as the members would be set one by one: the
// customer's fields, aRabGroups, iRabSkupin, aZakSkup_Vs, iZakSkup_Vs,
// aHist_z_Id, the current contact's fields, aTelSpoj, zk_id, the current
// address's fields and iAdresaIndex; a name met again keeps its first
// place and takes the later value.
struct CustomerCard::Plan {
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  static bool sameLayout(const db::Bag& row, const db::Bag& blank) {
    if (row.sharesNames(blank)) return true;
    if (row.size() != blank.size()) return false;
    for (std::size_t i = 0; i < row.size(); ++i)
      if (row.name(i) != blank.name(i)) return false;
    return true;
  }
  db::Bag shape;
  // Blank rows of the tables: their names are those of every row read
  // (a row that has other names is put in by name); the blank contact has
  // zk_id 0.
  db::BagPtr customerRow, blankContact, blankAddress, groupRow;
  std::vector<std::size_t> customerAt, contactAt, addressAt;
  std::size_t rabGroups = 0, rabCount = 0, groups = 0, groupCount = 0, hist = 0, telSpoj = 0, zkId = 0,
              addressIndex = 0;
  // A customer group as the card lists it (without z_id): its names, and
  // the field of the row each member is.
  db::Bag groupShape;
  std::vector<std::size_t> groupFrom;

  // The fields of the tables the plan was made for (customers, contacts,
  // addresses, customer groups): their names, kinds and widths, which are
  // all that the places and the blank rows come from.
  struct Field {
    std::string name;
    db::FieldType type;
    int width;
  };
  std::vector<std::vector<Field>> fields;

  static constexpr const char* kTables[] = {kCustomers, kContacts, kAddresses, kCustomerGroups};
  static std::vector<Field> fieldsOf(const db::Layout& l) {
    std::vector<Field> f;
    for (std::size_t i = 0; i < l.size(); ++i) f.push_back({l[i].name, l[i].type, l[i].width});
    return f;
  }
  // The plan for the tables as they are: the one made last on this thread
  // while the tables have its fields, else a new one.
  static std::shared_ptr<const Plan> of(TableReader& r) {
    thread_local std::shared_ptr<const Plan> last;
    bool same = last != nullptr;
    for (std::size_t t = 0; same && t < std::size(kTables); ++t) {
      const auto& l = r.open(kTables[t]).layout();
      const auto& f = last->fields[t];
      same = l.size() == f.size();
      for (std::size_t i = 0; same && i < f.size(); ++i)
        same = l[i].name == f[i].name && l[i].type == f[i].type && l[i].width == f[i].width;
    }
    if (!same) last = std::make_shared<const Plan>(r);
    return last;
  }

  explicit Plan(TableReader& r) {
    for (const char* t : kTables) fields.push_back(fieldsOf(r.open(t).layout()));
    std::vector<std::string> names;
    auto place = [&](std::string_view name) {
      for (std::size_t i = 0; i < names.size(); ++i)
        if (db::sameName(names[i], name)) return i;
      names.emplace_back(name);
      return names.size() - 1;
    };
    auto fields = [&](const db::Bag& row, std::vector<std::size_t>& at, bool owner) {
      for (std::size_t i = 0; i < row.size(); ++i)
        at.push_back(!owner && db::sameName(row.name(i), "z_id") ? npos : place(row.name(i)));
    };
    customerRow = r.open(kCustomers).blankBag();
    fields(*customerRow, customerAt, true);
    rabGroups = place("aRabGroups");
    rabCount = place("iRabSkupin");
    groups = place("aZakSkup_Vs");
    groupCount = place("iZakSkup_Vs");
    hist = place("aHist_z_Id");
    blankContact = r.open(kContacts).blankBag();
    blankContact->set("zk_id", db::Value(std::int64_t{0}));
    fields(*blankContact, contactAt, false);
    telSpoj = place("aTelSpoj");
    zkId = place("zk_id");
    blankAddress = r.open(kAddresses).blankBag();
    fields(*blankAddress, addressAt, false);
    addressIndex = place("iAdresaIndex");
    std::vector<std::pair<std::string, db::Value>> members;
    for (auto& n : names) members.emplace_back(std::move(n), db::Value());
    shape.addMissing(std::move(members));

    groupRow = r.open(kCustomerGroups).blankBag();
    groupShape = *groupRow;
    groupShape.remove("z_id");
    for (std::size_t i = 0; i < groupRow->size(); ++i)
      if (!db::sameName(groupRow->name(i), "z_id")) groupFrom.push_back(i);
  }

  // The fields of a row into the values of a card; false when the row has
  // other names than the plan's blank row of its table.
  static bool put(std::vector<db::Value>& values, const db::Bag& row, const db::Bag& blank,
                  const std::vector<std::size_t>& at) {
    if (!sameLayout(row, blank)) return false;
    for (std::size_t i = 0; i < row.size(); ++i)
      if (at[i] != npos) values[at[i]] = row.value(i);
    return true;
  }
  // A customer group row as the card lists it.
  db::BagPtr group(const db::Bag& row) const {
    if (!sameLayout(row, *groupRow)) {
      auto g = std::make_shared<db::Bag>(row);
      g->remove("z_id");
      return g;
    }
    std::vector<db::Value> values;
    values.reserve(groupFrom.size());
    for (auto i : groupFrom) values.push_back(row.value(i));
    return std::make_shared<db::Bag>(groupShape, std::move(values));
  }
};

// The rows a card is made of, read by the key of each table.
struct CustomerCard::Rows {
  // The rows of a table by ascending keys. Rows a card only reads (the
  // customer, its contacts and addresses, its rabat assignments) serve
  // every card made of them; rows a card shows (channels, rabat groups)
  // are handed over the first time and copied after that, so that no two
  // cards share one.
  struct ByKey {
    std::vector<std::int64_t> keys;
    std::vector<std::vector<db::BagPtr>> rows;
    std::vector<bool> taken;
    std::size_t at(std::int64_t id) const {
      auto it = std::lower_bound(keys.begin(), keys.end(), id);
      return it != keys.end() && *it == id ? static_cast<std::size_t>(it - keys.begin()) : Plan::npos;
    }
    const std::vector<db::BagPtr>& of(std::int64_t id) const {
      static const std::vector<db::BagPtr> none;
      auto i = at(id);
      return i == Plan::npos ? none : rows[i];
    }
    const db::BagPtr& firstOf(std::int64_t id) const {
      static const db::BagPtr none;
      const auto& found = of(id);
      return found.empty() ? none : found.front();
    }
    std::vector<db::BagPtr> take(std::int64_t id) {
      auto i = at(id);
      if (i == Plan::npos) return {};
      if (!taken[i]) {
        taken[i] = true;
        return rows[i];
      }
      std::vector<db::BagPtr> copies;
      for (const auto& r : rows[i]) copies.push_back(std::make_shared<db::Bag>(*r));
      return copies;
    }
    db::BagPtr takeFirst(std::int64_t id) {
      auto found = take(id);
      return found.empty() ? nullptr : found.front();
    }
    // Many keys are walked only in a table that has a row at all (a walk
    // seeks each key that does not follow the rows of the one before).
    static constexpr std::size_t kManyKeys = 32;
    void read(TableReader& r, std::string_view path, std::string_view tag, const std::set<std::int64_t>& ids) {
      keys.assign(ids.begin(), ids.end());
      taken.assign(keys.size(), false);
      if (keys.size() >= kManyKeys) {
        auto& wa = r.open(path);
        wa.goTop();
        if (wa.eof()) {
          rows.assign(keys.size(), {});
          return;
        }
      }
      std::vector<db::Value> values(keys.begin(), keys.end());
      rows = r.rowsByKeys(path, tag, values);
    }
  };
  ByKey customers, contacts, channels, addresses, mainAddresses, rabatLinks, rabatGroups, customerGroups;
  std::shared_ptr<const Plan> plan;

  // The ids of a member of a table's rows.
  static std::set<std::int64_t> idsOf(const ByKey& table, std::string_view member) {
    std::set<std::int64_t> ids;
    for (const auto& rows : table.rows)
      for (const auto& row : rows) ids.insert(intOf(*row, member));
    return ids;
  }

  // Every row of the customers' cards, table by table.
  void readAll(TableReader& r, const std::set<std::int64_t>& customerIds) {
    customers.read(r, kCustomers, "Z_ID", customerIds);
    contacts.read(r, kContacts, "Z_ID", customerIds);
    channels.read(r, kChannels, "ZK_ID", idsOf(contacts, "zk_id"));
    addresses.read(r, kAddresses, "Z_ID", customerIds);
    std::set<std::int64_t> main;
    for (const auto& rows : customers.rows)
      if (!rows.empty()) main.insert(intOf(*rows.front(), "z_aproid"));
    main.erase(0);
    mainAddresses.read(r, kAddresses, "ZA_ID", main);
    rabatLinks.read(r, kCustomerRabat, "Z_ID", customerIds);
    rabatGroups.read(r, kRabatGroups, "RS_ID", idsOf(rabatLinks, "rs_id"));
    customerGroups.read(r, kCustomerGroups, "Z_ID", customerIds);
    plan = Plan::of(r);
  }
  // From now on every take hands over copies (rows kept for later cards).
  void keep() {
    for (auto* table : {&channels, &rabatGroups}) table->taken.assign(table->keys.size(), true);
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
  const auto& customer = rows.customers.firstOf(customerId);
  if (!customer) return nullptr;
  const Plan& plan = *rows.plan;
  auto parts = std::make_shared<Parts>();
  parts->plan = rows.plan;

  // Contact persons with their channels.
  for (const auto& row : rows.contacts.of(customerId)) {
    Contact c;
    c.id = intOf(*row, "zk_id");
    c.fields = row;
    auto channels = rows.channels.take(c.id);
    std::stable_sort(channels.begin(), channels.end(),
                     [](const db::BagPtr& a, const db::BagPtr& b) { return intOf(*a, "zs_id") < intOf(*b, "zs_id"); });
    c.channels = collectionOf(channels);
    parts->contacts.push_back(std::move(c));
  }

  // Addresses: the customer's own address first, then its others by za_id.
  const std::int64_t main = intOf(*customer, "z_aproid");
  auto others = rows.addresses.of(customerId);
  std::stable_sort(others.begin(), others.end(),
                   [](const db::BagPtr& a, const db::BagPtr& b) { return intOf(*a, "za_id") < intOf(*b, "za_id"); });
  if (main != 0)
    if (const auto& a = rows.mainAddresses.firstOf(main)) parts->addresses.push_back(a);
  for (auto& a : others)
    if (intOf(*a, "za_id") != main) parts->addresses.push_back(a);

  // Rabat groups, in the order of the customer's assignments.
  std::vector<db::BagPtr> groups;
  for (const auto& link : rows.rabatLinks.of(customerId))
    if (auto g = rows.rabatGroups.takeFirst(intOf(*link, "rs_id"))) groups.push_back(g);
  // Customer groups.
  auto cgroups = db::Collection::make();
  for (const auto& g : rows.customerGroups.of(customerId)) cgroups->add(db::Value(plan.group(*g)));
  auto hist = db::Collection::make();
  hist->add(db::Value(customerId));

  // The starting contact and address.
  const std::int64_t hko = intOf(*customer, "z_hkoid");
  const Contact* start = nullptr;
  for (const auto& c : parts->contacts)
    if (c.id == hko) start = &c;
  if (!start && !parts->contacts.empty()) start = &parts->contacts.front();
  const db::Bag* address = parts->addresses.empty() ? nullptr : parts->addresses.front().get();

  // The members in the plan's places; a row of other names is put in by name.
  // Room for the few members callers add, so that adding them moves nothing.
  constexpr std::size_t kRoom = 8;
  std::vector<db::Value> values;
  values.reserve(plan.shape.size() + kRoom);
  values.resize(plan.shape.size());
  std::vector<const db::Bag*> byName;
  if (!Plan::put(values, *customer, *plan.customerRow, plan.customerAt)) byName.push_back(customer.get());
  values[plan.rabGroups] = db::Value(collectionOf(groups));
  values[plan.rabCount] = db::Value(static_cast<std::int64_t>(groups.size()));
  values[plan.groupCount] = db::Value(static_cast<std::int64_t>(cgroups->count()));
  values[plan.groups] = db::Value(std::move(cgroups));
  values[plan.hist] = db::Value(std::move(hist));
  const db::Bag& contact = start ? *start->fields : *plan.blankContact;
  if (!Plan::put(values, contact, *plan.blankContact, plan.contactAt)) byName.push_back(&contact);
  values[plan.telSpoj] = db::Value(start ? start->channels : db::Collection::make());
  values[plan.zkId] = db::Value(start ? start->id : std::int64_t{0});
  if (address && !Plan::put(values, *address, *plan.blankAddress, plan.addressAt)) byName.push_back(address);
  if (!address) Plan::put(values, *plan.blankAddress, *plan.blankAddress, plan.addressAt);
  values[plan.addressIndex] = db::Value(std::int64_t{1});

  auto card = std::make_shared<CustomerCard>();
  static_cast<db::Bag&>(*card) = db::Bag(plan.shape, std::move(values));
  card->parts_ = std::move(parts);
  card->contact_ = start ? start->id : 0;
  card->address_ = 1;
  for (const auto* row : byName)
    for (const auto& [name, value] : row->members())
      if (row == customer.get() || !db::sameName(name, "z_id")) card->Bag::set(name, value);
  if (!byName.empty()) {
    card->Bag::set("zk_id", db::Value(card->contact_));
    card->Bag::set("iAdresaIndex", db::Value(std::int64_t{1}));
  }
  return card;
}

const db::Value* CustomerCard::planned(std::size_t position, std::string_view name) const {
  if (parts_ && position < size()) {
    const Plan& plan = *parts_->plan;
    if (sharesNames(plan.shape) || Bag::name(position) == plan.shape.name(position)) return &value(position);
  }
  return Bag::find(name);
}

void CustomerCard::setPlanned(std::size_t position, std::string_view name, db::Value v) {
  if (parts_ && position < size() && Bag::name(position) == parts_->plan->shape.name(position))
    Bag::setAt(position, Bag::name(position), std::move(v));
  else
    Bag::set(name, std::move(v));
}

void CustomerCard::applyContact(const Contact* c) {
  if (!parts_) return;
  const Plan& plan = *parts_->plan;
  const db::Bag& fields = c ? *c->fields : *plan.blankContact;
  const bool planned = Plan::sameLayout(fields, *plan.blankContact);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (planned ? plan.contactAt[i] == Plan::npos : db::sameName(fields.name(i), "z_id")) continue;
    setPlanned(planned ? plan.contactAt[i] : Plan::npos, fields.name(i), fields.value(i));
  }
  setPlanned(plan.telSpoj, "aTelSpoj", db::Value(c ? c->channels : db::Collection::make()));
  contact_ = c ? c->id : 0;
  setPlanned(plan.zkId, "zk_id", db::Value(contact_));
}

void CustomerCard::applyAddress(const db::Bag* a) {
  if (!parts_) return;
  const Plan& plan = *parts_->plan;
  const db::Bag& fields = a ? *a : *plan.blankAddress;
  const bool planned = Plan::sameLayout(fields, *plan.blankAddress);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (planned ? plan.addressAt[i] == Plan::npos : db::sameName(fields.name(i), "z_id")) continue;
    setPlanned(planned ? plan.addressAt[i] : Plan::npos, fields.name(i), fields.value(i));
  }
}

bool CustomerCard::selectContact(std::int64_t zkId) {
  if (parts_)
    for (const auto& c : parts_->contacts)
      if (c.id == zkId) {
        applyContact(&c);
        return true;
      }
  setPlanned(parts_ ? parts_->plan->zkId : Plan::npos, "zk_id", db::Value(contact_));
  return false;
}

bool CustomerCard::selectAddress(std::int64_t index) {
  address_ = index;
  setPlanned(parts_ ? parts_->plan->addressIndex : Plan::npos, "iAdresaIndex", db::Value(index));
  const std::size_t count = addressCount();
  const bool there = index >= 1 && static_cast<std::size_t>(index) <= count;
  applyAddress(there ? parts_->addresses[static_cast<std::size_t>(index - 1)].get() : nullptr);
  return there;
}

void CustomerCard::sync() const {
  auto* self = const_cast<CustomerCard*>(this);
  const std::size_t zkAt = parts_ ? parts_->plan->zkId : Plan::npos;
  const std::size_t indexAt = parts_ ? parts_->plan->addressIndex : Plan::npos;
  const auto* zk = planned(zkAt, "zk_id");
  if (!zk || !zk->isNumeric())
    self->setPlanned(zkAt, "zk_id", db::Value(contact_));
  else if (zk->integer() != contact_)
    self->selectContact(zk->integer());
  const auto* ai = planned(indexAt, "iAdresaIndex");
  if (!ai || !ai->isNumeric())
    self->setPlanned(indexAt, "iAdresaIndex", db::Value(address_));
  else if (ai->integer() != address_)
    self->selectAddress(ai->integer());
}

CustomerCard& CustomerCard::set(std::string_view name, db::Value v) {
  if (db::sameName(name, "zk_id") || db::sameName(name, "iAdresaIndex")) {
    if (v.isNumeric()) {
      if (db::sameName(name, "zk_id"))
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
