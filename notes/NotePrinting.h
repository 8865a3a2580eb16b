#pragma once
// Printing a note: its page setup (PrintInfo), a text layout made only for
// printing (PrintingTextView), the print dialog's extra tab with the header
// and footer and the rewrap choices (PrintPanelAccessoryController), and
// the operation that ties them together and draws the pages
// (NotePrintOperation). We draw the header (the job title and the date), the
// footer ("Page n of m") and the text ourselves onto a QPrinter.
//
// Sizes are in points (1/72 inch). Main thread only.
#include <QCheckBox>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QTextDocument>
#include <QWidget>
#include <memory>

#include "platform/Service.h"

class QPrinter;

// The page setup of a document.
struct PrintInfo {
    QSizeF paperSize{612, 792}; // US Letter, portrait
    double leftMargin = 72;
    double rightMargin = 72;
    double topMargin = 72;
    double bottomMargin = 72;
    bool horizontallyCentered = false;
    bool verticallyCentered = false;
    bool fitHorizontally = true; // the width of the content is fitted to the page
    // The dialog's header-and-footer choice (page numbers on).
    bool headerAndFooter = false;
};

// The print dialog's extra tab: two checkboxes.
class PrintPanelAccessoryController : public QWidget {
    Q_OBJECT
public:
    explicit PrintPanelAccessoryController(QWidget* parent = nullptr);

    // The application's display name (the tab's title).
    static QString title();
    PrintInfo* representedObject() const { return printInfo_; }
    // Takes the print information; the choices start from the settings
    // "NumberPagesWhenPrinting" and "WrapToFitWhenPrinting" (missing: off).
    void setRepresentedObject(PrintInfo* info);

    bool pageNumbering() const { return printInfo_ && printInfo_->headerAndFooter; }
    void setPageNumbering(bool on);
    bool wrappingToFit() const { return wrappingToFit_; }
    void setWrappingToFit(bool on);
    bool showsWrappingToFit() const { return showsWrappingToFit_; }
    void setShowsWrappingToFit(bool shows);
    // The checkboxes' actions: anything but unchecked turns the choice on.
    void changePageNumbering(Qt::CheckState state) { setPageNumbering(state != Qt::Unchecked); }
    void changeWrappingToFit(Qt::CheckState state) { setWrappingToFit(state != Qt::Unchecked); }

    static QString headAndFooter();
    static QString rewrap();
    static QSet<QString> keyPathsForValuesAffectingPreview();
    // (name, description) pairs: the header and footer, then the rewrap
    // choice when it is offered.
    QList<QPair<QString, QString>> localizedSummaryItems() const;

    QCheckBox* pageNumberingBox() const { return pageNumberingBox_; }
    QCheckBox* wrappingBox() const { return wrappingBox_; }

private:
    void syncBoxes();
    PrintInfo* printInfo_ = nullptr;
    bool wrappingToFit_ = false;
    bool showsWrappingToFit_ = false;
    QCheckBox* pageNumberingBox_ = nullptr;
    QCheckBox* wrappingBox_ = nullptr;
};

// The note's text laid out for printing: at the note window's size, or
// rewrapped to the printable width of the page.
class PrintingTextView {
public:
    // The padding of a line fragment on each side of the text.
    static constexpr double kLineFragmentPadding = 5;

    explicit PrintingTextView(const QTextDocument* text);

    QSizeF originalSize() const { return originalSize_; }
    void setOriginalSize(QSizeF size) { originalSize_ = size; }
    PrintPanelAccessoryController* printPanelAccessoryController() const { return accessory_; }
    void setPrintPanelAccessoryController(PrintPanelAccessoryController* accessory) { accessory_ = accessory; }

    // The printable page size of the accessory's print information: the
    // paper less the margins, widened by the padding on both sides.
    QSizeF documentSizeInPage() const;
    // Lays the text out again when the page size or the rewrap choice
    // changed since the last layout; answers whether it did.
    bool knowsPageRange();
    // The layout size in use (the printable page when rewrapping, else the
    // note window's size).
    QSizeF frameSize() const { return frame_; }
    int layoutCount() const { return layouts_; }
    QTextDocument* textStorage() const { return text_.get(); }

private:
    std::unique_ptr<QTextDocument> text_;
    QSizeF originalSize_;
    QPointer<PrintPanelAccessoryController> accessory_;
    QSizeF previousValueOfDocumentSizeInPage_{0, 0};
    bool previousValueOfWrappingToFit_ = false;
    QSizeF frame_;
    int layouts_ = 0;
};

// One printing of a note.
class NotePrintOperation {
public:
    NotePrintOperation(const QTextDocument* text, const PrintInfo& info, QSizeF windowSize, const QString& jobTitle);
    ~NotePrintOperation();

    PrintInfo& printInfo() { return info_; }
    PrintingTextView& printingView() { return view_; }
    PrintPanelAccessoryController* accessory() const { return accessory_.get(); }
    QString jobTitle() const { return jobTitle_; }
    // The date shown in the header.
    void setDate(const QDateTime& date) { date_ = date; }

    // Shows the print dialog (with the accessory as a tab) and prints when
    // the user accepts. Answers whether it printed.
    bool runOperation(QWidget* parent = nullptr);
    // Prints to the printer as it is set up (paper size and orientation
    // taken from it); answers the number of pages, 0 on failure.
    int printTo(QPrinter& printer);
    // The number of pages at the current layout.
    int pageCount();

private:
    PrintInfo info_;
    std::unique_ptr<PrintPanelAccessoryController> accessory_;
    PrintingTextView view_;
    QString jobTitle_;
    QDateTime date_;
};

// Where a note's print operation runs: a process-wide service. The process's
// own one shows the print dialog and prints when the user accepts.
class NotePrintPanel {
    QUIVER_SERVICE(NotePrintPanel)
public:
    virtual ~NotePrintPanel() = default;
    // Answers whether it printed.
    virtual bool runOperation(NotePrintOperation* operation) = 0;
};
