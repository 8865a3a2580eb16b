// themepreview: renders every tab design that ships with the program, on every
// screen edge, into PNG files and contact sheets, so that the pictures can be
// checked by eye.
//
//   themepreview [--screen-scale S] OUTDIR
//
// Writes, below OUTDIR:
//   <collection>/<ID>-<edge>-<scale>.png          tab of a note without colour
//   <collection>/<ID>-<edge>-<scale>-<colour>.png  tab of a coloured note
//   <collection>-sheet.png                          contact sheet of the collection
//   folder-tabs/<key>-<variant>-<edge>.png, folder-tabs-sheet.png
//   text-tabs/<ID>-<variant>-<edge>.png, text-tabs-sheet.png
//   summary.txt                                     sizes, descenders and warnings
// <edge> is bottom, top, left, right or sample; <scale> is 0.6 (tab size 50 %)
// or 1.0. The coloured notes take turns through the pale note colours.
//
// The collections are read from the resources folder ($QUIVER_RESOURCES, else
// <exe>/../share/quiver); the user's settings and custom themes are not read
// (settings go to a temporary folder for the run). --screen-scale renders as
// for a screen of that scale factor (2 gives the pictures of a HiDPI screen).
// Exit status: 0 when every picture was made, 1 when some were missing, 2 on
// wrong usage or when nothing could be written.
#include "platform/Resources.h"
#include "platform/FakeScreens.h"
#include "platform/Screens.h"
#include "themes/CharacterThemeEntry.h"
#include "themes/EdgeAnchor.h"
#include "themes/NoteTheme.h"
#include "themes/Theme.h"
#include "themes/ThemeManager.h"
#include "themes/TitleTheme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// --- Settings of the run ------------------------------------------------------

const EdgeAnchor kEdges[] = {EdgeAnchorBottom, EdgeAnchorTop, EdgeAnchorLeft, EdgeAnchorRight};
// The order matters: renderCollection makes its tiles in this order and later picks tiles 5 and 15
// by number, relying on bottom being first and on five entries per scale.
const EdgeAnchor kEdgesAndSample[] = {EdgeAnchorBottom, EdgeAnchorTop, EdgeAnchorLeft, EdgeAnchorRight,
                                      EdgeAnchorSample};
// Tab size 50 % (the default) and 100 %.
const double kScales[] = {50 * 0.008 + 0.2, 1.0};

// The name ends up in file names and row labels, so it has to be usable in both; whether a colour
// is present is decided by QColor::isValid().
struct NoteColour {
    const char* name;
    QColor colour; // invalid: a note without colour
};
// The pale note colours that the coloured previews take turns through.
const NoteColour kPaleColours[] = {
    {"blue", QColor(160, 242, 254)},   {"pink", QColor(253, 186, 187)},   {"green", QColor(166, 255, 144)},
    {"purple", QColor(167, 189, 255)}, {"yellow", QColor(254, 243, 139)}, {"gray", QColor(234, 234, 234)},
};
// A default QColor is invalid, which makes noteTheme leave the colour out of the user info and
// renderCollection leave the name out of the file name.
const NoteColour kNoColour = {"none", QColor()};

// The colour that SVG pictures paint where the note colour belongs.
const QRgb kPlaceholder = qRgb(254, 243, 139);

// These words are part of the file names as well as the column captions, so changing one renames
// pictures.
QString edgeName(EdgeAnchor anchor) {
    switch (anchor) {
    case EdgeAnchorBottom: return QStringLiteral("bottom");
    case EdgeAnchorTop: return QStringLiteral("top");
    case EdgeAnchorLeft: return QStringLiteral("left");
    case EdgeAnchorRight: return QStringLiteral("right");
    case EdgeAnchorSample: return QStringLiteral("sample");
    default: return QStringLiteral("none");
    }
}

// One decimal is enough to keep the entries of kScales apart ("0.6" and "1.0"); scales closer than
// that would share a file name and overwrite each other's pictures.
QString scaleName(double scale) { return QString::number(scale, 'f', 1); }

// A file name part made of the identifier: anything but letters, digits,
// ".", "-" and "_" becomes "_".
QString safeName(const QString& text) {
    QString out;
    // isLetterOrNumber() accepts letters of other scripts too, so the limit of 128 keeps the
    // result plain ASCII: "Café 1" becomes "Caf__1".
    for (const QChar c : text)
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('.') || c == QLatin1Char('-') ||
                       c == QLatin1Char('_')
                   ? c
                   : QLatin1Char('_');
    // The prefix keeps the part from being empty, from naming a hidden file and from being "." or
    // "..", which would lead to another folder: ".." becomes "_..".
    if (out.isEmpty() || out.startsWith(QLatin1Char('.'))) out.prepend(QLatin1Char('_'));
    return out;
}

// The byte array from toLocal8Bit() lives until the end of the full expression, so its pointer
// stays valid during the call.
void print(const QString& line) { std::fprintf(stderr, "themepreview: %s\n", line.toLocal8Bit().constData()); }

// The off-screen platform complains about a missing runtime folder, which
// does not matter here.
void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (message.startsWith(QLatin1String("QStandardPaths:"))) return;
    // Debug messages are dropped here; the other types go to standard error with the program's
    // prefix but do not enter the Report or its counts.
    if (type != QtDebugMsg) print(message);
}

// --- Report -------------------------------------------------------------------

