// The Analysis tab's "Models" view: the held run's table fitted by every link, without and with
// natural mortality, ranked by AIC, in a window of its own beside the comparison.

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>
#include <exception>

#include "app/shell/exception_text.h"
#include "app/shell/handler_progress.h"
#include "app/shell/off_loop.h"
#include "app/shell/tovarin_app.h"
#include "app/tabs/result_table.h"
#include "engine/session/model_table.h"

namespace tovarin {

void TovarinApp::show_models() {
    if (results.empty()) {
        dialogs().warning("Run the analysis first.");
        return;
    }
    if (time_run) {
        dialogs().info("Models are compared for a table without a time column.");
        return;
    }
    // the models are fitted on the table the held run analysed
    if (!df || run_load_serial != load_serial) {
        dialogs().info("The loaded table is not the one analysed: run the analysis again.");
        return;
    }
    lbl_cancelled->hide();
    try {
        HandlerProgress progress(this, QString::fromUtf8("Fitting models\u2026"),
                                 HandlerProgress::Cancel::Yes);
        // the fits run on a worker thread: a table of millions of rows takes seconds a model
        const DoseTable& table = *df;
        const MethodChoices& method = session.method;
        session.models = run_off_loop_reporting(
            progress.callback(), [&](const Progress& p) { return model_table(table, method, p); });
    } catch (const RunCancelled&) {
        show_cancelled("Models");
        return;
    } catch (...) {
        dialogs().error(QStringLiteral("Models failed: ") + what_of(std::current_exception()));
        return;
    }
    if (models_dialog) models_dialog->deleteLater();
    auto* dialog = new QDialog(this);
    dialog->setObjectName("models_dialog");
    dialog->setWindowTitle("Models");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* box = new QVBoxLayout(dialog);
    auto* note =
        new QLabel(QString::fromUtf8(
                       "Each treatment by every link, without and with natural mortality (+ C) "
                       "when it has controls; \u201cOverall\u201d sums the treatments\u2019 fits. "
                       "Akaike weights within each treatment."),
                   dialog);
    note->setWordWrap(true);
    box->addWidget(note);
    std::vector<ResultColumn> columns;
    const std::vector<std::string> headings = model_headings(session.models->confidence);
    for (std::size_t c = 0; c < headings.size(); ++c)
        columns.push_back(
            {QString::fromStdString(headings[c]), [this, c](int r) {
                 if (!session.models || r >= static_cast<int>(session.models->rows.size()))
                     return QString();
                 return QString::fromStdString(model_cells(session.models->rows[r])[c]);
             }});
    auto* table = new ResultTable(std::move(columns), 110, 12, dialog);
    table->setObjectName("models_tree");
    box->addWidget(table);
    table->show_rows(static_cast<int>(session.models->rows.size()));
    dialog->resize(1100, 420);
    models_dialog = dialog;
    dialog->show();
}

}  // namespace tovarin
