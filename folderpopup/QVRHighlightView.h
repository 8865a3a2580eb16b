#pragma once
// The shape behind the folder popup's highlighted item, or the frame around
// the whole visible area while a drop would go into the folder.
#include <QWidget>

class QVRHighlightView : public QWidget {
    Q_OBJECT
public:
    explicit QVRHighlightView(QWidget* parent = nullptr);
    bool fullscreenMode() const { return fullscreenMode_; }
    void setFullscreenMode(bool on);
    bool listMode() const { return listMode_; }
    void setListMode(bool on);
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool fullscreenMode_ = false;
    bool listMode_ = false;
    double alpha_ = 0.8;
};