class Report {
public:
    // Lines are collected in memory and reach the disk in write(), so their order in the summary
    // is the order of the calls.
    void line(const QString& text) { lines_ << text; }
    // A warning goes two ways: indented into the summary, and at once to standard error. It raises
    // the warning count, which by itself leaves the exit status alone.
    void warn(const QString& text) {
        lines_ << QStringLiteral("  WARNING: ") + text;
        print(QStringLiteral("warning: ") + text);
        ++warnings_;
    }
    // Something missing is counted twice on purpose of the totals: one call raises both warnings_
    // and missing_. The latter decides between exit status 0 and 1.
    void missing(const QString& text) {
        warn(text);
        ++missing_;
    }
    int warnings() const { return warnings_; }
    int missingCount() const { return missing_; }
    bool write(const QString& path) const {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
        // The stream is declared after the file and is therefore destroyed first, flushing its
        // buffer while the file is still open.
        QTextStream out(&file);
        for (const QString& l : lines_) out << l << '\n';
        return true;
    }

private:
    QStringList lines_;
    int warnings_ = 0;
    int missing_ = 0;
};

// Pixels that still show the placeholder colour (nearly opaque).
qint64 placeholderPixels(const QImage& image) {
    if (image.isNull()) return 0;
    // Straight, not premultiplied, alpha keeps the colour channels comparable with kPlaceholder,
    // and a known 32-bit format makes the cast of the scan line to QRgb valid.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    qint64 count = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        // kPlaceholder comes from qRgb and so has alpha 255; the alpha of the pixel is raised to
        // that before comparing. A pixel of the placeholder colour with alpha 252 counts, one with
        // alpha 250 does not.
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(row[x]) > 250 && (row[x] | 0xff000000u) == kPlaceholder) ++count;
    }
    return count;
}

// Whether any of the outermost pixel rows and columns (other than the side on
// the screen edge) is not transparent: a hint that the picture was cut off.
QString touchedSides(const QImage& image, EdgeAnchor anchor) {
    if (image.isNull()) return {};
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int w = argb.width(), h = argb.height();
    // Alpha up to 40 passes as transparent, so that the faint rim of smoothed edges or shadows is
    // not taken for a cut.
    const auto opaque = [&argb](int x, int y) { return qAlpha(argb.pixel(x, y)) > 40; };
    bool top = false, bottom = false, left = false, right = false;
    // A corner pixel belongs to a row and a column: paint at (0, 0) marks both the top and the
    // left side.
    for (int x = 0; x < w; ++x) {
        top = top || opaque(x, 0);
        bottom = bottom || opaque(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        left = left || opaque(0, y);
        right = right || opaque(w - 1, y);
    }
    // The side lying on the screen edge may be cut: that part is off screen.
    switch (anchor) {
    case EdgeAnchorBottom: bottom = false; break;
    case EdgeAnchorTop: top = false; break;
    case EdgeAnchorLeft: left = false; break;
    case EdgeAnchorRight: right = false; break;
    default: break;
    }
    // The answer is a list for the report, such as "top,left", and is empty when no side counts.
    // For a sample no side was cleared above, so all four can appear.
    QStringList sides;
    if (top) sides << QStringLiteral("top");
    if (bottom) sides << QStringLiteral("bottom");
    if (left) sides << QStringLiteral("left");
    if (right) sides << QStringLiteral("right");
    return sides.join(QLatin1Char(','));
}

bool savePng(const QImage& image, const QString& path, Report& report) {
    // A null picture is passed over quietly, because describeTile has already reported it as
    // missing; reporting it here as well would count it twice.
    if (image.isNull()) return false;
    // mkpath makes the parent folders as needed and also succeeds when they exist, so callers need
    // not prepare the folder of a picture.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !image.save(path, "PNG")) {
        report.missing(QStringLiteral("cannot write %1").arg(path));
        return false;
    }
    return true;
}

// --- Contact sheets -------------------------------------------------------------

struct Tile {
    QImage image; // null: nothing was made
    // The anchor decides on which side of the cell the band is drawn and to which dimension it is
    // added.
    EdgeAnchor anchor = EdgeAnchorSample;
    // Kept as a fraction: bandFor rounds it up to reserve room, drawTile rounds it to the nearest
    // pixel to place the picture.
    double descender = 0; // pixels that lie beyond the screen edge
};

// Tiles are matched to columns by position alone, so a picture that could not be made must still
// be added as a null tile, or the later ones would move under the wrong captions.
struct Row {
    QString label; // may hold several lines
    QVector<Tile> tiles;
};

// The three render functions fill this in and renderSheet lays it out. The number of columns is
// the number of captions; renderSheet does not draw tiles beyond it.
struct Sheet {
    QString title;
    QStringList columns; // captions, may hold several lines
    QVector<Row> rows;
};

// Sheet measures in pixels. kPad is used both when sizes are added up and when things are placed,
// so the two have to stay in step.
constexpr int kPad = 8;
constexpr int kChecker = 8;

// Sizes are given in pixels, not points, so the layout does not depend on the resolution that Qt
// assumes for the screen.
QFont sheetFont(int pixels, bool bold = false) {
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Width of the widest line by the line spacing times the number of lines. An empty text still
// splits into one empty line and so has the height of one. The font must be the one the text is
// later drawn with.
QSize textBlockSize(const QString& text, const QFont& font) {
    const QFontMetrics metrics(font);
    int w = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& l : lines) w = std::max(w, metrics.horizontalAdvance(l));
    return QSize(w, int(lines.size()) * metrics.lineSpacing());
}

// One band width serves the whole sheet, so the screen edges line up within a row. It is the
// largest descender rounded up plus 4, and at least 10: 12.3 gives 13 + 4 = 17, while 5 gives 9
// and so 10.
int bandFor(const Sheet& sheet) {
    double most = 0;
    for (const Row& row : sheet.rows)
        for (const Tile& tile : row.tiles) most = std::max(most, tile.descender);
    return std::max(10, int(std::ceil(most)) + 4);
}

