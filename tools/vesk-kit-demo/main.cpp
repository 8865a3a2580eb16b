// vesk-kit-demo: exercises the VeskMac text kit.
//
//   vesk-kit-demo                 a window with the laid-out text; a click
//                                 shows the popup edit menu there
//   vesk-kit-demo --script OUT    runs the script below without a window,
//                                 saves the picture to OUT and checks it
//
// The script lays out a styled text in a frame, edits it with undo and redo
// (relaying out only the edited paragraph), draws its lines with their
// checkbox cells, the popup edit menu's buttons and pointer and the alarm
// cell, saves the picture, reads it back and checks that the text left its
// ink. It exits with status 0 when every step did what it should.
#include "framework/AttributedString.h"
#include "framework/DrawUtils.h"
#include "framework/KXCheckboxAttachmentCell.h"
#include "framework/KXFramesetter.h"
#include "framework/KXMenuView.h"
#include "framework/NSUndoManager.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <cstdio>

namespace {

// The page is the text column plus a margin on each side: 380 + 2 * 20 = 420.
constexpr double kPageWidth = 420;
constexpr double kTextWidth = 380;
constexpr double kMargin = 20;

// A failed check is only counted, so the later checks still run and print. runScript turns the
// count into its exit status.
int g_failures = 0;
void check(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++g_failures;
}

CGColorRef rgb(double r, double g, double b) { return CGColorCreate(CGColorSpaceKind::DeviceRGB, {r, g, b, 1}); }

// Builds four paragraphs: a centred title, a wrapping body and two checkbox lines, the last
// without a newline. runScript searches this text for "short" and expects exactly two attachments,
// so changes here must keep both.
std::shared_ptr<AttributedString> styledText() {
    const CTFont body = CTFontCreateWithName(QStringLiteral("DejaVuSerif"), 15);
    auto text = std::make_shared<AttributedString>();
    auto centred = std::make_shared<CTParagraphStyle>();
    centred->set(kCTParagraphStyleSpecifierAlignment, kCTTextAlignmentCenter);
    centred->set(kCTParagraphStyleSpecifierParagraphSpacing, 8);
    text->appendAttributedString(
        AttributedString(QStringLiteral("Quiver text kit\n"),
                         {{attr::kCTFont, CTFontCreateSystemFont(22, true)}, {attr::kCTParagraphStyle, centred}}));
    text->appendAttributedString(AttributedString(
        QStringLiteral("Notes keep short rich texts. This paragraph wraps over several lines at the frame's width, "
                       "and a relayout after an edit sets again only the lines of the paragraph that changed.\n"),
        {{attr::kCTFont, body}}));
    // The word must occur in the text: indexOf gives -1 when it finds nothing, which would become
    // a huge unsigned location.
    const quint64 red = text->string().indexOf(QStringLiteral("rich"));
    text->addAttribute(attr::kCTForegroundColor, rgb(0.8, 0.1, 0.1), {red, 4});
    for (int i = 0; i < 2; ++i) {
        // A checkbox takes one control character in the string, and the cell hangs on that
        // character as an attribute. The first box gets state 1, the second 0.
        auto box = std::make_shared<KXCheckboxAttachmentCell>();
        box->setState(i == 0 ? 1 : 0);
        text->appendAttributedString(AttributedString(
            KXAttachmentCell::controlCharacter(), {{attr::NSAttachment, box->attachment()}, {attr::kCTFont, body}}));
        text->appendAttributedString(
            AttributedString(i == 0 ? QStringLiteral(" Buy fruit\n") : QStringLiteral(" Call home"),
                             {{attr::kCTFont, body}, {attr::kCTForegroundColor, rgb(0.1, 0.3, 0.6)}}));
    }
    return text;
}

// Draws the laid-out lines top-down, from (left, top) of a flipped context.
void drawLines(const KXFramesetter& layout, platform::GraphicsContext* c, double left, double top) {
    const QTransform savedMatrix = c->textMatrix();
    // The page's y axis points down, so glyphs would come out upside down. Negating y in the text
    // matrix turns them upright, and the caller's matrix is put back at the end.
    c->setTextMatrix(QTransform(1, 0, 0, -1, 0, 0));
    KXLineEnumerator lines = layout.lineEnumerator();
    while (KXLineRef line = lines.nextObject()) {
        // Y grows downward here, so the ascent is added to the line's top edge. With top 10, a
        // line starting at 30 with ascent 14 has its baseline at 54.
        const double baseline = top + line->typographicFrame().minY() + line->ascent();
        const double x = left + line->origin().x;
        for (const CTRunRef& run : line->CTLine()->glyphRuns()) {
            // An attachment run has no glyphs to draw; its cell paints itself and needs the run's
            // own offset added to x. Glyph runs below start from the line's x instead.
            if (auto cell = run->attachmentCell()) {
                cell->renderAtPoint({x + run->xOffset(), baseline}, c, false, 1.0, false);
                continue;
            }
            c->setTextPosition({x, baseline});
            KXRunDraw(run.get(), c, {0, 0}, nullptr, true);
        }
    }
    c->setTextMatrix(savedMatrix);
}

void drawMenuSample(platform::GraphicsContext* c, double left, double top) {
    // The menu's buttons and pointer, as the menu lays them out, drawn as pictures.
    QWidget holder;
    std::vector<KXMenuItemButton*> buttons;
    const char* titles[] = {"Cut", "Copy", "Paste"};
    double x = left;
    for (int i = 0; i < 3; ++i) {
        auto item = std::make_shared<KXMenuItem>();
        item->setTitle(QString::fromLatin1(titles[i]));
        item->setDisplayWidth(item->standardWidth());
        // The holder is the parent and deletes the buttons when it goes out of scope.
        auto* b = new KXMenuItemButton(&holder);
        b->setGeometry(0, 0, int(item->displayWidth()), 40);
        b->setMenuItem(item);
        b->setIsLeft(i == 0);
        b->setIsRight(i == 2);
        b->setSelected(i == 1);
        const QImage picture = b->render(2);
        c->saveGState();
        // Pictures are drawn with y pointing up, so each one gets a local flip. Local y 0 lands on
        // top + 40 and local y 40 on top, which puts the button upright in its 40-unit row.
        c->translateCTM(x, top + 40);
        c->scaleCTM(1, -1);
        c->drawImage({0, 0, item->displayWidth(), 40}, picture);
        c->restoreGState();
        x += item->displayWidth();
    }
    // Declared after the holder, so it is destroyed first and leaves its parent before the holder
    // deletes its children.
    KXMenuArrow arrow(&holder);
    arrow.setGeometry(0, 0, 25, 25);
    const QImage pointer = arrow.render(2);
    c->saveGState();
    // Centres the 25-unit pointer under the row: for a row from 20 to 200 its left edge is 110 -
    // 12.5 = 97.5. Its top sits at top + 38, overlapping the buttons by 2 units.
    c->translateCTM((left + x) / 2 - 12.5, top + 40 - 2 + 25);
    c->scaleCTM(1, -1);
    c->drawImage({0, 0, 25, 25}, pointer);
    c->restoreGState();
}

// Expects a layout that has already been run, because the page height follows from the text
// height.
QImage renderPage(KXFramesetter& layout) {
    const double textHeight = layout.suggestedContainerSize().height;
    // The alarm cell ends at kMargin + textHeight + 20 + 70 + 48, which leaves 30 units free at
    // the bottom.
    const double height = kMargin + textHeight + 30 + 70 + 48 + kMargin;
    constexpr double kScale = 2;
    platform::GraphicsContext c(int(kPageWidth * kScale), int(height * kScale));
    c.scaleCTM(kScale, kScale);
    c.setFillColor(QColor(250, 248, 240));
    c.fillRect({0, 0, kPageWidth, height});
    // Top-down from here on.
    c.translateCTM(0, height);
    c.scaleCTM(1, -1);
    platform::GraphicsContext::setCurrent(&c);
    drawLines(layout, &c, kMargin, kMargin - 10);
    const double below = kMargin + textHeight + 20;
    drawMenuSample(&c, kMargin, below);
    c.saveGState();
    c.translateCTM(kPageWidth - kMargin - 108, below + 70);
    c.translateCTM(0, 48);
    c.scaleCTM(1, -1);
    DrawUtils::drawAlarmForTimeInterval(787654321, {108, 48}, &c);
    c.restoreGState();
    // The context is a local, so it must stop being the current one before this function returns.
    platform::GraphicsContext::setCurrent(nullptr);
    QImage page = c.makeImage();
    // Makes the 840 pixels count as 420 units, which main relies on when it sizes the window.
    page.setDevicePixelRatio(kScale);
    return page;
}

// Dark pixels in the first text lines: the text's ink.
int inkIn(const QImage& page, const QRect& area) {
    int ink = 0;
    // Only the right and bottom edges are clipped to the picture, so the area must not start at
    // negative coordinates. The page colour has a lightness of 245 and is not counted; nor is the
    // red word, at about 115.
    for (int y = area.top(); y <= area.bottom() && y < page.height(); ++y)
        for (int x = area.left(); x <= area.right() && x < page.width(); ++x)
            if (page.pixelColor(x, y).lightness() < 110) ++ink;
    return ink;
}

int runScript(const QString& out) {
    auto text = styledText();
    KXFramesetter layout(text);
    // The height is practically unlimited, so only the width shapes the lines.
    layout.setContainerSize({kTextWidth, 1e6});
    layout.invalidateLayout();
    const auto before = layout.lineEnumerator().allObjects();
    // Title and checkboxes take three lines, so five means that the body wrapped at least once.
    check(before.size() >= 5, "the styled text lays out into several lines");
    check(before.front()->origin().x > 0, "the centred title moves right");

    // An edit inside the second paragraph, with undo.
    NSUndoManager undo;
    const quint64 at = text->string().indexOf(QStringLiteral("short"));
    // Taken before the edit and reused for every relayout below. This holds because "short" and
    // "small" are both five characters long; another length would need a different new range.
    const NSRange paragraph = text->paragraphRangeForRange({at, 0});
    text->replaceCharactersInRangeWithTextUndoManager({at, 5}, QStringLiteral("small"), &undo);
    const NSRange replaced = layout.invalidateLayoutWithOldRangeNewRange(paragraph, paragraph);
    check(replaced.length > 0, "a same-size edit relays out only its paragraph");
    // Compares the line objects, not their contents, so it shows that the title's line was reused
    // rather than set again.
    check(layout.lineEnumerator().allObjects().front() == before.front(), "lines before the edit are kept");
    undo.undo();
    layout.invalidateLayoutWithOldRangeNewRange(paragraph, paragraph);
    check(text->string().contains(QStringLiteral("short")), "undo restores the text");
    undo.redo();
    layout.invalidateLayoutWithOldRangeNewRange(paragraph, paragraph);
    check(text->string().contains(QStringLiteral("small")), "redo edits it again");
    const NSRange styled = {at, 5};
    text->addAttributeUndoManager(attr::kCTForegroundColor, rgb(0.1, 0.5, 0.2), styled, &undo);
    layout.invalidateLayoutWithOldRangeNewRange(paragraph, paragraph);

    // The text survives its stored form.
    const auto stored = AttributedString::attributedStringFromData(text->serializedRepresentation());
    check(stored && stored->string() == text->string() && stored->attachmentCells().size() == 2,
          "the stored form reads back with both checkboxes");

    const QImage page = renderPage(layout);
    // Qt picks the format from the file name's suffix, so an unknown suffix also ends here with
    // status 2.
    if (!page.save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 2;
    }
    const QImage back(out);
    check(!back.isNull(), "the picture reads back");
    // The area is in pixels, twice the page units: x from 40 to 800 is the text column from 20 to
    // 400.
    check(inkIn(back, QRect(40, 40, 760, 120)) > 200, "the text's ink is in the picture");
    std::printf("%s: %d lines, %dx%d\n", qPrintable(out), int(layout.lineEnumerator().allObjects().size()),
                back.width(), back.height());
    return g_failures == 0 ? 0 : 1;
}

class Page : public QLabel {
public:
    explicit Page(platform::Window* window) : window_(window) {}

protected:
    void mousePressEvent(QMouseEvent* e) override {
        KXMenuView* menu = KXMenuView::sharedMenuView();
        // The menu is shared, so each click sets its window, items and target again before showing
        // it.
        menu->setWindow(window_);
        std::vector<KXMenuItemRef> items;
        for (const char* title : {"Cut", "Copy", "Paste"}) {
            auto item = std::make_shared<KXMenuItem>();
            item->setTitle(QString::fromLatin1(title));
            // The title is captured by value, so the action can run after this handler has
            // returned.
            item->setAction([t = QString::fromLatin1(title)] { std::printf("%s\n", qPrintable(t)); });
            items.push_back(item);
        }
        auto more = std::make_shared<KXMenuItem>();
        more->setTitle(QStringLiteral("Select All"));
        menu->setItemsAndSecondaryItems(items, std::vector<KXMenuItemRef>{more});
        const QPointF p = e->position();
        // Qt measures y from the top, the target rect from the bottom. A click at (100, 30) in a
        // view 400 high gives a 10 by 10 square at (95, 365), centred on the click.
        menu->setTargetRect({p.x() - 5, height() - p.y() - 5, 10, 10});
        menu->showPrimaryItems();
    }

private:
    // Not owned; the window must outlive the clicks that use it.
    platform::Window* window_;
};

} // namespace

int main(int argc, char** argv) {
    // Needed in script mode too, since the menu sample creates widgets.
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype script = args.indexOf(QStringLiteral("--script"));
    if (script >= 0) {
        if (script + 1 >= args.size()) {
            std::fprintf(stderr, "usage: vesk-kit-demo --script OUT.png\n");
            return 2;
        }
        return runScript(args.at(script + 1));
    }
    auto text = styledText();
    KXFramesetter layout(text);
    layout.setContainerSize({kTextWidth, 1e6});
    layout.invalidateLayout();
    const QImage page = renderPage(layout);
    platform::Window window(
        CGRect(200, 200, page.width() / page.devicePixelRatio(), page.height() / page.devicePixelRatio()));
    auto* view = new Page(&window);
    view->setPixmap(QPixmap::fromImage(page));
    window.setContentView(view);
    window.orderFront();
    return app.exec();
}
