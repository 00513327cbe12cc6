#pragma once
// Runs a function once a widget has first been painted (posted, so after that
// paint has ended), or after `latest` should no paint come (a window never
// shown). For work that would compete with the first paint of a window being
// shown, such as a pass over a big file on every core.

#include <QWidget>
#include <chrono>
#include <functional>

namespace lirabo {

void AfterFirstPaint(QWidget& widget, std::function<void()> then,
                     std::chrono::milliseconds latest = std::chrono::milliseconds(500));

} // namespace lirabo
