#pragma once
// The folder grid's file-name tooltip: a borderless, click-through window
// that shows a whole name on a light pill, 32 points high, the name inset by
// `titleOffset` on either side.
#include <QWidget>

class QVRTooltipView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTitleOffset = 16;
    static constexpr int kHeight = 32;

    QVRTooltipView();
    QString title() const { return title_; }
    void setTitle(const QString& title);
    // The width that shows the title whole.
    int widthForTitle(const QString& title) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
};
