#pragma once
// The busy cursor for as long as a long handler runs on the event thread (a report, a figure
// or a table being written); the normal cursor comes back however the handler ends.

#include <QApplication>
#include <QCursor>

namespace tovarin {

class BusyCursor {
  public:
    BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace tovarin
