/*
 * Hands out icons by 1-based number and paints the two sets of toolbar and window pictures in
 * code, with no image resources. makeIltPic and makeIltTool pass a drawing function to makeIcon,
 * which has render run it once per pixel size on a fresh Canvas. The drawing functions work in
 * units of a 16 by 16 grid and Canvas turns those into pixels. Later shapes cover earlier ones, so
 * the order of calls inside a drawing matters. The order of the add calls fixes the number by
 * which each picture is asked for.
 */
#include "ImageList.h"

#include "core/RuntimeError.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

QIcon ImageList::icon(int index) const
{
    // Checked here because QList::at only asserts on a bad position. Index 0 is refused too, and
    // an empty list refuses every index.
    if (index < 1 || index > count())
        throw RuntimeError(ErrIndexOutOfBounds, u"索引越界"_s);
    return m_icons.at(index - 1);
}

QPixmap ImageList::pixmap(int index, int size) const
{
    // An icon shrinks its pictures but does not enlarge them: asking for 64 from an icon whose
    // largest picture is 48 gives 48.
    return icon(index).pixmap(size, size);
}

namespace {

// The pictures are drawn on a 16-unit grid and rendered at each pixel size, with outlines
// snapped to whole device pixels so they stay crisp at 16 px and at the larger sizes.

struct Tone {
    QColor fill;
    // Outline colour, also used as a solid dark for details such as the door of a building.
    QColor line;
};

const Tone Blue{QColor(0x6f, 0xa8, 0xdc), QColor(0x2f, 0x64, 0x9a)};
const Tone Slate{QColor(0x9f, 0xb3, 0xc8), QColor(0x4a, 0x5d, 0x73)};
const Tone Amber{QColor(0xf4, 0xc8, 0x5f), QColor(0xa8, 0x78, 0x12)};
const Tone Green{QColor(0x7c, 0xc0, 0x86), QColor(0x2f, 0x7a, 0x3e)};
const Tone Teal{QColor(0x63, 0xc0, 0xb8), QColor(0x1f, 0x7a, 0x72)};
const Tone Violet{QColor(0xa6, 0x8c, 0xd8), QColor(0x5c, 0x43, 0x9e)};
const Tone Coral{QColor(0xee, 0x8f, 0x7e), QColor(0xa9, 0x43, 0x33)};
const Tone Paper{QColor(0xfb, 0xfb, 0xf8), QColor(0x6b, 0x74, 0x80)};
const QColor Ink(0x4a, 0x55, 0x63);

// Maps grid units to pixels for one picture of one size. Boxes, fills and lines are snapped to
// whole pixels; shapes and ellipses are only scaled, so their slanted and curved edges rely on
// anti-aliasing. It refers to the painter without owning it, so the painter must outlive it.
class Canvas {
public:
    Canvas(QPainter &painter, int size) : p(painter), k(size / 16.0), m_size(size) {}

    int size() const { return m_size; }
    // Rounds halves away from zero: at 24 px one unit is 1.5 pixels, so unit 1 lands on pixel 2
    // and unit 3 (4.5) on pixel 5.
    qreal snap(qreal units) const { return std::round(units * k); }

    QPen pen(const QColor &colour) const
    {
        // Of the sizes in use, 16, 24 and 32 get a 1 px outline and 48 gets 2 px. The limit of 40
        // must stay the same as in half().
        QPen pen(colour, m_size >= 40 ? 2 : 1);
        pen.setCosmetic(true);
        pen.setJoinStyle(Qt::MiterJoin);
        // The square cap adds half a pen width at each end, so line() fills its last pixel
        // completely.
        pen.setCapStyle(Qt::SquareCap);
        return pen;
    }
    // Half the pen width. A stroke is centred on its path, so shifting the path by this much puts
    // the stroke's edges on pixel borders instead of smearing it over two rows.
    qreal half() const { return m_size >= 40 ? 1.0 : 0.5; }