QSize cellNeed(const Tile& tile, int band) {
    // Room for the word that drawTile writes in place of a picture.
    if (tile.image.isNull()) return QSize(40, 30);
    const int w = tile.image.width(), h = tile.image.height();
    switch (tile.anchor) {
    case EdgeAnchorBottom:
    // The band is added across the screen edge: with a band of 17, a 56 x 40 tab on the bottom
    // edge needs 56 + 16 = 72 by 40 + 16 + 17 = 73 pixels. The descender lies inside the band, so
    // the whole bitmap fits.
    case EdgeAnchorTop: return QSize(w + 2 * kPad, h + 2 * kPad + band);
    case EdgeAnchorLeft:
    case EdgeAnchorRight: return QSize(w + 2 * kPad + band, h + 2 * kPad);
    default: return QSize(w + 2 * kPad, h + 2 * kPad);
    }
}

void drawChecker(QPainter& painter, const QRect& area) {
    painter.fillRect(area, QColor(242, 242, 242));
    // The squares start at the corner of the area but take their shade from sheet coordinates.
    // Steps of kChecker raise the quotient by exactly one, so shades alternate from any start: x =
    // 68 gives 8, x = 76 gives 9. Cutting with the area keeps the last squares inside the cell.
    for (int y = area.top(); y <= area.bottom(); y += kChecker)
        for (int x = area.left(); x <= area.right(); x += kChecker)
            if (((x / kChecker) + (y / kChecker)) % 2)
                painter.fillRect(QRect(x, y, kChecker, kChecker).intersected(area), QColor(224, 224, 224));
}

