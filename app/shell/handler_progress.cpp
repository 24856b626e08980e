#include "app/shell/handler_progress.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <algorithm>
#include <climits>

#include "common/app_constants.h"

namespace tovarin {

namespace {

qint64 g_show_after_ms = 1000;

int clamp_int(std::size_t v) { return static_cast<int>(std::min<std::size_t>(v, INT_MAX)); }

}  // namespace

void HandlerProgress::set_show_after_ms(qint64 ms) { g_show_after_ms = ms; }
qint64 HandlerProgress::show_after_ms() { return g_show_after_ms; }

HandlerProgress::HandlerProgress(QWidget* parent, const QString& label)
    : parent_(parent), label_(label) {
    clock_.start();
}

HandlerProgress::~HandlerProgress() {
    if (dialog_) dialog_->close();
}

Progress HandlerProgress::callback() {
    return [this](std::size_t done, std::size_t total) { report(done, total); };
}

void HandlerProgress::report(std::size_t done, std::size_t total) {
    if (!dialog_) {
        if (clock_.elapsed() < g_show_after_ms) return;
        dialog_ =
            std::make_unique<QProgressDialog>(label_, QString(), 0, clamp_int(total), parent_);
        dialog_->setWindowTitle(QString::fromUtf8(APP_TITLE));
        dialog_->setWindowModality(Qt::ApplicationModal);
        dialog_->setCancelButton(nullptr);
        dialog_->setMinimumDuration(0);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->show();
    }
    dialog_->setMaximum(clamp_int(total));
    dialog_->setValue(clamp_int(done));
    // paints the dialog; user input waits until the handler has returned
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace tovarin
