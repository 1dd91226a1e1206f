#include "discount/dialogs/page.h"

#include "host/framework/step.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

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
  auto* h = host::currentHost();
  icon.Picture = h && h->goVC ? host::installationPicture(*h->goVC, picture) : std::string(picture);
  icon.Move(8, 6, 32, 32);
  heading.Caption = caption;
  heading.FontBold = true;
  heading.Move(48, 12, 514, 20);
}

std::vector<ui::PictureDef> dialogPictures() {
  using Symbol = ui::PictureDef::Symbol;
  return {
      {"out6.bmp", 32, 32, text("KRS30630"), Symbol::Car},
      {"variantazak32.bmp", 32, 32, "VZ", Symbol::Logo},
      {"slevy32.bmp", 32, 32, "%", Symbol::Logo},
      {"outlook1.bmp", 32, 32, text("KRS30633"), Symbol::Person},
      {"zakazka1.bmp", 32, 32, text("KRS3"), Symbol::Person},
      {"carcard32.bmp", 32, 32, text("KRS30634"), Symbol::Car},
      {"vernostnikarta32_2.bmp", 32, 32, "VK", Symbol::Logo},
      // The buttons of the job-order card's discount panels.
      {"acsedit16.bmp", 16, 16, "%", Symbol::Logo},
      {"acsedit16v.bmp", 16, 16, "%", Symbol::Logo},
      {"slohy16svetle.bmp", 16, 16, "P", Symbol::Logo},
      {"erase16.bmp", 16, 16, "X", Symbol::Logo},
      {"erase16v.bmp", 16, 16, "X", Symbol::Logo},
      {"search-a-16.bmp", 16, 16, "?", Symbol::Logo},
  };
}

ui::SessionRef currentSession() {
  auto* h = host::currentHost();
  return h ? ui::SessionRef::current(h->engine) : ui::SessionRef();
}

}  // namespace discount::dialogs
