// The window's colours: the desktop's palette, or a light or dark one
// chosen in the settings ("appearance": "light", "dark"; anything else,
// the empty text included, follows the desktop).
#pragma once

#include <QPalette>

namespace quorvel {

class TSettingsStore;

enum class TAppearance { FollowDesktop, Light, Dark };

TAppearance StoredAppearance(TSettingsStore& Store);
// The value the setting stores for Appearance.
const char* AppearanceCode(TAppearance Appearance);

// Sets the application's palette for Appearance. Following the desktop
// gives back the palette the application had before a light or dark one
// replaced it, and leaves a palette that was never replaced alone.
void UseAppearance(TAppearance Appearance);

// The palettes of the "dark" and "light" choices.
QPalette DarkPalette();
QPalette LightPalette();

// Whether Palette shows dark text fields (its base colour is dark).
bool IsDark(const QPalette& Palette);

}  // namespace quorvel
