/*
 * Lays out a private copy of a note's text and draws it page by page onto a QPrinter. The print
 * dialog's extra tab writes the header choice straight into the operation's page setup and keeps
 * the rewrap choice itself, and the layout reads both the setup and the tab. Printing first takes
 * the paper size from the printer, then has the text laid out and cut into pages, and only then
 * draws, because page height and scale follow from the first two steps. Header and footer go into
 * the margins, outside the text's scale.
 */
#include "notes/NotePrinting.h"

#include "settings/Settings.h"
#include "platform/Resources.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextFrame>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

class PrintDialogPanel : public NotePrintPanel {
public:
    bool runOperation(NotePrintOperation* operation) override { return operation && operation->runOperation(); }
};

PrintDialogPanel& printDialogPanel() {
    static PrintDialogPanel panel;
    return panel;
}

QString accessoryText(const char* key) {
    return platform::localizedString(QLatin1String(key), QStringLiteral("PrintPanelAccessory"));
}

} // namespace

QUIVER_DEFINE_SERVICE(NotePrintPanel, printDialogPanel())

// ---------------------------------------------------------------- accessory

PrintPanelAccessoryController::PrintPanelAccessoryController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PrintPanelAccessory"));
    setWindowTitle(title());
    auto* layout = new QVBoxLayout(this);
    // The boxes are made without a parent; adding them to this widget's layout makes the widget
    // their owner.
    pageNumberingBox_ = new QCheckBox(headAndFooter());
    wrappingBox_ = new QCheckBox(rewrap());
    layout->addWidget(pageNumberingBox_);
    layout->addWidget(wrappingBox_);
    layout->addStretch(1);
    connect(pageNumberingBox_, &QCheckBox::stateChanged, this,
            [this](int state) { changePageNumbering(Qt::CheckState(state)); });
    connect(wrappingBox_, &QCheckBox::stateChanged, this,
            [this](int state) { changeWrappingToFit(Qt::CheckState(state)); });
    // With no print information yet, both boxes start unchecked and the rewrap box stays hidden
    // until setShowsWrappingToFit(true).
    syncBoxes();
}

QString PrintPanelAccessoryController::title() { return QGuiApplication::applicationDisplayName(); }

// Keeps only the pointer, so info must outlive its use here. The header choice already in info is
// overwritten by the setting.
void PrintPanelAccessoryController::setRepresentedObject(PrintInfo* info) {
    printInfo_ = info;
    setPageNumbering(settings::boolValue(QLatin1String(Settings::NumberPagesWhenPrinting)));
    setWrappingToFit(settings::boolValue(QLatin1String(Settings::WrapToFitWhenPrinting)));
}

// Without print information the choice has nowhere to go, and syncBoxes unchecks the box again.
void PrintPanelAccessoryController::setPageNumbering(bool on) {
    if (printInfo_) printInfo_->headerAndFooter = on;
    syncBoxes();
}

void PrintPanelAccessoryController::setWrappingToFit(bool on) {
    wrappingToFit_ = on;
    syncBoxes();
}

void PrintPanelAccessoryController::setShowsWrappingToFit(bool shows) {
    showsWrappingToFit_ = shows;
    syncBoxes();
}

// Brings the boxes in line with the stored choices. The blockers keep setChecked from emitting
// stateChanged, which would call the setters and so this method again.
void PrintPanelAccessoryController::syncBoxes() {
    const QSignalBlocker a(pageNumberingBox_);
    const QSignalBlocker b(wrappingBox_);
    pageNumberingBox_->setChecked(pageNumbering());
    wrappingBox_->setChecked(wrappingToFit_);
    wrappingBox_->setVisible(showsWrappingToFit_);
}

QString PrintPanelAccessoryController::headAndFooter() { return accessoryText("Header and Footer"); }
QString PrintPanelAccessoryController::rewrap() { return accessoryText("Rewrap to fit page"); }

QSet<QString> PrintPanelAccessoryController::keyPathsForValuesAffectingPreview() {
    return {QStringLiteral("pageNumbering"), QStringLiteral("wrappingToFit")};
}

