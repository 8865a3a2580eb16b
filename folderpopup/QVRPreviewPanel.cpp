/*
 * Shows one path at a time on one of three pages. A regular file is tried as a picture, then as
 * text; whatever fails falls through to the summary page, which needs only the icon and file
 * information. The window is made once and then hidden and reused, so the static functions must
 * cope with it not existing yet.
 */
#include "folderpopup/QVRPreviewPanel.h"

#include "folderpopup/FolderIcons.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace {
// A guarded pointer, so that after the panel is deleted the next request makes a new one.
QPointer<QVRPreviewPanel>& sharedPanel() {
    static QPointer<QVRPreviewPanel> panel;
    return panel;
}
constexpr QSize kPanelSize(640, 480);
} // namespace

QVRPreviewPanel* QVRPreviewPanel::sharedPreviewPanel() {
    if (!sharedPanel()) sharedPanel() = new QVRPreviewPanel;
    return sharedPanel();
}

bool QVRPreviewPanel::sharedPreviewPanelIsVisible() { return sharedPanel() && sharedPanel()->isVisible(); }

void QVRPreviewPanel::orderOutShared() {
    if (sharedPanel()) sharedPanel()->hide();
}

QVRPreviewPanel::QVRPreviewPanel() : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint) {
    // An open panel alone does not keep the application from quitting when its last other window
    // closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(kPanelSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);
    picture_ = new QLabel;
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setStyleSheet(QStringLiteral("background: rgb(40, 40, 40);"));
    text_ = new QPlainTextEdit;
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    auto* summary = new QWidget;
    auto* summaryLayout = new QVBoxLayout(summary);
    summaryIcon_ = new QLabel;
    summaryIcon_->setAlignment(Qt::AlignCenter);
    summaryText_ = new QLabel;
    summaryText_->setAlignment(Qt::AlignCenter);
    // File names may hold characters that look like markup; plain text shows them as they are.
    summaryText_->setTextFormat(Qt::PlainText);
    summaryText_->setWordWrap(true);
    summaryLayout->addStretch();
    summaryLayout->addWidget(summaryIcon_);
    summaryLayout->addWidget(summaryText_);
    summaryLayout->addStretch();
    stack_->addWidget(picture_);
    stack_->addWidget(text_);
    stack_->addWidget(summary);
}

void QVRPreviewPanel::previewPath(const QString& path, const QImage& icon) {
    path_ = path;
    const QFileInfo info(path);
    setWindowTitle(info.fileName());
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);

    // Folders and missing paths skip both attempts and go to the summary.
    if (info.isFile()) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        if (reader.canRead()) {
            const QSize full = reader.size();
            const QSize room = kPanelSize - QSize(20, 20);
            // Only larger pictures are scaled, at decoding, to fit 620 x 460: 4000 x 3000 becomes
            // 613 x 460. Smaller ones keep their size.
            if (full.isValid() && (full.width() > room.width() || full.height() > room.height()))
                reader.setScaledSize(full.scaled(room, Qt::KeepAspectRatio));
            const QImage image = reader.read();
            // A file can look like a picture and still fail to decode; it then gets its chance as
            // text.
            if (!image.isNull()) {
                picture_->setPixmap(QPixmap::fromImage(image));
                stack_->setCurrentWidget(picture_);
                kind_ = Kind::Picture;
                return;
            }
        }
        // Inheritance also lets in types derived from plain text, such as source code.
        if (type.inherits(QStringLiteral("text/plain"))) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                QStringDecoder decoder(QStringDecoder::Utf8);
                // Reads at most kTextLimit bytes, so a huge file cannot stall the panel. A UTF-8
                // character cut by the limit stays in the decoder and is not shown; invalid bytes
                // become replacement characters.
                text_->setPlainText(decoder(file.read(kTextLimit)));
                stack_->setCurrentWidget(text_);
                kind_ = Kind::Text;
                return;
            }
        }
    }
    summaryIcon_->setPixmap(QPixmap::fromImage(icon.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    QString text = info.fileName() + QLatin1Char('\n') + FolderIcons::typeDescription(type.name());
    if (info.isFile()) text += QLatin1Char('\n') + QLocale().formattedDataSize(info.size());
    summaryText_->setText(text);
    // The summary page has no field of its own and is reached as the parent of its icon label.
    stack_->setCurrentWidget(summaryIcon_->parentWidget());
    kind_ = Kind::Summary;
}

void QVRPreviewPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Escape) {
        // Hiding keeps the panel and its content for the next use.
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}
