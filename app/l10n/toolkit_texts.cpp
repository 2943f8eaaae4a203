/*
 * Gives Qt's own widget texts the app's language. applyToolkitLanguage removes the translators
 * installed for the previous language and installs Qt's qtbase catalogue when the system has one.
 * For Khmer it also adds KhmerToolkitTranslator on top. That translator answers from a fixed table
 * matched on Qt's translation context and exact source text, and returns an empty string
 * otherwise, so Qt goes on to the other translators or shows its source text. Both translators
 * live in function-local statics, so each call replaces them rather than stacking new ones.
 */
#include "app/l10n/toolkit_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

#include <cstring>
#include <memory>


namespace vora {

namespace {

// A row matches only when both the context class name and the source text equal Qt's exactly,
// mnemonic ampersands included.
struct ToolkitText {
  const char* context;
  const char* source;  // Qt's own text, mnemonic included
  const char* km;      // UTF-8, without a mnemonic: Khmer keyboards have no Latin letters
};

// The standard buttons (QDialogButtonBox, QMessageBox) of the default and GNOME themes, the edit
// menu of line edits and text fields, and Qt's own file dialog (shown when no portal runs) with
// the file list under it.
constexpr ToolkitText kToolkitTexts[] = {
    {"QPlatformTheme", "OK", "យល់ព្រម"},
    {"QPlatformTheme", "Save", "រក្សាទុក"},
    {"QPlatformTheme", "Save All", "រក្សាទុកទាំងអស់"},
    {"QPlatformTheme", "Open", "បើក"},
    {"QPlatformTheme", "&Yes", "បាទ/ចាស"},
    {"QPlatformTheme", "Yes to &All", "បាទ/ចាស ទាំងអស់"},
    {"QPlatformTheme", "&No", "ទេ"},
    {"QPlatformTheme", "N&o to All", "ទេ ទាំងអស់"},
    {"QPlatformTheme", "Abort", "បញ្ឈប់"},
    {"QPlatformTheme", "Retry", "ព្យាយាមម្ដងទៀត"},
    {"QPlatformTheme", "Ignore", "មិនអើពើ"},
    {"QPlatformTheme", "Close", "បិទ"},
    {"QPlatformTheme", "Cancel", "បោះបង់"},
    {"QPlatformTheme", "Discard", "បោះចោល"},
    {"QPlatformTheme", "Help", "ជំនួយ"},
    {"QPlatformTheme", "Apply", "អនុវត្ត"},
    {"QPlatformTheme", "Reset", "កំណត់ឡើងវិញ"},
    {"QPlatformTheme", "Restore Defaults", "ស្ដារលំនាំដើម"},
    {"QGnomeTheme", "&OK", "យល់ព្រម"},
    {"QGnomeTheme", "&Save", "រក្សាទុក"},
    {"QGnomeTheme", "&Cancel", "បោះបង់"},
    {"QGnomeTheme", "&Close", "បិទ"},
    {"QGnomeTheme", "Close without Saving", "បិទដោយមិនរក្សាទុក"},
    {"QLineEdit", "&Undo", "មិនធ្វើវិញ"},
    {"QLineEdit", "&Redo", "ធ្វើវិញ"},
    {"QLineEdit", "Cu&t", "កាត់"},
    {"QLineEdit", "&Copy", "ចម្លង"},
    {"QLineEdit", "&Paste", "បិទភ្ជាប់"},
    {"QLineEdit", "Delete", "លុប"},
    {"QLineEdit", "Select All", "ជ្រើសទាំងអស់"},
    {"QWidgetTextControl", "&Undo", "មិនធ្វើវិញ"},
    {"QWidgetTextControl", "&Redo", "ធ្វើវិញ"},
    {"QWidgetTextControl", "Cu&t", "កាត់"},
    {"QWidgetTextControl", "&Copy", "ចម្លង"},
    {"QWidgetTextControl", "Copy &Link Location", "ចម្លងទីតាំងតំណ"},
    {"QWidgetTextControl", "&Paste", "បិទភ្ជាប់"},
    {"QWidgetTextControl", "Delete", "លុប"},
    {"QWidgetTextControl", "Select All", "ជ្រើសទាំងអស់"},
    {"QFileDialog", "Open", "បើក"},
    {"QFileDialog", "Save As", "រក្សាទុកជា"},
    {"QFileDialog", "Find Directory", "រកថត"},
    {"QFileDialog", "&Open", "បើក"},
    {"QFileDialog", "&Save", "រក្សាទុក"},
    {"QFileDialog", "&Choose", "ជ្រើសរើស"},
    {"QFileDialog", "Look in:", "មើលក្នុង៖"},
    {"QFileDialog", "File &name:", "ឈ្មោះឯកសារ៖"},
    {"QFileDialog", "Directory:", "ថត៖"},
    {"QFileDialog", "Files of type:", "ប្រភេទឯកសារ៖"},
    {"QFileDialog", "Back", "ថយក្រោយ"},
    {"QFileDialog", "Go back", "ត្រឡប់ទៅក្រោយ"},
    {"QFileDialog", "Forward", "ទៅមុខ"},
    {"QFileDialog", "Go forward", "បន្តទៅមុខ"},
    {"QFileDialog", "Parent Directory", "ថតមេ"},
    {"QFileDialog", "Go to the parent directory", "ទៅថតមេ"},
    {"QFileDialog", "Create New Folder", "បង្កើតថតថ្មី"},
    {"QFileDialog", "Create a New Folder", "បង្កើតថតថ្មីមួយ"},
    {"QFileDialog", "List View", "ទិដ្ឋភាពបញ្ជី"},
    {"QFileDialog", "Change to list view mode", "ប្ដូរទៅទិដ្ឋភាពបញ្ជី"},
    {"QFileDialog", "Detail View", "ទិដ្ឋភាពលម្អិត"},
    {"QFileDialog", "Change to detail view mode", "ប្ដូរទៅទិដ្ឋភាពលម្អិត"},
    {"QFileDialog", "Sidebar", "របារចំហៀង"},
    {"QFileDialog", "List of places and bookmarks", "បញ្ជីទីតាំង និងចំណាំ"},
    {"QFileDialog", "Files", "ឯកសារ"},
    {"QFileDialog", "Recent Places", "ទីតាំងថ្មីៗ"},
    {"QFileDialog", "Show ", "បង្ហាញ "},  // before a column's name, in the list header's menu
    {"QFileDialog", "&Rename", "ប្ដូរឈ្មោះ"},
    {"QFileDialog", "&Delete", "លុប"},
    {"QFileDialog", "Show &hidden files", "បង្ហាញឯកសារលាក់"},
    {"QFileDialog", "&New Folder", "ថតថ្មី"},
    {"QFileDialog", "New Folder", "ថតថ្មី"},
    {"QFileDialog", "Are you sure you want to delete '%1'?", "ពិតជាចង់លុប '%1' មែនទេ?"},
    {"QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?",
     "'%1' ត្រូវបានការពារមិនឲ្យកែ។\nនៅតែចង់លុបវាឬ?"},
    {"QFileDialog", "Could not delete directory.", "មិនអាចលុបថតបានទេ។"},
    {"QFileSystemModel", "Name", "ឈ្មោះ"},
    {"QFileSystemModel", "Size", "ទំហំ"},
    {"QFileSystemModel", "Type", "ប្រភេទ"},
    {"QFileSystemModel", "Date Modified", "ថ្ងៃកែប្រែ"},
    {"QFileSystemModel", "Computer", "កុំព្យូទ័រ"},
    {"QAbstractFileIconProvider", "Folder", "ថត"},
    {"QAbstractFileIconProvider", "Drive", "ដ្រាយ"},
};

// The translators installed for the language in effect.
std::unique_ptr<QTranslator>& qtTranslator() {
  // A function-local static keeps the translator alive between calls so that the next call can
  // remove it; QCoreApplication keeps only the pointer.
  static std::unique_ptr<QTranslator> t;
  return t;
}
std::unique_ptr<QTranslator>& ownTranslator() {
  static std::unique_ptr<QTranslator> t;
  return t;
}

// Removes the translator from the application before destroying it, so Qt is not left pointing at
// a deleted object; an empty slot does nothing.
void drop(std::unique_ptr<QTranslator>& t) {
  if (!t) return;
  QCoreApplication::removeTranslator(t.get());
  t.reset();
}

}  // namespace

QString KhmerToolkitTranslator::translate(const char* context, const char* sourceText, const char*, int) const {
  // A null context or source gives an empty string, which Qt treats as no translation.
  if (!context || !sourceText) return {};
  // A linear scan in which the first matching row wins; the disambiguation and count arguments are
  // ignored, so each context and source pair has one wording.
  for (const ToolkitText& t : kToolkitTexts) {
    if (std::strcmp(t.context, context) == 0 && std::strcmp(t.source, sourceText) == 0) {
      return QString::fromUtf8(t.km);
    }
  }
  return {};
}

void applyToolkitLanguage(LocaleCode language) {
  // Both are removed first, so switching languages, or calling twice with the same one, leaves at
  // most one of each installed.
  drop(qtTranslator());
  drop(ownTranslator());
  const QLocale locale(language == LocaleCode::km ? QLocale::Khmer : QLocale::English, QLocale::Cambodia);
  // Qt's own catalogue where the system has one for the language.
  auto qt = std::make_unique<QTranslator>();
  // Looks in Qt's translations folder for a qtbase file named after this locale; when none loads,
  // the unique_ptr is discarded at the end of the block and Qt's built-in texts stay.
  if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(qt.get());
    // Ownership moves to the static only after installation, so a failed load leaves the slot
    // empty for the next drop.
    qtTranslator() = std::move(qt);
  }
  // Ours after Qt's: the last installed is asked first, and ours has the app's own wording.
  if (language == LocaleCode::km) {
    // English installs no translator of its own, because Qt's source texts are already English.
    ownTranslator() = std::make_unique<KhmerToolkitTranslator>();
    QCoreApplication::installTranslator(ownTranslator().get());
  }
}

}  // namespace vora
