// The operation info's entries, its parameter test, the jobs and the texts
// of the job orders read; the elements are made in
// operation_info_elements.cpp, summed and ordered in operation_info_sums.cpp.
#include "joborder/info/operation_info.h"

#include <algorithm>
#include <optional>
#include <set>

#include "host/framework/class_lib.h"
#include "host/framework/framework_services.h"
#include "host/schema/joborders.h"
#include "host/session/host.h"
#include "host/session/table_reader.h"
#include "joborder/info/operation_info_parts.h"

namespace joborder {

using namespace opinfo;

std::string recapKey(std::int64_t n) {
  std::string s = std::to_string(n);
  if (s.size() < 10) s.insert(0, 10 - s.size(), ' ');
  return s;
}

std::string packageKey(std::string_view code) {
  std::string s(code.substr(0, std::min<std::size_t>(code.size(), 50)));
  s.resize(50, ' ');
  return s;
}

zak_operace_info::zak_operace_info() : BusinessObject(kInfoClass) {
  initialise({}, host::framework::Text(std::string(txt::kInitHeading) + " " + kInfoClass));
}

zak_operace_info::~zak_operace_info() { releaseData(); }

db::DataSession& zak_operace_info::ds() const { return host::host().session(); }

bool zak_operace_info::jobsOpen() const { return ds().used(alias::kZakJobs); }

void zak_operace_info::refuseAlways(const std::string& text, int code) {
  iResult = code;
  cErrorMessage = text;
  host::refuse();
}

void zak_operace_info::releaseData() {
  if (!oData) return;
  auto data = std::move(oData);
  oData.reset();
  try {
    data->release();
  } catch (...) {
    auto e = host::caught(std::current_exception());
    std::string ignored;
    zapis_error(self(), &e, &ignored);
  }
}

void zak_operace_info::newResults() {
  // A list of the last call that nobody else holds is emptied and serves
  // again; one that a caller keeps stays as it is.
  for (CollectionPtr* list : {&oOperace, &oJobs, &oTextZakazky, &oPopisOpravy, &oRekapitulace, &oPakety}) {
    if (*list && list->use_count() == 1) (*list)->clear();
    else *list = Collection::make();
  }
  oPaket.reset();
  cTextZakazky.clear();
  cPopisOpravy.clear();
  oAozak.reset();
  cCzak.clear();
  cCzakR.clear();
  cTypVRodici.clear();
  iAozak_id = 0;
  recap_.clear();
  recapIndex_.clear();
  std::fill(std::begin(recapAt_), std::end(recapAt_), kNoEntry);
  jobLists_.clear();
  orders_.clear();
  finItems_.clear();
}

// ------------------------------------------------------------ error writer

std::string zak_operace_info::zapis_error(const db::ObjectPtr& toObj, const host::ErrorInfo* toError,
                                          std::string* tcErrorMessage) {
  if (!toError) return {};
  std::string text;
  try {
    host::ErrorInfo e = *toError;
    bool write = true;
    if (host::isRefusal(e)) {
      write = e.userValue.isText() && !trim(e.userValue.text()).empty();
      if (write) e.message = e.userValue.text();
    }
    static const host::framework::com_zapis_error fallback;
    const host::framework::com_zapis_error& writer = oZapisError ? *oZapisError : fallback;
    std::string written = writer.zapis_error(e, toObj, write ? writer.iEM_Write : 0);
    text = std::string(host::framework::texts::kConflictHeading) + cCRLF + cCRLF + written;
    if (tcErrorMessage) *tcErrorMessage = text;
    else setMessage(text);
  } catch (...) {
    try {
      auto inner = host::caught(std::current_exception());
      if (!host::isRefusal(inner)) {
        static const host::framework::com_zapis_error fallback;
        fallback.zapis_error(inner, self(), fallback.iEM_Write);
      }
    } catch (...) {
    }
  }
  return text;
}

// ------------------------------------------------------------------ tables

namespace {

// The tables of a call, with the index tag of each (set when `tags`).
void registerInfoTables(host::framework::DataObject& data, bool tags) {
  namespace s = host::schema;
  const std::pair<const char*, const char*> tables[] = {
      {s::kAozak, ""},           {s::kAotext, "czak"},         {s::kAopozice, "czak"},
      {s::kDfinpol, ""},         {s::kZakFinpol, ""},          {s::kVzk, ""},
      {s::kSkarty, "czak"},      {s::kSkobjed, "czak"},        {s::kSkrezer, "czak"},
      {s::kSklad, ""},           {"servis\\free\\zakazky", ""}, {s::kAozakArchive, ""},
      {s::kAopoziceArchive, "czak"}, {s::kAotextArchive, "czak"}, {s::kSkartyArchive, "czak"},
  };
  for (const auto& [path, tag] : tables) data._add_table(Value(path), {}, {}, tags ? Value(tag) : Value());
  data._add_table(Value(s::kZakJobs), {}, {}, {}, {}, Value(1));  // the opening goes on without it
}

}  // namespace

std::shared_ptr<host::framework::DataObject> openInfoTables() {
  auto data = std::make_shared<host::framework::DataObject>();
  registerInfoTables(*data, false);
  if (data->_open_tables() != 1) throw db::Error(-data->iResult, data->cErrorMessage);
  return data;
}

bool zak_operace_info::open_data() {
  if (ahead_ && oData) return true;  // kept open while reading ahead
  return step([&]() -> bool {
    if (dataKept_ && dataKeptClass_ == oCL->cls_data && dataKept_->reuse()) {
      oData = dataKept_;
    } else {
      dataKept_.reset();
      auto obj = host::framework::createFrameworkObject(oCL->cls_data, frameworkLibrary());
      oData = std::dynamic_pointer_cast<host::framework::com_data>(obj);
      if (!oData) throw db::Error(1924, "ODATA is not an object");
      registerInfoTables(*oData, true);
      dataKept_ = oData;
      dataKeptClass_ = oCL->cls_data;
    }
    if (oData->_open_tables() != 1) {
      refuseAlways(oData->cErrorMessage.empty() ? txt::kNoTables : oData->cErrorMessage, -1);
    }
    return true;
  });
}

// Finds a header by number or id in the working and then the archive
// headers; the table found stands on it.
bool zak_operace_info::findHeader(const std::string& czak, std::int64_t id, bool byId, int& source) {
  for (const char* a : {alias::kAozak, alias::kAozakArchive}) {
    auto& wa = ds().area(a);
    bool found = byId ? wa.seek(Value(id), "AOZAK_ID") : wa.seek(Value(czak), "CZAK");
    if (found) {
      source = a == alias::kAozak ? kWorking : kArchive;
      return true;
    }
  }
  return false;
}

namespace {

// The slot N (1..6) in which a parent's header names the derived job order;
// the last one wins; 0 when none.
int slotOnParent(const WorkArea& parent, const std::string& czak) {
  int slot = 0;
  for (int n = 1; n <= 6; ++n)
    if (parent.get("czak" + std::to_string(n)).text() == czak) slot = n;
  return slot;
}

}  // namespace

// ---------------------------------------------------------- parameter test

bool zak_operace_info::test_parametru(const Value& teKey, const Value& tiFlags, bool recordCurrent,
                                      bool collectionAllowed) {
  return step([&] {
    newResults();
    if (recordCurrent) noteHeader();
    if (tiFlags.isNumeric()) iFlags = static_cast<int>(tiFlags.integer());

    if (teKey.isText()) {
      std::string key = trim(teKey.text());
      if (characters(key) != 8) refuseAlways(txt::kBadLength);
      int source = kWorking;
      if (!(oAozak = headerAhead(key))) {
        if (!findHeader(key, 0, false, source)) refuseAlways(txt::kNoNumber);
        oAozak = ds().area(source == kWorking ? alias::kAozak : alias::kAozakArchive).scatter();
      }
      cCzak = oAozak->get("czak").text();
      iAozak_id = oAozak->get("aozak_id").integer();
      cCzakR = trim(oAozak->get("czakr").text());
      orders_.push_back({cCzak, iAozak_id, 0, source, nullptr});
    } else if (teKey.isNumeric()) {
      int source = 0;
      if (!findHeader({}, teKey.integer(), true, source)) refuseAlways(txt::kNoHeaderId);
      auto& wa = ds().area(source == kWorking ? alias::kAozak : alias::kAozakArchive);
      iAozak_id = teKey.integer();
      cCzak = wa.get("czak").text();
      cCzakR = trim(wa.get("czakr").text());
      oAozak = wa.scatter();
      orders_.push_back({cCzak, iAozak_id, 0, source, nullptr});
    } else if (auto entries = teKey.as<Collection>()) {
      if (!collectionAllowed) refuseAlways(txt::kCollectionToGet);
      lKolekce = true;
      memberTest(entries);
    } else {
      refuseAlways(txt::kBadKey);
    }

    if (!lKolekce) {
      useTablesOf(orders_.front().source);
      if (!cCzakR.empty()) {
        cTypVRodici = trim(oAozak->get("atypr").text());
        if (cTypVRodici.empty()) {
          auto& wa = ds().area(cAliasAozak);
          if (!wa.seek(Value(cCzakR), "CZAK")) refuseAlways(txt::kNoParent);
          int slot = slotOnParent(wa, cCzak);
          if (slot == 0) refuseAlways(txt::kNoSlot);
          cTypVRodici = std::to_string(slot);
        }
      }
      iTypdphDJM = 0;
    }

    std::vector<std::int64_t> ids;
    for (const auto& o : orders_) ids.push_back(o.aozak_id);
    readFinancialItems(ids);
  });
}

void zak_operace_info::memberTest(const CollectionPtr& entries) {
  std::set<std::string> taken;
  for (std::size_t i = 1; i <= entries->count(); ++i) {
    auto entry = entries->item(i).as<Bag>();
    if (!entry) continue;  // nothing to answer on
    entry->set("iResult", Value(1));
    entry->set("cErrorMessage", Value(std::string()));
    auto fail = [&](const char* text) {
      entry->set("iResult", Value(-1));
      entry->set("cErrorMessage", Value(std::string(text)));
    };
    int source = 0;
    const Value* czak = entry->find("czak");
    const Value* id = entry->find("aozak_id");
    if (czak && czak->isText() && characters(czak->text()) == 8) {
      if (!findHeader(czak->text(), 0, false, source)) {
        fail(txt::kNoNumber);
        continue;
      }
    } else if (id && id->isNumeric()) {
      if (!findHeader({}, id->integer(), true, source)) {
        fail(txt::kNoMemberId);
        continue;
      }
    } else {
      fail(txt::kNoMemberKey);
      continue;
    }
    const char* headerAlias = source == kWorking ? alias::kAozak : alias::kAozakArchive;
    auto& wa = ds().area(headerAlias);
    auto copy = wa.scatter();
    std::string number = wa.get("czak").text();
    std::int64_t headerId = wa.get("aozak_id").integer();
    std::string parent = trim(wa.get("czakr").text());
    std::string slot = trim(wa.get("atypr").text());
    if (!parent.empty() && slot.empty()) {
      if (!wa.seek(Value(parent), "CZAK")) {
        fail(txt::kNoParent);
        continue;
      }
      int n = slotOnParent(wa, number);
      if (n == 0) {
        fail(txt::kNoSlotMember);
        continue;
      }
      slot = std::to_string(n);
    }
    // A job order named twice is filled once.
    if (!taken.insert(number).second) {
      fail(txt::kMemberTwice);
      continue;
    }
    entry->set("aozak_id", Value(headerId));
    entry->set("czak", Value(number));
    entry->set("czakR", Value(parent));
    entry->set("cTypVRodici", Value(slot));
    entry->set("iTypdphDJM", Value(0));
    entry->set("oAozak", Value(copy));
    entry->set("iResult", Value(0));
    entry->set("cErrorMessage", Value(std::string()));
    orders_.push_back({number, headerId, i, source, entry});
  }
}

void zak_operace_info::readFinancialItems(const std::vector<std::int64_t>& ids) {
  finItems_.clear();
  if (ids.empty()) return;
  auto& items = ds().area(alias::kZakFinpol);
  auto& types = ds().area(alias::kDfinpol);
  std::vector<std::int64_t> wanted(ids.begin(), ids.end());
  std::sort(wanted.begin(), wanted.end());
  // The fields by position, found once per layout; a missing one fails as its look-up by name does.
  static const db::FieldSet kItemFields{"aozak_id", "aktivni", "typ_pol", "zaklad_dph", "typdph"};
  const auto& fieldAt = items.positions(kItemFields);
  std::size_t pos[5];
  for (std::size_t i = 0; i < 5; ++i)
    pos[i] = static_cast<std::size_t>(fieldAt[i] >= 0 ? fieldAt[i] : items.layout().require(kItemFields.names()[i]));
  const std::size_t iId = pos[0], iAkt = pos[1], iTyp = pos[2], iZakl = pos[3], iDph = pos[4];
  int tTyp = types.layout().require("typ_pol"), tPopis = types.layout().require("popis");
  // The active items of the job orders, in the table's order.
  struct Item {
    std::int64_t id, typ;
    Money zaklad;
    int typdph;
  };
  std::vector<Item> found;
  auto take = [&](const Row& r) {
    if (r[iAkt].integer() != 1) return;
    std::int64_t id = r[iId].integer();
    if (!std::binary_search(wanted.begin(), wanted.end(), id)) return;
    found.push_back({id, r[iTyp].integer(), r[iZakl].money(), static_cast<int>(r[iDph].integer())});
  };
  auto visit = [&] { take(Row{items}); };
  std::vector<BagPtr>* ahead = nullptr;
  if (ahead_ && ids.size() == 1) {
    const auto& known = ahead_->headerIds;
    auto at = std::lower_bound(known.begin(), known.end(), std::make_pair(ids.front(), std::size_t{0}));
    if (at != known.end() && at->first == ids.front())
      if (auto* rows = ahead_->take(&ahead_->slots[at->second], ReadAhead::kFinancial)) ahead = &rows->bags;
  }
  if (ahead) {
    for (auto& bag : *ahead) take(Row{items, &bag});
  } else if (ids.size() == 1 && items.hasTag("AOZAK_ID")) {
    items.setOrder("AOZAK_ID");
    Value key(ids.front());
    if (items.seek(key))
      for (; !items.eof() && items.keyMatches(key); items.skip()) visit();
  } else {
    items.clearOrder();
    items.scan(visit);
  }
  if (found.empty()) return;
  // Joined with their types: an item without a type is left out, a type
  // that the code list holds twice gives the item twice.
  std::map<std::int64_t, std::vector<std::string>> typeRows;
  types.clearOrder();
  types.scan([&] { typeRows[types.get(tTyp).integer()].push_back(types.get(tPopis).text()); });
  for (const auto& item : found) {
    auto t = typeRows.find(item.typ);
    if (t == typeRows.end()) continue;
    for (const auto& popis : t->second) finItems_.push_back({item.id, item.typ, popis, item.zaklad, item.typdph});
  }
}

// ------------------------------------------------------------------- jobs

// The job that gathers the items of a job order bound to no JOB record: a
// blank record of the JOB table (or its fields, without the table).
BagPtr zak_operace_info::unassignedJob(const std::string& czak) {
  BagPtr job;
  if (jobsOpen()) {
    job = ds().area(alias::kZakJobs).blankBag();
    // Each job order's is made alike from one layout of the table: a copy
    // of the first one made, with its own number and list.
    if (unassignedShape_ && job->sharesNames(*unassignedBlank_)) {
      job = std::make_shared<Bag>(*unassignedShape_);
      job->setAt(unassignedCzak_, "czak", Value(czak));
      job->setAt(unassignedList_, "oOperace", Value(Collection::make()));
      return job;
    }
    unassignedBlank_ = std::make_shared<Bag>(*job);
  } else {
    unassignedBlank_.reset();
    job = Bag::make();
    job->set("czak", Value(std::string()));
    job->set("ajobs_id", Value(0));
    job->set("nadpis", Value(std::string()));
    job->set("text", Value(std::string()));
    job->set("cis_job", Value(0));
    job->set("q_id", Value(0));
    job->set("aktivni", Value(0));
  }
  job->set("czak", Value(czak));
  job->set("nadpis", Value(std::string(txt::kUnassignedHeading)));
  job->set("text", Value(std::string(txt::kUnassignedText)));
  newJob(job);
  unassignedShape_.reset();
  if (unassignedBlank_ && job->find("ajobs_id")) {
    auto position = [&](std::string_view name) { return static_cast<std::size_t>(job->find(name) - &job->value(0)); };
    unassignedCzak_ = position("czak");
    unassignedList_ = position("oOperace");
    unassignedJobId_ = position("ajobs_id");
    unassignedTexts_[0] = position("cTextZakazky");
    unassignedTexts_[1] = position("cPopisOpravy");
    unassignedShape_ = std::make_shared<Bag>(*job);
    unassignedShape_->setAt(unassignedList_, "oOperace", Value());
  }
  return job;
}

BagPtr zak_operace_info::newJob(BagPtr record) {
  addJobMembers(*record);
  return record;
}

bool zak_operace_info::napln_joby() {
  return step([&] {
    oJobs->add(Value(unassignedJob(cCzak)), recapKey(0));
    if (!jobsOpen()) return;
    std::vector<BagPtr>* ahead = nullptr;
    if (takeAhead(alias::kZakJobs, cCzak, ahead)) {
      // Read ahead in the order of a tag on czak alone: record order.
      if (ahead)
        for (auto& rec : *ahead) {
          std::string key = recapKey(rec->get("ajobs_id").integer());
          oJobs->add(Value(newJob(std::move(rec))), key);
        }
      return;
    }
    auto& jobs = ds().area(alias::kZakJobs);
    // Record order of the job order's records.
    std::vector<std::pair<std::int64_t, BagPtr>> found;
    int iCzak = jobs.layout().require("czak");
    if (jobs.hasTag("CZAK")) {
      jobs.setOrder("CZAK");
      Value key(cCzak);
      if (jobs.seek(key))
        for (; !jobs.eof() && jobs.keyMatches(key); jobs.skip()) found.emplace_back(jobs.recno(), jobs.scatter());
    } else {
      jobs.clearOrder();
      jobs.scan([&] {
        if (jobs.get(iCzak).text() == cCzak) found.emplace_back(jobs.recno(), jobs.scatter());
      });
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [recno, rec] : found) oJobs->add(Value(newJob(rec)), recapKey(rec->get("ajobs_id").integer()));
  });
}

bool zak_operace_info::napln_joby_kolekce() {
  return step([&] {
    std::set<std::string> numbers;
    for (const auto& o : orders_) {
      oJobs->add(Value(unassignedJob(o.czak)), o.czak + recapKey(0));
      numbers.insert(o.czak);
    }
    if (!jobsOpen() || orders_.empty()) return;
    auto& jobs = ds().area(alias::kZakJobs);
    std::vector<std::pair<std::int64_t, BagPtr>> found;
    int iCzak = jobs.layout().require("czak");
    if (jobs.hasTag("CZAK")) {
      jobs.setOrder("CZAK");
      for (const auto& number : numbers) {
        Value key(number);
        if (jobs.seek(key))
          for (; !jobs.eof() && jobs.keyMatches(key); jobs.skip()) found.emplace_back(jobs.recno(), jobs.scatter());
      }
    } else {
      jobs.clearOrder();
      jobs.scan([&] {
        if (numbers.count(jobs.get(iCzak).text())) found.emplace_back(jobs.recno(), jobs.scatter());
      });
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [recno, rec] : found) {
      std::string key = rec->get("czak").text() + recapKey(rec->get("ajobs_id").integer());
      oJobs->add(Value(newJob(rec)), key);
    }
  });
}

void zak_operace_info::zarad_do_jobu(const BagPtr& el, std::int64_t id) {
  // A job that an element of this job order went to takes the next of its id.
  for (const auto& [jobId, list] : jobLists_)
    if (jobId == id) {
      list->add(Value(el));
      return;
    }
  std::string prefix = lKolekce ? cCzak : std::string();
  std::string key = prefix + recapKey(id);
  std::size_t at = oJobs->indexOf(key);
  if (at == 0 && id != 0 && jobsOpen()) {
    auto& jobs = ds().area(alias::kZakJobs);
    if (jobs.seek(Value(id), "AJOBS_ID")) {
      auto rec = jobs.scatter();
      if (lKolekce) rec->set("czak", Value(cCzak));
      oJobs->add(Value(newJob(rec)), key);
      at = oJobs->count();
    }
  }
  // An id that no job of the job order bears is sought again by the next element.
  const bool ofItsId = at != 0;
  if (at == 0) at = oJobs->indexOf(prefix + recapKey(0));
  auto job = oJobs->item(at).as<Bag>();
  auto list = job->get("oOperace").as<Collection>();
  list->add(Value(el));
  if (ofItsId) jobLists_.emplace_back(id, list.get());
}


// ------------------------------------------------------------------ texts

namespace {

// The lines of the text of the job order (`zakazka`) or of the repair
// description that `wanted` takes, joined by CR LF.
template <typename Line, typename Wanted>
std::string joinLines(const std::vector<Line>& lines, bool zakazka, Wanted&& wanted) {
  std::string s;
  bool first = true;
  for (const auto& l : lines) {
    if (l.zakazka != zakazka || !wanted(l)) continue;
    if (!first) s += "\r\n";
    s += l.text;
    first = false;
  }
  return s;
}

}  // namespace

void zak_operace_info::readTexts(const std::string& alias, const std::string& czak, std::vector<TextLine>& lines,
                                 bool& withJobIds) {
  const auto& c = ds().area(alias).positions(kTextFields);
  withJobIds = c[T_ajobs_id] >= 0;
  eachRow(alias.c_str(), czak, [&](const Row& r) {
    lines.push_back({optInt(r, c[T_ajobs_id]), at(r, c[T_typ], "typ_textu").integer() == 0,
                     rtrim(at(r, c[T_text], "t_poloz").text())});
  });
}

void zak_operace_info::fillJobTexts(const db::BagPtr& job, const std::vector<TextLine>& lines, bool withJobIds) {
  // An unassigned job as made is read and filled by the positions of its members.
  const bool asMade = unassignedShape_ && job->sharesNames(*unassignedShape_);
  std::int64_t id = (asMade ? job->value(unassignedJobId_) : job->get("ajobs_id")).integer();
  auto ofTheJob = [&](const TextLine& l) { return !withJobIds || l.ajobs_id == id; };
  job->setAt(asMade ? unassignedTexts_[0] : 0, "cTextZakazky", Value(joinLines(lines, true, ofTheJob)));
  job->setAt(asMade ? unassignedTexts_[1] : 0, "cPopisOpravy", Value(joinLines(lines, false, ofTheJob)));
}

bool zak_operace_info::napln_texty() {
  return step([&] {
    std::vector<TextLine> lines;
    bool withJobIds = false;
    readTexts(cTextAlias_, cCzak, lines, withJobIds);
    for (std::size_t i = 1; i <= oJobs->count(); ++i) fillJobTexts(oJobs->item(i).as<Bag>(), lines, withJobIds);
    auto every = [](const TextLine&) { return true; };
    cTextZakazky = joinLines(lines, true, every);
    cPopisOpravy = joinLines(lines, false, every);
  });
}

bool zak_operace_info::napln_texty_kolekce() {
  return step([&] {
    struct Read {
      std::vector<TextLine> lines;
      bool withJobIds = false;
    };
    std::map<std::string, Read> byOrder;
    for (const auto& o : orders_) {
      Read r;
      readTexts(o.source == kWorking ? alias::kAotext : alias::kAotextArchive, o.czak, r.lines, r.withJobIds);
      byOrder.emplace(o.czak, std::move(r));
    }
    for (std::size_t i = 1; i <= oJobs->count(); ++i) {
      auto job = oJobs->item(i).as<Bag>();
      auto it = byOrder.find(job->get("czak").text());
      if (it == byOrder.end()) continue;
      fillJobTexts(job, it->second.lines, it->second.withJobIds);
    }
  });
}

// ------------------------------------------------------------------ entries

void zak_operace_info::noteHeader() {
  auto& header = ds().area(alias::kAozak);
  iAozak_id_current = header.eof() ? 0 : header.get("aozak_id").integer();
  headerRecno_ = header.eof() ? 0 : header.recno();
  headerRecorded_ = true;
}

void zak_operace_info::putHeaderBack() {
  if (!headerRecorded_ || iAozak_id_current <= 0) return;
  try {
    auto* wa = ds().find(alias::kAozak);
    if (!wa) return;
    if (!wa->eof() && wa->get("aozak_id").integer() == iAozak_id_current) return;
    // The caller's own record by its number when it still holds the header
    // (a filter or a deleted row leaves it to the seek by the id).
    if (headerRecno_ > 0 && !wa->filter()) {
      try {
        wa->go(headerRecno_);
        if (!wa->deleted() && wa->get("aozak_id").integer() == iAozak_id_current) return;
      } catch (const db::Error&) {
        // gone: the seek finds the header if it is still there
      }
    }
    wa->seek(Value(iAozak_id_current), "AOZAK_ID");
  } catch (...) {
    auto e = host::caught(std::current_exception());
    std::string ignored;
    zapis_error(self(), &e, &ignored);
  }
}

int zak_operace_info::endCall(bool ok, int success) {
  putHeaderBack();
  int result = ok ? success : (iResult < 0 ? iResult : -1);
  if (!ahead_) releaseData();
  iResult = result;
  return result;
}

int zak_operace_info::_get(const Value& teKey, const Value& tiFlags) {
  iResult = 0;
  headerRecorded_ = false;
  lastGetOk_ = false;
  if (!lInitialized) return iResult = -1;
  lKolekce = false;
  lScatterName = true;
  bool ok = open_data() && test_parametru(teKey, tiFlags, true, false) && napln_joby() && napln_operace() &&
            napln_texty() && postSteps(false);
  int result = endCall(ok, ok ? static_cast<int>(oOperace->count()) : 0);
  lastGetOk_ = ok;
  return result;
}

int zak_operace_info::_get_package_info(const Value& tcCzak, const Value& tcPaket) {
  iResult = 0;
  if (!lInitialized) return iResult = -1;
  oPaket.reset();
  bool ok = step([&] {
    bool same = lastGetOk_ && oAozak && tcCzak.isText() && oAozak->get("czak").text() == tcCzak.text();
    if (!same && _get(tcCzak) < 0) {
      iResult = -1;  // with the read's message
      host::refuse();
    }
    if (!oPakety) refuseAlways(txt::kNoPackages);
    auto key = packageKey(tcPaket.text());
    if (auto at = oPakety->indexOf(key)) oPaket = oPakety->item(at).as<Bag>();
  });
  iResult = ok ? 1 : (iResult < 0 ? iResult : -1);
  return iResult;
}

int zak_operace_info::_get_collection(const Value& teKey, const Value& tiFlags) {
  iResult = 0;
  headerRecorded_ = false;
  lastGetOk_ = false;
  iZakazekOK = 0;
  const std::int64_t f = tiFlags.isNumeric() ? tiFlags.integer() : 0;
  lScatterName = (f & flags::kCollectionCopies) != 0;
  if (!lInitialized) return iResult = -1;
  lKolekce = false;
  bool ok = open_data() && test_parametru(teKey, Value(f), true, true);
  if (ok && lKolekce)
    ok = napln_joby_kolekce() && napln_operace_kolekce() && napln_texty_kolekce() && postSteps(true);
  return endCall(ok, iZakazekOK);
}

bool zak_operace_info::zjisti_dobropisovane(const Value& teKey, Value& key) {
  return step([&] {
    key = teKey;
    std::string first;
    if (teKey.isText()) {
      first = trim(teKey.text());
      if (characters(first) != 8) refuseAlways(txt::kBadLength);
    } else if (teKey.isNumeric()) {
      int source = 0;
      if (findHeader({}, teKey.integer(), true, source))
        first = ds().area(source == kWorking ? alias::kAozak : alias::kAozakArchive).get("czak").text();
    } else {
      refuseAlways(txt::kBadKey);
    }
    std::vector<std::string> chain;
    std::string current = first;
    while (!current.empty()) {
      if (std::find(chain.begin(), chain.end(), current) != chain.end()) break;
      int source = 0;
      if (!findHeader(current, 0, false, source)) break;
      auto& header = ds().area(source == kWorking ? alias::kAozak : alias::kAozakArchive);
      chain.push_back(header.get("czak").text());
      std::string credited = header.get("adbps").text();
      if (trim(credited).empty()) break;
      current = credited;
    }
    if (chain.size() > 1) {
      auto entries = Collection::make();
      for (const auto& number : chain) {
        auto entry = Bag::make();
        entry->set("czak", Value(number));
        entries->add(Value(entry));
      }
      key = Value(entries);
    }
  });
}

int zak_operace_info::_get_business_case(const Value& teKey, const Value& tiFlags) {
  iResult = 0;
  headerRecorded_ = false;
  lastGetOk_ = false;
  iZakazekOK = 0;
  lScatterName = true;
  if (!lInitialized) return iResult = -1;
  lKolekce = false;
  Value key;
  bool ok = open_data() && step([&] { noteHeader(); }) && zjisti_dobropisovane(teKey, key) &&
            test_parametru(key, tiFlags, false, true);
  if (ok) {
    if (lKolekce) ok = napln_joby_kolekce() && napln_operace_kolekce();
    else ok = napln_joby() && napln_operace();
  }
  // The chain is summed and netted as one list, without the job orders in the key.
  if (ok) ok = postSteps(false);
  return endCall(ok, ok ? static_cast<int>(oOperace->count()) : 0);
}

// ------------------------------------------------------------- read-ahead

bool zak_operace_info::ReadAhead::read(WorkArea& wa, const char* tag, const std::vector<Value>& keys,
                                      std::vector<std::vector<BagPtr>>& rows) {
  if (!wa.hasTag(tag) || wa.hasPending() || wa.filter()) return false;
  // No key, no rows: the work area is not touched.
  if (keys.empty()) {
    rows.clear();
    return true;
  }
  const std::string order = wa.order();
  const bool onRow = !wa.eof();
  const std::int64_t recno = wa.recno();
  wa.setOrder(tag);
  rows = wa.rowsOfKeys(keys);
  wa.setOrder(order);
  // A read straight from the table leaves the pointer where it stood; a
  // walk of the pointer is put back.
  if (onRow ? !wa.eof() && wa.recno() == recno : wa.eof()) return true;
  if (onRow) {
    wa.go(recno);
  } else {
    wa.goBottom();
    if (!wa.eof()) wa.skip();
  }
  return true;
}

namespace {

// The aliases of the tables read ahead, by ReadAhead::Table.
constexpr const char* kAheadAliases[] = {alias::kAozak,   alias::kAopozice, alias::kSkarty,  alias::kSkrezer,
                                         alias::kSkobjed, alias::kAotext,   alias::kZakJobs, alias::kZakFinpol};

}  // namespace

zak_operace_info::ReadAhead::Table zak_operace_info::ReadAhead::tableOf(std::string_view a) {
  for (int t = kPositions; t < kTables; ++t)
    if (a == kAheadAliases[t]) return static_cast<Table>(t);
  return kTables;
}

namespace {

// Whether a tag of a work area orders by one field alone.
bool tagOfFieldAlone(const WorkArea& wa, std::string_view tag, std::string_view field) {
  for (const auto& t : wa.layout().tags())
    if (db::sameName(t.name, tag)) return db::sameName(trim(t.expr), field);
  return false;
}

// Whether rows of a layout (a query's) hold the values of a table's fields,
// in their order: names, kinds, widths and decimals alike, and a null
// allowed wherever the table allows one (tags, defaults and numbering aside).
bool holdsFieldsOf(const db::Layout& a, const db::Layout& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto &x = a[i], &y = b[i];
    if (!db::sameName(x.name, y.name) || x.type != y.type || x.width != y.width || x.decimals != y.decimals ||
        (y.nullable && !x.nullable))
      return false;
  }
  return true;
}

}  // namespace