    /// An outlined box whose outer edge covers the units x..x+w, y..y+h.
    void box(qreal x, qreal y, qreal w, qreal h, const Tone &tone, qreal radius = 0)
    {
        const qreal o = half();
        // At 16 px, x 1 and w 5 give a path from 1.5 to 5.5; the 1 px pen then covers 1..2 and
        // 5..6, so the outline stays inside the box.
        const QRectF r(QPointF(snap(x) + o, snap(y) + o), QPointF(snap(x + w) - o, snap(y + h) - o));
        p.setPen(pen(tone.line));
        p.setBrush(tone.fill);
        if (radius > 0)
            p.drawRoundedRect(r, radius * k, radius * k);
        else
            p.drawRect(r);
    }
    /// A filled block without outline.
    void fill(qreal x, qreal y, qreal w, qreal h, const QColor &colour)
    {
        // Both edges are snapped rather than the width, so blocks that share a unit edge meet
        // without a gap or overlap.
        p.fillRect(QRectF(QPointF(snap(x), snap(y)), QPointF(snap(x + w), snap(y + h))), colour);
    }
    /// A horizontal or vertical stroke through the pixel row/column starting at the unit.
    void line(qreal x1, qreal y1, qreal x2, qreal y2, const QColor &colour)
    {
        const qreal o = half();
        p.setPen(pen(colour));
        p.drawLine(QPointF(snap(x1) + o, snap(y1) + o), QPointF(snap(x2) + o, snap(y2) + o));
    }
    /// A free shape in units (anti-aliased).
    void shape(const QPainterPath &path, const Tone &tone)
    {
        p.setPen(pen(tone.line));
        p.setBrush(tone.fill);
        // The path is scaled, not the painter: a transform left on the painter would scale the
        // pixel coordinates of the later calls a second time.
        p.drawPath(QTransform::fromScale(k, k).map(path));
    }
    void ellipse(qreal x, qreal y, qreal w, qreal h, const Tone &tone)
    {
        QPainterPath path;
        path.addEllipse(QRectF(x, y, w, h));
        shape(path, tone);
    }

    // Public, like k, because drawCylinder strokes an open arc with them directly.
    QPainter &p;
    // Pixels per unit: 1 at 16 px, 1.5 at 24, 3 at 48.
    qreal k;

private:
    int m_size;
};

using Drawing = std::function<void(Canvas &)>;

QPixmap render(const Drawing &draw, int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, and it has to be cleared before a painter is active on
    // it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    Canvas canvas(painter, size);
    draw(canvas);
    return pixmap;
}

QIcon makeIcon(const Drawing &draw, std::initializer_list<int> sizes)
{
    // Each size is drawn afresh rather than scaled from another, which keeps the snapped outlines
    // sharp.
    QIcon icon;
    for (int size : sizes)
        icon.addPixmap(render(draw, size));
    return icon;
}

// --- the pictures -------------------------------------------------------------------------

void building(Canvas &c, qreal x, qreal y, qreal w, qreal h, const Tone &tone)
{
    c.box(x, y, w, h, tone);
    // Windows in two columns, a door in the middle of the ground floor.
    const QColor glass = QColor(0xee, 0xf4, 0xfa);
    // Each window is 2 units wide and stands 2 units in from its side wall; with x 5 and w 10 the
    // columns start at 7 and 11.
    const qreal cols[2] = {x + 2, x + w - 4};
    for (qreal row = y + 2; row + 2 <= y + h - 4; row += 3)
        for (qreal col : cols)
            c.fill(col, row, 2, 2, glass);
    // The windows stop at or above the door's top, y + h - 4. With y 1 and h 14 they start at rows
    // 3, 6 and 9, and the door runs from 11 to 14, leaving the last unit for the wall.
    c.fill(x + w / 2 - 1, y + h - 4, 2, 3, tone.line);
}

void drawCompany(Canvas &c)
{
    c.box(1, 7, 5, 8, Slate);
    c.fill(2.5, 9, 2, 1, QColor(0xee, 0xf4, 0xfa));
    c.fill(2.5, 12, 2, 1, QColor(0xee, 0xf4, 0xfa));
    // Drawn last: it starts at unit 5 and covers the edge of the low block, which reaches to 6.
    building(c, 5, 1, 10, 14, Blue);
}

void drawFolder(Canvas &c, const Tone &tone)
{
    // A folder: the tab, the back and the front flap.
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6, 3.5);
    back.lineTo(7.5, 5);
    back.lineTo(14.5, 5);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    c.shape(back, Tone{tone.fill.darker(112), tone.line});
    QPainterPath front;
    front.moveTo(1.5, 13.5);
    front.lineTo(3, 7);
    front.lineTo(15.5, 7);
    front.lineTo(14.5, 13.5);
    front.closeSubpath();
    c.shape(front, tone);
}