// Draws a tile into its cell: the tab lies on the screen edge, the band
// beyond the edge (the part of the screen that is not there) is shaded, and
// a dotted frame shows the bitmap's bounds.
void drawTile(QPainter& painter, const QRect& cell, const Tile& tile, int band) {
    if (tile.image.isNull()) {
        painter.setPen(QColor(200, 0, 0));
        painter.setFont(sheetFont(11, true));
        painter.drawText(cell, Qt::AlignCenter, QStringLiteral("missing"));
        return;
    }
    const int w = tile.image.width(), h = tile.image.height();
    // The nearest whole pixel; for a descender of zero or more it cannot exceed the band, which
    // bandFor makes from the value rounded up plus 4.
    const int d = int(std::lround(tile.descender));
    QRect beyond; // the part of the cell beyond the screen edge
    QLine edge;
    QPoint at;
    switch (tile.anchor) {
    case EdgeAnchorBottom: {
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. For a cell with top
        // 100 and height 73, bottom() is 172 and a band of 17 starts at y = 156 and fills rows 156
        // to 172.
        const int y = cell.bottom() + 1 - band;
        beyond = QRect(cell.left(), y, cell.width(), band);
        edge = QLine(cell.left(), y, cell.right(), y);
        // Of the h rows, h - d lie above the edge and d in the band. With y = 156, h = 40 and d =
        // 13 the picture starts at 129 and ends at row 168, so rows 156 to 168 are beyond the
        // edge.
        at = QPoint(cell.left() + (cell.width() - w) / 2, y - (h - d));
        break;
    }
    case EdgeAnchorTop: {
        const int y = cell.top() + band;
        beyond = QRect(cell.left(), cell.top(), cell.width(), band);
        // Here the band lies before y, so the line takes the band's last row, y - 1; on the bottom
        // edge it takes the band's first row. Either way it covers no pixel of the visible part.
        edge = QLine(cell.left(), y - 1, cell.right(), y - 1);
        // The first d rows of the picture fall into the band, the rest start at the edge.
        at = QPoint(cell.left() + (cell.width() - w) / 2, y - d);
        break;
    }
    case EdgeAnchorLeft: {
        const int x = cell.left() + band;
        beyond = QRect(cell.left(), cell.top(), band, cell.height());
        edge = QLine(x - 1, cell.top(), x - 1, cell.bottom());
        // As on the top edge, turned: the first d columns lie in the band, and the tab is centred
        // along the edge.
        at = QPoint(x - d, cell.top() + (cell.height() - h) / 2);
        break;
    }
    case EdgeAnchorRight: {
        const int x = cell.right() + 1 - band;
        beyond = QRect(x, cell.top(), band, cell.height());
        edge = QLine(x, cell.top(), x, cell.bottom());
        // As on the bottom edge, turned: w - d columns lie before the edge and the last d in the
        // band.
        at = QPoint(x - (w - d), cell.top() + (cell.height() - h) / 2);
        break;
    }
    // A sample belongs to no screen edge: it is centred, and beyond stays null, which skips the
    // band and the edge line below.
    default: at = QPoint(cell.left() + (cell.width() - w) / 2, cell.top() + (cell.height() - h) / 2); break;
    }
    // The picture comes before the shading, so the translucent band darkens the descender without
    // hiding it.
    painter.drawImage(at, tile.image);
    painter.setPen(QPen(QColor(0, 110, 255, 120), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // A one pixel pen makes drawRect cover one pixel more than the rectangle's width and height.
    // Moving the top left corner out by one therefore puts the frame just outside the bitmap on
    // all four sides, covering none of its pixels.
    painter.drawRect(QRect(at, tile.image.size()).adjusted(-1, -1, 0, 0));
    if (!beyond.isNull()) {
        painter.fillRect(beyond, QColor(30, 30, 30, 80));
        painter.setPen(QPen(QColor(60, 60, 60), 1));
        painter.drawLine(edge);
    }
}

// Works in two passes: first the widths and heights of all parts are measured, because the image
// has to be created at its final size, then the parts are drawn at positions built from the same
// numbers. A change to one pass needs the matching change in the other.
QImage renderSheet(const Sheet& sheet) {
    const int band = bandFor(sheet);
    const QFont titleFont = sheetFont(15, true), captionFont = sheetFont(11), labelFont = sheetFont(11, true),
                legendFont = sheetFont(11);
    const int columns = int(sheet.columns.size());

    // The label column fits the widest line of any row label, and at least 60 pixels, before the
    // padding.
    int labelWidth = 60;
    for (const Row& row : sheet.rows) labelWidth = std::max(labelWidth, textBlockSize(row.label, labelFont).width());
    labelWidth += 2 * kPad;

    // A column starts at 50 pixels and grows to fit its caption here and its widest tile in the
    // loop over the rows.
    QVector<int> columnWidth(columns, 50);
    int captionHeight = 0;
    for (int c = 0; c < columns; ++c) {
        const QSize caption = textBlockSize(sheet.columns[c], captionFont);
        columnWidth[c] = std::max(columnWidth[c], caption.width() + 2 * kPad);
        captionHeight = std::max(captionHeight, caption.height());
    }
    QVector<int> rowHeight;
    for (const Row& row : sheet.rows) {
        int height = textBlockSize(row.label, labelFont).height() + 2 * kPad;
        // The double limit lets a row hold fewer tiles than there are columns; the cells left over
        // get the checker and a frame but no picture.
        for (int c = 0; c < columns && c < row.tiles.size(); ++c) {
            const QSize need = cellNeed(row.tiles[c], band);
            columnWidth[c] = std::max(columnWidth[c], need.width());
            height = std::max(height, need.height());
        }
        rowHeight << height;
    }

    const QString legend = QStringLiteral(
        "Dark band: beyond the screen edge (the tab's descender reaches into it). Dotted blue frame: the bitmap's "
        "bounds. Background: light grey checker.");
    const int titleHeight = QFontMetrics(titleFont).lineSpacing() + kPad;
    const int legendHeight = QFontMetrics(legendFont).lineSpacing() + kPad;
    // Title, captions and three paddings: one above the title, one inside the caption box, one
    // between the captions and the first row. The rows start at exactly this height.
    const int headerHeight = titleHeight + captionHeight + kPad + 2 * kPad;
    int width = labelWidth + 2 * kPad;
    for (int w : columnWidth) width += w;
    // The legend is drawn as one line, so a sheet with few columns is widened until it fits.
    width = std::max(width, QFontMetrics(legendFont).horizontalAdvance(legend) + 4 * kPad);
    int height = headerHeight + legendHeight + 2 * kPad;
    for (int h : rowHeight) height += h;

    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);

    painter.setPen(Qt::black);
    painter.setFont(titleFont);
    painter.drawText(QRect(kPad, kPad, width - 2 * kPad, titleHeight), Qt::AlignLeft | Qt::AlignTop, sheet.title);
    painter.setFont(captionFont);
    // The captions start where the cells do, to the right of the label column; the row loop sets x
    // to the same value again for each row.
    int x = kPad + labelWidth;
    for (int c = 0; c < columns; ++c) {
        painter.drawText(QRect(x, kPad + titleHeight, columnWidth[c], captionHeight + kPad), Qt::AlignCenter,
                         sheet.columns[c]);
        x += columnWidth[c];
    }

    int y = headerHeight;
    for (int r = 0; r < sheet.rows.size(); ++r) {
        const Row& row = sheet.rows[r];
        painter.setPen(Qt::black);
        painter.setFont(labelFont);
        painter.drawText(QRect(kPad, y, labelWidth - kPad, rowHeight[r]), Qt::AlignLeft | Qt::AlignVCenter, row.label);
        x = kPad + labelWidth;
        for (int c = 0; c < columns; ++c) {
            const QRect cell(x, y, columnWidth[c], rowHeight[r]);
            drawChecker(painter, cell);
            if (c < row.tiles.size()) drawTile(painter, cell, row.tiles[c], band);
            // Pen and brush are set for each cell because drawTile leaves its own behind.
            painter.setPen(QPen(QColor(190, 190, 190), 1));
            painter.setBrush(Qt::NoBrush);
            // The one pixel less in width and height makes up for the extra pixel drawRect covers,
            // so the frame stays within the cell and does not run into the next one.
            painter.drawRect(cell.adjusted(0, 0, -1, -1));
            x += columnWidth[c];
        }
        y += rowHeight[r];
    }
    painter.setPen(QColor(80, 80, 80));
    painter.setFont(legendFont);
    painter.drawText(QRect(kPad, y + kPad, width - 2 * kPad, legendHeight), Qt::AlignLeft | Qt::AlignVCenter, legend);
    // Painting is finished explicitly, so the image is handed back with no painter active on it.
    painter.end();
    return image;
}

// --- Pictures -----------------------------------------------------------------

double screenScale() { return platform::Screens::instance().maximumScaleFactor(); }

// The descender of a theme's edge in pixels.
double descenderPixels(const Theme& theme, EdgeAnchor anchor) {
    // The theme's own measure times the largest scale factor of the screens gives bitmap pixels:
    // 6.5 at a factor of 2 becomes 13. An anchor without a screen edge, such as the sample, gives
    // 0.
    const double m = screenScale();
    switch (anchor) {
    case EdgeAnchorBottom: return theme.descenderForBottom() * m;
    case EdgeAnchorTop: return theme.descenderForTop() * m;
    case EdgeAnchorLeft: return theme.descenderForLeft() * m;
    case EdgeAnchorRight: return theme.descenderForRight() * m;
    default: return 0;
    }
}

// Checks that a tab picture has the proportions of its edge (wide on the
// bottom and top edges, and the two kinds swapped between them) and reports it.
void describeTile(Report& report, const QString& name, const Tile& tile, const QImage& bottom) {
    // This is where a picture that was not made gets counted as missing; callers go on to savePng
    // and the sheet with the null image.
    if (tile.image.isNull()) {
        report.missing(QStringLiteral("%1: no picture").arg(name));
        return;
    }
    report.line(QStringLiteral("  %1  %2 x %3 px, descender %4 px")
                    .arg(name)
                    .arg(tile.image.width())
                    .arg(tile.image.height())
                    .arg(tile.descender, 0, 'f', 2));
    // The bottom tab is the yardstick. A null one turns the comparison off, which is how the
    // folder and text tabs are reported without it.
    if (tile.anchor != EdgeAnchorSample && !bottom.isNull() && tile.anchor != EdgeAnchorBottom) {
        const bool swapped = tile.anchor == EdgeAnchorLeft || tile.anchor == EdgeAnchorRight;
        // With a bottom tab of 56 x 40, the top tab should be 56 x 40 too and the left and right
        // ones 40 x 56. A difference is a warning, not a missing picture.
        const QSize expected = swapped ? bottom.size().transposed() : bottom.size();
        if (tile.image.size() != expected)
            report.warn(QStringLiteral("%1: %2 x %3 px, the bottom tab turned would be %4 x %5")
                            .arg(name)
                            .arg(tile.image.width())
                            .arg(tile.image.height())
                            .arg(expected.width())
                            .arg(expected.height()));
    }
    const QString sides = touchedSides(tile.image, tile.anchor);
    // A plain line, not a warning: paint at the border is a hint to look at the picture and may be
    // intended.
    if (!sides.isEmpty() && tile.anchor != EdgeAnchorSample)
        report.line(QStringLiteral("    note: paint reaches the bitmap's %1 side(s) (possibly cut off)").arg(sides));
}

std::unique_ptr<NoteTheme> noteTheme(const QString& identifier, double scale, const QColor& colour) {
    auto theme = std::make_unique<NoteTheme>();
    QVariantMap info;
    // No colour is expressed by the absence of the key, not by an invalid colour stored under it.
    if (colour.isValid()) info.insert(kThemeDocumentBackgroundColorKey, colour);
    // User info and scale go in ahead of the identifier, since setting that is what loads the
    // pictures; a colour set afterwards would come too late for that loading.
    theme->setUserInfo(info);
    theme->setScale(scale);
    theme->setIdentifier(identifier); // loads the pictures with the note colour
    return theme;
}

QImage samplePicture(const QString& identifier, double scale, const QColor& colour) {
    double descender = 0;
    // The colour argument is never left empty: a note without colour asks for white. The descender
    // that comes back is not used, as samples are drawn without a screen edge.
    const QImage sample = ThemeManager::sharedManager()->imageForThemeID(
        identifier, EdgeAnchorSample, &descender,
        colour.isValid() ? std::optional<QColor>(colour) : std::optional<QColor>(QColor(Qt::white)));
    // The exact comparison holds because kScales contains the literal 1.0; such a sample is passed
    // on without resampling.
    if (sample.isNull() || scale == 1.0) return sample;
    // Sizes are cut to whole pixels: 57 wide at 0.6 is 34.2 and becomes 34. The lower limit of 1
    // matters for tiny pictures, since scaling to a size of zero gives a null image, which would
    // be reported as missing.
    const QSize size(std::max(1, int(sample.width() * scale)), std::max(1, int(sample.height() * scale)));
    return sample.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Renders one collection; answers its contact sheet.
Sheet renderCollection(CharacterThemeEntry& entry, const QString& outDir, int* colourTurn, Report& report) {
    ThemeManager* registry = ThemeManager::sharedManager();
    // main names the sheet by the same rule, title first and key as the fallback, so that folder
    // and sheet of a collection carry the same name. Keep the two alike.
    const QString name = entry.storedTitle().isEmpty() ? entry.key() : entry.storedTitle();
    const QString folder = QDir(outDir).filePath(safeName(name));

    Sheet sheet;
    sheet.title = QStringLiteral("%1 (key %2, %3 characters%4), screen scale %5")
                      .arg(name, entry.key())
                      .arg(entry.characters().size())
                      .arg(entry.on() ? QString() : QStringLiteral(", disabled"))
                      .arg(screenScale());
    // The captions are nested as the tiles are further down: colour, then scale, then anchor,
    // which gives 2 x 2 x 5 = 20 columns. Tiles meet captions by position alone, so both loops
    // must change together.
    for (const char* colourKind : {"no colour", "coloured"})
        for (double scale : kScales)
            for (EdgeAnchor anchor : kEdgesAndSample)
                sheet.columns
                    << QStringLiteral("%1 %2\n%3").arg(QLatin1String(colourKind), scaleName(scale), edgeName(anchor));

    report.line(QString());
    report.line(QStringLiteral("Collection %1 (key %2) at %3").arg(name, entry.key(), entry.path()));
    for (const QVariant& value : entry.characters()) {
        const QString identifier = value.toMap().value(QStringLiteral("ID")).toString();
        // An entry without an ID gets no row and does not use up a colour turn.
        if (identifier.isEmpty()) continue;
        // Pictures are looked up by ID alone, so when two collections hold the same ID, the one
        // the registry answers supplies the pictures for both rows. The files still go into this
        // collection's folder.
        if (registry->characterThemeThatContainsCharacterWithID(identifier) != &entry)
            report.warn(QStringLiteral("%1: another collection holds the same ID first; its pictures are shown")
                            .arg(identifier));
        // The turn is counted by the caller across collections, so a new collection continues
        // where the last one stopped. With six colours, turns 0 and 6 are both blue.
        const NoteColour& colour = kPaleColours[(*colourTurn)++ % std::size(kPaleColours)];
        Row row;
        row.label = QStringLiteral("%1\n(%2)").arg(identifier, QLatin1String(colour.name));

        for (const NoteColour* note : {&kNoColour, &colour}) {
            for (double scale : kScales) {
                // A new theme for each colour and scale, because both are set before the pictures
                // are loaded.
                const std::unique_ptr<NoteTheme> theme = noteTheme(identifier, scale, note->colour);
                // Made ahead of the loop to serve as the yardstick for the other edges in
                // describeTile; the loop makes the bottom tab once more for its own tile.
                const QImage bottom = theme->createScaledImageForAnchor(EdgeAnchorBottom, 0);
                for (EdgeAnchor anchor : kEdgesAndSample) {
                    Tile tile;
                    tile.anchor = anchor;
                    // The length 0 asks for the tab's own length along the edge. Samples come from
                    // the registry instead of the theme and are scaled here.
                    tile.image = anchor == EdgeAnchorSample ? samplePicture(identifier, scale, note->colour)
                                                            : theme->createScaledImageForAnchor(anchor, 0);
                    tile.descender = descenderPixels(*theme, anchor);
                    QString file =
                        QStringLiteral("%1-%2-%3").arg(safeName(identifier), edgeName(anchor), scaleName(scale));
                    // Keeps the coloured picture from overwriting the plain one: "X-left-0.6.png"
                    // beside "X-left-0.6-blue.png".
                    if (note->colour.isValid()) file += QLatin1Char('-') + QLatin1String(note->name);
                    file += QStringLiteral(".png");
                    describeTile(report, safeName(name) + QLatin1Char('/') + file, tile, bottom);
                    // The placeholder colour should be gone (white for a note
                    // without colour); samples are fixed pictures made when packing.
                    const qint64 left = theme->isTextTab() || note->colour.rgb() == kPlaceholder
                                            ? 0
                                            : placeholderPixels(tile.image);
                    // The count is forced to 0 for text tabs and for the yellow note, whose colour
                    // equals the placeholder, so that finding it there proves nothing.
                    if (left > 0 && anchor != EdgeAnchorSample)
                        report.warn(
                            QStringLiteral("%1: %2 pixels still show the placeholder colour").arg(file).arg(left));
                    else if (left > 0)
                        report.line(QStringLiteral("    note: %1 shows the placeholder colour in %2 pixels")
                                        .arg(file)
                                        .arg(left));
                    savePng(tile.image, QDir(folder).filePath(file), report);
                    // Added even when the image is null, which keeps the later tiles under their
                    // captions and the fixed numbers used after the loops valid.
                    row.tiles << tile;
                }
            }
        }
        // Whether the note colour shows at all: the coloured bottom tab at
        // scale 1.0 should differ from the plain one.
        const QImage plain = row.tiles[5].image, coloured = row.tiles[15].image;
        // A colour spans ten tiles and a scale five, so tile 5 is plain, scale 1.0, bottom (0 + 5
        // + 0) and tile 15 the coloured one (10 + 5 + 0). Two null images would compare equal,
        // hence the test first.
        if (!plain.isNull() && plain == coloured)
            report.line(QStringLiteral("  note: %1 looks the same with and without a note colour").arg(identifier));
        sheet.rows << row;
    }
    return sheet;
}

// A folder icon of 64 x 64 pixels for the folder tabs.
QImage folderIcon() {
    QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 110, 190), 2));
    painter.setBrush(QColor(95, 170, 240));
    // The tab (y 6 to 18) overlaps the body (from y 10); simplified() merges the two, so the pen
    // follows the common outline and draws no line where they cross.
    QPainterPath back;
    back.addRoundedRect(QRectF(4, 10, 56, 46), 5, 5);
    back.addRoundedRect(QRectF(4, 6, 24, 12), 4, 4);
    painter.drawPath(back.simplified());
    painter.setBrush(QColor(140, 200, 250));
    // The front starts at y 20 and is painted over the back, which stays visible as a strip above
    // it.
    painter.drawRoundedRect(QRectF(4, 20, 56, 38), 5, 5);
    painter.end();
    return icon;
}

