/*
 * Takes one stack through modeless forms, two nested modal ones, then hiding, release and
 * destruction, each step building on the state the last one left.
 */
#include "host/ui/form_stack.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace host::ui;

namespace {

std::unique_ptr<Form> shownForm() {
  auto f = std::make_unique<Form>();
  // Set by hand, as no UI shows the form; without it the stack would not count it.
  f->Visible = true;
  return f;
}

}  // namespace

TEST(FormStack, ModalFormsNestAndModelessOnesCountWhileTheyAreShown) {
  FormStack stack;
  auto a = shownForm(), b = shownForm(), outer = shownForm(), inner = shownForm();
  auto viewOfA = std::make_shared<int>(1);
  std::weak_ptr<int> firstViewOfA = viewOfA;
  stack.addModeless(*a, std::move(viewOfA));
  stack.addModeless(*b);
  EXPECT_EQ(stack.active(), b.get());
  {
    auto o = stack.pushModal(*outer);
    {
      // Declared in the inner block, so this handle goes before the outer one and the right entry
      // is popped.
      auto i = stack.pushModal(*inner);
      EXPECT_EQ(stack.forms(), (std::vector<Form*>{a.get(), b.get(), outer.get(), inner.get()}));
      EXPECT_EQ(stack.active(), inner.get());
      inner->hide();  // still on the stack, no longer shown
      EXPECT_EQ(stack.active(), outer.get());
    }
    EXPECT_EQ(stack.active(), outer.get());
  }
  EXPECT_EQ(stack.active(), b.get());

  // Shown again: one entry, the last, and the earlier view let go.
  stack.addModeless(*a, std::make_shared<int>(2));
  EXPECT_TRUE(firstViewOfA.expired());
  EXPECT_EQ(stack.forms(), (std::vector<Form*>{b.get(), a.get()}));
  EXPECT_EQ(stack.active(), a.get());

  // Hidden, released or gone: out of the count.
  b->hide();
  EXPECT_EQ(stack.forms(), std::vector<Form*>{a.get()});
  a->release();
  EXPECT_EQ(stack.active(), nullptr);
  auto c = shownForm();
  stack.addModeless(*c);
  c.reset();
  // The entry still points to the destroyed form; the life token is tested first, so that pointer
  // is not followed.
  EXPECT_TRUE(stack.forms().empty());
  EXPECT_EQ(stack.active(), nullptr);
}
