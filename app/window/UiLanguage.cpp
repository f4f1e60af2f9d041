/*
 * Installs the translators for one language: the program's own built-in translation, when there is
 * one, and Qt's translation of its own texts from Qt's translations folder. UseLanguage first
 * removes and deletes every translator it installed before, then installs the new pair. After the
 * first call, asking again for the language in use does nothing. The current language and whether
 * UseLanguage has run are kept in state shared by these functions.
 */
#include "UiLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <vector>

#include "SettingKeys.h"
#include "SettingsStore.h"

namespace quorvel {
namespace {

struct TTranslations {
  const char* Own;     // built in; none for the source language
  const char* QtBase;  // Qt's own, in Qt's translations folder; none for English
};

TTranslations TranslationsOf(TLanguage Language) {
  switch (Language) {
    case TLanguage::TraditionalChinese:
      return {":/i18n/quorvel_zh_TW.qm", "qtbase_zh_TW.qm"};
    case TLanguage::English:
      return {":/i18n/quorvel_en.qm", nullptr};
    case TLanguage::SimplifiedChinese:
      break;
  }
  // Simplified Chinese is the source language, so only Qt's translation is loaded for it.
  return {nullptr, "qtbase_zh_CN.qm"};
}

TLanguage current = TLanguage::SimplifiedChinese;
// Makes the first UseLanguage call install translators even when it asks for the default language.
bool used = false;

// Owned by the application object, so that they end with it.
std::vector<QPointer<QTranslator>>& Installed() {
  static std::vector<QPointer<QTranslator>> translators;
  return translators;
}

void Install(const QString& File) {
  // The translator is a child of the application object. It is deleted at once when it cannot be
  // loaded or installed, so only working translators are listed.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (translator->load(File) && QCoreApplication::installTranslator(translator))
    Installed().emplace_back(translator);
  else
    delete translator;
}

}  // namespace

TLanguage SystemLanguage() { return LanguageOfLocale(QLocale().name().toStdString()); }

std::optional<TLanguage> StoredLanguage(TSettingsStore& Store) {
  return LanguageFromCode(Store.Read(keys::kLanguage));
}

void UseLanguage(TLanguage Language) {
  if (used && Language == current) return;
  used = true;
  current = Language;
  for (const QPointer<QTranslator>& translator : Installed()) {
    // The QPointer is null once the application object has deleted the translator.
    if (translator == nullptr) continue;
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
  Installed().clear();
  const TTranslations files = TranslationsOf(Language);
  if (files.Own != nullptr) Install(QString::fromLatin1(files.Own));
  if (files.QtBase != nullptr)
    Install(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/" + QString::fromLatin1(files.QtBase));
}

TLanguage CurrentLanguage() { return current; }

}  // namespace quorvel
