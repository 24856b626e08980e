#include "app/shell/window_tips.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QTabBar>
#include <utility>
#include <vector>

#include "app/plot/plot_size_spin.h"
#include "app/shell/tovarin_app.h"
#include "engine/glm/link.h"
#include "engine/joint/pair_ratios.h"
#include "engine/session/method_choices.h"

namespace tovarin {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

constexpr const char* kWhatProperty = "choices_what";

// One selector of the method: its label in the window, what it sets, and each choice (its
// label as the selector shows it) with what it does.
struct SelectorHelp {
    QString selector;
    QString what;
    std::vector<std::pair<QString, QString>> choices;
};

QString link_description(const Link& l) {
    const std::string name = l.name();
    if (name == "probit")
        return u(
            "Normal distribution: mortality = \u03a6(a + b\u00b7log10 dose). The plot's "
            "right axis and the 3D view show probits, 5 + \u03a6\u207b\u00b9(p).");
    if (name == "logit")
        return u(
            "Logistic distribution: mortality = 1/(1 + exp(\u2212(a + b\u00b7log10 "
            "dose))). The plot's right axis and the 3D view show logits, log(p/(1 \u2212 "
            "p)).");
    if (name == "cloglog")
        return u(
            "Gompertz distribution: mortality = 1 \u2212 exp(\u2212exp(a + b\u00b7log10 "
            "dose)). The plot's right axis and the 3D view show log(\u2212log(1 \u2212 p)).");
    return {};
}

QString limits_description(LimitsMethod m) {
    switch (m) {
        case LimitsMethod::Wald:
            return u(
                "Wald limits by the delta method with z = 1.96. Goodness of fit on the "
                "chosen df. The report heads them \"95% Confidence Limits\".");
        case LimitsMethod::Fiducial:
            return u(
                "Fieller's fiducial limits (Finney). Goodness of fit on rows \u2212 "
                "parameters; when the Pearson p is below 0.15 the covariance is scaled by "
                "h = \u03c7\u00b2/df and Student's t replaces z. The report heads them \"95% "
                "Fiducial Limits\".");
        case LimitsMethod::Profile:
            return u(
                "Profile-likelihood limits: each log10 LC where the profile deviance reaches "
                "the \u03c7\u00b2(1) quantile, under Finney's rule (deviance / h and the "
                "F(1, df) quantile when the Pearson p is below 0.15). An unbounded side reads "
                "0 or inf. The report heads them \"95% Profile-Likelihood Limits\".");
        case LimitsMethod::Bootstrap:
            return u(
                "Bootstrap limits: parametric resamples of each treatment (\"Resamples:\", "
                "2,000 unless changed; dead drawn from the fitted binomial at each dose), the "
                "line fitted again, the 2.5 and 97.5 percentiles of each log10 LC; the "
                "\"Seed:\" repeats a run, empty takes one from the time and records it. The "
                "report heads them \"95% Bootstrap Limits (2,000 resamples, percentile)\". The "
                "ratios' limits resample their joint model the same way.");
    }
    return {};
}

QString bootstrap_by_description(BootstrapBy b) {
    switch (b) {
        case BootstrapBy::Parametric:
            return u(
                "Each resample draws every row's dead from the binomial of the fitted line at "
                "its dose.");
        case BootstrapBy::Replicates:
            return u(
                "Each resample draws, at every dose, that dose's replicate rows with "
                "replacement, so the spread between replicates enters the limits.");
    }
    return {};
}

QString bootstrap_interval_description(BootstrapInterval i) {
    switch (i) {
        case BootstrapInterval::Percentile:
            return u(
                "The limits are the (1 \u2212 c)/2 and (1 + c)/2 percentiles of the "
                "resamples' log10 LC (2.5 and 97.5 at 95 %).");
        case BootstrapInterval::Bca:
            return u(
                "Bias-corrected and accelerated percentiles: moved for the share of resamples "
                "below the estimate and for the acceleration, from a jackknife that leaves out "
                "one subject at a time.");
    }
    return {};
}

QString natural_description(NaturalMortality m) {
    switch (m) {
        case NaturalMortality::Ignore:
            return u(
                "Control rows (dose 0) are reported on the controls line, not used in the "
                "fit.");
        case NaturalMortality::Abbott:
            return u(
                "Mortality = C + (1 \u2212 C)\u00b7F(line), C fixed at the control group's "
                "observed rate (a treatment's own controls, else the shared ones); the plot "
                "and the report show Abbott-corrected proportions. A treatment without "
                "controls is left uncorrected and says so.");
        case NaturalMortality::Estimate:
            return u(
                "C estimated with the line by maximum likelihood, the control rows in the "
                "fit; the controls line shows each C \u00b1 SE.");
    }
    return {};
}

QString gof_description(GofDf d) {
    switch (d) {
        case GofDf::Doses:
            return u(
                "The Pearson and likelihood-ratio tests on distinct doses \u2212 2 degrees "
                "of freedom (at least 1): one row per dose.");
        case GofDf::Rows:
            return u(
                "The tests on rows \u2212 parameters: for replicate rows, each row an "
                "observation and each coefficient (replicate intercepts included) a "
                "parameter. Only the DF, the p-values and the GOF verdict change.");
    }
    return {};
}

QString on_failure_description(OnFailure f) {
    switch (f) {
        case OnFailure::Stop:
            return u("A treatment that cannot be fitted ends the run, saying why.");
        case OnFailure::Continue:
            return u(
                "Its row keeps its observations and trials with NA, its reason on the GOF "
                "cell; the comparison and the ratios are fitted on the other treatments.");
    }
    return {};
}

QString estimation_description(EstimationMethod m) {
    switch (m) {
        case EstimationMethod::Ml:
            return u(
                "The line fitted by maximum likelihood with the chosen link; every LCx with "
                "its limits.");
        case EstimationMethod::Tsk:
            return u(
                "Each LC50 by the trimmed Spearman\u2013K\u00e4rber method with Hamilton's "
                "95% limits (no line, no other LCx); the binomial interval when no group "
                "is partly dead.");
        case EstimationMethod::Auto:
            return u(
                "Per treatment: the fitted line when two doses kill partly and the fit is "
                "adequate, else Spearman\u2013K\u00e4rber, else the binomial interval; the "
                "label's tooltip says which and why.");
    }
    return {};
}

const std::vector<SelectorHelp>& selectors() {
    static const std::vector<SelectorHelp> all = [] {
        std::vector<SelectorHelp> out;
        SelectorHelp link{u("Link:"),
                          u("How mortality depends on log10 dose; every LCx "
                            "inverts it."),
                          {}};
        for (const Link& l : Link::all())
            link.choices.emplace_back(u(l.label()), link_description(l));
        out.push_back(std::move(link));
        SelectorHelp limits{u("Limits:"), u("How the 95% limits of the LCx are found."), {}};
        for (LimitsMethod m : limits_methods())
            limits.choices.emplace_back(u(limits_label(m)), limits_description(m));
        out.push_back(std::move(limits));
        SelectorHelp natural{
            u("Natural mortality:"), u("What the control rows (dose 0) do to the fit."), {}};
        for (NaturalMortality m : natural_mortality_methods())
            natural.choices.emplace_back(u(natural_mortality_label(m)), natural_description(m));
        out.push_back(std::move(natural));
        SelectorHelp gof{u("Goodness-of-fit df:"),
                         u("The degrees of freedom of the goodness-of-fit tests."),
                         {}};
        for (GofDf d : gof_df_rules())
            gof.choices.emplace_back(u(gof_df_label(d)), gof_description(d));
        out.push_back(std::move(gof));
        SelectorHelp failure{u("When a treatment cannot be fitted:"),
                             u("What a treatment with no partial kill, a single partial group or "
                               "one dose does to the run."),
                             {}};
        for (OnFailure f : on_failure_choices())
            failure.choices.emplace_back(u(on_failure_label(f)), on_failure_description(f));
        out.push_back(std::move(failure));
        SelectorHelp method{u("Method:"), u("How each treatment's LC50 is estimated."), {}};
        for (EstimationMethod m : estimation_methods())
            method.choices.emplace_back(u(estimation_label(m)), estimation_description(m));
        out.push_back(std::move(method));
        SelectorHelp by{u("Bootstrap by:"), u("What each bootstrap resample redraws."), {}};
        for (BootstrapBy b : bootstrap_by_choices())
            by.choices.emplace_back(u(bootstrap_by_label(b)), bootstrap_by_description(b));
        out.push_back(std::move(by));
        SelectorHelp interval{
            u("Interval:"), u("How the bootstrap's limits are read from the resamples."), {}};
        for (BootstrapInterval i : bootstrap_interval_choices())
            interval.choices.emplace_back(u(bootstrap_interval_label(i)),
                                          bootstrap_interval_description(i));
        out.push_back(std::move(interval));
        return out;
    }();
    return all;
}

const QString& all_pairs_description() {
    static const QString text =
        u("Every pair of treatments once for each LCx, n\u00b7(n \u2212 1)/2 ratios, the "
          "Reference and Target columns naming each pair.");
    return text;
}

// Buttons by their text.
const std::vector<std::pair<QString, QString>>& button_tips() {
    static const std::vector<std::pair<QString, QString>> all = {
        {u("Open CSV..."), u("Load a table of dose, n and dead (optional treatment first, "
                             "replicate) from a CSV file (Ctrl+O).")},
        {u("Open Excel..."), u("Load the table from a workbook (.xlsx, .xls): the sheet "
                               "named \"Data\", else the first (Ctrl+Shift+O).")},
        {u("Template"), u("Load the example workbook that comes with the program.")},
        {u("Information"), u("What the program reads, fits and exports.")},
        {u("Instructions"), u("A step-by-step guide and the common errors (F1).")},
        {u("Run Probit Analysis"), u("Fit every treatment of the loaded table with the chosen "
                                     "link, limits and natural mortality.")},
        {u("Compute Comparisons"), u("Likelihood-ratio tests of parallel slopes and of "
                                     "coincident lines across the treatments.")},
        {u("Models\u2026"), u("Fit the analysed table by every link, without and with natural "
                              "mortality estimated when there are controls, and rank the models by "
                              "AIC per treatment and overall.")},
        {u("Adjust by heterogeneity (g)"),
         u("Apply the lack-of-fit inflation, the heterogeneity factor g (Pearson "
           "\u03c7\u00b2/df), to the likelihood-ratio tests.")},
        {u("Compute Ratios"), u("LCx(target)/LCx(reference) with 95% limits: Fieller's under "
                                "parallel slopes, else the delta method.")},
        {u("Render Plot"), u("Draw the observed mortality and the fitted curves of the held "
                             "run.")},
        {u("Save Plot..."), u("Save the figure at the chosen size and DPI (PNG, JPEG, TIFF or "
                              "PDF).")},
        {u("3D Plot..."), u("Dose \u00d7 mortality \u00d7 the link's scale in a window of its "
                            "own.")},
        {u("Export PDF report"), u("Write the report of the held run: estimates, LC tables, "
                                   "comparisons and ratios.")},
        {u("Generate Word Report"), u("Write the same report as a Word document (.docx), its "
                                      "tables as Word tables.")},
        {u("Copy"), u("Copy the citation in the chosen style.")},
        {u("APA"), u("Citation style.")},
        {u("Vancouver"), u("Citation style.")},
        {u("ABNT"), u("Citation style.")},
        {u("IEEE"), u("Citation style.")},
    };
    return all;
}

void set_if_none(QWidget* w, const QString& tip) {
    if (w && w->toolTip().isEmpty()) w->setToolTip(tip);
}

}  // namespace

