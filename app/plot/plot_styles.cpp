#include "app/plot/plot_styles.h"

#include <algorithm>
#include <array>

namespace tovarin {

const QStringList& color_menu() {
    static const QStringList v{"auto", "blue", "red", "green", "orange", "purple", "black"};
    return v;
}

const QStringList& marker_menu() {
    static const QStringList v{"o", "s", "^", "D", "x", "+"};
    return v;
}

const QStringList& dpi_menu() {
    static const QStringList v{"300", "600"};
    return v;
}

const QStringList& xscale_menu() {
    static const QStringList v{"linear", "log10"};
    return v;
}

std::optional<QColor> named_color(const QString& name) {
    static const std::map<QString, QColor> colors{
        {"blue", QColor(0x00, 0x00, 0xFF)},   {"red", QColor(0xFF, 0x00, 0x00)},
        {"green", QColor(0x00, 0x80, 0x00)},  {"orange", QColor(0xFF, 0xA5, 0x00)},
        {"purple", QColor(0x80, 0x00, 0x80)}, {"black", QColor(0x00, 0x00, 0x00)},
    };
    const auto it = colors.find(name);
    if (it == colors.end()) return std::nullopt;
    return it->second;
}

QColor auto_color(std::size_t index) {
    // the "tab10" sequence: distinct, print-safe hues
    static const std::array<QColor, 10> cycle{QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e),
                                              QColor(0x2c, 0xa0, 0x2c), QColor(0xd6, 0x27, 0x28),
                                              QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                              QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f),
                                              QColor(0xbc, 0xbd, 0x22), QColor(0x17, 0xbe, 0xcf)};
    const QColor base = cycle[index % cycle.size()];
    const std::size_t round = index / MARKER_CYCLE_ROUND;
    if (round == 0) return base;
    // a further round: hues turned by 2 degrees a round, the grey made lighter a step
    int h, s, v;
    base.getHsv(&h, &s, &v);
    if (h < 0) return QColor::fromHsv(0, 0, static_cast<int>((v + round) % 256));
    return QColor::fromHsv(static_cast<int>((h + 2 * round) % 360), s, v);
}

const QStringList& marker_cycle() {
    static const QStringList v{"o", "s", "^", "D", "x", "+", "v", "*", "cs", "ps", "cc", "pc"};
    return v;
}

QString auto_marker(const QString& first, std::size_t index) {
    const QStringList& shapes = marker_cycle();
    const std::size_t step = (index / 10) % static_cast<std::size_t>(shapes.size());
    if (step == 0) return first;
    const qsizetype start = std::max<qsizetype>(0, shapes.indexOf(first));
    return shapes[(start + static_cast<qsizetype>(step)) % shapes.size()];
}

DrawStyle pick_style(const QString& selection, const QString& chosen_color,
                     const QString& chosen_marker, const std::map<std::string, PlotStyle>& styles,
                     const std::string& label) {
    DrawStyle out;
    if (selection == QStringLiteral("All")) {
        out.color = named_color(chosen_color);
        out.marker = chosen_marker;
        return out;
    }
    const auto it = styles.find(label);
    if (it == styles.end()) return out;
    if (it->second.color) out.color = named_color(*it->second.color);
    if (it->second.marker) {
        out.marker = *it->second.marker;
        out.own_marker = true;
    }
    return out;
}

QFont figure_font(double points) {
    QFont f;
    f.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Segoe UI"),
                   QStringLiteral("Arial"), QStringLiteral("Helvetica")});
    f.setPointSizeF(points);
    // without shaping, Latin text keeps its letters: "fi" stays two glyphs
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

QCPScatterStyle::ScatterShape marker_shape(const QString& code) {
    if (code == QLatin1String("s")) return QCPScatterStyle::ssSquare;
    if (code == QLatin1String("^")) return QCPScatterStyle::ssTriangle;
    if (code == QLatin1String("D")) return QCPScatterStyle::ssDiamond;
    if (code == QLatin1String("x")) return QCPScatterStyle::ssCross;
    if (code == QLatin1String("+")) return QCPScatterStyle::ssPlus;
    if (code == QLatin1String("v")) return QCPScatterStyle::ssTriangleInverted;
    if (code == QLatin1String("*")) return QCPScatterStyle::ssStar;
    if (code == QLatin1String("cs")) return QCPScatterStyle::ssCrossSquare;
    if (code == QLatin1String("ps")) return QCPScatterStyle::ssPlusSquare;
    if (code == QLatin1String("cc")) return QCPScatterStyle::ssCrossCircle;
    if (code == QLatin1String("pc")) return QCPScatterStyle::ssPlusCircle;
    return QCPScatterStyle::ssCircle;
}

QCPScatterStyle marker_style(const QString& code, const QColor& color, double units_per_pt) {
    const QCPScatterStyle::ScatterShape shape = marker_shape(code);
    // crosses and the shapes drawn around one are lines: a fill would hide the cross
    const bool lines_only =
        shape == QCPScatterStyle::ssCross || shape == QCPScatterStyle::ssPlus ||
        shape == QCPScatterStyle::ssStar || shape == QCPScatterStyle::ssCrossSquare ||
        shape == QCPScatterStyle::ssPlusSquare || shape == QCPScatterStyle::ssCrossCircle ||
        shape == QCPScatterStyle::ssPlusCircle;
    QPen edge(color, (lines_only ? 1.5 : 1.0) * units_per_pt);
    edge.setJoinStyle(Qt::MiterJoin);
    const QBrush fill = lines_only ? QBrush(Qt::NoBrush) : QBrush(color);
    // the diamond is drawn a little larger so that its area matches the square's
    const double size = 6.0 * units_per_pt * (shape == QCPScatterStyle::ssDiamond ? 1.2 : 1.0);
    return QCPScatterStyle(shape, edge, fill, size);
}

std::optional<QColor> stored_color(const std::map<std::string, PlotStyle>& styles,
                                   const std::string& label) {
    const auto it = styles.find(label);
    if (it == styles.end() || !it->second.color) return std::nullopt;
    return named_color(*it->second.color);
}

}  // namespace tovarin