void zak_operace_info::dropReadAhead() {
  ahead_.reset();
  releaseData();
}

void zak_operace_info::readAhead(const std::vector<std::string>& czaks, std::size_t part) {
  readAhead(czaks, part, HeadersRead{});
}

void zak_operace_info::readAhead(const std::vector<std::string>& czaks, std::size_t part, const HeadersRead& headers) {
  dropReadAhead();
  auto ahead = std::make_unique<ReadAhead>();
  ahead->part = std::max<std::size_t>(part, 1);
  for (const auto& c : czaks)
    if (characters(c) == 8 && ahead->position.emplace(c, ahead->named.size()).second) ahead->named.push_back(c);
  auto& s = ds();
  if (ahead->named.empty() || !s.used(alias::kAozak)) return;
  // The tables of items read ahead, keyed by czak (the financial items by
  // the header's id); a table without any row is asked for no job order.
  try {
    for (int t = ReadAhead::kPositions; t < ReadAhead::kTables; ++t) {
      auto* wa = s.find(kAheadAliases[t]);
      const char* tag = t == ReadAhead::kFinancial ? "AOZAK_ID" : "CZAK";
      if (!wa || !wa->hasTag(tag) || wa->hasPending() || wa->filter()) continue;
      // The JOB records are taken in record order: read ahead on a tag of czak alone.
      if (t == ReadAhead::kJobs && !tagOfFieldAlone(*wa, tag, "czak")) continue;
      ahead->withRows[t] = wa->recCount() != 0;
    }
    // The headers handed over stand for the table while nothing it holds
    // can have changed since they were read.
    auto& table = s.area(alias::kAozak);
    const bool given = headers.rows && headers.mark && holdsFieldsOf(headers.rows->layout(), table.layout()) &&
                       !table.hasPending() && !table.filter() && s.readMark({host::schema::kAozak}) == headers.mark;
    if (given) {
      // The numbers of exactly one header: those that the table holds once
      // among the numbers named as the cursor holds them (the query answers
      // with the others).
      auto& named = s.createCursor("_info_ahead", db::Layout().C("czak", 8).I("at"));
      for (std::size_t i = 0; i < ahead->named.size(); ++i)
        named.appendValues({Value(ahead->named[i]), Value(static_cast<std::int64_t>(i))});
      std::vector<char> single(ahead->named.size(), 0);
      const auto held = named.rows();
      for (std::size_t i = 0; i < held.size() && i < single.size(); ++i) single[i] = held[i][0].text() == ahead->named[i];
      auto& q = s.query(
          "SELECT n.at FROM _info_ahead n WHERE (SELECT COUNT(*) FROM aozak x WHERE x.czak = n.czak) <> 1", {},
          "_info_ahead_k");
      for (const auto& row : q.rows())
        if (row[0].isNumeric() && row[0].integer() >= 0 && static_cast<std::size_t>(row[0].integer()) < single.size())
          single[static_cast<std::size_t>(row[0].integer())] = 0;
      s.close("_info_ahead_k");
      s.close("_info_ahead");
      const auto shape = table.blankBag();
      const auto iCzak = static_cast<std::size_t>(table.layout().require("czak"));
      const auto rows = headers.rows->rows();
      ahead->given.resize(ahead->named.size());
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows.deleted(i)) continue;
        const auto& row = rows[i];
        // Only a job order named can take its header.
        auto at = ahead->position.find(row[iCzak].text());
        if (at == ahead->position.end() || ahead->given[at->second] || !single[at->second]) continue;
        ahead->given[at->second] = std::make_shared<Bag>(*shape, row);
        ++ahead->givenCount;
      }
      if (ahead->givenCount) ahead->givenMark = headers.mark;
    }
  } catch (...) {
    // Without it each read reads the tables (and meets what fails there).
    if (s.used("_info_ahead_k")) s.close("_info_ahead_k");
    if (s.used("_info_ahead")) s.close("_info_ahead");
    return;
  }
  ahead_ = std::move(ahead);
  readAheadPartOrDrop(0);
}

