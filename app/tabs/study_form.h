#pragma once
// The Template tab's "Study" form: one entry for each study field, in two rows.

#include <QWidget>
#include <array>

#include "engine/session/study_fields.h"

class QLineEdit;

namespace tovarin {

using StudyEdits = std::array<QLineEdit*, STUDY_FIELD_COUNT>;

// The form titled "Study", each entry showing its field's label while empty; the entries are
// named "study_<key>" ("study_test_id").
QWidget* build_study_form(QWidget* parent, StudyEdits& edits);
// The entries' texts, trimmed; an entry not built gives nothing.
StudyFields study_of(const StudyEdits& edits);
// The entries of the fields set in `s` take their values; the others keep their texts.
void fill_study(const StudyEdits& edits, const StudyFields& s);

}  // namespace tovarin
