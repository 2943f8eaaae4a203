/*
 * Holds the two language objects as file-level constants and picks one from a widget's locale.
 * languageOf maps a QLocale's language to "km", "en" or an empty code. of() and pick() both go
 * through lookupAppLocalizations, which throws for any other code.
 */
#include "app/l10n/l10n.h"

#include <QWidget>

#include <stdexcept>
#include <string>

namespace vora {

namespace {

const AppLocalizationsEn kEnglish;
const AppLocalizationsKm kKhmer;

std::string_view languageOf(const QLocale& locale) {
  switch (locale.language()) {
    case QLocale::Khmer:
      return "km";
    case QLocale::English:
      return "en";
    default:
      return {};
  }
}

}  // namespace

QLocale AppLocalizationsEn::locale() const { return QLocale(QLocale::English, QLocale::Cambodia); }

QString AppLocalizationsEn::deliveryMinutes(int64_t minutes) const {
  return QStringLiteral("Delivery is %1 minutes away").arg(minutes);
}

QLocale AppLocalizationsKm::locale() const { return QLocale(QLocale::Khmer, QLocale::Cambodia); }

QString AppLocalizationsKm::deliveryMinutes(int64_t minutes) const {
  return QStringLiteral("ការដឹកនៅចម្ងាយ %1 នាទី").arg(minutes);
}

const AppLocalizations& lookupAppLocalizations(std::string_view languageCode) {
  if (languageCode == "en") return kEnglish;
  if (languageCode == "km") return kKhmer;
  throw std::invalid_argument("unsupported locale \"" + std::string(languageCode) + "\"");
}

bool supportsLocale(const QLocale& locale) { return !languageOf(locale).empty(); }

const AppLocalizations& AppLocalizations::of(const QWidget* widget) {
  const QLocale locale = widget->locale();
  const std::string_view code = languageOf(locale);
  // An unsupported language is looked up by the locale's full name (e.g. "fr_FR"), so the
  // exception thrown names that locale.
  if (code.empty()) return lookupAppLocalizations(locale.name().toStdString());
  return lookupAppLocalizations(code);
}

QString pick(const QWidget* widget, std::string_view km, std::string_view en) {
  // Chooses by the widget's language object, so a widget outside a supported locale throws here as
  // well.
  const std::string_view chosen = AppLocalizations::of(widget).khmer() ? km : en;
  return QString::fromUtf8(chosen.data(), static_cast<qsizetype>(chosen.size()));
}

}  // namespace vora
