#include "app/themeicon.h"

#include <QAbstractButton>
#include <QEvent>
#include <QIcon>
#include <QImageReader>
#include <QMetaObject>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <utility>

namespace {

QIcon CompiledInIcon(const QString& pngPath)
{
    // Read as PNG outright: left to work out the format, Qt's reader first loads and asks
    // every image-format plugin installed, which costs start-up time and memory for nothing.
    QImageReader reader(pngPath, "png");
    reader.setAutoDetectImageFormat(false);
    return QIcon(QPixmap::fromImage(reader.read()));
}

// Gives the widget the theme's icon of that name, if the themes have one, once it has been
// painted for the first time: the task runs from the event loop after that paint, by when
// the frame it belongs to has gone to the screen. It goes with the widget if never painted.
class ThemeIconOnceDrawn : public QObject {
public:
    ThemeIconOnceDrawn(QWidget* widget, QString themeName,
                       std::function<void(const QIcon&)> setIcon)
        : QObject(widget), themeName(std::move(themeName)), setIcon(std::move(setIcon))
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this, [this] { LookUp(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void LookUp()
    {
        // QIcon::fromTheme's own test for an icon that the themes have.
        const QIcon themed = QIcon::fromTheme(themeName);
        if (!themed.isNull() && !themed.availableSizes().isEmpty())
            setIcon(themed);
        deleteLater();
    }

    const QString themeName;
    const std::function<void(const QIcon&)> setIcon;
};

} // namespace

void SetButtonThemeIcon(QAbstractButton* button, const QString& themeName,
                        const QString& pngPath)
{
    button->setIcon(CompiledInIcon(pngPath));
    new ThemeIconOnceDrawn(button, themeName,
                           [button](const QIcon& icon) { button->setIcon(icon); });
}

void SetWindowThemeIcon(QWidget* window, const QString& themeName, const QString& pngPath)
{
    window->setWindowIcon(CompiledInIcon(pngPath));
    new ThemeIconOnceDrawn(window, themeName,
                           [window](const QIcon& icon) { window->setWindowIcon(icon); });
}
