// The language of the window's texts.
//
// The simplified-Chinese texts in the code are the source texts; the
// traditional-Chinese and English translations are built into the program,
// and Qt's own texts (standard buttons, the file dialog, the context menus
// of edit fields) come from Qt's translations on the system. Widgets set
// their texts through tr() and set them again on QEvent::LanguageChange, so
// a change of language shows at once.
#pragma once

#include <optional>

#include "Language.h"

namespace quorvel {

class TSettingsStore;

// The language the locale asks for: that of QLocale(), which is the system's
// locale of messages (LC_ALL, LC_MESSAGES, LANG) unless the program set a
// default locale.
TLanguage SystemLanguage();

// The choice stored under "lang"; nullopt to follow the system.
std::optional<TLanguage> StoredLanguage(TSettingsStore& Store);

// From now on the application speaks Language. Every widget is sent a
// QEvent::LanguageChange (through the event loop) when the language differs
// from the one in use.
void UseLanguage(TLanguage Language);

// The language in use; simplified Chinese until UseLanguage is called.
TLanguage CurrentLanguage();

}  // namespace quorvel
