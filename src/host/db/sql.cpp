#include "host/db/sql.h"

#include "host/db/error.h"

namespace host::db {

Sql Sql::identifier(std::string_view name) {
  bool ok = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
  for (char c : name)
    ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
  if (!ok) throw Error(err::kSyntax, "Not a valid name for a table, cursor or column: " + std::string(name));
  return Sql(new std::string("\"" + std::string(name) + "\""));
}

}  // namespace host::db
