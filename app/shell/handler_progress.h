#pragma once
// The busy cursor and, once a long handler has run for about a second, a modal progress dialog
// for it. The handler still runs on the event thread, the window's only one: the window (before
// the dialog shows) and the dialog repaint at the engine's progress reports, and no handler can
// start inside another. A
// cancellable dialog has a Cancel button (Escape and its close button do the same): the next
// progress report then throws RunCancelled, which ends the engine call before it stores
// anything. The dialog stays, and keeps the window's input blocked, until the handler returns;
// it closes and the cursor comes back when this goes out of scope.

#include <QElapsedTimer>
#include <QString>
#include <cstddef>
#include <memory>
#include <optional>

#include "app/shell/busy_cursor.h"
#include "platform/progress.h"

class QProgressDialog;
class QWidget;

namespace tovarin {

class HandlerProgress {
  public:
    enum class Cancel { No, Yes };

    HandlerProgress(QWidget* parent, const QString& label, Cancel cancel = Cancel::No);
    ~HandlerProgress();
    HandlerProgress(const HandlerProgress&) = delete;
    HandlerProgress& operator=(const HandlerProgress&) = delete;

    // The callback to hand to the engine's long steps; it must not outlive this. Under a
    // cancellable dialog it throws RunCancelled once Cancel has been pressed.
    Progress callback();
    // Paints; never throws.
    void report(std::size_t done, std::size_t total);
    // The engine call has returned: from here on Cancel is not offered.
    void settle();
    bool cancelled() const { return cancelled_; }

    // How long a handler runs before the dialog shows (tests make it 0).
    static void set_show_after_ms(qint64 ms);
    static qint64 show_after_ms();

  private:
    // A report inside one unit of work: moves the bar within the unit under way.
    void report_within(std::size_t done, std::size_t total);
    void show_value(double done, std::size_t total);
    void throw_if_cancelled() const;
    void request_cancel();

    BusyCursor cursor_;
    QWidget* parent_;
    QString label_;
    bool cancellable_;
    bool cancelled_ = false;
    QElapsedTimer clock_;
    qint64 painted_at_ = -1;                  // the clock when events were last processed
    std::size_t units_done_ = 0, units_ = 0;  // the last report's
    std::unique_ptr<QProgressDialog> dialog_;
    std::optional<WithinListener> within_;
};

}  // namespace tovarin
