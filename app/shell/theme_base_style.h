#pragma once
// The toolkit style under the colour themes: Fusion, with the few elements that the themes
// must not recolour drawn in the toolkit's own colours.

#include <QProxyStyle>

namespace tovarin {

// Fusion, except that
// - the marks of check and radio buttons keep the toolkit's colours (a white field with a dark
//   mark), whatever background a theme gives the button;
// - a labelled frame draws only its outline, so its inside shows its own background colour
//   like every other themed frame.
class ThemeBaseStyle : public QProxyStyle {
  public:
    ThemeBaseStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

// Makes ThemeBaseStyle the application's style unless it already is; a failure is ignored.
void select_theme_base_style();

}  // namespace tovarin
