// droptarget FOLDER: a 300x200 window titled "droptarget" at (900, 300) of the
// display. Files dropped on it go into FOLDER as a file manager puts them:
// moved when the drag allows a move, else copied; an existing name is never
// replaced. Prints "droptarget: moved NAME" (or copied, or failed) per file.
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class Target : public QWidget {
public:
    explicit Target(QString folder) : folder_(std::move(folder)) {
        setWindowTitle(QStringLiteral("droptarget"));
        setFixedSize(300, 200);
        setAcceptDrops(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(200, 230, 250));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("drop here"));
    }
    void dragEnterEvent(QDragEnterEvent* event) override { answer(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { answer(event); }
    void dropEvent(QDropEvent* event) override {
        const Qt::DropAction action = chosen(event->possibleActions());
        for (const QUrl& url : event->mimeData()->urls()) {
            if (!url.isLocalFile()) continue;
            const QString from = url.toLocalFile();
            const QString name = QFileInfo(from).fileName();
            const QString to = QDir(folder_).filePath(name);
            bool done = false;
            if (!QFileInfo::exists(to))
                done = action == Qt::MoveAction ? QFile::rename(from, to) : QFile::copy(from, to);
            std::printf("droptarget: %s %s\n", done ? (action == Qt::MoveAction ? "moved" : "copied") : "failed",
                        qPrintable(name));
        }
        std::fflush(stdout);
        event->setDropAction(action);
        event->accept();
    }

private:
    static Qt::DropAction chosen(Qt::DropActions possible) {
        return possible & Qt::MoveAction ? Qt::MoveAction : Qt::CopyAction;
    }
    void answer(QDropEvent* event) {
        if (!event->mimeData()->hasUrls()) {
            event->ignore();
            return;
        }
        event->setDropAction(chosen(event->possibleActions()));
        event->accept();
    }

    QString folder_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: droptarget FOLDER\n");
        return 2;
    }
    Target target(app.arguments().at(1));
    target.move(900, 300);
    target.show();
    return app.exec();
}