// One row of the folder or text tab sheet: name goes into the file names, title and userInfo into
// the theme, description into the row label.
struct DrawnVariant {
    QString name;
    QString title;
    // The value is passed on as the length argument of createScaledImageForAnchor.
    double length = 0; // along the edge, points; 0: the tab's own length
    QVariantMap userInfo;
    QString description;
};

// The folder title tabs of the registry ("kxqvr", "minikxqvr") on every edge.
Sheet renderFolderTabs(const QString& outDir, Report& report) {
    ThemeManager* registry = ThemeManager::sharedManager();
    const QString folder = QDir(outDir).filePath(QStringLiteral("folder-tabs"));
    // Drawn once and shared by the variants that show an icon.
    const QImage icon = folderIcon();
    const QString longTitle = QStringLiteral("Quarterly planning documents and meeting notes 2026");
    // The variants cover a tab sized by its title, a title too long for a given length, and a tab
    // without icon and label. Their names must differ, since key, name and edge alone make up the
    // file name.
    const QVector<DrawnVariant> variants = {
        {QStringLiteral("projects"),
         QStringLiteral("Projects"),
         0,
         {{kThemeIconKey, icon}, {kThemeLabelColorKey, 4}},
         QStringLiteral("\"Projects\", icon, blue label")},
        {QStringLiteral("long"),
         longTitle,
         200,
         {{kThemeIconKey, icon}, {kThemeLabelColorKey, 6}},
         QStringLiteral("long title in 200 pt,\nicon, red label")},
        {QStringLiteral("plain"),
         QStringLiteral("Projects"),
         0,
         {},
         QStringLiteral("\"Projects\",\nno icon, no label")},
    };

    Sheet sheet;
    sheet.title = QStringLiteral("Folder title tabs, screen scale %1").arg(screenScale());
    for (EdgeAnchor anchor : kEdges) sheet.columns << edgeName(anchor);
    report.line(QString());
    report.line(QStringLiteral("Folder title tabs"));
    for (const QString& key : {QStringLiteral("kxqvr"), QStringLiteral("minikxqvr")}) {
        const Theme* shared = registry->themeForKey(key);
        if (!dynamic_cast<const TitleTheme*>(shared))
            report.warn(QStringLiteral("the registry's \"%1\" is not a folder title tab").arg(key));
        for (const DrawnVariant& variant : variants) {
            // The registry's theme is shared and const, so title and user info are set on a copy.
            // A new copy for each variant also keeps the icon and label of one from showing up in
            // the next.
            const std::unique_ptr<Theme> theme = shared->copy();
            theme->setTitle(variant.title);
            theme->setUserInfo(variant.userInfo);
            Row row;
            row.label = key + QLatin1Char('\n') + variant.description;
            for (EdgeAnchor anchor : kEdges) {
                Tile tile;
                tile.anchor = anchor;
                tile.image = theme->createScaledImageForAnchor(anchor, variant.length);
                tile.descender = descenderPixels(*theme, anchor);
                const QString file = QStringLiteral("%1-%2-%3.png").arg(key, variant.name, edgeName(anchor));
                // The empty image turns off the comparison with the bottom tab; size, descender
                // and touched sides are still reported.
                describeTile(report, QStringLiteral("folder-tabs/") + file, tile, QImage());
                savePng(tile.image, QDir(folder).filePath(file), report);
                row.tiles << tile;
            }
            sheet.rows << row;
        }
    }
    return sheet;
}