void zak_operace_info::readAheadPartOrDrop(std::size_t from) {
  try {
    readAheadPart(from);
  } catch (...) {
    ahead_.reset();  // the data object kept open goes at the end of the call
  }
}

void zak_operace_info::readAheadPart(std::size_t from) {
  auto& ahead = *ahead_;
  ahead.slots.clear();
  std::fill(std::begin(ahead.tableRead), std::end(ahead.tableRead), false);
  ahead.headerIds.clear();
  ahead.stockRead = false;
  ahead.stockKeys.clear();
  ahead.stockRows.clear();
  const std::size_t to = std::min(ahead.named.size(), from + ahead.part);
  ahead.from = from;
  ahead.to = to;
  auto& s = ds();
  auto* headers = s.find(alias::kAozak);
  if (!headers) return;
  // The job orders of the part in the order of their numbers, as slots.
  std::vector<std::size_t> sorted(to - from);
  for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
  std::sort(sorted.begin(), sorted.end(),
            [&](std::size_t a, std::size_t b) { return ahead.named[from + a] < ahead.named[from + b]; });
  // The headers handed over (once), and those read.
  if (ahead.givenCount && s.readMark({host::schema::kAozak}) != ahead.givenMark) {
    ahead.given.clear();
    ahead.givenCount = 0;
  }
  std::vector<db::BagPtr> header(to - from);
  std::vector<Value> unread;
  std::vector<std::size_t> unreadAt;
  for (std::size_t i : sorted) {
    if (ahead.givenCount && ahead.given[from + i]) {
      header[i] = std::move(ahead.given[from + i]);
      --ahead.givenCount;
      continue;
    }
    unread.emplace_back(ahead.named[from + i]);
    unreadAt.push_back(i);
  }
  std::vector<std::vector<BagPtr>> rows;
  if (!ReadAhead::read(*headers, "CZAK", unread, rows)) return;
  // The first header of each job order read.
  for (std::size_t k = 0; k < unreadAt.size(); ++k)
    if (!rows[k].empty()) header[unreadAt[k]] = std::move(rows[k].front());
  ahead.slots.resize(to - from);
  ahead.tableRead[ReadAhead::kHeaders] = true;
  // The job orders whose working header was found, in the order of their numbers.
  std::vector<std::size_t> withHeader;
  for (std::size_t i : sorted) {
    if (!header[i]) continue;
    auto& slot = ahead.slots[i];
    slot.header = true;
    ahead.headerIds.emplace_back(header[i]->get("aozak_id").integer(), i);
    slot.rows[ReadAhead::kHeaders].bags.push_back(std::move(header[i]));
    withHeader.push_back(i);
  }
  std::sort(ahead.headerIds.begin(), ahead.headerIds.end());
  for (int t = ReadAhead::kPositions; t < ReadAhead::kTables; ++t) {
    if (ahead.withRows[t] < 0) continue;
    auto* wa = s.find(kAheadAliases[t]);
    if (!wa) continue;
    const bool byId = t == ReadAhead::kFinancial;
    // Keys and the slots that their rows go to.
    std::vector<Value> keys;
    std::vector<std::size_t> into;
    if (ahead.withRows[t]) {
      if (byId) {
        for (const auto& [id, at] : ahead.headerIds) {
          if (!keys.empty() && keys.back().integer() == id) continue;  // one header id, one key
          keys.emplace_back(id);
          into.push_back(at);
        }
      } else {
        for (std::size_t i : withHeader) {
          keys.emplace_back(ahead.named[from + i]);
          into.push_back(i);
        }
      }
    }
    if (!ReadAhead::read(*wa, byId ? "AOZAK_ID" : "CZAK", keys, rows)) continue;
    for (std::size_t k = 0; k < keys.size(); ++k) ahead.slots[into[k]].rows[t].bags = std::move(rows[k]);
    ahead.tableRead[t] = true;
  }
  // The stock items of the parts, reservations and supplier orders.
  if (auto* stock = s.find(alias::kSklad)) {
    std::vector<std::int64_t> items;
    for (int t : {ReadAhead::kIssues, ReadAhead::kReservations, ReadAhead::kOrders}) {
      if (!ahead.tableRead[t]) continue;
      // The field by its position in the bags that share the names of the first one.
      const Bag* shape = nullptr;
      std::size_t at = 0;
      for (std::size_t i : withHeader)
        for (const auto& bag : ahead.slots[i].rows[t].bags) {
          if (shape && bag->sharesNames(*shape)) {
            items.push_back(bag->value(at).integer());
            continue;
          }
          const auto* poloz = bag->find("poloz_id");
          if (!poloz) continue;
          items.push_back(poloz->integer());
          if (!shape) {
            shape = bag.get();
            at = static_cast<std::size_t>(poloz - &bag->value(0));
          }
        }
    }
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    // A table without rows holds none of them: it is not asked for each.
    std::vector<Value> keys;
    if (!items.empty() && stock->recCount() != 0) keys.assign(items.begin(), items.end());
    if (ReadAhead::read(*stock, "POLOZ_ID", keys, ahead.stockRows)) {
      ahead.stockRead = true;
      ahead.stockKeys = std::move(items);
      ahead.stockRows.resize(ahead.stockKeys.size());
    }
  }
}

