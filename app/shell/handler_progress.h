#pragma once
// The busy cursor and, once a long handler has run for about a second, a modal progress dialog
// for it. The handler still runs to completion on the event thread: the dialog only repaints,
// no user input is taken while it shows, so no handler can start inside another. The dialog
// closes and the cursor comes back when this goes out of scope.

#include <QElapsedTimer>
#include <QString>
#include <cstddef>
#include <memory>

#include "app/shell/busy_cursor.h"
#include "platform/progress.h"

class QProgressDialog;
class QWidget;

namespace tovarin {

class HandlerProgress {
  public:
    HandlerProgress(QWidget* parent, const QString& label);
    ~HandlerProgress();
    HandlerProgress(const HandlerProgress&) = delete;
    HandlerProgress& operator=(const HandlerProgress&) = delete;

    // The callback to hand to the engine's long steps; it must not outlive this.
    Progress callback();
    void report(std::size_t done, std::size_t total);

    // How long a handler runs before the dialog shows (tests make it 0).
    static void set_show_after_ms(qint64 ms);
    static qint64 show_after_ms();

  private:
    BusyCursor cursor_;
    QWidget* parent_;
    QString label_;
    QElapsedTimer clock_;
    std::unique_ptr<QProgressDialog> dialog_;
};

}  // namespace tovarin
