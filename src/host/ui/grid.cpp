#include <algorithm>

#include "host/db/engine.h"
#include "host/ui/controls.h"
#include "host/ui/form.h"
#include "host/ui/format.h"

namespace host::ui {

namespace {

std::vector<Column*> columnsOf(const Grid& g) {
  std::vector<Column*> out;
  for (auto& c : g.controls())
    if (auto* col = dynamic_cast<Column*>(c.get())) out.push_back(col);
  return out;
}

// The alias part of "alias.field", "" when there is none.
std::string sourceAlias(const std::string& controlSource) {
  auto dot = controlSource.rfind('.');
  return dot == std::string::npos ? std::string() : controlSource.substr(0, dot);
}

}  // namespace

// ---- Column ----------------------------------------------------------------

Grid* Column::grid() const { return dynamic_cast<Grid*>(parent()); }

int Column::columnNumber() const {
  Grid* g = grid();
  if (!g) return 0;
  auto all = columnsOf(*g);
  auto it = std::find(all.begin(), all.end(), this);
  return it == all.end() ? 0 : static_cast<int>(it - all.begin()) + 1;
}

std::string Column::field() const {
  if (Expression) return {};
  auto dot = ControlSource.rfind('.');
  return db::lowerName(dot == std::string::npos ? ControlSource : ControlSource.substr(dot + 1));
}

bool Column::editable() const {
  Grid* g = grid();
  if (!g || g->ReadOnly || ReadOnly || field().empty()) return false;
  std::string alias = sourceAlias(ControlSource);
  return alias.empty() || sameName(alias, g->RecordSource);
}

// ---- Grid ------------------------------------------------------------------

bool operator==(const Grid::Rows& a, const Grid::Rows& b) {
  if (a.recnos != b.recnos || a.active != b.active || a.cells.size() != b.cells.size()) return false;
  for (std::size_t r = 0; r < a.cells.size(); ++r) {
    if (a.cells[r].size() != b.cells[r].size()) return false;
    for (std::size_t c = 0; c < a.cells[r].size(); ++c) {
      const Grid::Cell& x = a.cells[r][c];
      const Grid::Cell& y = b.cells[r][c];
      if (x.value.type() != y.value.type() || !(x.value == y.value) || x.text != y.text || x.back != y.back ||
          x.fore != y.fore)
        return false;
    }
  }
  return true;
}

int Grid::columnCount() const { return static_cast<int>(columnsOf(*this).size()); }

void Grid::setColumnCount(int n) {
  auto all = columnsOf(*this);
  for (int k = static_cast<int>(all.size()); k > n && k > 0; --k) remove(all[static_cast<std::size_t>(k - 1)]->name());
  for (int k = static_cast<int>(all.size()) + 1; k <= n; ++k) addColumn();
}

Column& Grid::column(int n) const {
  auto all = columnsOf(*this);
  if (n < 1 || static_cast<std::size_t>(n) > all.size())
    throw ControlError(name() + ": no column " + std::to_string(n));
  return *all[static_cast<std::size_t>(n - 1)];
}

Column& Grid::addColumn(std::string name) {
  if (name.empty()) {
    int k = columnCount() + 1;
    while (find("Column" + std::to_string(k))) ++k;
    name = "Column" + std::to_string(k);
  }
  return add<Column>(std::move(name));
}

db::DataSession* Grid::session() const {
  if (DataSession) return DataSession;
  Form* f = form();
  return f ? f->dataSession() : nullptr;
}

db::WorkArea* Grid::workArea() const {
  db::DataSession* ds = session();
  return ds && !RecordSource.empty() ? ds->find(RecordSource) : nullptr;
}

Grid::Rows Grid::rows() const {
  Rows out;
  db::WorkArea* wa = workArea();
  if (!wa) return out;
  db::DataSession* ds = session();
  auto cols = columnsOf(*this);
  std::int64_t current = wa->eof() ? 0 : wa->recno();
  forEachRow(*wa, [&] {
    out.recnos.push_back(wa->recno());
    if (wa->recno() == current) out.active = static_cast<int>(out.recnos.size());
    std::vector<Cell> row;
    row.reserve(cols.size());
    for (Column* c : cols) {
      Cell cell;
      if (c->Expression) {
        cell.value = c->Expression(*wa);
      } else if (!c->field().empty()) {
        std::string alias = sourceAlias(c->ControlSource);
        db::WorkArea* src = alias.empty() || sameName(alias, RecordSource) ? wa : ds->find(alias);
        if (src && src->layout().indexOf(c->field()) >= 0) cell.value = src->get(c->field());
      }
      if (c->Kind == Column::CellKind::Text) cell.text = displayText(cell.value, c->Format, c->InputMask);
      if (c->DynamicBackColor) cell.back = c->DynamicBackColor(*wa);
      if (c->DynamicForeColor) cell.fore = c->DynamicForeColor(*wa);
      row.push_back(std::move(cell));
    }
    out.cells.push_back(std::move(row));
  });
  return out;
}

int Grid::rowCount() const {
  db::WorkArea* wa = workArea();
  if (!wa) return 0;
  int n = 0;
  forEachRow(*wa, [&] { ++n; });
  return n;
}

db::Value Grid::value(int row, int col) const {
  Rows r = rows();
  if (row < 1 || static_cast<std::size_t>(row) > r.cells.size() || col < 1 || col > columnCount())
    throw ControlError(name() + ": no cell " + std::to_string(row) + "," + std::to_string(col));
  return r.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)].value;
}

