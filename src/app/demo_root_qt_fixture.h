// The demo root fixture for forms drawn by the Qt UI without a screen: the
// offscreen platform and the application once per suite, and the check that
// every control of a form has a visible widget inside the dialog.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QDialog>
#include <QWidget>

#include "app/demo_root_fixture.h"
#include "host/ui/qt/qt_ui.h"

namespace app::testing {

class DemoRootQtFixture : public DemoRootFixture {
 protected:
  static void SetUpTestSuite() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    host::ui::qt::ensureApplication();
  }
  // Every control the form shows is drawn, visible and inside the dialog
  // (a holder's panels that stand hidden are not shown).
  static void expectEveryControlDrawn(host::ui::qt::FormView& view, host::ui::Form& form) {
    EXPECT_EQ(view.controlsWithoutVisibleWidget(), std::vector<std::string>{});
    for (host::ui::Control* c : form.allControls()) {
      if (!c->shownOnForm()) continue;
      SCOPED_TRACE(c->path());
      QWidget* w = view.widgetFor(*c);
      ASSERT_NE(w, nullptr);
      EXPECT_TRUE(w->isVisible());
      EXPECT_TRUE(view.dialog().rect().contains(w->mapTo(&view.dialog(), w->rect().bottomRight())));
    }
  }
};

}  // namespace app::testing