QString choice_description(const QString& label) {
    for (const SelectorHelp& s : selectors())
        for (const auto& [choice, what] : s.choices)
            if (choice == label) return what;
    if (label == u(ALL_PAIRS)) return all_pairs_description();
    return {};
}

void describe_choices(QComboBox* combo, const QString& what) {
    for (int i = 0; i < combo->count(); ++i) {
        const QString d = choice_description(combo->itemText(i));
        if (!d.isEmpty()) combo->setItemData(i, d, Qt::ToolTipRole);
    }
    combo->setProperty(kWhatProperty, what);
    QObject::connect(combo, &QComboBox::currentTextChanged, combo,
                     [combo] { show_choice_tip(combo); });
    show_choice_tip(combo);
}

void show_choice_tip(QComboBox* combo) {
    const QString what = combo->property(kWhatProperty).toString();
    const QString d = choice_description(combo->currentText());
    combo->setToolTip(d.isEmpty() ? what : what + u("\n") + combo->currentText() + u(": ") + d);
}

void set_window_tooltips(TovarinApp& app) {
    const std::pair<QComboBox*, SelectorHelp const*> method[] = {
        {app.link_combo, &selectors()[0]},       {app.limits_combo, &selectors()[1]},
        {app.natural_combo, &selectors()[2]},    {app.gof_combo, &selectors()[3]},
        {app.on_failure_combo, &selectors()[4]}, {app.estimation_combo, &selectors()[5]},
        {app.boot_by_combo, &selectors()[6]},    {app.boot_interval_combo, &selectors()[7]}};
    for (const auto& [combo, help] : method)
        if (combo) describe_choices(combo, help->what);
    set_if_none(app.theme_combo, u("Light or dark colours for the window."));
    set_if_none(app.confidence_combo,
                u("The level of every interval (LC limits, ratios); another level may be typed "
                  "in, e.g. 97.5."));
    set_if_none(app.time_combo, u("The column of observation times: a run at every reading; "
                                  "\"none\" for a single reading."));
    set_if_none(app.analyse_combo, u("With a time column: the LC at each time, or the time to "
                                     "effect (LT) at each concentration."));
    set_if_none(app.boot_resamples_entry,
                u("Bootstrap resamples of each treatment, 10 to 100,000: more give steadier "
                  "limits and take longer (Cancel stops a run)."));
    set_if_none(app.boot_seed_entry,
                u("The seed of the resamples' random draws: the same seed and data give the "
                  "same limits on any computer; empty takes one from the time, named in the "
                  "report's method line and the exports."));
    set_if_none(app.lcx_entry, u("The lethal concentrations to compare, in percent, separated by "
                                 "commas; Enter computes the ratios."));
    if (app.ref_combo)
        describe_choices(app.ref_combo, u("The treatment the ratios are taken against; \"") +
                                            u(ALL_PAIRS) +
                                            u("\" compares every treatment with every other."));
    set_if_none(app.dpi_combo, u("Dots per inch of the saved figure."));
    set_if_none(app.xscale_combo, u("The dose axis: linear or log10."));
    set_if_none(app.treat_combo, u("The treatment whose colour and marker are set; \"All\" "
                                   "sets every treatment's."));
    set_if_none(app.color_combo, u("The colour of the chosen treatment's points and curve."));
    set_if_none(app.marker_combo, u("The marker of the chosen treatment's points."));
    set_if_none(app.fig_w, u("Width of the figure in inches."));
    set_if_none(app.fig_h, u("Height of the figure in inches."));
    for (QAbstractButton* b : app.findChildren<QAbstractButton*>()) {
        if (!b->toolTip().isEmpty() || qobject_cast<QTabBar*>(b->parentWidget())) continue;
        for (const auto& [text, tip] : button_tips())
            if (b->text() == text) b->setToolTip(tip);
        if (b->toolTip().isEmpty() && b->text().startsWith(u("Export toxicity table (")))
            b->setToolTip(
                u("Write the summary table of the held run, with the file, rows and "
                  "choices it came from."));
    }
}

QString choices_help_section() {
    QString text = u("\nCHOICES BEYOND THE BASIC ANALYSIS (Analysis tab)\n");
    QStringList defaults;
    for (const SelectorHelp& s : selectors()) defaults << s.choices.front().first;
    text += u("The defaults (") + defaults.join(u(", ")) +
            u(") give the analysis described above; each other choice changes only what is said "
              "under it.\n");
    for (const SelectorHelp& s : selectors()) {
        text += u("\u2022 ") + s.selector + u(" ") + s.what + u("\n");
        for (const auto& [choice, what] : s.choices)
            text += u("  - ") + choice + u(": ") + what + u("\n");
    }
    text += u("\u2022 Reference: ") + u(ALL_PAIRS) + u(": ") + all_pairs_description() + u("\n");
    return text;
}

}  // namespace tovarin