void drawOrgChart(Canvas &c)
{
    // The connectors come first so that the boxes cover their ends.
    c.line(8, 5, 8, 8, Ink);
    c.line(3, 8, 13, 8, Ink);
    c.line(3, 8, 3, 10, Ink);
    c.line(8, 8, 8, 10, Ink);
    c.line(13, 8, 13, 10, Ink);
    c.box(5, 1, 6, 5, Blue, 0.6);
    // The three boxes share edges at 5.5 and 10.5. At 16 px they cover 1..6, 6..11 and 11..16, so
    // the connectors at 3, 8 and 13 hit their middle pixels.
    c.box(0.5, 10, 5, 5, Amber, 0.6);
    c.box(5.5, 10, 5, 5, Green, 0.6);
    c.box(10.5, 10, 5, 5, Coral, 0.6);
}

void drawBook(Canvas &c)
{
    c.box(2, 1, 12, 14, Green, 0.8);
    c.fill(4, 1.5, 1, 13, Green.line);
    c.box(6, 3, 6, 4, Paper);
    c.line(7, 5, 10, 5, Paper.line);
    // Partly transparent white, so the cover colour shows through.
    c.fill(6, 10, 6, 1, QColor(255, 255, 255, 170));
    c.fill(6, 12, 4, 1, QColor(255, 255, 255, 170));
}

void drawPerson(Canvas &c, qreal dx = 0, qreal dy = 0, qreal scale = 1, const Tone &tone = Blue)
{
    // Every point is an offset plus its grid position times scale, so the defaults fill the whole
    // grid.
    QPainterPath body;
    body.moveTo(dx + 2 * scale, dy + 15 * scale);
    body.cubicTo(dx + 2 * scale, dy + 10 * scale, dx + 4.5 * scale, dy + 9 * scale, dx + 8 * scale, dy + 9 * scale);
    body.cubicTo(dx + 11.5 * scale, dy + 9 * scale, dx + 14 * scale, dy + 10 * scale, dx + 14 * scale, dy + 15 * scale);
    body.closeSubpath();
    c.shape(body, tone);
    c.ellipse(dx + 4.5 * scale, dy + 1.5 * scale, 7 * scale, 7 * scale, Tone{QColor(0xf6, 0xd5, 0xb8), QColor(0xa0, 0x6e, 0x4a)});
}

void drawCompanyCard(Canvas &c)
{
    building(c, 1, 1, 9, 13, Blue);
    c.box(7, 8, 9, 7, Paper, 0.6);
    c.fill(8.5, 9.5, 2.5, 3, Amber.fill);
    c.line(12, 10, 14, 10, Paper.line);
    c.line(12, 12, 14, 12, Paper.line);
    c.line(8.5, 13.2, 14, 13.2, Paper.line);
}

void drawMegaphone(Canvas &c)
{
    // A loud-hailer: mouthpiece, cone, the open bell and a grip below.
    QPainterPath grip;
    grip.moveTo(5.5, 9.5);
    grip.lineTo(8, 10.5);
    grip.lineTo(7, 14.5);
    grip.lineTo(5, 14.5);
    grip.closeSubpath();
    c.shape(grip, Slate);
    c.box(1, 6, 3.5, 4, Slate, 0.5);
    QPainterPath cone;
    cone.moveTo(4, 6);
    cone.lineTo(12.5, 1.5);
    cone.lineTo(12.5, 14.5);
    cone.lineTo(4, 10);
    cone.closeSubpath();
    c.shape(cone, Coral);
    // The bell is as high as the cone's open end, 1.5 to 14.5, and hides its straight edge.
    c.ellipse(11, 1.5, 4, 13, Tone{Coral.fill.lighter(118), Coral.line});
    c.ellipse(12.2, 5.5, 1.6, 5, Tone{Coral.line, Coral.line});
}

void drawSheet(Canvas &c)
{
    c.box(1, 1, 11, 14, Paper);
    c.fill(1.5, 1.5, 10, 3, Green.fill);
    for (qreal y : {7.0, 10.0})
        c.line(2, y, 11, y, QColor(0xc6, 0xcd, 0xd4));
    c.line(5, 5, 5, 14, QColor(0xc6, 0xcd, 0xd4));
    c.line(8, 5, 8, 14, QColor(0xc6, 0xcd, 0xd4));
}

void drawExport(Canvas &c)
{
    drawSheet(c);
    QPainterPath arrow;
    arrow.moveTo(6.5, 9.5);
    arrow.lineTo(10.5, 9.5);
    arrow.lineTo(10.5, 7);
    arrow.lineTo(15.5, 11);
    arrow.lineTo(10.5, 15);
    arrow.lineTo(10.5, 12.5);
    arrow.lineTo(6.5, 12.5);
    arrow.closeSubpath();
    c.shape(arrow, Blue);
}

