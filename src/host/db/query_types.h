// The fields of a query's result columns, worked out from the statement
// itself (not from the rows it gives), so that a cursor has the same layout
// whether it has rows or not: a column read from a table or cursor keeps its
// field; an expression is typed by its parts (literals, fields, operators,
// the host's functions, aggregates, CASE and CAST to one of the engine's
// column types such as CAST(0 AS NUMREAL(10,2)) or CAST('' AS CHAR(20))).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/db/layout.h"

namespace host::db {

// The layout of a table or cursor by the name (alias) a query uses for it.
using SourceLayout = std::function<const Layout*(const std::string& lowerName)>;

// One entry per result column of the statement's first SELECT (a * expanded
// into the fields of its sources); nullopt for a column that cannot be
// typed from the statement. An empty vector when the statement cannot be
// read this way at all.
std::vector<std::optional<Field>> resultFields(const std::string& sql, const SourceLayout& sources);

// The ORDER BY terms of a statement's outermost level as written (for TOP n).
std::vector<std::string> orderByTerms(const std::string& sql);

}  // namespace host::db