// The text tabs "TAB1" and "TAB2" with a title and note colours on every edge.
Sheet renderTextTabs(const QString& outDir, Report& report) {
    ThemeManager* registry = ThemeManager::sharedManager();
    const QString folder = QDir(outDir).filePath(QStringLiteral("text-tabs"));
    const QString title = QStringLiteral("Shopping list");
    const QString longTitle = QStringLiteral("Things to remember before the long trip to the mountains");
    // The colours are taken from kPaleColours by index (0 blue, 1 pink, 2 green), so reordering
    // that table would make the names and descriptions here wrong.
    const QVector<DrawnVariant> variants = {
        {QStringLiteral("none"), title, 0, {}, QStringLiteral("\"Shopping list\", no colour")},
        {QStringLiteral("blue"),
         title,
         0,
         {{kThemeDocumentBackgroundColorKey, kPaleColours[0].colour}},
         QStringLiteral("\"Shopping list\", blue")},
        {QStringLiteral("long-pink"),
         longTitle,
         160,
         {{kThemeDocumentBackgroundColorKey, kPaleColours[1].colour}},
         QStringLiteral("long title in 160 pt, pink")},
        {QStringLiteral("green-label"),
         title,
         0,
         {{kThemeDocumentBackgroundColorKey, kPaleColours[2].colour}, {kThemeLabelColorKey, 6}},
         QStringLiteral("\"Shopping list\", green,\nlabel 6 (room only)")},
    };

    Sheet sheet;
    sheet.title = QStringLiteral("Text tabs, screen scale %1").arg(screenScale());
    for (EdgeAnchor anchor : kEdges) sheet.columns << edgeName(anchor);
    report.line(QString());
    report.line(QStringLiteral("Text tabs"));
    for (const QString& identifier : {QStringLiteral("TAB1"), QStringLiteral("TAB2")}) {
        if (!registry->characterWithID(identifier)) {
            // Counted once per identifier, not per picture, and enough for exit status 1. The
            // sheet then has no rows for this identifier.
            report.missing(QStringLiteral("no loaded collection holds %1; it cannot be drawn").arg(identifier));
            continue;
        }
        for (const DrawnVariant& variant : variants) {
            auto theme = std::make_unique<NoteTheme>();
            // The same order as in noteTheme: the colour has to be in place before the identifier
            // is set. That helper is not used because it carries nothing but a colour, and the
            // variants also set a label.
            theme->setUserInfo(variant.userInfo);
            theme->setScale(kScales[0]); // the default tab size; it moves only the descender
            theme->setIdentifier(identifier);
            theme->setTitle(variant.title);
            // A warning only; the pictures are still made, so that the result can be looked at.
            if (!theme->isTextTab()) report.warn(QStringLiteral("%1 is not drawn as a text tab").arg(identifier));
            Row row;
            row.label = identifier + QLatin1Char('\n') + variant.description;
            for (EdgeAnchor anchor : kEdges) {
                Tile tile;
                tile.anchor = anchor;
                tile.image = theme->createScaledImageForAnchor(anchor, variant.length);
                tile.descender = descenderPixels(*theme, anchor);
                const QString file = QStringLiteral("%1-%2-%3.png").arg(identifier, variant.name, edgeName(anchor));
                describeTile(report, QStringLiteral("text-tabs/") + file, tile, QImage());
                savePng(tile.image, QDir(folder).filePath(file), report);
                row.tiles << tile;
            }
            sheet.rows << row;
        }
    }
    return sheet;
}

