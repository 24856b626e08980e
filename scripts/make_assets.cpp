// Draws the program's icon and splash image: a probit dose-mortality curve through observed
// points on a deep blue tile. Usage: make_assets <output folder>. Writes icon_<edge>.png for
// every icon edge, icon.png (256 px) and splash.png; make_assets.sh packs the icon file.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>

namespace {

const int kEdges[] = {16, 20, 24, 32, 40, 48, 64, 128, 256};

// Standard normal distribution function.
double phi(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

// The mark in a square of edge `s` at the origin: tile, grid, curve and points.
void draw_mark(QPainter& p, double s) {
    const double r = s * 0.19;
    QLinearGradient bg(0, 0, s, s);
    bg.setColorAt(0.0, QColor("#1e3a8a"));
    bg.setColorAt(1.0, QColor("#0f766e"));
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, s, s), r, r);
    p.fillPath(tile, bg);

    // plot area
    const double m = s * 0.17;
    const QRectF area(m, m, s - 2 * m, s - 2 * m);
    p.save();
    p.setClipPath(tile);
    if (s >= 48) {
        QPen grid(QColor(255, 255, 255, 40), std::max(1.0, s / 128.0));
        p.setPen(grid);
        for (int i = 1; i < 4; ++i) {
            const double y = area.top() + area.height() * i / 4.0;
            p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        }
    }
    // axes
    QPen axis(QColor(255, 255, 255, 150), std::max(1.0, s / 48.0));
    axis.setCapStyle(Qt::RoundCap);
    p.setPen(axis);
    p.drawLine(QPointF(area.left(), area.top()), QPointF(area.left(), area.bottom()));
    p.drawLine(QPointF(area.left(), area.bottom()), QPointF(area.right(), area.bottom()));

    // the probit curve: mortality = Phi((x - 0.5) * 6) over the plot width
    auto at = [&](double t) {
        const double y = phi((t - 0.5) * 5.2);
        return QPointF(area.left() + t * area.width(),
                       area.bottom() - (0.06 + 0.88 * y) * area.height());
    };
    QPainterPath curve;
    curve.moveTo(at(0));
    for (int i = 1; i <= 200; ++i) curve.lineTo(at(i / 200.0));
    QPen line(QColor("#fbbf24"), s <= 32 ? s / 9.0 : s / 14.0);
    line.setCapStyle(Qt::RoundCap);
    line.setJoinStyle(Qt::RoundJoin);
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);

    // observed points a little off the line
    if (s >= 48) {
        const double pts[][2] = {
            {0.12, -0.04}, {0.34, 0.05}, {0.5, -0.03}, {0.66, 0.04}, {0.88, -0.03}};
        p.setPen(QPen(QColor("#1e3a8a"), std::max(1.0, s / 96.0)));
        p.setBrush(QColor("#ffffff"));
        const double dot = std::max(1.5, s / 22.0);
        for (const auto& q : pts) {
            QPointF c = at(q[0]);
            c.ry() -= q[1] * area.height();
            p.drawEllipse(c, dot, dot);
        }
    }
    p.restore();
}

QImage icon(int edge) {
    // each edge drawn at its own size, so the small ones stay crisp
    QImage img(edge, edge, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw_mark(p, edge);
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

QImage splash() {
    const int w = 640, h = 300;
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient bg(0, 0, w, h);
    bg.setColorAt(0.0, QColor("#0f172a"));
    bg.setColorAt(1.0, QColor("#1e3a8a"));
    p.fillRect(img.rect(), bg);
    QRadialGradient glow(QPointF(w * 0.82, h * 0.2), w * 0.6);
    glow.setColorAt(0.0, QColor(45, 212, 191, 70));
    glow.setColorAt(1.0, QColor(45, 212, 191, 0));
    p.fillRect(img.rect(), glow);

    p.save();
    p.translate(48, 62);
    draw_mark(p, 176);
    p.restore();

    p.setPen(QColor("#f8fafc"));
    QFont title(QStringLiteral("DejaVu Sans"), 44, QFont::Bold);
    title.setLetterSpacing(QFont::PercentageSpacing, 102);
    p.setFont(title);
    p.drawText(QRectF(262, 70, 360, 70), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Tovarin"));
    p.setPen(QColor("#cbd5e1"));
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    p.drawText(QRectF(264, 146, 370, 56), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QString::fromUtf8("Probit analysis of dose\u2013mortality bioassays"));
    p.setPen(QColor("#fbbf24"));
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 11, QFont::DemiBold));
    p.drawText(QRectF(264, 204, 360, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Version 1.1.0"));
    p.end();
    return img.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_assets <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    bool ok = true;
    for (int e : kEdges)
        ok = icon(e).save(out.filePath(QStringLiteral("icon_%1.png").arg(e))) && ok;
    ok = icon(256).save(out.filePath(QStringLiteral("icon.png"))) && ok;
    ok = splash().save(out.filePath(QStringLiteral("splash.png"))) && ok;
    if (!ok) std::fprintf(stderr, "make_assets: could not write the images\n");
    return ok ? 0 : 1;
}
