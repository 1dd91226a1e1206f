#include "host/session/table_reader.h"

#include <map>
#include <stdexcept>

#include "host/session/host.h"

namespace host {

namespace {

struct OwnSession {
  std::weak_ptr<db::Engine> engine;
  int id = 0;
};

std::map<const db::Engine*, OwnSession>& ownSessions() {
  static std::map<const db::Engine*, OwnSession> m;
  return m;
}

int aliasCounter = 0;

// The tables readers left open under holds: per data session, path name -> alias.
int holds = 0;
std::map<db::DataSession*, std::map<std::string, std::string>>& kept() {
  static std::map<db::DataSession*, std::map<std::string, std::string>> m;
  return m;
}

// Whether a data session is still the own read session of a living engine
// (a hold may outlive the engine of the tables it kept).
bool liveOwnSession(const db::DataSession* session) {
  for (const auto& [key, own] : ownSessions())
    if (auto engine = own.engine.lock(); engine && own.id != 0 && &engine->session(own.id) == session) return true;
  return false;
}

}  // namespace

ReaderHold::ReaderHold() { ++holds; }

ReaderHold::~ReaderHold() {
  if (--holds > 0) return;
  for (auto& [session, tables] : kept()) {
    if (!liveOwnSession(session)) continue;
    for (const auto& [name, alias] : tables) {
      try {
        if (session->used(alias)) session->close(alias);
      } catch (...) {
      }
    }
  }
  kept().clear();
}

db::DataSession& ownReadSession(const std::shared_ptr<db::Engine>& engine) {
  if (!engine) throw std::logic_error("the host has no data engine");
  auto& m = ownSessions();
  for (auto it = m.begin(); it != m.end();)
    it = it->second.engine.expired() ? m.erase(it) : std::next(it);
  auto& entry = m[engine.get()];
  if (entry.id == 0 || entry.engine.lock() != engine) {
    entry.engine = engine;
    entry.id = engine->createSession();
    engine->session(entry.id).setDeletedHidden(true);
  }
  return engine->session(entry.id);
}

db::DataSession& ownReadSession() { return ownReadSession(host().engine); }

TableReader::~TableReader() {
  auto* mine = holds > 0 ? &kept()[&ds_] : nullptr;
  for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) {
    // Under a hold the table stays open for the next reader, unless another
    // reader kept one of that table already.
    if (mine && mine->emplace(it->first, it->second).second) continue;
    try {
      ds_.close(it->second);
    } catch (...) {
    }
  }
}

db::WorkArea& TableReader::open(std::string_view path) {
  std::string name = db::Engine::tableName(path);
  for (const auto& [p, alias] : opened_)
    if (p == name) return ds_.area(alias);
  if (holds > 0) {
    auto session = kept().find(&ds_);
    if (session != kept().end()) {
      auto it = session->second.find(name);
      if (it != session->second.end()) {
        const std::string alias = it->second;
        session->second.erase(it);
        // A kept table that is no longer open is opened again.
        if (ds_.used(alias)) {
          opened_.emplace_back(name, alias);
          return ds_.area(alias);
        }
      }
    }
  }
  std::string alias = "_rd" + std::to_string(++aliasCounter);
  auto& wa = ds_.use(path, alias, {.readOnly = true, .select = false});
  opened_.emplace_back(name, alias);
  return wa;
}

std::vector<db::BagPtr> TableReader::rowsByKey(std::string_view path, std::string_view tag, const db::Value& key) {
  auto& wa = open(path);
  wa.setOrder(tag);
  std::vector<db::BagPtr> rows;
  for (bool ok = wa.seek(key); ok && !wa.eof() && wa.keyMatches(key); wa.skip()) rows.push_back(wa.scatter());
  return rows;
}

db::BagPtr TableReader::rowByKey(std::string_view path, std::string_view tag, const db::Value& key) {
  auto& wa = open(path);
  wa.setOrder(tag);
  return wa.seek(key) ? wa.scatter() : nullptr;
}

void eachRowOfKeys(db::WorkArea& wa, const std::vector<db::Value>& keys, const std::function<void(std::size_t)>& row) {
  wa.eachRowOfKeys(keys, row);
}

std::vector<std::vector<db::BagPtr>> TableReader::rowsByKeys(std::string_view path, std::string_view tag,
                                                             const std::vector<db::Value>& keys) {
  auto& wa = open(path);
  wa.setOrder(tag);
  return wa.rowsOfKeys(keys);
}

std::vector<db::BagPtr> TableReader::allRows(std::string_view path) {
  auto& wa = open(path);
  wa.clearOrder();
  std::vector<db::BagPtr> rows;
  for (wa.goTop(); !wa.eof(); wa.skip()) rows.push_back(wa.scatter());
  return rows;
}

bool validName(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(name[0])) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

}  // namespace host
