#pragma once
// The application object: a QApplication that catches every exception leaving
// an event handler, shows it in the error box and goes on with the next event.

#include <QApplication>

namespace lirabo {

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Font substitutes for the faces the windows ask for, so that "微软雅黑" finds an
// installed CJK font (WenQuanYi Micro Hei, Noto Sans CJK) and Chinese never shows as boxes.
void InstallFontSubstitutions();

} // namespace lirabo
