// dragsource FILE...: a 200x100 window at the top left of the display; a drag
// that starts on it carries the files' URLs; the answered operation is printed.
#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

// Remembers where the button went down and starts a drag once the pointer has moved far enough
// from there.
class Source : public QWidget {
public:
    explicit Source(QStringList files) : files_(std::move(files)) {
        setWindowTitle(QStringLiteral("dragsource"));
        setFixedSize(200, 100);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(250, 240, 200));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("drag: ") + QFileInfo(files_.value(0)).fileName());
    }
    void mousePressEvent(QMouseEvent* event) override { pressed_ = event->position(); }
    void mouseMoveEvent(QMouseEvent* event) override {
        // The distance is horizontal plus vertical: 2 and 1 is still a click, 2 and 2 starts the
        // drag.
        if (!(event->buttons() & Qt::LeftButton) || (event->position() - pressed_).manhattanLength() < 4) return;
        auto* data = new QMimeData;
        QList<QUrl> urls;
        // Absolute paths, since the receiving program may have another working directory.
        for (const QString& file : files_) urls << QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
        data->setUrls(urls);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        // Blocks until the drag ends, with move as the preferred action. Qt disposes of the drag
        // object, which owns the data.
        const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
        const char* name = done == Qt::MoveAction   ? "move"
                           : done == Qt::CopyAction ? "copy"
                           : done == Qt::LinkAction ? "link"
                                                    : "none";
        std::printf("dragsource: %s\n", name);
        // Flushed so that a reader on a pipe sees the result while the window stays open.
        std::fflush(stdout);
    }

private:
    QStringList files_;
    QPointF pressed_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Read from the application, which has already removed Qt's own options; mid(1) drops the
    // program name.
    Source source(app.arguments().mid(1));
    source.move(0, 0);
    source.show();
    return app.exec();
}
