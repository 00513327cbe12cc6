#pragma once
// Lirabo's own title bar, for its frameless window on Wayland. Where the
// compositor draws no title bar (weston, mutter) the one Qt draws itself offers
// a maximise button, which a window of one size cannot obey: choosing it ends
// the program with a protocol error. This bar offers only what the window can
// do: its caption (the window's title, followed as it changes), 最小化 where
// the window's flags ask for a minimise button, and 关闭 (the window's own
// close, so the place is stored as on any close). Dragging the bar moves the
// window through the compositor; a double click does nothing.
// It paints with the palette (a dark theme is followed) in the desktop's title
// font, and never takes the keyboard focus from the reading view.
//
// It lies over the top of its window at the window's full width, and sets the
// window's top contents margin to its height, so what the window lays out
// (the menu bar, the client area) starts below it.

#include <QString>
#include <QWidget>

class QAbstractButton;

namespace lirabo {

class WaylandTitleBar : public QWidget {
public:
    explicit WaylandTitleBar(QWidget* window);

    // The caption shown, unelided: the window's title.
    [[nodiscard]] QString Caption() const { return caption_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void FollowWindow();

    QWidget* window_;
    QString caption_;
    QAbstractButton* minimize_ = nullptr; // none where the window asks for none
    QAbstractButton* close_;
};

} // namespace lirabo
