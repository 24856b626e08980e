#include "app/shell/help_texts.h"

#include <QStringList>

#include "app/shell/window_tips.h"
#include "engine/glm/glm.h"

namespace tovarin {
namespace {

QString joined(const QStringList& lines) {
    QString text;
    for (const QString& l : lines) text += l + QLatin1Char('\n');
    return text;
}

}  // namespace

QString information_text() {
    return joined({
               QStringLiteral("• Data: CSV or Excel (.xlsx). For Excel, default sheet 'Data'."),
               QStringLiteral("• Columns: dose, n, dead; optional 'treatment' and 'replicate'."),
               QStringLiteral(
                   "• Replicates: used to inflate SE via heterogeneity g (Pearson χ²/df) and "
                   "optional pooling notes."),
               QStringLiteral(
                   "• GOF: Pearson χ² with DF = unique doses − 2 (adequate if p > 0.05)."),
               QStringLiteral(
                   "• Plot: per-treatment color/marker, X scale (linear/log10), 3D Probit curve "
                   "(Dose×Mortality×Probit)."),
               QStringLiteral("• Right Y axis shows Probit 3–7 aligned to Mortality (2–98%)."),
               QStringLiteral(
                   "• Analysis tab: now includes Model Comparison (Parallelism, Equality) and "
                   "Toxicity Ratios."),
               QStringLiteral(
                   "• Exports: plot (PNG/JPG/TIFF/PDF), toxicity table (CSV/XLSX), PDF report "
                   "(now with comparisons & ratios)."),
           }) +
           choices_help_section();
}

QString instructions_text() {
    const QString glm_error = QString::fromUtf8(GLM_NONFINITE_MESSAGE);
    return joined({
               QStringLiteral("DETAILED GUIDE"),
               QStringLiteral(
                   "1) Prepare your spreadsheet with the mandatory columns: dose, n, dead."),
               QStringLiteral("   • Optional: treatment (first column) and replicate."),
               QStringLiteral(
                   "   • Doses must be positive; you may use decimal point or comma — the program "
                   "accepts both."),
               QStringLiteral("2) Template tab → Open Excel/CSV and select your file."),
               QStringLiteral("3) Analysis tab → click 'Run Probit Analysis'."),
               QStringLiteral("   • Check GOF: the model is ADEQUATE when p(Pearson χ²) > 0.05."),
               QStringLiteral("4) Between-treatment comparisons (Parallelism/Equality):"),
               QStringLiteral("   • Click 'Compute Comparisons'."),
               QStringLiteral(
                   "   • Parallelism (p≥0.05) → equal slopes; Equality (p≥0.05) → coincident "
                   "curves."),
               QStringLiteral(
                   "   • The option 'Adjust by heterogeneity (g)' applies the lack-of-fit "
                   "inflation (Pearson χ²/df) to the LRT."),
               QStringLiteral("5) Toxicity ratios (Robertson–Preisler / Delta):"),
               QStringLiteral("   • Enter LCx (e.g., 50, 90) and choose the reference treatment."),
               QStringLiteral(
                   "   • Click 'Compute Ratios'. If parallelism is accepted, the Fieller "
                   "(parallel) method is used; otherwise, the Delta method."),
               QStringLiteral(
                   "6) Plots: Plot tab → Render Plot. Adjust width/height, choose X scale "
                   "(linear/log10), and Save."),
               QStringLiteral("7) Exports: Export tab → toxicity table (CSV/XLSX) and PDF report."),
               QStringLiteral("8) Citation: Copy Citation tab → choose a style and click Copy."),
               QString(),
               QStringLiteral("FORMATTING TIPS & COMMON ERRORS"),
               QStringLiteral("• If you see the error '") + glm_error +
                   QStringLiteral("', ensure columns dose, n, dead are numeric."),
               QStringLiteral(
                   "  - This version automatically converts comma decimals and removes invalid "
                   "rows."),
               QStringLiteral(
                   "• Each treatment must have at least 2 distinct doses to fit the probit "
                   "model."),
               QStringLiteral(
                   "• 'replicate' (if present) can be any text/ID; it is added as a fixed "
                   "intercept effect and contributes to the heterogeneity factor g."),
               QStringLiteral("• LCx outside the 0–100 range are ignored; use 50, 90, 95, etc."),
               QString(),
               QStringLiteral("QUICK START"),
               QStringLiteral(
                   "1) Prepare your sheet with mandatory columns: dose, n, dead. Optional: "
                   "treatment (first), replicate."),
               QStringLiteral("2) Template tab → Open file. Analysis tab → Run Probit Analysis."),
               QStringLiteral(
                   "3) Goodness-of-fit: model is ADEQUATE when Pearson Chi-Square p > 0.05."),
               QStringLiteral(
                   "4) Comparisons: click 'Compute Comparisons' → Parallelism & Equality "
                   "tests."),
               QStringLiteral(
                   "5) Toxicity ratios: set LCx and reference → 'Compute Ratios' (Fieller under "
                   "parallelism; Delta otherwise)."),
               QStringLiteral(
                   "6) Plots: adjust size/scale and Save. Exports: CSV/XLSX table and PDF "
                   "report."),
               QStringLiteral("7) Copy Citation: choose style → Copy."),
               QString(),
               QStringLiteral(
                   "GOODNESS-OF-FIT DEGREES OF FREEDOM (Analysis tab, 'Goodness-of-fit df')"),
               QStringLiteral(
                   "• distinct doses − 2 (default): one row per dose; the Pearson and L.R. "
                   "tests count the doses."),
               QStringLiteral(
                   "• rows − parameters: use it when a treatment has replicate rows (several "
                   "rows per dose, e.g. a 'replicate' column)."),
               QStringLiteral("  - Each row is then an observation and each fitted coefficient "
                              "(replicate intercepts included) a parameter."),
               QStringLiteral(
                   "  - With replicates the default compares the sum over all rows with too "
                   "few degrees of freedom, so nearly every fit shows 'Lack of fit'."),
               QStringLiteral("• Fiducial (Finney) limits always use rows − parameters."),
           }) +
           choices_help_section();
}

}  // namespace tovarin
