#include "app/shell/handler_progress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <algorithm>
#include <climits>
#include <functional>
#include <utility>

#include "common/app_constants.h"

namespace tovarin {

namespace {

qint64 g_show_after_ms = 1000;

// Reports inside a unit of work process events at most this often.
constexpr qint64 kWithinPaintMs = 20;

// Before the dialog shows, reports let the window repaint at most this often.
constexpr qint64 kPaintBeforeDialogMs = 50;

// The bar's steps per unit, so that reports inside a unit move it.
constexpr std::size_t kStepsPerUnit = 100;

int clamp_int(std::size_t v) { return static_cast<int>(std::min<std::size_t>(v, INT_MAX)); }

// A progress dialog that stays up, modal, until the handler has returned, so that no input
// reaches the window in between: Escape and its close button hide it no more. With a Cancel
// button, they and the button only ask to cancel.
class HeldDialog final : public QProgressDialog {
  public:
    HeldDialog(const QString& label, QWidget* parent, std::function<void()> on_cancel)
        : QProgressDialog(label, on_cancel ? QStringLiteral("Cancel") : QString(), 0, 0, parent),
          on_cancel_(std::move(on_cancel)) {
        // the base's own answer hides the dialog and resets the bar
        disconnect(this, &QProgressDialog::canceled, this, nullptr);
        if (on_cancel_)
            connect(this, &QProgressDialog::canceled, this, [this] { on_cancel_(); });
        else
            setCancelButton(nullptr);
    }
    void reject() override { emit canceled(); }

  protected:
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        emit canceled();
    }

  private:
    std::function<void()> on_cancel_;
};

}  // namespace

void HandlerProgress::set_show_after_ms(qint64 ms) { g_show_after_ms = ms; }
qint64 HandlerProgress::show_after_ms() { return g_show_after_ms; }

HandlerProgress::HandlerProgress(QWidget* parent, const QString& label, Cancel cancel)
    : parent_(parent), label_(label), cancellable_(cancel == Cancel::Yes) {
    clock_.start();
    within_.emplace([this](std::size_t done, std::size_t total) { report_within(done, total); });
}

HandlerProgress::~HandlerProgress() {
    if (dialog_) dialog_->hide();
}

Progress HandlerProgress::callback() {
    return [this](std::size_t done, std::size_t total) {
        throw_if_cancelled();
        report(done, total);
        throw_if_cancelled();
    };
}

void HandlerProgress::report(std::size_t done, std::size_t total) {
    units_done_ = done;
    units_ = total;
    show_value(static_cast<double>(done), total);
}

void HandlerProgress::settle() {
    within_.reset();
    if (!cancellable_) return;
    cancellable_ = false;
    if (!dialog_) return;
    if (auto* button = dialog_->findChild<QPushButton*>()) button->setEnabled(false);
}

void HandlerProgress::report_within(std::size_t done, std::size_t total) {
    throw_if_cancelled();
    if (painted_at_ >= 0 && clock_.elapsed() - painted_at_ < kWithinPaintMs) return;
    // the bar moves inside a unit only once the run has said how many there are
    const double part = units_ > 0 && total > 0 ? static_cast<double>(done) / total : 0.0;
    show_value(static_cast<double>(units_done_) + part, units_);
    throw_if_cancelled();
}

void HandlerProgress::show_value(double done, std::size_t total) {
    if (!dialog_) {
        if (const qint64 now = clock_.elapsed(); now < g_show_after_ms) {
            // before the dialog shows the window still repaints (a part uncovered, a resize)
            // at most every kPaintBeforeDialogMs; its input waits until the handler returns
            if (painted_at_ < 0 || now - painted_at_ >= kPaintBeforeDialogMs) {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                painted_at_ = clock_.elapsed();
            }
            return;
        }
        std::function<void()> on_cancel;
        if (cancellable_) on_cancel = [this] { request_cancel(); };
        dialog_ = std::make_unique<HeldDialog>(label_, parent_, std::move(on_cancel));
        dialog_->setWindowTitle(QString::fromUtf8(APP_TITLE));
        dialog_->setWindowModality(Qt::ApplicationModal);
        dialog_->setMinimumDuration(0);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->show();
    }
    const std::size_t steps = total <= INT_MAX / kStepsPerUnit ? kStepsPerUnit : 1;
    dialog_->setMaximum(clamp_int(total * steps));
    dialog_->setValue(clamp_int(static_cast<std::size_t>(done * static_cast<double>(steps))));
    // Paints the dialog. Without Cancel user input waits until the handler has returned; with
    // it the modal dialog takes the clicks and keys, the window's stay blocked.
    QCoreApplication::processEvents(cancellable_ ? QEventLoop::AllEvents
                                                 : QEventLoop::ExcludeUserInputEvents);
    painted_at_ = clock_.elapsed();
}

void HandlerProgress::throw_if_cancelled() const {
    if (cancelled_ && cancellable_) throw RunCancelled{};
}

void HandlerProgress::request_cancel() {
    if (!cancellable_ || cancelled_) return;
    cancelled_ = true;
    dialog_->setLabelText(QString::fromUtf8("Cancelling\u2026"));
    if (auto* button = dialog_->findChild<QPushButton*>()) button->setEnabled(false);
}

}  // namespace tovarin