void drawMagnifier(Canvas &c)
{
    QPainterPath handle;
    handle.moveTo(9.6, 11.4);
    handle.lineTo(11.4, 9.6);
    handle.lineTo(15.2, 13.4);
    handle.lineTo(13.4, 15.2);
    handle.closeSubpath();
    c.shape(handle, Tone{Slate.line, Slate.line.darker(130)});
    c.ellipse(1.5, 1.5, 10, 10, Tone{QColor(0xd8, 0xea, 0xf8), Blue.line});
    // Line and fill are the same colour, so the highlight shows no outline.
    c.ellipse(3.5, 3.5, 6, 6, Tone{QColor(0xee, 0xf6, 0xfd), QColor(0xee, 0xf6, 0xfd)});
}

void drawEdit(Canvas &c)
{
    c.box(1, 1, 11, 14, Paper);
    for (qreal y : {4.0, 7.0, 10.0})
        c.line(3, y, 9, y, QColor(0xaa, 0xb2, 0xbb));
    QPainterPath pencil;
    pencil.moveTo(7, 15);
    pencil.lineTo(7.6, 12);
    pencil.lineTo(14, 5.6);
    pencil.lineTo(16, 7.6);
    pencil.lineTo(9.6, 14);
    pencil.closeSubpath();
    c.shape(pencil, Amber);
    QPainterPath tip;
    // The tip repeats the first three corners of the pencil and is painted over them; move both
    // together.
    tip.moveTo(7, 15);
    tip.lineTo(7.6, 12);
    tip.lineTo(9.6, 14);
    tip.closeSubpath();
    c.shape(tip, Tone{QColor(0xf3, 0xdc, 0xb6), Amber.line});
}

void drawCylinder(Canvas &c)
{
    const Tone tone = Teal;
    QPainterPath body;
    body.moveTo(2, 3.5);
    body.lineTo(2, 12.5);
    // Qt counts angles counter-clockwise from the right, so starting at 180 and sweeping 180 runs
    // from the left wall through the bottom to the right wall.
    body.arcTo(QRectF(2, 10.5, 12, 4), 180, 180);
    body.lineTo(14, 3.5);
    body.closeSubpath();
    c.shape(body, tone);
    QPainterPath band;
    band.moveTo(2, 8);
    band.arcTo(QRectF(2, 6, 12, 4), 180, 180);
    // Without this the open arc would be filled down from its chord. The ellipse below sets its
    // own pen and brush, so nothing needs restoring.
    c.p.setBrush(Qt::NoBrush);
    c.p.setPen(c.pen(tone.line));
    c.p.drawPath(QTransform::fromScale(c.k, c.k).map(band));
    c.ellipse(2, 1.5, 12, 4, Tone{tone.fill.lighter(125), tone.line});
}

} // namespace

ImageList makeIltPic()
{
    // Every picture is rendered at all four sizes on each call, 60 pixmaps here, and QPixmap needs
    // the GUI application to exist first.
    const std::initializer_list<int> sizes{16, 24, 32, 48};
    ImageList list;
    list.add(makeIcon(drawCompany, sizes));
    // Department levels 1..5: one folder, the colour stepping with the level.
    for (const Tone &tone : {Amber, Green, Blue, Violet, Coral})
        list.add(makeIcon([tone](Canvas &c) { drawFolder(c, tone); }, sizes));
    list.add(makeIcon(drawOrgChart, sizes));
    list.add(makeIcon(drawBook, sizes));
    // Wrapped in a lambda because default arguments are lost when a function is passed as a
    // Drawing.
    list.add(makeIcon([](Canvas &c) { drawPerson(c); }, sizes));
    list.add(makeIcon(drawCompanyCard, sizes));
    list.add(makeIcon(drawMegaphone, sizes));
    list.add(makeIcon(drawExport, sizes));
    list.add(makeIcon(drawMagnifier, sizes));
    list.add(makeIcon(drawEdit, sizes));
    list.add(makeIcon(drawCylinder, sizes));
    return list;
}

ImageList makeIltTool()
{
    const std::initializer_list<int> sizes{16, 24, 32, 48};
    ImageList list;
    // Numbered independently of makeIltPic: the cylinder is 4 here and 15 there.
    list.add(makeIcon(drawCompany, sizes));
    list.add(makeIcon(drawOrgChart, sizes));
    list.add(makeIcon(drawBook, sizes));
    list.add(makeIcon(drawCylinder, sizes));
    list.add(makeIcon(drawExport, sizes));
    return list;
}
