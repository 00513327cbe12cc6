#pragma once
// Keyboard access to a window's menu bar as on the desktop Lirabo's menus come
// from: F10 opens the first menu, Alt alone highlights the bar, arrows and
// Enter work in it.

class QMenu;
class QMenuBar;
class QWidget;

namespace lirabo {

void EnableMenuKeys(QWidget* window, QMenuBar* bar, QMenu* first);

} // namespace lirabo
