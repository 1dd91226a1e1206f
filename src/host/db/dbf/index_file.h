// Structural compound index files (.cdx) of the host's engine: a tag
// directory and one B-tree per tag, all in 512-byte nodes. Every tree is a
// compact index: a header of 1024 bytes (root, key length, options, the key
// expression), interior nodes with whole keys, each followed by the record
// number and the child node (high byte first), and leaf nodes whose entries
// pack record number, duplicate count (leading bytes shared with the key
// before) and trailing count (fill bytes cut off the end) into a few bytes at
// the front, with the rest of each key stored from the end of the node
// backwards. The directory is such a tree too: its keys are the tag names and
// its "record numbers" the offsets of the tags' headers.
//
// Keys are ordered by their bytes and then by record number; an interior
// entry carries the greatest key of its child. Only plain ascending tags are
// kept (no unique, filtered or descending ones).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/db/dbf/file.h"

namespace host::db::dbf {

inline constexpr std::uint32_t kNodeSize = 512;
inline constexpr std::uint32_t kHeaderSize = 1024;
inline constexpr std::uint32_t kNone = 0xFFFFFFFF;
inline constexpr int kMaxKeyLength = 240;

// One key of a tree with its record number (in the directory: a tag header's offset).
struct IndexEntry {
  std::string key;
  std::uint32_t recno = 0;
};

// The order of entries: key bytes (a shorter key before a longer one it
// begins), then record number.
int compareEntries(const std::string& a, std::uint32_t ar, const std::string& b, std::uint32_t br);

// A tag as the directory lists it.
struct TagInfo {
  std::string name;   // upper case, as stored
  std::string expr;   // the key expression as written
  std::uint32_t header = 0;
  int keyLength = 0;
  char fill = ' ';    // the byte that trailing compression cuts: blank for text keys, zero for others
  bool plain = true;  // neither unique, filtered nor descending
};

// A view of one index file for the length of one operation: nodes are read
// when first needed and kept until the view goes; changes are written by commit().
class IndexFile {
 public:
  explicit IndexFile(File& file);

  // A new file with an empty directory.
  static void initialize(File& file);

  // The tags in the order they were made (their headers' order in the file).
  std::vector<TagInfo> tags();

  // Walks a tag's entries from after (Forward) or before (Backward) a bound
  // (key, record number), or from the start or end without one; `visit`
  // answers false to stop.
  template <typename Visit>
  void walk(const TagInfo& tag, bool forward, const IndexEntry* bound, Visit visit);

  void insert(const TagInfo& tag, const std::string& key, std::uint32_t recno);
  // Error 1104 when the entry is not in the tree.
  void remove(const TagInfo& tag, const std::string& key, std::uint32_t recno);
  // Adds an empty tag (header and root) and lists it in the directory.
  TagInfo addTag(const std::string& name, const std::string& expr, int keyLength, char fill);

  // Writes the changed nodes and headers.
  void commit();

 private:
  struct Entry {
    std::string key;
    std::uint32_t recno = 0;
    std::uint32_t child = 0;  // interior nodes only
  };
  struct Tree {
    std::uint32_t header = 0;
    int keyLength = 0;
    char fill = ' ';
  };
  struct Node {
    Tree tree;               // the tree the node belongs to (its key length and fill)
    std::uint16_t attr = 0;  // 1 root, 2 leaf
    std::uint32_t left = kNone, right = kNone;
    std::vector<Entry> entries;
    bool leaf() const { return attr & 2; }
    bool root() const { return attr & 1; }
  };
  struct Step {
    std::uint32_t node;
    std::size_t index;
  };
  struct Cursor {
    std::uint32_t node = kNone;
    std::size_t index = 0;
  };

  Tree treeOf(const TagInfo& tag) const { return Tree{tag.header, tag.keyLength, tag.fill}; }
  static Tree directory() { return Tree{0, 10, ' '}; }
  std::uint32_t root(const Tree& t);
  void setRoot(const Tree& t, std::uint32_t node);
  Node& node(std::uint32_t offset, const Tree& t);
  void touch(std::uint32_t offset);  // the node (already read) and its tree changed
  std::uint32_t allocate(const Tree& t, Node n);
  static bool fits(const Node& n);
  static std::string encode(const Node& n);
  Node decode(const std::string& bytes, const Tree& t, std::uint32_t offset) const;
  std::string& header(std::uint32_t offset);
  std::vector<std::uint32_t> split(std::uint32_t offset, const Tree& t);
  Entry separator(std::uint32_t child, const Tree& t);
  void settle(const Tree& t, std::vector<Step>& path, std::uint32_t changed);
  void settleRemoval(const Tree& t, std::vector<Step>& path, std::uint32_t changed);
  Node& below(std::uint32_t at, const Tree& t, int depth);  // a node on the way down, checked
  std::uint32_t leafFor(const Tree& t, const std::string& key, std::uint32_t recno, std::vector<Step>& path);
  void insertInto(const Tree& t, const std::string& key, std::uint32_t recno, std::uint32_t child);
  Cursor seek(const Tree& t, bool forward, const IndexEntry* bound);
  bool step(const Tree& t, Cursor& c, bool forward);

  File& file_;
  std::uint64_t end_;
  std::map<std::uint32_t, Node> nodes_;
  std::map<std::uint32_t, std::string> headers_;  // tree headers read or changed (1024 bytes each)
  std::set<std::uint32_t> dirty_;
  std::set<std::uint32_t> dirtyHeaders_;
};

template <typename Visit>
void IndexFile::walk(const TagInfo& tag, bool forward, const IndexEntry* bound, Visit visit) {
  Tree t = treeOf(tag);
  for (Cursor c = seek(t, forward, bound); c.node != kNone; ) {
    const auto& e = node(c.node, t).entries[c.index];
    if (!visit(IndexEntry{e.key, e.recno})) return;
    if (!step(t, c, forward)) return;
  }
}

}  // namespace host::db::dbf
