// The Analysis tab's bootstrap settings: "Resamples:", "Seed:", "Bootstrap by:" and
// "Interval:", a row shown only while "Limits:" is the bootstrap, so the other choices keep
// their layout.

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <optional>

#include "app/shell/tovarin_app.h"
#include "app/tabs/labelled_control.h"

namespace tovarin {

namespace {

// As the command line's --boot takes them.
constexpr long kMinResamples = 10;
constexpr long kMaxResamples = 100000;

// The resamples of the entry, or nothing.
std::optional<int> resamples_of(const QString& entry) {
    QString text = entry.trimmed();
    text.remove(QLatin1Char(','));  // "2,000" as the report writes it
    bool ok = false;
    const long v = text.toLong(&ok);
    if (!ok || v < kMinResamples || v > kMaxResamples) return std::nullopt;
    return static_cast<int>(v);
}

// The seed of the entry: an empty inner value for one from the time; nothing when unreadable.
std::optional<std::optional<std::uint64_t>> seed_of(const QString& entry) {
    const QString text = entry.trimmed();
    if (text.isEmpty()) return std::optional<std::uint64_t>();
    bool ok = false;
    const qulonglong v = text.toULongLong(&ok);
    if (!ok) return std::nullopt;
    return std::optional<std::uint64_t>(v);
}

}  // namespace

QWidget* TovarinApp::_build_bootstrap_row() {
    auto* frame = new QFrame(tab_analyze);
    frame->setObjectName("boot_row");
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    boot_resamples_entry = new QLineEdit(QString::number(DEFAULT_BOOT_RESAMPLES), frame);
    boot_resamples_entry->setObjectName("boot_resamples_entry");
    boot_resamples_entry->setMaximumWidth(90);
    boot_seed_entry = new QLineEdit(frame);
    boot_seed_entry->setObjectName("boot_seed_entry");
    boot_seed_entry->setPlaceholderText("from the time");
    boot_seed_entry->setMinimumWidth(
        boot_seed_entry->fontMetrics().horizontalAdvance(
            QStringLiteral("from the time (held run: 18446744073709551615)")) +
        16);
    boot_by_combo = new QComboBox(frame);
    boot_by_combo->setObjectName("boot_by_combo");
    for (BootstrapBy b : bootstrap_by_choices())
        boot_by_combo->addItem(QString::fromUtf8(bootstrap_by_label(b)));
    boot_by_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    boot_interval_combo = new QComboBox(frame);
    boot_interval_combo->setObjectName("boot_interval_combo");
    for (BootstrapInterval i : bootstrap_interval_choices())
        boot_interval_combo->addItem(QString::fromUtf8(bootstrap_interval_label(i)));
    boot_interval_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    add_labelled(row, 4, "Resamples:", boot_resamples_entry);
    add_labelled(row, 16, "Seed:", boot_seed_entry);
    add_labelled(row, 16, "Bootstrap by:", boot_by_combo);
    add_labelled(row, 16, "Interval:", boot_interval_combo);
    row->addStretch(1);
    boot_row = frame;
    frame->hide();
    connect(limits_combo, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        boot_row->setVisible(limits_from_name(text.toStdString()) ==
                             std::optional(LimitsMethod::Bootstrap));
    });
    return frame;
}

std::optional<QString> TovarinApp::bootstrap_entry_problem() const {
    if (!boot_resamples_entry || !boot_seed_entry || !limits_combo ||
        limits_from_name(limits_combo->currentText().toStdString()) !=
            std::optional(LimitsMethod::Bootstrap))
        return std::nullopt;
    if (!resamples_of(boot_resamples_entry->text()))
        return QString::fromUtf8(
            "Resamples: a whole number of bootstrap resamples from 10 to "
            "100,000 (2,000 unless changed).");
    if (!seed_of(boot_seed_entry->text()))
        return QString::fromUtf8(
            "Seed: a whole number from 0 to 18446744073709551615, or nothing for a seed from the "
            "time.");
    return std::nullopt;
}

void TovarinApp::set_bootstrap_choices(MethodChoices& m) const {
    // a run without a seed takes one from the time; the held run's method record names it
    std::optional<std::uint64_t> seed;
    if (boot_resamples_entry)
        if (const auto r = resamples_of(boot_resamples_entry->text())) m.boot_resamples = *r;
    if (boot_seed_entry)
        if (const auto s = seed_of(boot_seed_entry->text())) seed = *s;
    m.boot_seed = seed ? *seed : seed_from_time();
    if (boot_by_combo)
        if (const auto b = bootstrap_by_from_name(boot_by_combo->currentText().toStdString()))
            m.boot_by = *b;
    if (boot_interval_combo)
        if (const auto i =
                bootstrap_interval_from_name(boot_interval_combo->currentText().toStdString()))
            m.boot_interval = *i;
}

void TovarinApp::show_held_seed() {
    if (!boot_seed_entry) return;
    const bool held = session.method.limits == LimitsMethod::Bootstrap;
    boot_seed_entry->setPlaceholderText(
        held ? "from the time (held run: " + QString::number(session.method.boot_seed) + ")"
             : QString("from the time"));
}

}  // namespace tovarin
