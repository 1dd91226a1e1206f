#include "app/install_pictures.h"

#include <cstdlib>
#include <stdexcept>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "discount/dialogs/page.h"
#include "host/ui/qt/qt_ui.h"
#include "reports/extract/mandatory_dialog.h"
#include "reports/prism/settings_form.h"

namespace app {

namespace {

using Symbol = host::ui::PictureDef::Symbol;

// Words in the box, as large as they fit (at most 9 points), turned on
// their side when the box is narrow.
void drawWords(QPainter& p, const QString& words, int width, int height) {
  const bool turned = width < 60 && height > width;
  QRect box = turned ? QRect(0, 0, height, width) : QRect(0, 0, width, height);
  box.adjust(2, 2, -2, -2);
  if (turned) {
    p.translate(0, height);
    p.rotate(-90);
  }
  QFont font("Tahoma");
  const int flags = Qt::AlignCenter | Qt::TextWordWrap;
  for (int size = 9; size >= 5; --size) {
    font.setPointSize(size);
    QRect need = QFontMetrics(font).boundingRect(box, flags, words);
    if (box.contains(need)) break;
  }
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(box, flags, words);
}

void drawSymbol(QPainter& p, Symbol symbol, const QString& words, int w, int h) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(40, 40, 40), 1));
  switch (symbol) {
    case Symbol::Person:
      p.setBrush(QColor(70, 110, 190));
      p.drawEllipse(QRectF(w * 0.32, h * 0.08, w * 0.36, h * 0.36));
      p.drawRoundedRect(QRectF(w * 0.16, h * 0.5, w * 0.68, h * 0.44), w * 0.2, h * 0.2);
      break;
    case Symbol::Car:
      p.setBrush(QColor(190, 50, 50));
      p.drawRoundedRect(QRectF(w * 0.06, h * 0.42, w * 0.88, h * 0.3), 3, 3);
      p.drawRoundedRect(QRectF(w * 0.24, h * 0.2, w * 0.5, h * 0.28), 3, 3);
      p.setBrush(QColor(30, 30, 30));
      p.drawEllipse(QRectF(w * 0.16, h * 0.62, w * 0.2, h * 0.2));
      p.drawEllipse(QRectF(w * 0.64, h * 0.62, w * 0.2, h * 0.2));
      break;
    case Symbol::Warning: {
      QPainterPath triangle;
      triangle.moveTo(w * 0.5, h * 0.06);
      triangle.lineTo(w * 0.96, h * 0.92);
      triangle.lineTo(w * 0.04, h * 0.92);
      triangle.closeSubpath();
      p.setBrush(QColor(250, 200, 30));
      p.drawPath(triangle);
      QFont f("Tahoma");
      f.setBold(true);
      f.setPixelSize(static_cast<int>(h * 0.6));
      p.setFont(f);
      p.drawText(QRect(0, static_cast<int>(h * 0.2), w, static_cast<int>(h * 0.72)), Qt::AlignCenter, "!");
      break;
    }
    case Symbol::Exit:
      p.setBrush(QColor(120, 80, 40));
      p.drawRect(QRectF(w * 0.12, h * 0.08, w * 0.42, h * 0.84));
      p.setPen(QPen(QColor(30, 140, 60), w * 0.1));
      p.drawLine(QPointF(w * 0.45, h * 0.5), QPointF(w * 0.92, h * 0.5));
      p.drawLine(QPointF(w * 0.92, h * 0.5), QPointF(w * 0.74, h * 0.32));
      p.drawLine(QPointF(w * 0.92, h * 0.5), QPointF(w * 0.74, h * 0.68));
      break;
    case Symbol::Save:
      p.setBrush(QColor(60, 90, 160));
      p.drawRect(QRectF(w * 0.1, h * 0.1, w * 0.8, h * 0.8));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(w * 0.25, h * 0.1, w * 0.5, h * 0.32));
      break;
    case Symbol::Back:
      p.setPen(QPen(QColor(190, 50, 50), w * 0.12));
      p.drawLine(QPointF(w * 0.15, h * 0.5), QPointF(w * 0.85, h * 0.5));
      p.drawLine(QPointF(w * 0.15, h * 0.5), QPointF(w * 0.4, h * 0.25));
      p.drawLine(QPointF(w * 0.15, h * 0.5), QPointF(w * 0.4, h * 0.75));
      break;
    case Symbol::Logo: {
      p.setBrush(QColor(20, 50, 90));
      p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 6, 6);
      QFont f("Tahoma");
      f.setBold(true);
      f.setPixelSize(static_cast<int>(h * 0.45));
      p.setFont(f);
      p.setPen(Qt::white);
      p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, words);
      break;
    }
    case Symbol::Words:
      drawWords(p, words, w, h);
      break;
  }
}

}  // namespace

std::vector<host::ui::PictureDef> modulePictures() {
  // A file that several forms name is drawn once, as the first names it.
  std::vector<host::ui::PictureDef> all;
  for (auto list : {reports::prism::settingsFormPictures(), reports::extract::mandatoryDialogPictures(),
                    discount::dialogs::dialogPictures()})
    for (auto& p : list) {
      bool known = false;
      for (const auto& q : all) known = known || q.file == p.file;
      if (!known) all.push_back(std::move(p));
    }
  return all;
}

void writePictures(const std::filesystem::path& folder, const std::vector<host::ui::PictureDef>& pictures) {
  // Drawing needs no screen.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  host::ui::qt::ensureApplication();
  std::filesystem::create_directories(folder);
  for (const auto& pic : pictures) {
    QImage img(pic.width, pic.height, QImage::Format_RGB32);
    img.fill(pic.symbol == Symbol::Words ? QColor(236, 233, 216) : QColor(255, 255, 255));
    {
      QPainter painter(&img);
      drawSymbol(painter, pic.symbol, QString::fromStdString(pic.words), pic.width, pic.height);
    }
    const auto file = folder / pic.file;
    if (!img.save(QString::fromStdString(file.string()), "BMP"))
      throw std::runtime_error("cannot write the picture " + file.string());
  }
}

}  // namespace app