// Answers the exit status for wrong usage, so that main can print and leave in one statement.
int usage() {
    std::fprintf(stderr, "usage: themepreview [--screen-scale S] OUTDIR\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Pictures are drawn off screen; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The user's settings (tab size, disabled collections, recents) are
    // neither read nor changed: settings live in a folder of this run only.
    QTemporaryDir settings;
    // The variables have to be set before the application object and anything that looks up a
    // settings path. The folder is declared ahead of the application and so is removed after it is
    // gone.
    if (settings.isValid()) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(settings.filePath(QStringLiteral("data"))));
    }
    // Installed before the application is created, so that messages from its construction are
    // filtered too.
    qInstallMessageHandler(quietHandler);
    QApplication app(argc, argv);

    QString outDir;
    double screenScaleFactor = 0;
    // Read after the application is constructed, which takes out the options Qt handles itself,
    // such as -platform.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // As the last argument, with no value following, the option fails this test and falls into
        // the next branch, which ends in the usage text.
        if (argument == QLatin1String("--screen-scale") && i + 1 < arguments.size()) {
            bool ok = false;
            screenScaleFactor = arguments[++i].toDouble(&ok);
            // Text that is not a number and values outside 1 to 4 are refused, with both limits
            // allowed. The initial 0 can therefore stand for an option that was not given.
            if (!ok || screenScaleFactor < 1 || screenScaleFactor > 4) return usage();
        } else if (argument.startsWith(QLatin1Char('-')) || !outDir.isEmpty()) {
            return usage();
        } else {
            outDir = argument;
        }
    }
    if (outDir.isEmpty()) return usage();
    if (!QDir().mkpath(outDir)) {
        print(QStringLiteral("cannot make %1").arg(outDir));
        return 2;
    }
    // Made absolute, so the paths printed at the end can be used from any folder.
    outDir = QDir(outDir).absolutePath();

    // Declared outside the condition, since the replaced screens have to last until the final
    // picture is drawn. Left empty without the option, and the real screen source stays in use.
    std::optional<platform::ScopedFake<platform::ScreenSource, platform::FakeScreens>> screens;
    if (screenScaleFactor > 0) {
        // Built in place once the factor is known: a single screen at the origin, so this factor
        // is also the largest one, which screenScale() answers.
        screens.emplace(QVector<platform::ScreenInfo>{
            platform::ScreenInfo{QStringLiteral("preview"), platform::Rect(0, 0, 1440, 900),
                                 platform::Rect(0, 0, 1440, 875), screenScaleFactor}});
    }

    // Only the shipped collections: no custom themes folder.
    const QString resources = platform::resourcesPath();
    ThemeManager shippedOnly(resources, QString());
    // The render functions reach the registry through sharedManager(), so the instance is swapped
    // for the whole run. Declared after shippedOnly, the swap is undone before that object is
    // destroyed.
    const platform::ScopedInstance<ThemeManager> useShippedOnly(shippedOnly);
    ThemeManager* registry = &shippedOnly;

    Report report;
    report.line(QStringLiteral("Tab previews of %1, screen scale %2").arg(resources).arg(screenScale()));
    const QList<CharacterThemeEntry*> entries = registry->characterThemeEntries();
    // Ends before a picture or the summary is written, as there is nothing to preview.
    if (entries.isEmpty()) {
        print(QStringLiteral("no theme collection found in %1").arg(resources));
        return 2;
    }
    const QStringList expected = ThemeManager::builtInCollectionNames();
    // A collection that should be there but was not loaded leads to exit status 1, while the
    // loaded ones are still rendered.
    for (const QString& name : expected) {
        const bool found = std::any_of(entries.begin(), entries.end(),
                                       [&name](CharacterThemeEntry* e) { return e->storedTitle() == name; });
        if (!found) report.missing(QStringLiteral("the collection %1 was not loaded").arg(name));
    }

    QStringList written;
    const auto writeSheet = [&](const Sheet& sheet, const QString& file) {
        const QString path = QDir(outDir).filePath(file);
        // A sheet is listed for the final output only when it was saved; otherwise savePng has
        // counted it as missing.
        if (savePng(renderSheet(sheet), path, report)) written << path;
    };

    // Lives outside the loop, so that the colours go on from one collection to the next.
    int colourTurn = 0;
    for (CharacterThemeEntry* entry : entries) {
        // The single pictures are saved while the collection is rendered; the sheet follows from
        // the tiles kept in memory.
        const Sheet sheet = renderCollection(*entry, outDir, &colourTurn, report);
        const QString name = entry->storedTitle().isEmpty() ? entry->key() : entry->storedTitle();
        writeSheet(sheet, safeName(name) + QStringLiteral("-sheet.png"));
    }
    writeSheet(renderFolderTabs(outDir, report), QStringLiteral("folder-tabs-sheet.png"));
    writeSheet(renderTextTabs(outDir, report), QStringLiteral("text-tabs-sheet.png"));

    report.line(QString());
    // The totals have to come after the last sheet is saved, since a failed save still raises
    // them, and before the report is written.
    report.line(
        QStringLiteral("%1 warning(s), %2 picture(s) missing").arg(report.warnings()).arg(report.missingCount()));
    const QString summary = QDir(outDir).filePath(QStringLiteral("summary.txt"));
    if (!report.write(summary)) print(QStringLiteral("cannot write %1").arg(summary));

    // Standard output carries just the paths of the sheets and the summary, one per line; warnings
    // go to standard error, so the list can be piped on.
    for (const QString& path : written) std::printf("%s\n", path.toLocal8Bit().constData());
    std::printf("%s\n", summary.toLocal8Bit().constData());
    return report.missingCount() > 0 ? 1 : 0;
}
