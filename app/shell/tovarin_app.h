#pragma once
// The main window. All program state lives here; each tab's builder and handlers are in
// their own source file (noted per section).

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/dialogs.h"
#include "app/shell/input_digest.h"
#include "app/tabs/study_form.h"
#include "engine/probit/dose_table.h"
#include "engine/session/analysis_session.h"
#include "engine/session/time_course.h"
#include "report/layout/report_options.h"

class QTabWidget;
class QTreeWidget;
class QComboBox;
class QLabel;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QTimer;
class QDialog;
class QButtonGroup;
class QCPAxisRect;
class QCPAxis;

namespace tovarin {

class Splash;
class SizeSpin;
class PlotFigure;
class PlotToolbar;
class LegendList;
class Plot3DCanvas;
class PackColumn;
class ResultTable;
struct ResultColumn;
struct ExportFormat;
struct InputKind;

struct PlotStyle {
    std::optional<QString> color;
    std::optional<QString> marker;
};

class TovarinApp : public QWidget {
    Q_OBJECT
  public:
    // `dialogs` defaults to the native ones; tests pass their own.
    explicit TovarinApp(std::unique_ptr<Dialogs> dialogs = nullptr);
    ~TovarinApp() override;

    Dialogs& dialogs() { return *dialogs_; }

    // ---- state (start-up values set by _init_ui) ----
    std::optional<DoseTable> df;
    // The held analysis (the engine's session, shared with the command line); the attributes
    // below name its parts.
    AnalysisSession session;
    std::map<std::string, TreatmentResult>& results = session.results;
    DoseTable& tox_df = session.tox_df;
    std::shared_ptr<const DoseTable>& df_parsed = session.df_parsed;
    std::optional<std::optional<std::string>>& tcol = session.tcol;  // outer: set by a run
    std::map<std::string, PlotStyle> style_map;
    std::optional<CombinedFit>& combo = session.combo;
    std::optional<RatioTable>& ratios_df = session.ratios_df;

    // ---- shell (app_shell.cpp, themes.cpp, console_tab.cpp) ----
    // Shows and fills the window; run once by init_timer. Calling it directly (tests) stops
    // the timer first, so start-up can be run without waiting.
    void _init_ui();
    void _build_ui();
    void _build_console_tab();
    void _apply_light_theme();
    void _apply_dark_theme();
    void switch_theme();
    void log(const QString& msg);

    QTabWidget* notebook = nullptr;
    QWidget* tab_template = nullptr;
    QWidget* tab_analyze = nullptr;
    QWidget* tab_plot = nullptr;
    QWidget* tab_export = nullptr;
    QWidget* tab_citation = nullptr;
    QWidget* tab_console = nullptr;
    QPlainTextEdit* console = nullptr;
    Splash* splash = nullptr;      // null once the splash has closed
    QTimer* init_timer = nullptr;  // one-shot, 2600 ms, runs _init_ui
    QList<QImage> icon_images;     // from _load_icon_images at construction

    // Loads a file of `kind` as "Open CSV..." / "Open Excel..." would after the dialog (also
    // drops); true when it was loaded.
    bool _load_path(const InputKind& kind, const QString& path);
    // A file the user chose (dialog, drop, command line) loaded as its format says; the file
    // dialogs then open in its folder.
    void load_chosen_file(const QString& path);
    // The file named on the command line, loaded once the window is built ("Tovarin FILE").
    QString start_file;
    // The open dialog of `kind` (its filter from the table of formats), then the load.
    void _open(const InputKind& kind);

    // ---- Template tab (template_tab.cpp) ----
    void _build_template_tab();
    // The "Study" form's entries (Template tab) and their fields.
    StudyEdits study_edits{};
    StudyFields study_var() const;
    void open_csv();
    void open_excel();
    void open_excel_template();
    void load_table(DoseTable table);
    // The loaded file's name and the digest of its bytes (taken when an export needs it), and
    // the same of the file the held run read, for the provenance of the exports.
    void remember_input(const QString& path);
    std::string input_name, run_input_name;
    InputDigest input_digest, run_input_digest;
    // The loaded file and the one the held run read (UTF-8): no save may replace either.
    std::string input_path, run_input_path;
    std::vector<std::string> input_files() const { return {input_path, run_input_path}; }
    void show_information();
    void show_instructions();
    // "Loaded: budworm.csv — 12 rows read" on the Template tab and, above the results, the
    // file, rows and time of the held run, or that the loaded table is not the one analysed.
    void show_sources();
    QLabel* lbl_loaded = nullptr;
    QLabel* lbl_run_source = nullptr;
    unsigned load_serial = 0;      // counts the tables loaded
    unsigned run_load_serial = 0;  // of the table the held run analysed

