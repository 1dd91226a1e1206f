#include "host/db/dbf/index_file.h"

#include <algorithm>
#include <cstring>

#include "host/db/dbf/table_file.h"
#include "host/db/error.h"

namespace host::db::dbf {

namespace {

constexpr std::uint16_t kRoot = 1;
constexpr std::uint16_t kLeaf = 2;
constexpr std::size_t kLeafHeader = 24;
constexpr std::size_t kLeafSpace = kNodeSize - kLeafHeader;  // 488
constexpr std::size_t kInteriorHeader = 12;
constexpr std::size_t kInteriorSpace = kNodeSize - kInteriorHeader;  // 500
constexpr std::uint8_t kOptionsCompactCompound = 0x60;
constexpr std::uint8_t kOptionsDirectory = 0xE0;
constexpr std::uint8_t kOptionUnique = 0x01;
constexpr std::uint8_t kOptionFor = 0x08;
constexpr int kDepthLimit = 64;

void putBe(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

std::uint32_t getBe(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

// Bits that hold every number from 0 to n.
int bitsFor(std::uint64_t n) {
  int b = 0;
  while (b < 64 && (std::uint64_t{1} << b) <= n) ++b;
  return std::max(b, 1);
}

std::size_t trailing(const std::string& key, char fill) {
  std::size_t n = 0;
  while (n < key.size() && key[key.size() - 1 - n] == fill) ++n;
  return n;
}

std::size_t common(const std::string& a, const std::string& b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

// How a leaf packs record numbers and counts.
struct Packing {
  int recBits, dupBits, trailBits, bytes;
};

Packing packingFor(int keyLength, std::uint32_t maxRecno) {
  Packing p{};
  p.dupBits = p.trailBits = bitsFor(static_cast<std::uint64_t>(keyLength));
  int need = bitsFor(maxRecno) + p.dupBits + p.trailBits;
  p.bytes = std::max(3, (need + 7) / 8);
  p.recBits = std::min(32, p.bytes * 8 - p.dupBits - p.trailBits);
  return p;
}

}  // namespace

int compareEntries(const std::string& a, std::uint32_t ar, const std::string& b, std::uint32_t br) {
  int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  if (ar != br) return ar < br ? -1 : 1;
  return 0;
}

IndexFile::IndexFile(File& file) : file_(file), end_((file.size() + kNodeSize - 1) / kNodeSize * kNodeSize) {
  if (end_ < kHeaderSize + kNodeSize)
    throw Error(err::kStorage, "Index file " + file.path().string() + " is too short to be a compound index");
}

void IndexFile::initialize(File& file) {
  std::string h(kHeaderSize, '\0');
  putLe(h, 0, kHeaderSize, 4);
  putLe(h, 4, kNone, 4);
  putLe(h, 12, 10, 2);
  h[14] = static_cast<char>(kOptionsDirectory);
  h[15] = 1;
  Node root;
  root.tree = directory();
  root.attr = kRoot | kLeaf;
  file.truncate(0);
  file.write(0, h);
  file.write(kHeaderSize, encode(root));
}

std::string& IndexFile::header(std::uint32_t offset) {
  auto it = headers_.find(offset);
  if (it != headers_.end()) return it->second;
  if (offset % kNodeSize != 0 || offset + kHeaderSize > end_)
    throw Error(err::kStorage, "Index file " + file_.path().string() + " names a tag header at " +
                                   std::to_string(offset) + " outside the file: the file is damaged");
  return headers_.emplace(offset, file_.read(offset, kHeaderSize)).first->second;
}

std::uint32_t IndexFile::root(const Tree& t) { return static_cast<std::uint32_t>(getLe(header(t.header), 0, 4)); }

void IndexFile::setRoot(const Tree& t, std::uint32_t node) {
  putLe(header(t.header), 0, node, 4);
  dirtyHeaders_.insert(t.header);
}

IndexFile::Node& IndexFile::node(std::uint32_t offset, const Tree& t) {
  auto it = nodes_.find(offset);
  if (it != nodes_.end()) return it->second;
  if (offset % kNodeSize != 0 || offset < kHeaderSize || offset + kNodeSize > end_)
    throw Error(err::kStorage, "Index file " + file_.path().string() + " points to a node at " +
                                   std::to_string(offset) + " outside the file: the file is damaged");
  return nodes_.emplace(offset, decode(file_.read(offset, kNodeSize), t, offset)).first->second;
}

void IndexFile::touch(std::uint32_t offset) {
  dirty_.insert(offset);
  dirtyHeaders_.insert(nodes_.at(offset).tree.header);
}

std::uint32_t IndexFile::allocate(const Tree& t, Node n) {
  auto offset = static_cast<std::uint32_t>(end_);
  end_ += kNodeSize;
  n.tree = t;
  nodes_[offset] = std::move(n);
  touch(offset);
  return offset;
}

IndexFile::Node IndexFile::decode(const std::string& b, const Tree& t, std::uint32_t offset) const {
  auto bad = [&](const std::string& what) {
    return Error(err::kStorage, "Index file " + file_.path().string() + ": node at " + std::to_string(offset) + " " +
                                    what + ": the file is damaged");
  };
  Node n;
  n.tree = t;
  n.attr = static_cast<std::uint16_t>(getLe(b, 0, 2));
  const std::size_t count = getLe(b, 2, 2);
  n.left = static_cast<std::uint32_t>(getLe(b, 4, 4));
  n.right = static_cast<std::uint32_t>(getLe(b, 8, 4));
  const auto keyLength = static_cast<std::size_t>(t.keyLength);
  if (n.attr > (kRoot | kLeaf)) throw bad("has unknown attributes");
  if (!n.leaf()) {
    if (count * (keyLength + 8) > kInteriorSpace) throw bad("holds more keys than fit");
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t at = kInteriorHeader + i * (keyLength + 8);
      n.entries.push_back(Entry{b.substr(at, keyLength), getBe(b, at + keyLength), getBe(b, at + keyLength + 4)});
    }
    return n;
  }
  const auto recMask = static_cast<std::uint32_t>(getLe(b, 14, 4));
  const auto dupMask = static_cast<unsigned char>(b[18]);
  const auto trailMask = static_cast<unsigned char>(b[19]);
  const int recBits = static_cast<unsigned char>(b[20]);
  const int dupBits = static_cast<unsigned char>(b[21]);
  const int bytes = static_cast<unsigned char>(b[23]);
  if (bytes < 1 || bytes > 8 || recBits + dupBits > bytes * 8 || count * static_cast<std::size_t>(bytes) > kLeafSpace)
    throw bad("has a packing that does not fit");
  std::size_t keyEnd = kNodeSize;
  std::string previous;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t v = getLe(b, kLeafHeader + i * static_cast<std::size_t>(bytes), bytes);
    auto recno = static_cast<std::uint32_t>(v & recMask);
    auto dup = static_cast<std::size_t>((v >> recBits) & dupMask);
    auto trail = static_cast<std::size_t>((v >> (recBits + dupBits)) & trailMask);
    if (dup + trail > keyLength || dup > previous.size()) throw bad("holds a key that does not decode");
    std::size_t stored = keyLength - dup - trail;
    if (keyEnd < kLeafHeader + count * static_cast<std::size_t>(bytes) + stored) throw bad("holds keys that overlap");
    keyEnd -= stored;
    std::string key = previous.substr(0, dup) + b.substr(keyEnd, stored) + std::string(trail, t.fill);
    n.entries.push_back(Entry{key, recno, 0});
    previous = std::move(key);
  }
  return n;
}

std::string IndexFile::encode(const Node& n) {
  std::string b(kNodeSize, '\0');
  putLe(b, 0, n.attr, 2);
  putLe(b, 2, n.entries.size(), 2);
  putLe(b, 4, n.left, 4);
  putLe(b, 8, n.right, 4);
  const auto keyLength = static_cast<std::size_t>(n.tree.keyLength);
  if (!n.leaf()) {
    for (std::size_t i = 0; i < n.entries.size(); ++i) {
      std::size_t at = kInteriorHeader + i * (keyLength + 8);
      if (at + keyLength + 8 > kNodeSize) return {};
      b.replace(at, keyLength, n.entries[i].key);
      putBe(b, at + keyLength, n.entries[i].recno);
      putBe(b, at + keyLength + 4, n.entries[i].child);
    }
    return b;
  }
  std::uint32_t maxRecno = 1;
  for (const auto& e : n.entries) maxRecno = std::max(maxRecno, e.recno);
  Packing p = packingFor(n.tree.keyLength, maxRecno);
  const auto bytes = static_cast<std::size_t>(p.bytes);
  std::size_t keyEnd = kNodeSize;
  const std::string* previous = nullptr;
  for (std::size_t i = 0; i < n.entries.size(); ++i) {
    const auto& e = n.entries[i];
    std::size_t trail = trailing(e.key, n.tree.fill);
    std::size_t dup = previous ? std::min(common(*previous, e.key), keyLength - trail) : 0;
    std::size_t stored = keyLength - dup - trail;
    if (keyEnd < kLeafHeader + (i + 1) * bytes + stored) return {};
    keyEnd -= stored;
    b.replace(keyEnd, stored, e.key, dup, stored);
    std::uint64_t v = e.recno | (static_cast<std::uint64_t>(dup) << p.recBits) |
                      (static_cast<std::uint64_t>(trail) << (p.recBits + p.dupBits));
    putLe(b, kLeafHeader + i * bytes, v, p.bytes);
    previous = &e.key;
  }
  putLe(b, 12, keyEnd - kLeafHeader - n.entries.size() * bytes, 2);
  putLe(b, 14, (std::uint64_t{1} << p.recBits) - 1, 4);
  b[18] = static_cast<char>((1u << p.dupBits) - 1);
  b[19] = static_cast<char>((1u << p.trailBits) - 1);
  b[20] = static_cast<char>(p.recBits);
  b[21] = static_cast<char>(p.dupBits);
  b[22] = static_cast<char>(p.trailBits);
  b[23] = static_cast<char>(p.bytes);
  return b;
}

bool IndexFile::fits(const Node& n) { return !encode(n).empty(); }

std::vector<TagInfo> IndexFile::tags() {
  std::vector<TagInfo> out;
  Tree dir = directory();
  for (Cursor c = seek(dir, true, nullptr); c.node != kNone;) {
    const auto& e = node(c.node, dir).entries[c.index];
    TagInfo t;
    t.name = e.key.substr(0, e.key.find_last_not_of(std::string(" \0", 2)) + 1);
    t.header = e.recno;
    const std::string& h = header(t.header);
    t.keyLength = static_cast<int>(getLe(h, 12, 2));
    auto options = static_cast<unsigned char>(h[14]);
    t.plain = !(options & (kOptionUnique | kOptionFor)) && getLe(h, 502, 2) == 0;
    std::size_t exprLength = getLe(h, 510, 2);
    std::string pool = h.substr(kNodeSize, std::min<std::size_t>(exprLength, kNodeSize));
    t.expr = pool.substr(0, pool.find('\0'));
    if (t.keyLength < 1 || t.keyLength > kMaxKeyLength)
      throw Error(err::kStorage, "Index file " + file_.path().string() + ": tag " + t.name + " has a key length of " +
                                     std::to_string(t.keyLength) + ": the file is damaged");
    out.push_back(std::move(t));
    if (!step(dir, c, true)) break;
  }
  std::sort(out.begin(), out.end(), [](const TagInfo& a, const TagInfo& b) { return a.header < b.header; });
  return out;
}

TagInfo IndexFile::addTag(const std::string& name, const std::string& expr, int keyLength, char fill) {
  TagInfo t;
  t.name = name;
  t.expr = expr;
  t.keyLength = keyLength;
  t.fill = fill;
  t.header = static_cast<std::uint32_t>(end_);
  end_ += kHeaderSize;
  std::string h(kHeaderSize, '\0');
  putLe(h, 4, kNone, 4);
  putLe(h, 12, static_cast<std::uint64_t>(keyLength), 2);
  h[14] = static_cast<char>(kOptionsCompactCompound);
  h[15] = 1;
  putLe(h, 504, expr.size() + 2, 2);  // the key expression and an empty filter, each closed by a zero
  putLe(h, 506, 1, 2);
  putLe(h, 510, expr.size() + 1, 2);
  h.replace(kNodeSize, expr.size(), expr);
  headers_[t.header] = std::move(h);
  dirtyHeaders_.insert(t.header);
  Tree tree = treeOf(t);
  Node root;
  root.attr = kRoot | kLeaf;
  setRoot(tree, allocate(tree, std::move(root)));
  std::string key = name;
  key.resize(10, ' ');
  insertInto(directory(), key, t.header, 0);
  return t;
}

IndexFile::Entry IndexFile::separator(std::uint32_t child, const Tree& t) {
  const auto& last = node(child, t).entries.back();
  return Entry{last.key, last.recno, child};
}

std::vector<std::uint32_t> IndexFile::split(std::uint32_t offset, const Tree& t) {
  Node& n = node(offset, t);
  std::vector<Entry> all = std::move(n.entries);
  n.entries.clear();
  auto partFits = [&](std::size_t from, std::size_t to) {
    Node probe;
    probe.tree = t;
    probe.attr = n.attr;
    probe.entries.assign(all.begin() + static_cast<std::ptrdiff_t>(from), all.begin() + static_cast<std::ptrdiff_t>(to));
    return fits(probe);
  };
  // Two halves as a rule; where keys of very different lengths defeat that, as many nodes as are filled in turn.
  std::vector<std::size_t> cuts;
  const std::size_t half = all.size() / 2;
  if (partFits(0, half) && partFits(half, all.size())) {
    cuts = {0, half, all.size()};
  } else {
    cuts = {0};
    std::size_t from = 0;
    for (std::size_t i = 1; i <= all.size(); ++i)
      if (!partFits(from, i)) {
        cuts.push_back(i - 1);
        from = i - 1;
      }
    cuts.push_back(all.size());
  }
  const std::uint32_t oldRight = n.right;
  const std::uint16_t attr = static_cast<std::uint16_t>(n.attr & ~kRoot);
  std::vector<std::uint32_t> parts{offset};
  n.attr = attr;
  n.entries.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(cuts[1]));
  for (std::size_t k = 1; k + 1 < cuts.size(); ++k) {
    Node part;
    part.attr = attr;
    part.left = parts.back();
    part.entries.assign(all.begin() + static_cast<std::ptrdiff_t>(cuts[k]),
                        all.begin() + static_cast<std::ptrdiff_t>(cuts[k + 1]));
    std::uint32_t at = allocate(t, std::move(part));
    node(parts.back(), t).right = at;
    parts.push_back(at);
  }
  node(parts.back(), t).right = oldRight;
  if (oldRight != kNone) {
    node(oldRight, t).left = parts.back();
    touch(oldRight);
  }
  touch(offset);
  return parts;
}

void IndexFile::settle(const Tree& t, std::vector<Step>& path, std::uint32_t changed) {
  std::vector<std::uint32_t> parts{changed};
  if (!fits(node(changed, t))) parts = split(changed, t);
  if (path.empty()) {
    if (parts.size() == 1) return;
    Node top;
    top.attr = kRoot;
    for (auto p : parts) top.entries.push_back(separator(p, t));
    std::uint32_t at = allocate(t, std::move(top));
    setRoot(t, at);
    settle(t, path, at);
    return;
  }
  Step s = path.back();
  path.pop_back();
  Entry first = separator(parts[0], t);
  Node& parent = node(s.node, t);
  auto& slot = parent.entries[s.index];
  bool same = slot.key == first.key && slot.recno == first.recno;
  slot = first;
  for (std::size_t k = 1; k < parts.size(); ++k)
    parent.entries.insert(parent.entries.begin() + static_cast<std::ptrdiff_t>(s.index + k), separator(parts[k], t));
  if (same && parts.size() == 1) return;
  touch(s.node);
  settle(t, path, s.node);
}

void IndexFile::settleRemoval(const Tree& t, std::vector<Step>& path, std::uint32_t changed) {
  Node& n = node(changed, t);
  if (n.entries.empty()) {
    if (path.empty()) {  // an emptied root is an empty leaf again
      n.attr = kRoot | kLeaf;
      touch(changed);
      return;
    }
    // The node leaves the tree (its place in the file is not used again).
    if (n.left != kNone) {
      node(n.left, t).right = n.right;
      touch(n.left);
    }
    if (n.right != kNone) {
      node(n.right, t).left = n.left;
      touch(n.right);
    }
    Step s = path.back();
    path.pop_back();
    auto& parent = node(s.node, t);
    parent.entries.erase(parent.entries.begin() + static_cast<std::ptrdiff_t>(s.index));
    touch(s.node);
    settleRemoval(t, path, s.node);
    return;
  }
  if (path.empty()) return;
  Step s = path.back();
  path.pop_back();
  Entry sep = separator(changed, t);
  auto& slot = node(s.node, t).entries[s.index];
  if (slot.key == sep.key && slot.recno == sep.recno) return;
  slot = sep;
  touch(s.node);
  settleRemoval(t, path, s.node);
}

IndexFile::Node& IndexFile::below(std::uint32_t at, const Tree& t, int depth) {
  Node& n = node(at, t);
  if (!n.leaf() && (n.entries.empty() || depth > kDepthLimit))
    throw Error(err::kStorage, "Index file " + file_.path().string() + " has a broken tree: the file is damaged");
  return n;
}

std::uint32_t IndexFile::leafFor(const Tree& t, const std::string& key, std::uint32_t recno, std::vector<Step>& path) {
  std::uint32_t at = root(t);
  for (int depth = 0;; ++depth) {
    Node& n = below(at, t, depth);
    if (n.leaf()) return at;
    std::size_t i = 0;  // the first child whose greatest key is not below, else the last
    while (i + 1 < n.entries.size() && compareEntries(n.entries[i].key, n.entries[i].recno, key, recno) < 0) ++i;
    path.push_back({at, i});
    at = n.entries[i].child;
  }
}

void IndexFile::insertInto(const Tree& t, const std::string& key, std::uint32_t recno, std::uint32_t child) {
  std::vector<Step> path;
  std::uint32_t at = leafFor(t, key, recno, path);
  Node& leaf = node(at, t);
  auto pos = std::find_if(leaf.entries.begin(), leaf.entries.end(),
                          [&](const Entry& e) { return compareEntries(e.key, e.recno, key, recno) >= 0; });
  if (pos != leaf.entries.end() && compareEntries(pos->key, pos->recno, key, recno) == 0)
    throw Error(err::kStorage, "Index file " + file_.path().string() + " already holds record " +
                                   std::to_string(recno) + " under the same key: the file is damaged");
  leaf.entries.insert(pos, Entry{key, recno, child});
  touch(at);
  settle(t, path, at);
}

void IndexFile::insert(const TagInfo& tag, const std::string& key, std::uint32_t recno) {
  insertInto(treeOf(tag), key, recno, 0);
}

void IndexFile::remove(const TagInfo& tag, const std::string& key, std::uint32_t recno) {
  Tree t = treeOf(tag);
  std::vector<Step> path;
  std::uint32_t at = leafFor(t, key, recno, path);
  Node& leaf = node(at, t);
  auto pos = std::find_if(leaf.entries.begin(), leaf.entries.end(),
                          [&](const Entry& e) { return compareEntries(e.key, e.recno, key, recno) == 0; });
  if (pos == leaf.entries.end())
    throw Error(err::kStorage, "Tag " + tag.name + " of index file " + file_.path().string() +
                                   " lacks the key of record " + std::to_string(recno) +
                                   ": the index does not match its table");
  leaf.entries.erase(pos);
  touch(at);
  settleRemoval(t, path, at);
}

IndexFile::Cursor IndexFile::seek(const Tree& t, bool forward, const IndexEntry* bound) {
  auto cmp = [&](const Entry& e) { return compareEntries(e.key, e.recno, bound->key, bound->recno); };
  std::uint32_t at = root(t);
  for (int depth = 0;; ++depth) {
    Node& n = below(at, t, depth);
    if (n.leaf()) break;
    std::size_t i = 0;
    if (!bound) {
      i = forward ? 0 : n.entries.size() - 1;
    } else if (forward) {
      while (i < n.entries.size() && cmp(n.entries[i]) <= 0) ++i;
      if (i == n.entries.size()) return {};
    } else {
      while (i + 1 < n.entries.size() && cmp(n.entries[i]) < 0) ++i;
    }
    at = n.entries[i].child;
  }
  Node& leaf = node(at, t);
  if (leaf.entries.empty()) return {};
  if (!bound) return Cursor{at, forward ? 0 : leaf.entries.size() - 1};
  std::size_t i = 0;
  if (forward) {
    while (i < leaf.entries.size() && cmp(leaf.entries[i]) <= 0) ++i;
    if (i < leaf.entries.size()) return Cursor{at, i};
    Cursor c{at, leaf.entries.size() - 1};
    return step(t, c, true) ? c : Cursor{};
  }
  while (i < leaf.entries.size() && cmp(leaf.entries[i]) < 0) ++i;
  if (i > 0) return Cursor{at, i - 1};
  Cursor c{at, 0};
  return step(t, c, false) ? c : Cursor{};
}

bool IndexFile::step(const Tree& t, Cursor& c, bool forward) {
  const Node& n = node(c.node, t);
  if (forward && c.index + 1 < n.entries.size()) {
    ++c.index;
    return true;
  }
  if (!forward && c.index > 0) {
    --c.index;
    return true;
  }
  std::uint32_t next = forward ? n.right : n.left;
  for (int hops = 0; next != kNone; ++hops) {
    if (hops > 1 << 20) break;
    const Node& m = node(next, t);
    if (!m.entries.empty()) {
      c = Cursor{next, forward ? 0 : m.entries.size() - 1};
      return true;
    }
    next = forward ? m.right : m.left;
  }
  c = Cursor{};
  return false;
}

void IndexFile::commit() {
  for (auto offset : dirty_) file_.write(offset, encode(nodes_.at(offset)));
  for (auto offset : dirtyHeaders_) {
    std::string& h = header(offset);
    putLe(h, 8, static_cast<std::uint32_t>(getLe(h, 8, 4) + 1), 4);  // the change counter
    file_.write(offset, h);
  }
  dirty_.clear();
  dirtyHeaders_.clear();
}

}  // namespace host::db::dbf
