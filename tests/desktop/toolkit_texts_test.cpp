// The toolkit's own texts follow the app's language: the standard buttons of a dialog and the
// edit menu of a line edit, as the user switches the language in the app.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <memory>

#include "tests/ui/ui_support.h"

namespace vora {
namespace {

using testing::settle;

// The menu's action texts without their shortcuts.
QStringList menuTexts(QLineEdit& edit) {
  std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList out;
  for (QAction* a : menu->actions()) {
    if (!a->isSeparator()) out << a->text().section(QLatin1Char('\t'), 0, 0);
  }
  return out;
}

class ToolkitTexts : public testing::PageTest {};

TEST_F(ToolkitTexts, DialogButtonsAndTheEditMenuFollowTheLanguage) {
  struct Case {
    const char* locale;
    QStringList buttons;  // Ok, Cancel, Yes, No, Close
    QStringList menu;
  };
  const std::vector<Case> cases = {
      {"km",
       {"យល់ព្រម", "បោះបង់", "បាទ/ចាស", "ទេ", "បិទ"},
       {"មិនធ្វើវិញ", "ធ្វើវិញ", "កាត់", "ចម្លង", "បិទភ្ជាប់", "លុប", "ជ្រើសទាំងអស់"}},
      {"en",
       {"OK", "Cancel", "&Yes", "&No", "Close"},
       {"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"}},
      // And back: the app's translator is not left behind nor stacked.
      {"km",
       {"យល់ព្រម", "បោះបង់", "បាទ/ចាស", "ទេ", "បិទ"},
       {"មិនធ្វើវិញ", "ធ្វើវិញ", "កាត់", "ចម្លង", "បិទភ្ជាប់", "លុប", "ជ្រើសទាំងអស់"}},
  };
  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                       QDialogButtonBox::No | QDialogButtonBox::Close);
  QLineEdit edit(QStringLiteral("text"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    // As the header's language button does.
    if (state().locale != c.locale) state().toggleLocale();
    settle();
    const QStringList buttons = {box.button(QDialogButtonBox::Ok)->text(), box.button(QDialogButtonBox::Cancel)->text(),
                                 box.button(QDialogButtonBox::Yes)->text(), box.button(QDialogButtonBox::No)->text(),
                                 box.button(QDialogButtonBox::Close)->text()};
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_EQ(menuTexts(edit), c.menu);
    // A box made now says the same.
    QDialogButtonBox fresh(QDialogButtonBox::Ok);
    EXPECT_EQ(fresh.button(QDialogButtonBox::Ok)->text(), c.buttons[0]);
  }
}

}  // namespace
}  // namespace vora
