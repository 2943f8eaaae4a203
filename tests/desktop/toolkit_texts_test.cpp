// The toolkit's own texts follow the app's language: the standard buttons of a dialog, the edit
// menu of a line edit and Qt's own file dialog, as the user switches the language in the app.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>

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

// The texts of Qt's own file dialog (the one shown when no portal runs): Open, Cancel, the
// three labels, two tools' tips and the list's first column, without mnemonics (an open dialog
// switched back to English has its button box's "Open" where a new one has "&Open").
QStringList fileDialogTexts(const QFileDialog& dialog) {
  auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!box || !list) return {QStringLiteral("no button box or list")};
  QPushButton* accept = box->button(QDialogButtonBox::Open);
  if (!accept) accept = box->button(QDialogButtonBox::Ok);
  QPushButton* cancel = box->button(QDialogButtonBox::Cancel);
  if (!accept || !cancel) return {QStringLiteral("no Open or Cancel")};
  QStringList out{accept->text(), cancel->text()};
  for (const char* label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
    auto* l = dialog.findChild<QLabel*>(QString::fromLatin1(label));
    out << (l ? l->text() : QStringLiteral("no ") + QLatin1String(label));
  }
  for (const char* tool : {"backButton", "newFolderButton"}) {
    auto* b = dialog.findChild<QToolButton*>(QString::fromLatin1(tool));
    out << (b ? b->toolTip() : QStringLiteral("no ") + QLatin1String(tool));
  }
  out << list->model()->headerData(0, Qt::Horizontal).toString();
  for (QString& text : out) text.remove(QLatin1Char('&'));
  return out;
}

TEST_F(ToolkitTexts, TheFileDialogFollowsTheLanguage) {
  const struct Case {
    const char* locale;
    QStringList texts;
  } cases[] = {
      {"km", {"បើក", "បោះបង់", "មើលក្នុង៖", "ឈ្មោះឯកសារ៖", "ប្រភេទឯកសារ៖", "ថយក្រោយ", "បង្កើតថតថ្មី", "ឈ្មោះ"}},
      {"en", {"Open", "Cancel", "Look in:", "File name:", "Files of type:", "Back", "Create New Folder", "Name"}},
      {"km", {"បើក", "បោះបង់", "មើលក្នុង៖", "ឈ្មោះឯកសារ៖", "ប្រភេទឯកសារ៖", "ថយក្រោយ", "បង្កើតថតថ្មី", "ឈ្មោះ"}},
  };
  // As the file picker opens it, open while the language changes.
  QFileDialog open(nullptr, QStringLiteral("Photo"));
  open.setOption(QFileDialog::DontUseNativeDialog);
  open.setFileMode(QFileDialog::ExistingFile);
  open.setAcceptMode(QFileDialog::AcceptOpen);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    if (state().locale != c.locale) state().toggleLocale();
    settle();
    EXPECT_EQ(fileDialogTexts(open), c.texts);
    QFileDialog fresh(nullptr, QStringLiteral("Photo"));
    fresh.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(fileDialogTexts(fresh), c.texts);
  }
}

}  // namespace
}  // namespace vora
