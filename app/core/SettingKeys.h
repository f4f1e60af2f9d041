// The keys of "options.ini", section "option", and the values the first
// start writes. Switches store "0" for on and anything else for off; the
// settings store's ReadSwitch and WriteSwitch are the only places that know.
#pragma once

#include <utility>

namespace quorvel::keys {

inline constexpr char kPrecision[] = "precision";  // decimals of results, 0 = general form
inline constexpr char kSave[] = "save";            // switch: keep the worksheet in its file
inline constexpr char kCopy[] = "copy";            // switch: the result also on the next line
inline constexpr char kCoop[] = "coop";            // switch: the result also on the clipboard
inline constexpr char kTop[] = "top";              // switch: the window stays on top
inline constexpr char kFont[] = "font";            // worksheet font size in points
inline constexpr char kWindowHeight[] = "fhigh";   // outer geometry of the main window
inline constexpr char kWindowWidth[] = "fwdth";
inline constexpr char kWindowTop[] = "ftop";
inline constexpr char kWindowLeft[] = "fleft";
// The window's language: a LanguageCode; absent or anything else follows
// the system's locale. Never written on the first start.
inline constexpr char kLanguage[] = "lang";
// The window's colours: "light", "dark"; absent or anything else follows
// the desktop. Never written on the first start.
inline constexpr char kAppearance[] = "appearance";

// What runs the compiled lines: "native" or "interpreter" (RoutineEngineName);
// absent or anything else is the default engine. Read once at the start;
// only where the native engine exists is there a choice. Never written on
// the first start.
inline constexpr char kEngine[] = "engine";

// Written in this order when there is no settings file yet.
inline constexpr std::pair<const char*, const char*> kFirstStartValues[] = {
    {kPrecision, "0"}, {kSave, "0"}, {kCopy, "0"}, {kCoop, "0"}, {kTop, "0"}, {kFont, "12"},
};

}  // namespace quorvel::keys