QList<QPair<QString, QString>> PrintPanelAccessoryController::localizedSummaryItems() const {
    const auto onOff = [](bool on) { return accessoryText(on ? "On" : "Off"); };
    QList<QPair<QString, QString>> items{{headAndFooter(), onOff(pageNumbering())}};
    if (showsWrappingToFit_) items.append({rewrap(), onOff(wrappingToFit_)});
    return items;
}

// ---------------------------------------------------------------- layout

PrintingTextView::PrintingTextView(const QTextDocument* text)
    : text_(text ? std::unique_ptr<QTextDocument>(text->clone()) : std::make_unique<QTextDocument>()) {
    // The frame's padding is already taken off the text width in knowsPageRange; Qt's default
    // document margin would narrow the lines further.
    text_->setDocumentMargin(0);
}

QSizeF PrintingTextView::documentSizeInPage() const {
    const PrintInfo* info = accessory_ ? accessory_->representedObject() : nullptr;
    if (!info) return {};
    return {info->paperSize.width() - info->leftMargin - info->rightMargin + 2 * kLineFragmentPadding,
            info->paperSize.height() - info->topMargin - info->bottomMargin};
}

// With US Letter and margins of 72, the page is 612 - 144 + 10 = 478 wide, and less 5 on each side
// the text wraps at 468.
bool PrintingTextView::knowsPageRange() {
    const QSizeF page = documentSizeInPage();
    const bool wrapping = accessory_ && accessory_->wrappingToFit();
    // The layout count forces the first layout even if the page size and choice equal the initial
    // values.
    if (page == previousValueOfDocumentSizeInPage_ && wrapping == previousValueOfWrappingToFit_ && layouts_ > 0)
        return false;
    previousValueOfDocumentSizeInPage_ = page;
    previousValueOfWrappingToFit_ = wrapping;
    frame_ = wrapping ? page : originalSize_;
    // The text runs inside the padding on both sides.
    const double textWidth = std::max(1.0, frame_.width() - 2 * kLineFragmentPadding);
    // This also clears the page height, so the text is one endless column until pageCount sets a
    // page size again. The floor of 1 matters because Qt takes a negative width as no wrapping.
    text_->setTextWidth(textWidth);
    // Pictures wider than the page shrink when rewrapping.
    if (wrapping) {
        const double limit = textWidth;
        for (QTextBlock block = text_->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                QTextImageFormat image = it.fragment().charFormat().toImageFormat();
                // A picture whose format carries no width reads as 0 and is left alone.
                if (!image.isValid() || image.width() <= limit) continue;
                const double scale = limit / image.width();
                image.setWidth(limit);
                // Keeps the proportions: at a limit of 468, a picture of 936 by 400 becomes 468 by
                // 200. A height of 0 is unset and stays so.
                if (image.height() > 0) image.setHeight(image.height() * scale);
                QTextCursor c(text_.get());
                c.setPosition(it.fragment().position());
                c.setPosition(it.fragment().position() + it.fragment().length(), QTextCursor::KeepAnchor);
                c.setCharFormat(image);
            }
    }
    text_->documentLayout()->documentSize(); // lays out the whole text now
    ++layouts_;
    return true;
}

// ---------------------------------------------------------------- the operation

NotePrintOperation::NotePrintOperation(const QTextDocument* text, const PrintInfo& info, QSizeF windowSize,
                                       const QString& jobTitle)
    : info_(info),
      accessory_(std::make_unique<PrintPanelAccessoryController>()),
      view_(text),
      jobTitle_(jobTitle),
      date_(QDateTime::currentDateTime()) {
    // The tab gets the operation's own copy of the setup, so a click in the dialog changes what
    // printTo reads. A header choice passed in by the caller is replaced here; set it through
    // printInfo() afterwards.
    accessory_->setRepresentedObject(&info_);
    accessory_->setShowsWrappingToFit(true);
    view_.setOriginalSize(windowSize);
    view_.setPrintPanelAccessoryController(accessory_.get());
}

NotePrintOperation::~NotePrintOperation() = default;

