// The two independent readers of dBASE files from Debian (python3-dbf and
// python3-dbfread) as the tests run them: each prints every table it is given
// as "table", "updated", "field" and "row"/"deleted" lines, the values of a
// row joined by '|' (text without trailing blanks, dates ISO, '-' for none).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/db/dbf/test_index_reader.h"

extern char** environ;

namespace host::db::dbf::testing {

inline constexpr const char* kShow = R"(
import sys, datetime
def show(v):
    if v is None: return '-'
    if isinstance(v, str): return v.rstrip()
    if isinstance(v, datetime.date): return v.isoformat()
    return repr(v)
)";

inline constexpr const char* kDbfreadScript = R"(
import dbfread
for path in sys.argv[1:]:
    t = dbfread.DBF(path, char_decode_errors='strict')
    print('table', path.split('/')[-1], t.encoding)
    print('updated', t.date.isoformat())
    for f in t.fields: print('field', f.name, f.type, f.length, f.decimal_count)
    for r in t: print('row', '|'.join(show(v) for v in r.values()))
    for r in t.deleted: print('deleted', '|'.join(show(v) for v in r.values()))
)";

inline constexpr const char* kDbfScript = R"(
import dbf
for path in sys.argv[1:]:
    t = dbf.Table(path)
    t.open(dbf.READ_ONLY)
    print('table', path.split('/')[-1], t.codepage.name)
    print('updated', t.last_update.isoformat())
    for name in t.field_names:
        info = t.field_info(name)
        print('field', name.upper(), chr(info.field_type), info.length, info.decimal)
    for deleted, word in ((False, 'row'), (True, 'deleted')):
        for r in t:
            if dbf.is_deleted(r) == deleted: print(word, '|'.join(show(r[n]) for n in t.field_names))
    t.close()
)";

// The Debian interpreter, where the Debian modules are, when it has the module.
inline std::string pythonWith(const std::string& module) {
  for (const char* python : {"/usr/bin/python3", "/bin/python3"}) {
    if (!std::filesystem::exists(python)) continue;
    std::string import = "import " + module;
    char* argv[] = {const_cast<char*>(python), const_cast<char*>("-c"), import.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, python, nullptr, nullptr, argv, environ) != 0) continue;
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) return python;
  }
  return {};
}

// Runs a script over files; what it printed (with its errors after a marker when it failed).
inline std::string runReader(const std::string& python, const char* script,
                             const std::vector<std::filesystem::path>& files, const std::filesystem::path& out) {
  std::vector<std::string> args{python, "-c", std::string(kShow) + script};
  for (const auto& f : files) args.push_back(f.string());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, (out.string() + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, python.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return "cannot start " + python;
  int status = 0;
  waitpid(pid, &status, 0);
  std::string text = slurp(out);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += "\n--- failed:\n" + slurp(out.string() + ".err");
  return text;
}

}  // namespace host::db::dbf::testing
