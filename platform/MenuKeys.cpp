/*
 * Gives a window's menu bar Alt navigation through a proxy style, and opens the first menu on F10
 * through a shortcut that works anywhere in the window.
 */
#include "platform/MenuKeys.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QShortcut>

namespace lirabo {

namespace {

// Alt alone reaches the menu bar whatever the widget style says.
class AltKeyNavigation : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void EnableMenuKeys(QWidget* window, QMenuBar* bar, QMenu* first) {
    auto* style = new AltKeyNavigation;
    // setStyle does not take ownership, so the style is parented to the bar and deleted along with
    // it.
    style->setParent(bar);
    bar->setStyle(style);
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), window);
    f10->setContext(Qt::WindowShortcut);
    QObject::connect(f10, &QShortcut::activated, bar, [bar, first] {
        // When the first menu is already open, F10 does nothing; otherwise making its action the
        // bar's active one pops the menu up.
        if (!first->isVisible())
            bar->setActiveAction(first->menuAction());
    });
}

} // namespace lirabo
