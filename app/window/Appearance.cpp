/*
 * Turns the stored appearance setting into the application's palette. StoredAppearance and
 * AppearanceCode share the codes "light" and "dark"; any other text reads back as following the
 * desktop. UseAppearance saves the desktop's palette in a static the first time a chosen palette
 * replaces it, and puts it back when the desktop is followed again. Both chosen palettes are built
 * by Made from a few colours, then adjusted.
 */
#include "Appearance.h"

#include <QApplication>
#include <optional>

#include "SettingKeys.h"
#include "SettingsStore.h"

namespace quorvel {
namespace {

std::optional<QPalette>& DesktopPalette() {
  // Holds a palette only while a light or dark one is in use.
  static std::optional<QPalette> palette;
  return palette;
}

}  // namespace

TAppearance StoredAppearance(TSettingsStore& Store) {
  const std::string code = Store.Read(keys::kAppearance);
  if (code == AppearanceCode(TAppearance::Light)) return TAppearance::Light;
  if (code == AppearanceCode(TAppearance::Dark)) return TAppearance::Dark;
  return TAppearance::FollowDesktop;
}

const char* AppearanceCode(TAppearance Appearance) {
  switch (Appearance) {
    case TAppearance::Light:
      return "light";
    case TAppearance::Dark:
      return "dark";
    case TAppearance::FollowDesktop:
      break;
  }
  // Following the desktop stores the empty text, which StoredAppearance reads back as
  // FollowDesktop.
  return "";
}

void UseAppearance(TAppearance Appearance) {
  // The desktop's palette while a chosen one replaces it.
  std::optional<QPalette>& desktop = DesktopPalette();
  if (Appearance == TAppearance::FollowDesktop) {
    if (desktop) QApplication::setPalette(*desktop);
    // Cleared so that the next chosen palette saves the desktop's palette afresh.
    desktop.reset();
    return;
  }
  // Saved only when none is kept: going from light to dark keeps the desktop's palette, not the
  // light one.
  if (!desktop) desktop = QApplication::palette();
  QApplication::setPalette(Appearance == TAppearance::Dark ? DarkPalette() : LightPalette());
}

namespace {

// One palette from its few colours; the shades between follow from them.
QPalette Made(const QColor& window, const QColor& base, const QColor& text, const QColor& dimmed) {
  const QColor accent(42, 130, 218);
  QPalette palette;
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::AlternateBase, window);
  palette.setColor(QPalette::ToolTipBase, window);
  palette.setColor(QPalette::ToolTipText, text);
  palette.setColor(QPalette::PlaceholderText, dimmed);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, window);
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::BrightText, Qt::red);
  palette.setColor(QPalette::Link, accent);
  palette.setColor(QPalette::Highlight, accent);
  // The shades derive from the window colour: lighter(150) makes it 1.5 times as bright,
  // darker(200) half as bright.
  palette.setColor(QPalette::Light, window.lighter(150));
  palette.setColor(QPalette::Midlight, window.lighter(125));
  palette.setColor(QPalette::Mid, window.darker(130));
  palette.setColor(QPalette::Dark, window.darker(200));
  palette.setColor(QPalette::Shadow, Qt::black);
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, dimmed);
  return palette;
}

}  // namespace

QPalette DarkPalette() {
  QPalette palette =
      Made(QColor(53, 53, 53), QColor(35, 35, 35), QColor(230, 230, 230), QColor(127, 127, 127));
  palette.setColor(QPalette::HighlightedText, Qt::black);
  return palette;
}

QPalette LightPalette() {
  QPalette palette = Made(QColor(239, 239, 239), Qt::white, Qt::black, QColor(120, 120, 120));
  // The light palette replaces Made's tooltip colours with a pale yellow ground and black text.
  palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
  palette.setColor(QPalette::ToolTipText, Qt::black);
  palette.setColor(QPalette::HighlightedText, Qt::white);
  return palette;
}

// Judged by the HSL lightness of Base: the dark palette's grey of 35 gives about 0.14, the light
// palette's white 1.0.
bool IsDark(const QPalette& Palette) { return Palette.color(QPalette::Base).lightnessF() < 0.5f; }

}  // namespace quorvel
