#include "host/framework/data_object.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "host/db/deleted_rows.h"
#include "host/session/error_handler.h"
#include "host/session/errors.h"
#include "host/session/host.h"
#include "host/session/messages.h"
#include "host/session/vorncommu.h"

namespace host::framework {

namespace {

std::string textOr(const db::Value& v) { return v.type() == db::Type::Text ? v.text() : std::string(); }

std::int64_t numberOr(const db::Value& v) { return v.isNumeric() ? v.integer() : 0; }

bool hasExtension(std::string_view path) {
  auto slash = path.find_last_of("\\/:");
  auto file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return file.find('.') != std::string_view::npos;
}

std::string fileStem(std::string_view path) {
  auto slash = path.find_last_of("\\/:");
  auto file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = file.find_last_of('.');
  return std::string(dot == std::string_view::npos ? file : file.substr(0, dot));
}

// A database as the release notes it: its full path when it is open under
// it, else its name.
std::string noteOf(const db::DataSession& ds, const std::string& name) {
  for (const auto& d : ds.databases())
    if (d.name == db::upperName(name)) return d.path.empty() ? d.name : d.path;
  return {};
}

// The members of a table's registration, in their order.
enum Member : std::size_t {
  kFullPath, kOpenPath, kAlias, kExcl, kTag, kBuffering, kResume, kOrigUsed, kOrigRecNo, kOrigBuffering, kOrigTag, kOpened
};
constexpr std::string_view kMembers[] = {"cFullPath", "cOpenPath", "cAlias", "lExcl", "cTag", "iBuffering",
                                    "lResumeWhenError", "lOrigUsed", "iOrigRecNo", "iOrigBuffering", "cOrigTag",
                                    "lOpened"};

const db::Bag& registrationShape() {
  static const db::Bag shape = [] {
    db::Bag b;
    for (auto m : kMembers) b.set(m, db::Value());
    return b;
  }();
  return shape;
}

// A member of a registration, found at its place (unless the bag was changed since).
const db::Value& member(const db::Bag& el, Member m) {
  const auto& members = el.members();
  if (m < members.size() && members[m].first == kMembers[m]) return members[m].second;
  return el.get(kMembers[m]);
}

// Sets a member at its place (by name when the bag was changed since).
void put(db::Bag& el, Member m, db::Value v) { el.setAt(m, kMembers[m], std::move(v)); }

}  // namespace

DataObject::DataObject(const db::Value& owner) {
  if (owner.isObject()) oObjekt = owner.object();
  auto& h = host();
  sessionId_ = h.dataSessionId();
  if (h.goVC) cDataPath = h.goVC->getOr("cfn_dataroot", db::Value(std::string())).toString();
  recordWorkspace();
}

namespace {

// Whether a collection holds these texts, in this order (as items).
template <typename Texts, typename Text>
bool holds(const db::Collection& c, const Texts& texts, Text text) {
  if (c.count() != texts.size()) return false;
  std::size_t i = 1;
  for (const auto& t : texts)
    if (c.item(i++).text() != text(t)) return false;
  return true;
}

}  // namespace

void DataObject::recordWorkspace() {
  auto& ds = session();
  // What a reused object recorded last time stays when it is still so.
  const auto& databases = ds.databases();
  if (!holds(*oOpenedDatabases, databases, [](const db::DatabaseInfo& d) -> const std::string& { return d.path; })) {
    oOpenedDatabases->clear();
    for (const auto& d : databases) oOpenedDatabases->add(db::Value(d.path), d.path);
  }
  const auto aliases = ds.aliases();
  if (!holds(*oOpenedTables, aliases, [](const std::string& a) -> const std::string& { return a; })) {
    oOpenedTables->clear();
    for (const auto& a : aliases) oOpenedTables->add(db::Value(a), a);
  }
  cCurAlias = ds.currentAlias();
  cCurDB = ds.currentDatabase();
}

// Records the state of a registered table as it stands now: in use or not,
// its record (flag bit 1), buffering, order and filter (the members from
// lOrigUsed to lOpened).
void DataObject::recordTable(db::Bag& el, std::int64_t flags) {
  const std::string& alias = member(el, kAlias).text();
  auto* wa = session().find(alias);
  if (wa && wa->filter()) origFilters_[db::upperName(alias)] = wa->filter();
  put(el, kOrigUsed, db::Value(wa != nullptr));
  put(el, kOrigRecNo, db::Value(((flags & 2) != 0 && wa && !wa->eof()) ? wa->recno() : 0));
  put(el, kOrigBuffering, db::Value(wa ? wa->buffering() : 1));
  put(el, kOrigTag, db::Value(wa ? wa->order() : std::string()));
  put(el, kOpened, db::Value(false));
}

bool DataObject::reuse() {
  if (!released_) return false;
  auto& h = host();
  std::string root = h.goVC ? h.goVC->getOr("cfn_dataroot", db::Value(std::string())).toString() : std::string();
  if (h.dataSessionId() != sessionId_ || root != cDataPath) return false;
  recordWorkspace();
  origFilters_.clear();
  notClose_.clear();
  for (std::size_t i = 1; i <= oTables->count(); ++i)
    recordTable(*oTables->item(i).as<db::Bag>(), flags_[i - 1]);
  iResult = 0;
  cErrorMessage.clear();
  released_ = false;
  return true;
}

DataObject::~DataObject() {
  try {
    release();
  } catch (...) {
    handOver(std::current_exception());
  }
}

db::DataSession& DataObject::session() const { return host().engine->session(sessionId_); }

void DataObject::notClose(std::string_view alias) { notClose_.insert(db::upperName(alias)); }

bool DataObject::_add_table(const db::Value& table, const db::Value& alias, const db::Value& exclusive,
                            const db::Value& tag, const db::Value& buffering, const db::Value& flags) {
  std::string path = textOr(table);
  if (path.empty()) return false;
  std::string a = textOr(alias);
  if (a.empty()) a = fileStem(path);
  std::string key = db::upperName(a);
  if (oTables->hasKey(key)) return true;  // the first registration of an alias wins

  std::string full;
  if (path.find(':') != std::string::npos) {
    full = path;
  } else {
    full = cDataPath;
    if (!full.empty() && full.back() != '\\') full += '\\';
    full += path;
  }
  std::string open = path;
  if (!hasExtension(path)) {
    full += ".DBF";
    open += ".DBF";
  }
  std::string excl = textOr(exclusive);
  std::int64_t f = numberOr(flags);
  std::int64_t mode = numberOr(buffering);
  if (mode < 1 || mode > 5) mode = 0;

  std::vector<db::Value> values;
  values.reserve(std::size(kMembers));
  for (auto* v : {&full, &open, &a}) values.emplace_back(std::move(*v));
  values.emplace_back(!excl.empty() && (excl[0] == 'E' || excl[0] == 'e'));
  values.emplace_back(textOr(tag));
  values.emplace_back(mode);
  values.emplace_back((f & 1) != 0);
  values.resize(std::size(kMembers));
  auto el = std::make_shared<db::Bag>(registrationShape());
  el->assign(std::move(values));
  recordTable(*el, f);
  oTables->add(db::Value(std::move(el)), key);
  flags_.push_back(f);
  return true;
}

int DataObject::openOne(db::Bag& el) {
  if (member(el, kOpened).logical()) return 1;
  auto& ds = session();
  const std::string& alias = member(el, kAlias).text();
  const std::string& path = member(el, kOpenPath).text();
  try {
    auto* wa = ds.find(alias);
    if (member(el, kExcl).logical()) {
      if (wa && !wa->exclusive()) {
        // Re-open over the caller's shared use, in its work area.
        const int area = wa->number();
        ds.select(alias);
        wa = &ds.use(path, alias, {.exclusive = true, .select = true, .area = area});
        put(el, kOpened, true);
        put(el, kOrigUsed, true);
      } else if (wa) {
        put(el, kOrigUsed, true);
      } else {
        wa = &ds.use(path, alias, {.exclusive = true, .select = false});
        put(el, kOpened, true);
      }
    } else if (wa) {
      put(el, kOrigUsed, true);
    } else {
      wa = &ds.use(path, alias, {.exclusive = false, .select = false});
      put(el, kOpened, true);
    }
    // A cursor whose buffer holds the caller's pending changes keeps its mode:
    // the changes cannot move into another mode, and the caller commits them.
    auto mode = member(el, kBuffering).integer();
    if (mode >= 1 && mode <= 5 && !(member(el, kOrigUsed).logical() && wa->hasPending()))
      wa->setBuffering(static_cast<int>(mode));
    const std::string& tag = member(el, kTag).text();
    if (!tag.empty() && wa->hasTag(tag)) wa->setOrder(tag);
    return 1;
  } catch (...) {
    auto e = caught(std::current_exception());
    auto& h = host();
    std::string head = h.goLn ? h.goLn->PS("KRS30419") : std::string();
    cErrorMessage = head + ": " + member(el, kFullPath).text() + "\r\n(" + e.message + ")";
    if (h.goEr) {
      h.goEr->lPreskocDialog = true;
      h.goEr->Handle(oObjekt, e.number, e.procedure, e.line, h.dataSessionId(), e.message);
      h.goEr->lPreskocDialog = false;
    }
    if (member(el, kResume).logical()) {
      cErrorMessage.clear();
      return 1;
    }
    return -e.number;
  }
}

int DataObject::_open_tables() {
  // The openings read the catalog as one state of the data root.
  db::ReadsHeld reads(session());
  int result = 1;
  for (std::size_t i = 1; i <= oTables->count(); ++i) {
    auto el = oTables->item(i).as<db::Bag>();
    result = openOne(*el);
    if (result != 1) break;
  }
  iResult = result;
  return result;
}

void DataObject::release() {
  if (released_) return;
  released_ = true;
  auto* h = currentHost();
  if (!h || !h->engine) return;
  auto& ds = session();
  auto recordedDb = [&](const std::string& note) { return !note.empty() && oOpenedDatabases->hasKey(note); };
  // Each step restores what it can; a failure goes to the error handler and
  // the release goes on, so that nothing it must close stays open.
  auto attempt = [&](auto&& step) {
    try {
      step();
    } catch (...) {
      handOver(std::current_exception());
    }
  };

  // 1. The registered tables.
  for (std::size_t i = 1; i <= oTables->count(); ++i) {
    auto el = oTables->item(i).as<db::Bag>();
    const std::string& alias = member(*el, kAlias).text();
    auto* wa = ds.find(alias);
    if (!wa) continue;
    if (member(*el, kOrigUsed).logical()) {
      attempt([&] {
        int mode = static_cast<int>(member(*el, kOrigBuffering).integer());
        if (wa->buffering() != mode) wa->setBuffering(mode);
      });
      attempt([&] {
        const std::string& tag = member(*el, kOrigTag).text();
        if (tag.empty()) wa->clearOrder();
        else if (wa->hasTag(tag)) wa->setOrder(tag);
      });
      auto f = origFilters_.find(db::upperName(alias));
      wa->setFilter(f == origFilters_.end() ? std::function<bool()>() : f->second);
      auto rec = member(*el, kOrigRecNo).integer();
      if (rec != 0) {
        try {
          wa->go(rec);
        } catch (...) {
        }
      }
    } else {
      std::string db;
      attempt([&] { db = wa->database().empty() ? std::string() : noteOf(ds, wa->database()); });
      attempt([&] {
        auto holder = parking_.lock();
        if (holder && member(*el, kOpened).logical()) ds.park(alias, *holder);
        else ds.close(alias);
      });
      if (!db.empty() && !recordedDb(db)) attempt([&] { ds.closeDatabase(db); });
    }
  }
  // 2. Databases opened since creation.
  std::vector<std::string> dbs;
  for (const auto& d : ds.databases()) dbs.push_back(d.path.empty() ? d.name : d.path);
  for (const auto& note : dbs)
    if (!recordedDb(note)) attempt([&] { ds.closeDatabase(note); });
  // 3. Every alias that came into use since creation.
  for (const auto& a : ds.aliases())
    if (!oOpenedTables->hasKey(a) && !notClose_.count(db::upperName(a))) attempt([&] { ds.close(a); });
  // 4. The current database.
  attempt([&] {
    if (cCurDB.empty()) {
      ds.setDatabase("");
    } else {
      for (const auto& d : ds.databases())
        if (d.name == cCurDB) ds.setDatabase(cCurDB);
    }
  });
  // 5. The current alias.
  attempt([&] {
    if (!cCurAlias.empty() && ds.used(cCurAlias)) ds.select(cCurAlias);
  });
}

void DataObject::handOver(std::exception_ptr error) const {
  auto* h = currentHost();
  if (!h || !h->goEr) return;
  auto e = caught(error);
  bool saved = h->goEr->lPreskocDialog;
  h->goEr->lPreskocDialog = true;
  h->goEr->Handle(oObjekt, e.number, e.procedure, e.line, sessionId_, e.message);
  h->goEr->lPreskocDialog = saved;
}

}  // namespace host::framework
