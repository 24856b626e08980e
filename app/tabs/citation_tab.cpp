// The Copy Citation tab: a citation of the software in one of four styles.

#include <QBoxLayout>
#include <QButtonGroup>
#include <QClipboard>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "app/shell/tovarin_app.h"
#include "app/tabs/citation_constants.h"

namespace tovarin {

namespace {

QString title_text() { return QStringLiteral("Tovarin (") + _APP_VERSION + ")"; }
QString doi_url() { return QString(_DOI_RESOLVER) + _DOI_VERSION; }

// The author element of APA, Vancouver and ABNT ends with one full stop: a person's initials
// bring their own, an organisation's name gets one.
QString author_element(const QString& author) {
    return author.endsWith('.') ? author : author + '.';
}

}  // namespace

QString citation_text(const QString& style) {
    const QString title = title_text();
    const QString year = _CITE_YEAR;
    const QString doi = _DOI_VERSION;
    if (style == "APA")
        return author_element(_CITE_AUTHORS) + " (" + year + "). " + title +
               " [Software]. Zenodo. " + doi_url();
    if (style == "Vancouver")
        return author_element(_CITE_AUTHORS) + " " + title + " [software]. Zenodo; " + year +
               ". doi:" + doi;
    if (style == "ABNT")
        return author_element(_CITE_AUTHORS_ABNT) + " " + title + ". Software. Zenodo, " + year +
               ". DOI: " + doi + ".";
    return QString(_CITE_AUTHORS_IEEE) + ", \"" + title + " [Software],\" Zenodo, " + year +
           ". doi: " + doi;
}

void TovarinApp::_build_citation_tab() {
    auto* col = new QVBoxLayout(tab_citation);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // style choice and the Copy button
    auto* choice = new QFrame(tab_citation);
    auto* grid = new QGridLayout(choice);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    auto* prompt = new QLabel("Choose a style and click Copy:", choice);
    prompt->setContentsMargins(0, 0, 0, 6);
    grid->addWidget(prompt, 0, 0, 1, 5, Qt::AlignLeft);
    c_style_group = new QButtonGroup(this);
    const QStringList styles = {"APA", "Vancouver", "ABNT", "IEEE"};
    for (int i = 0; i < styles.size(); ++i) {
        auto* rb = new QRadioButton(styles[i], choice);
        rb->setChecked(styles[i] == c_style);
        c_style_group->addButton(rb, i);
        auto* cell = new QHBoxLayout;
        cell->setContentsMargins(6, 0, 6, 0);
        cell->addWidget(rb);
        grid->addLayout(cell, 1, i, Qt::AlignLeft);
        connect(rb, &QRadioButton::toggled, this, [this, rb](bool on) {
            if (on) c_style = rb->text();
        });
    }
    auto* copy_btn = new QPushButton("Copy", choice);
    connect(copy_btn, &QPushButton::clicked, this, [this] { copy_citation(); });
    auto* copy_cell = new QHBoxLayout;
    copy_cell->setContentsMargins(6, 8, 6, 8);
    copy_cell->addWidget(copy_btn);
    grid->addLayout(copy_cell, 2, 0, Qt::AlignLeft);
    grid->setColumnStretch(4, 1);
    auto* choice_box = new QVBoxLayout;
    choice_box->setContentsMargins(12, 12, 12, 12);
    choice_box->addWidget(choice);
    col->addLayout(choice_box);

    // the fixed fields every style is made from
    auto* fields = new QGroupBox("Fixed citation fields", tab_citation);
    auto* fields_col = new QVBoxLayout(fields);
    fields_col->setSpacing(0);
    for (const QString& text :
         {QStringLiteral("Authors: ") + _CITE_AUTHORS, QStringLiteral("Title: ") + title_text(),
          QStringLiteral("Year: ") + _CITE_YEAR, QStringLiteral("DOI: ") + doi_url()}) {
        auto* label = new QLabel(text, fields);
        label->setTextFormat(Qt::PlainText);
        label->setContentsMargins(8, 2, 8, 2);
        fields_col->addWidget(label, 0, Qt::AlignLeft);
    }
    auto* fields_box = new QVBoxLayout;
    fields_box->setContentsMargins(12, 0, 12, 12);
    fields_box->addWidget(fields);
    col->addLayout(fields_box);
    col->addStretch(1);
}

void TovarinApp::copy_citation() {
    const QString text = citation_text(c_style);
    // A clipboard that cannot be reached is ignored.
    QClipboard* cb = QGuiApplication::clipboard();
    if (!cb) return;
    cb->clear();
    cb->setText(text);
}

}  // namespace tovarin
