#pragma once
// The shared preview panel of the folder popup: one floating window per
// process that shows a file's picture, the start of its text, or its icon
// with its name, kind and size. Grids hand it the item to show; Space or
// Escape in it closes it.
#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;

class QVRPreviewPanel : public QWidget {
    Q_OBJECT
public:
    enum class Kind { None, Picture, Text, Summary };
    static constexpr qint64 kTextLimit = 256 * 1024;

    // The process's panel, made on first use.
    static QVRPreviewPanel* sharedPreviewPanel();
    // Whether it exists and shows (made or not).
    static bool sharedPreviewPanelIsVisible();
    // Hides the panel when it exists.
    static void orderOutShared();

    // Shows the file (icon: what to show when nothing better can be read).
    void previewPath(const QString& path, const QImage& icon);
    QString currentPath() const { return path_; }
    Kind kind() const { return kind_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QVRPreviewPanel();

    QString path_;
    Kind kind_ = Kind::None;
    QStackedWidget* stack_ = nullptr;
    QLabel* picture_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QLabel* summaryIcon_ = nullptr;
    QLabel* summaryText_ = nullptr;
};
