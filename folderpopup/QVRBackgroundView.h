#pragma once
// The backdrop of the folder popup's screens: 70 % black with 4-point shades
// at its top and bottom edges.
//
// Main thread only.
#include <QWidget>

class QVRBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit QVRBackgroundView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
};