std::string Grid::text(int row, int col) const {
  Rows r = rows();
  if (row < 1 || static_cast<std::size_t>(row) > r.cells.size() || col < 1 || col > columnCount())
    throw ControlError(name() + ": no cell " + std::to_string(row) + "," + std::to_string(col));
  return r.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)].text;
}

int Grid::activeRow() const { return rows().active; }

bool Grid::selectRow(int row, int col) {
  db::WorkArea* wa = workArea();
  if (!wa) return false;
  if (col == 0) col = ActiveColumn;
  if (col < 1 || col > columnCount()) return false;
  Rows r = rows();
  if (row < 1 || static_cast<std::size_t>(row) > r.recnos.size()) return false;
  if (row == r.active && col == ActiveColumn) return true;
  if (BeforeRowColChange) BeforeRowColChange(ActiveColumn);
  wa->go(r.recnos[static_cast<std::size_t>(row - 1)]);
  ActiveColumn = col;
  if (AfterRowColChange) AfterRowColChange(col);
  return true;
}

bool Grid::setCell(int row, int col, const db::Value& v) {
  if (col < 1 || col > columnCount()) return false;
  Column& c = column(col);
  if (!c.editable() || !selectRow(row, col)) return false;
  db::WorkArea* wa = workArea();
  db::Value value = v;
  db::Value current = wa->get(c.field());
  if (v.isText() && !current.isText()) {
    auto read = parseInput(v.text(), current, c.InputMask);
    if (!read) return false;
    value = *read;
  }
  wa->replace(c.field(), value);
  auto alive = c.life();
  fire(c.InteractiveChange);
  if (!alive.expired()) fire(c.Valid);
  return true;
}

bool Grid::toggleCell(int row, int col) {
  if (col < 1 || col > columnCount()) return false;
  Column& c = column(col);
  if (c.Kind != Column::CellKind::CheckBox || !c.editable() || !selectRow(row, col)) return false;
  db::WorkArea* wa = workArea();
  db::Value current = wa->get(c.field());
  bool on = current.type() == db::Type::Logical ? !current.logical() : !(current.isNumeric() && current.number() != 0);
  wa->replace(c.field(), current.type() == db::Type::Logical ? db::Value(on) : db::Value(on ? 1 : 0));
  auto alive = c.life();
  fire(c.InteractiveChange);
  if (!alive.expired()) fire(c.Click);
  return true;
}

}  // namespace host::ui
