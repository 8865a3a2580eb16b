#include "folderpopup/KXFolderWindowController.h"

#include "themes/Theme.h"

#include <QFileInfo>
#include <QPainter>
#include <QWidget>

namespace {

// The folder's content until the folder popup exists: its name (taken when
// the view is made, since resolving the bookmark reads the disk) on a dark
// backdrop. It takes no input.
class FolderPlaceholderView : public QWidget {
public:
    explicit FolderPlaceholderView(const QString& name) : name_(name) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(38, 38, 38));
        painter.setPen(Qt::white);
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, name_);
    }

private:
    QString name_;
};

} // namespace

void KXFolderWindowController::loadNib() { setContentView(new FolderPlaceholderView(folderName())); }

QString KXFolderWindowController::folderName() const {
    const DataModel* m = model();
    if (!m) return QString();
    const QUrl url = m->folderURL();
    if (url.isLocalFile()) {
        const QString name = QFileInfo(url.toLocalFile()).fileName();
        if (!name.isEmpty()) return name;
        return url.toLocalFile();
    }
    return m->theme() ? m->theme()->title() : QString();
}
