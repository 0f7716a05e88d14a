#pragma once

#include <QString>

class QAbstractButton;
class QWidget;

// The start button's and the window's icons: the icon theme's icon of a name where the theme
// has one, else a compiled-in PNG image. Looking a name up in a desktop's themes (Adwaita and
// hicolor, say) costs about a fifth of the window's start-up, and they seldom have these
// names; so the image is shown from the first frame on, and the themes are asked only once
// that frame is drawn, their icon then taking the image's place.

// Sets the button's icon that way.
void SetButtonThemeIcon(QAbstractButton* button, const QString& themeName,
                        const QString& pngPath);

// Sets the window's icon that way.
void SetWindowThemeIcon(QWidget* window, const QString& themeName, const QString& pngPath);
