#include "notes/KXTextViewWindowController.h"

#include "notes/KXDocument.h"
#include "notes/KXDocumentController.h"
#include "themes/Theme.h"

#include <QPainter>
#include <QPointer>
#include <QTextDocument>
#include <QWidget>

namespace {

// Insets of the text inside the content view (points): 3 across, 6 down.
constexpr int kTextInsetX = 3;
constexpr int kTextInsetY = 6;

// The note's content until the editor exists: the note colour and the
// note's plain text, painted from the model at every paint. It takes no
// input and holds no text of its own.
class NotePlaceholderView : public QWidget {
public:
    explicit NotePlaceholderView(KXTextViewWindowController* controller) : controller_(controller) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor fill = controller_ ? controller_->noteColor() : QColor(Qt::white);
        painter.fillRect(rect(), fill);
        if (!controller_) return;
        painter.setPen(QColor(40, 40, 40));
        painter.drawText(rect().adjusted(kTextInsetX, kTextInsetY, -kTextInsetX, -kTextInsetY),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, controller_->noteText());
    }

private:
    QPointer<KXTextViewWindowController> controller_;
};

} // namespace

void KXTextViewWindowController::setUp() {
    KXWindowController::setUp();
    if (KXDocument* d = document()) setBackgroundColor(d->backgroundColor());
}

void KXTextViewWindowController::loadNib() {
    auto* view = new NotePlaceholderView(this);
    view_ = view;
    setContentView(view);
}

QString KXTextViewWindowController::noteText() const {
    const DataModel* m = model();
    const QTextDocument* text = m ? m->attributedString() : nullptr;
    return text ? text->toPlainText() : QString();
}

QColor KXTextViewWindowController::noteColor() const {
    const KXDocument* d = document();
    const QColor color = d ? d->backgroundColor() : QColor();
    return color.isValid() ? color : QColor(Qt::white);
}

void KXTextViewWindowController::setBackgroundColor(const QColor& color) {
    KXDocument* d = document();
    if (!d) return;
    d->setBackgroundColor(color);
    if (qobject_cast<KXDocumentController*>(platform::DocumentController::sharedDocumentController())) {
        if (DataModel* m = model(); m && m->theme()) {
            QVariantMap info;
            if (color.isValid()) info.insert(kThemeDocumentBackgroundColorKey, color);
            m->theme()->setUserInfo(info);
            m->theme()->updateThemeImage();
            // The tab and the fold's copy of it (a note made open already
            // has its animation window) take the new colour.
            updateHeaderWindow();
        }
    }
    if (QWidget* view = view_.data()) view->update();
}