    QComboBox* theme_combo = nullptr;  // bound to theme_var
    QString theme_var() const;
    void set_theme_var(const QString& v);  // every write calls switch_theme
    QTreeWidget* tree = nullptr;
    QLabel* preview_note = nullptr;  // "showing first N of M rows" for very large tables

    // ---- Analysis tab (analyze_tab.cpp) ----
    void _build_analyze_tab();
    // Its rows, top to bottom: the run button and status, the method selectors, the summary
    // table with its notes, the comparison controls and table, the ratio controls and table.
    QWidget* _build_run_row();
    QWidget* _build_method_row();
    QWidget* _build_failure_row();
    // "Guideline:" with its custom limit, and "Details..." (study_controls.cpp)
    QWidget* _build_guideline_row();
    // The chosen guideline; nothing when the custom limit is no percentage below 100.
    std::optional<ControlGuideline> guideline_choice() const;
    // The selected treatment's (else the first one's) observed against expected.
    void show_details();
    // ---- bootstrap settings (bootstrap_controls.cpp) ----
    // "Resamples:", "Seed:", "Bootstrap by:" and "Interval:", a row shown only under bootstrap
    // limits.
    QWidget* _build_bootstrap_row();
    // What an entry of that row reads wrong under bootstrap limits; nothing when both are valid.
    std::optional<QString> bootstrap_entry_problem() const;
    // Their choices into `m`, the seed from the time when none is given.
    void set_bootstrap_choices(MethodChoices& m) const;
    // The seed entry, while empty, names the held run's seed, so that a run can be repeated.
    void show_held_seed();
    QWidget* boot_row = nullptr;
    QLineEdit* boot_resamples_entry = nullptr;  // "Resamples:", 2000 at first
    QLineEdit* boot_seed_entry = nullptr;       // "Seed:", empty for one from the time
    QComboBox* boot_by_combo = nullptr;         // "Bootstrap by:" parametric or replicates
    QComboBox* boot_interval_combo = nullptr;   // "Interval:" percentile or BCa
    // The quiet note beside the status that a run was cancelled; hidden at the next run.
    QLabel* lbl_cancelled = nullptr;
    void show_cancelled(const QString& what);
    // ---- time course (time_course_tab.cpp) ----
    // "Time column:" and "Analyse:": a table of readings analysed at every time or dose.
    QWidget* _build_time_row();
    // The loaded table's columns in the "Time column:" selector, one named for a time chosen.
    void refresh_time_columns();
    // The chosen time column, or nothing ("none").
    std::optional<TimeColumn> time_column_choice() const;
    void run_time_course_analysis();
    void compute_time_comparisons();
    void compute_time_ratios();
    // The note beside lethal-time limits under the summary, or the interpretation line.
    void show_time_note();
    void show_held_run(const std::optional<std::string>& no_treatment);
    QComboBox* time_combo = nullptr;        // time_var: "none" or a column of the loaded table
    QComboBox* analyse_combo = nullptr;     // analyse_var
    std::optional<TimeCourseRun> time_run;  // the held run's strata when it had a time column
    // "X axis: time" on the Plot tab: the toxicity curve (toxicity_curve.cpp) of the held run
    QComboBox* xaxis_combo = nullptr;  // xaxis_var: "dose" or "time"
    QWidget* xaxis_box = nullptr;      // "X axis:" and its selector, shown with readings
    QWidget* _build_xaxis_box(QWidget* parent);
    bool toxicity_curve_chosen() const;
    void render_toxicity_curve();
    void _build_summary(PackColumn* col);
    // The columns of the summary and ratio tables, read from the held results when shown.
    std::vector<ResultColumn> summary_columns();
    std::vector<ResultColumn> ratio_columns();
    int ratio_rows_shown() const;
    QWidget* _build_comparison_box();
    QWidget* _build_ratio_box();
    void run_analysis();
    void compute_comparisons();
    void compute_ratios();
    // "Models...": the held run's table by every link, without and with natural mortality,
    // ranked by AIC, in a window of its own (models_view.cpp)
    void show_models();
    QPointer<QDialog> models_dialog;

    // The choices of the next run, from the "Link:", "Limits:" and "Natural mortality:"
    // selectors.
    MethodChoices method_choices() const;
    // The trim entry as a fraction: an empty entry is the automatic trim (an empty inner
    // value); nothing when it reads no percentage from 0 to 45.
    std::optional<std::optional<double>> trim_percent() const;
    // The provenance of the held run and what was computed from it (the digest of its input
    // is taken at the first call).
    Provenance held_provenance();
    std::string run_time;  // of the held run

