#pragma once
// The window's tooltips: what each button and selector does, and what each choice of the
// method selectors changes. The same words close the Information and Instructions windows.
// A new selector or choice is one more entry in window_tips.cpp.

#include <QString>

class QComboBox;

namespace tovarin {

class TovarinApp;

// What the choice with this label (as the selector shows it) does; empty when none is known.
QString choice_description(const QString& label);

// Gives each entry of `combo` its choice's description as a tooltip, and `combo` a tooltip of
// `what`, then the current choice and what it does, kept up to date as the choice changes.
void describe_choices(QComboBox* combo, const QString& what);
// Sets that tooltip again for the current choice (after another tooltip stood in for it).
void show_choice_tip(QComboBox* combo);

// The tooltips of every button, selector and entry of the window that has none yet.
void set_window_tooltips(TovarinApp& app);

// The closing section of the Information and Instructions windows: the choices beyond the
// basic analysis and what changes under each.
QString choices_help_section();

}  // namespace tovarin