namespace {

// The scale at which the layout goes onto the page: a layout wider than the
// printable width is fitted to it (never enlarged).
double fitScale(const PrintInfo& info, QSizeF frame) {
    const double printableWidth = info.paperSize.width() - info.leftMargin - info.rightMargin;
    // A window layout 936 wide on a printable width of 468 gives 0.5.
    return frame.width() > printableWidth && frame.width() > 0 ? printableWidth / frame.width() : 1.0;
}

} // namespace

int NotePrintOperation::pageCount() {
    view_.knowsPageRange();
    const double scale = fitScale(info_, view_.frameSize());
    const double printableHeight = info_.paperSize.height() - info_.topMargin - info_.bottomMargin;
    QTextDocument* text = view_.textStorage();
    // Paginated: a line never straddles two pages.
    const double textWidth = text->textWidth();
    // The page height is in layout units, before scaling: at scale 0.5, a printable height of 648
    // holds 1296 units of text.
    text->setPageSize(QSizeF(textWidth, printableHeight / scale));
    return std::max(1, text->pageCount());
}

int NotePrintOperation::printTo(QPrinter& printer) {
    printer.setFullPage(true);
    printer.setDocName(jobTitle_);
    // Must come before pageCount, which wraps and paginates for this paper size.
    info_.paperSize = printer.pageLayout().fullRect(QPageLayout::Point).size();
    const int pages = pageCount();
    QPainter painter;
    if (!painter.begin(&printer)) return 0;
    // Draw in points.
    const double dpp = printer.resolution() / 72.0;
    // At 1200 dpi one point is 16.67 device units.
    painter.scale(dpp, dpp);
    const double scale = fitScale(info_, view_.frameSize());
    QTextDocument* text = view_.textStorage();
    const double pageHeight = text->pageSize().height();
    const double padding = PrintingTextView::kLineFragmentPadding;
    QFont small = painter.font();
    // Pixels are points under this scale; a size in points would be scaled twice.
    small.setPixelSize(9);
    const QString date = QLocale().toString(date_, QLocale::ShortFormat);
    const double width = info_.paperSize.width() - info_.leftMargin - info_.rightMargin;
    for (int page = 0; page < pages; ++page) {
        // The printer already starts on its first page.
        if (page > 0) printer.newPage();
        painter.save();
        painter.translate(info_.leftMargin, info_.topMargin);
        painter.scale(scale, scale);
        // Moves this page's slice of the column up to the top margin; the shift is in layout units
        // because the scale is already applied.
        painter.translate(0, -page * pageHeight);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(-padding, page * pageHeight, text->textWidth() + 2 * padding, pageHeight);
        // The context's clip only lets the layout skip blocks outside it; the painter's clip cuts
        // off what belongs to neighbouring pages.
        painter.setClipRect(context.clip);
        text->documentLayout()->draw(&painter, context);
        painter.restore();
        if (info_.headerAndFooter) {
            painter.save();
            painter.setFont(small);
            painter.setPen(Qt::black);
            // Centred in the top margin: with 72 points it runs from 28 to 44.
            const QRectF header(info_.leftMargin, info_.topMargin / 2 - 8, width, 16);
            painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, jobTitle_);
            painter.drawText(header, Qt::AlignRight | Qt::AlignVCenter, date);
            const QRectF footer(info_.leftMargin, info_.paperSize.height() - info_.bottomMargin / 2 - 8, width, 16);
            painter.drawText(footer, Qt::AlignHCenter | Qt::AlignVCenter,
                             QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages));
            painter.restore();
        }
    }
    painter.end();
    return pages;
}

bool NotePrintOperation::runOperation(QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    // Only the starting choice; printTo uses whatever paper the dialog leaves set.
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setDocName(jobTitle_);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(jobTitle_);
    accessory_->setParent(nullptr);
    // The choices take effect as the boxes are clicked, so nothing is read back afterwards, and
    // they stay in the operation even on cancel.
    dialog.setOptionTabs({accessory_.get()});
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The dialog does not own the tab.
    accessory_->setParent(nullptr);
    if (!accepted) return false;
    return printTo(printer) > 0;
}
