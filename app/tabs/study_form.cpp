#include "app/tabs/study_form.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>

namespace tovarin {

namespace {

constexpr int kPerRow = 4;

}  // namespace

QWidget* build_study_form(QWidget* parent, StudyEdits& edits) {
    auto* box = new QGroupBox(QStringLiteral("Study"), parent);
    box->setObjectName(QStringLiteral("study_form"));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    for (const StudyFieldInfo& info : study_field_infos()) {
        const int i = static_cast<int>(info.field);
        auto* edit = new QLineEdit(box);
        edit->setObjectName(QStringLiteral("study_") + QString::fromLatin1(info.key));
        edit->setMinimumWidth(90);
        // each entry says what it holds in its own empty text, so the form stays two rows
        const QString label = QString::fromUtf8(info.label);
        edit->setPlaceholderText(info.field == StudyField::Unit ? label + QStringLiteral(" (mg/L)")
                                                                : label);
        edit->setAccessibleName(label);
        edit->setToolTip(
            info.field == StudyField::Unit
                ? label + QStringLiteral(": follows every dose and LC in the headings, the "
                                         "report and the exports")
                : label);
        grid->addWidget(edit, i / kPerRow, i % kPerRow);
        edits[static_cast<std::size_t>(i)] = edit;
    }
    return box;
}

StudyFields study_of(const StudyEdits& edits) {
    StudyFields s;
    for (const StudyFieldInfo& info : study_field_infos())
        if (const QLineEdit* e = edits[static_cast<std::size_t>(info.field)])
            s.set(info.field, e->text().trimmed().toStdString());
    return s;
}

void fill_study(const StudyEdits& edits, const StudyFields& s) {
    for (const StudyFieldInfo& info : study_field_infos())
        if (QLineEdit* e = edits[static_cast<std::size_t>(info.field)];
            e && !s.get(info.field).empty())
            e->setText(QString::fromStdString(s.get(info.field)));
}

}  // namespace tovarin