    QLabel* lbl_status = nullptr;
    QComboBox* link_combo = nullptr;        // link_var
    QComboBox* limits_combo = nullptr;      // limits_var
    QComboBox* natural_combo = nullptr;     // natural_var
    QComboBox* gof_combo = nullptr;         // gof_df_var; idle under fiducial limits (rows)
    QComboBox* on_failure_combo = nullptr;  // on_failure_var
    QComboBox* estimation_combo = nullptr;  // "Method:"
    QLineEdit* trim_entry = nullptr;        // "Trim (%):", empty for the automatic trim
    QComboBox* guideline_combo = nullptr;   // "Guideline:"
    QLineEdit* guideline_limit = nullptr;   // "Limit (%):" of the custom guideline
    QComboBox* confidence_combo = nullptr;  // confidence_var, editable ("99 %", "97.5")
    QLineEdit* lc_levels_entry = nullptr;   // lc_levels_var, extra LC levels in percent
    QLabel* lbl_controls = nullptr;         // "Controls: ..." under the summary; hidden without
    ResultTable* tox_tree = nullptr;
    QLabel* lbl_interpretation = nullptr;
    QCheckBox* g_adjust_check = nullptr;        // g_adjust_var
    QCheckBox* numeric_sheets_check = nullptr;  // "Table: add numeric sheets" (Export tab)
    QCheckBox* observed_check = nullptr;  // "Report: include observed vs expected" (Export tab)
    QCheckBox* plot_check = nullptr;  // "Report: include the dose–mortality plot" (Export tab)
    QLineEdit* lcx_entry = nullptr;   // lcx_var
    QLabel* lbl_lcx_note = nullptr;   // why LC50 and LC90 were used; hidden when the entry reads
    QComboBox* ref_combo = nullptr;   // ref_var = its current text
    ResultTable* cmp_tree = nullptr;
    QList<QStringList> cmp_texts;    // the rows of the comparison shown
    QLabel* lbl_left_out = nullptr;  // the treatments the comparison left out; hidden without
    ResultTable* rat_tree = nullptr;

    // ---- Plot tab (plot_tab.cpp; the 3D window in plot3d_window.cpp) ----
    void _build_plot_tab();
    void render_plot();
    void _apply_axes_styles();
    void _reset_canvas();
    void save_plot();
    void open_3d_plot();
    // Saves the figure of one 3D window (its "Save 3D..." button).
    void save_3d(Plot3DCanvas* fig3d);

    // figure size in inches: the typed text, read when a figure needs it (value() throws
    // when it is no number)
    SizeSpin* fig_w = nullptr;
    SizeSpin* fig_h = nullptr;
    QComboBox* dpi_combo = nullptr;     // dpi_var
    QComboBox* xscale_combo = nullptr;  // xscale_var
    QComboBox* treat_combo = nullptr;   // treat_var; absent until the plot tab is built
    QComboBox* color_combo = nullptr;   // color_var
    QComboBox* marker_combo = nullptr;  // marker_var
    int dpi_var() const;
    QString xscale_var() const;
    QString treat_var() const;
    QString color_var() const;
    QString marker_var() const;

    QWidget* plot_canvas_frame = nullptr;  // holds canvas and toolbar
    // The plotting library's canvas is the figure itself: `fig` and `canvas` are one widget.
    PlotFigure* fig = nullptr;
    QWidget* canvas = nullptr;
    PlotToolbar* toolbar = nullptr;
    LegendList* legend_list = nullptr;  // beside the canvas when its legend does not fit
    QCPAxisRect* ax_left = nullptr;     // the axes: dose at the bottom, mortality on the left
    QCPAxis* ax_right = nullptr;        // twin vertical axis on the right, probit scale

    // ---- Export tab (export_tab.cpp) ----
    void _build_export_tab();
    void export_table(const ExportFormat& format);
    void export_pdf();
    // The report's choices of the Export tab's check boxes, for the PDF and the Word report.
    ReportOptions report_options() const;
    void export_word();  // "Generate Word Report"
    // the PDF or (`word`) the Word report of the held run, to a file the user names
    void save_report(bool word);

    // ---- Copy Citation tab (citation_tab.cpp) ----
    void _build_citation_tab();
    void copy_citation();
    QString c_style = "APA";
    QButtonGroup* c_style_group = nullptr;

  protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

  private:
    std::unique_ptr<Dialogs> dialogs_;
};

}  // namespace tovarin
