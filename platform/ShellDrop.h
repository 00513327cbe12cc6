#pragma once
// File drops from the desktop onto one widget, delivered as a DropFilesEvent.
//
// DragAcceptFiles() makes a widget a drop target for local files: the drag is
// accepted while it carries at least one local file, and the drop is sent to
// the widget as a DropFilesEvent holding the dropped paths as bytes, exactly as
// the file system names them (not re-encoded). Only that widget accepts drops.
// A path is passed on as its URI spells it, even when that cannot name a file
// (a "%00" gives a NUL byte): the receiver refuses such a path with a reason
// instead of taking the part before the NUL for it.

#include <QByteArrayList>
#include <QEvent>
#include <QObject>

class QMimeData;
class QWidget;

namespace lirabo {

class DropFilesEvent : public QEvent {
public:
    static QEvent::Type EventType();
    explicit DropFilesEvent(QByteArrayList paths) : QEvent(EventType()), paths_(std::move(paths)) {}
    [[nodiscard]] const QByteArrayList& Paths() const { return paths_; }

private:
    QByteArrayList paths_;
};

// The local file paths of a drag, in order; remote URLs are left out.
QByteArrayList LocalFilePaths(const QMimeData& mime);

void DragAcceptFiles(QWidget* target, bool accept);

} // namespace lirabo
