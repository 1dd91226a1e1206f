#include "discount/dialogs/page.h"

#include "host/framework/step.h"
#include "host/session/host.h"

namespace discount::dialogs {

std::string text(const char* id) { return host::framework::messageText(id); }

void displayOnly(ui::Grid& g, bool highlight) {
  g.ReadOnly = true;
  g.DeleteMark = false;
  g.RecordMark = false;
  g.AllowAddNew = false;
  g.AllowCellSelection = false;
  g.AllowHeaderSizing = false;
  g.AllowRowSizing = false;
  g.ScrollBars = 2;
  g.GridLines = 3;
  g.FontName = "Tahoma";
  g.HighlightRow = highlight;
  if (!highlight) {
    g.HighlightBackColor = g.BackColor.value_or(ui::Rgb{255, 255, 255});
    g.HighlightForeColor = ui::Rgb{0, 0, 0};
  }
  for (int i = 1; i <= g.columnCount(); ++i) {
    ui::Column& c = g.column(i);
    c.ReadOnly = true;
    c.Movable = false;
    c.Resizable = false;
    c.FontName = "Tahoma";
    c.Header1.Alignment = ui::Align::Center;
    c.Header1.FontBold = false;
  }
}

void setUpPage(ui::Container& page, const char* className, ui::Image& icon, const char* picture, ui::Label& heading,
               const std::string& caption) {
  page.setClassName(className);
  page.Width = kPageWidth;
  page.Height = kPageHeight;
  icon.Picture = picture;
  icon.Move(8, 6, 32, 32);
  heading.Caption = caption;
  heading.FontBold = true;
  heading.Move(48, 12, 514, 20);
}

ui::SessionRef currentSession() {
  auto* h = host::currentHost();
  return h ? ui::SessionRef::current(h->engine) : ui::SessionRef();
}

}  // namespace discount::dialogs
