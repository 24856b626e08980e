#include "app/shell/theme_base_style.h"

#include <QApplication>
#include <QGroupBox>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>

namespace tovarin {

ThemeBaseStyle::ThemeBaseStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

namespace {

// The colours Fusion draws a check or radio mark from, taken from the toolkit's palette.
void use_default_mark_colours(QPalette& p) {
    const QPalette def = QApplication::palette();
    for (auto role : {QPalette::Base, QPalette::Text, QPalette::Window, QPalette::WindowText})
        p.setColor(role, def.color(role));
}

}  // namespace

void ThemeBaseStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
    if (element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            QStyleOptionButton plain(*button);
            use_default_mark_colours(plain.palette);
            QProxyStyle::drawPrimitive(element, &plain, painter, widget);
            return;
        }
    }
    if (element == PE_FrameGroupBox && option && painter) {
        // Fusion's frame image tints the inside; draw the outline alone, where Fusion puts it:
        // below the title line, or 3 px down when there is no title.
        constexpr int kTopGap = 3;
        const auto* box = qobject_cast<const QGroupBox*>(widget);
        int top = kTopGap;
        if (!box || box->isCheckable() || !box->title().isEmpty())
            top += std::max(pixelMetric(PM_ExclusiveIndicatorHeight, option, widget),
                            option->fontMetrics.height());
        QColor line = option->palette.color(QPalette::WindowText);
        line.setAlphaF(0.22f);
        const QRectF r = QRectF(option->rect.adjusted(0, top, 0, 0)).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(line, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(r, 2, 2);
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void select_theme_base_style() {
    if (dynamic_cast<ThemeBaseStyle*>(QApplication::style())) return;
    auto* style = new ThemeBaseStyle;
    if (!style->baseStyle()) {
        delete style;
        return;
    }
    QApplication::setStyle(style);
}

}  // namespace tovarin