bool zak_operace_info::takeAhead(const char* table, const std::string& czak, std::vector<BagPtr>*& rows) {
  rows = nullptr;
  if (!ahead_) return false;
  auto* taken = ahead_->take(ahead_->slotOf(czak), ReadAhead::tableOf(table));
  if (taken) rows = &taken->bags;
  return taken != nullptr;
}

BagPtr zak_operace_info::headerAhead(const std::string& czak) {
  if (!ahead_) return nullptr;
  const std::size_t at = ahead_->positionOf(czak);
  if (at == ReadAhead::kNone) return nullptr;
  // The part that begins with this job order, unless it belongs to the part read.
  if (at < ahead_->from || at >= ahead_->to) readAheadPartOrDrop(at);
  if (!ahead_) return nullptr;
  auto* rows = ahead_->take(ahead_->slotOf(czak), ReadAhead::kHeaders);
  return rows && !rows->bags.empty() ? std::move(rows->bags.front()) : nullptr;
}

BagPtr zak_operace_info::stockAhead(std::int64_t poloz, bool& known) const {
  known = false;
  if (!ahead_ || !ahead_->stockRead) return nullptr;
  const auto& keys = ahead_->stockKeys;
  auto it = std::lower_bound(keys.begin(), keys.end(), poloz);
  if (it == keys.end() || *it != poloz) return nullptr;
  known = true;
  const auto& bags = ahead_->stockRows[static_cast<std::size_t>(it - keys.begin())];
  return bags.empty() ? nullptr : std::make_shared<Bag>(*bags.front());
}

}  // namespace joborder
